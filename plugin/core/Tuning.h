#pragma once

#include "synth/TuningTable.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace morvantis
{

/** A tuning the player loaded: the Scala scale and (optionally) keyboard map exactly as read,
    file names and every byte, and the table they make. Plain data; message or host thread.

    In the state block it is one element after the MidiMap; the file texts go in base64 so
    that every byte (a DOS end-of-file mark, other control characters) survives the XML:

        <Tuning scaleName="bohlen-pierce.scl" scale="IVNjYWxh..." keyboardMapName="..." keyboardMap="..."/>
*/
struct Tuning
{
    static constexpr size_t maxFileBytes = 1024 * 1024;

    juce::String scaleName;
    juce::MemoryBlock scaleBytes;
    juce::String keyboardMapName; // empty: the standard map
    juce::MemoryBlock keyboardMapBytes;

    ScalaScale scale;
    TuningTable table;

    bool hasKeyboardMap() const noexcept { return keyboardMapName.isNotEmpty(); }

    /** "Bohlen-Pierce, 13 equal steps of 3/1 (bohlen-pierce.scl, 432.kbm)". */
    juce::String describe() const;

    /** The tuning of a scale file's bytes and a map file's (none: empty name and bytes), or
        nullopt with one line naming the file, the line and what is wrong. */
    static std::optional<Tuning> make (const juce::String& scaleName, const juce::MemoryBlock& scaleBytes,
                                       const juce::String& keyboardMapName, const juce::MemoryBlock& keyboardMapBytes,
                                       juce::String& error);

    /** A file's bytes, at most maxFileBytes; nullopt with "path: why". */
    static std::optional<juce::MemoryBlock> readFile (const juce::File& file, juce::String& error);

    std::unique_ptr<juce::XmlElement> toXml() const;
    static std::optional<Tuning> fromXml (const juce::XmlElement& element, juce::String& error);

    /** The text of a file's bytes: UTF-8 (or ASCII), a byte-order mark dropped; nullopt with why. */
    static std::optional<juce::String> textOf (const juce::MemoryBlock& bytes, juce::String& why);
};

} // namespace morvantis

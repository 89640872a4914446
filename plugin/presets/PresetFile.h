#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace morvantis
{

/** One sound as a file of its own (".mvpreset"): UTF-8 XML people can read and diff.

        <MorvantisPreset formatVersion="1" name="Warm Pad" category="Pads" author="..." comment="...">
          <MORVANTIS_STATE formatVersion="1">
            <PARAM id="osc1Wave" value="1.0"/>   (the 37 parameters, as in a saved state block)
          </MORVANTIS_STATE>
        </MorvantisPreset>

    A preset is the sound alone: what a state block carries beside the parameters (the loaded
    preset's name, later features' extras) stays out of it, and loading one leaves that alone.
    Message thread or any other thread but the audio thread.
*/
struct PresetFile
{
    static constexpr int formatVersion = 1;
    static constexpr const char* extension = ".mvpreset";

    /** Largest preset file read, in bytes: a real one is a few kilobytes. */
    static constexpr size_t maxBytes = 1024 * 1024;

    juce::String name, category, author, comment;
    std::shared_ptr<const juce::XmlElement> parameters; // the MORVANTIS_STATE element

    /** The sound the state holds now, under the given name and category. */
    static PresetFile fromState (juce::AudioProcessorValueTreeState& state, const juce::String& name, const juce::String& category);

    /** The file's text. */
    juce::String toText() const;

    /** A preset from a file's bytes; nullopt, with the reason in `error`, for anything else. */
    static std::optional<PresetFile> parse (const void* data, size_t size, juce::String& error);

    /** A preset read from a file (at most maxBytes); nullopt, with a reason naming the file. */
    static std::optional<PresetFile> load (const juce::File& file, juce::String& error);

    /** Writes the file atomically (temporary file, then rename); false, with the reason. */
    bool save (const juce::File& file, juce::String& error) const;

    /** Sets the 37 parameters from the preset, each once (a parameter the file lacks gets its
        default), with the checks and clamping of a state restore. Nothing else changes. */
    void applyTo (juce::AudioProcessorValueTreeState& state) const;
};

} // namespace morvantis

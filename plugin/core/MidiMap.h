#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace morvantis
{

/** Which hardware controller moves which parameter: the player's setup, not part of a sound
    (presets never carry it; loading a program or a preset leaves it alone).

        <MidiMap formatVersion="1">
          <Control cc="74" channel="1" parameter="filterCutoff" min="0.12" max="0.8"/>
        </MidiMap>

    `channel` 0 means any channel; `min` and `max` (normalised, default 0 and 1) are where the
    controller's 0 and 127 land, linearly in the parameter's normalised value. The same element
    travels in the state block and is the default map file. Plain data; message thread.
*/
struct MidiMap
{
    static constexpr int formatVersion = 1;
    static constexpr int maxMappings = 128;

    struct Mapping
    {
        int cc = 1;
        int channel = 0; // 0: any
        juce::String parameterId;
        float min = 0.0f, max = 1.0f;

        bool operator== (const Mapping& other) const noexcept
        {
            return cc == other.cc && channel == other.channel && parameterId == other.parameterId && min == other.min && max == other.max;
        }
    };

    std::vector<Mapping> mappings;

    bool operator== (const MidiMap& other) const { return mappings == other.mappings; }

    /** Control changes that can be learned: 1-31, 33-63 and 65-119. Bank select (0, 32), the
        sustain pedal (64) and the channel mode messages (120-127) never are. */
    static bool isLearnable (int cc) noexcept;

    /** Two mappings of one controller on one channel, or one on any channel and one on a single
        channel, cannot stand together. */
    static bool conflict (const Mapping& a, const Mapping& b) noexcept;

    /** The mapping of this parameter, if any. */
    const Mapping* find (const juce::String& parameterId) const;

    /** Binds the controller to the parameter: the parameter's old mapping goes, and so does any
        other that the new one conflicts with. Returns what moved ("CC 74 moved from Cutoff"),
        or empty. `nameOf` gives a parameter's name for that message. */
    juce::String bind (const Mapping& mapping, const std::function<juce::String (const juce::String&)>& nameOf);

    void forget (const juce::String& parameterId);

    std::unique_ptr<juce::XmlElement> toXml() const;

    /** The map an element holds, checked whole against the instrument's parameters; nullopt with
        the reason for anything wrong (then nothing of it may be used). */
    static std::optional<MidiMap> fromXml (const juce::XmlElement& element, const juce::StringArray& parameterIds, juce::String& error);

    /** A map file's bytes (at most maxFileBytes), through the XML gate. */
    static std::optional<MidiMap> parse (const void* data, size_t size, const juce::StringArray& parameterIds, juce::String& error);
    static std::optional<MidiMap> load (const juce::File& file, const juce::StringArray& parameterIds, juce::String& error);
    bool save (const juce::File& file, juce::String& error) const;

    static constexpr size_t maxFileBytes = 256 * 1024;

    /** The default map for new instances: midi-map.xml in the user's settings folder. */
    static juce::File defaultFile();
};

} // namespace morvantis

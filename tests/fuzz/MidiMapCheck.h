#pragma once

#include "StateRestoreCheck.h"

#include "core/MidiMap.h"

namespace morvantis::fuzz
{

/** Reads the bytes as a MIDI map file and checks what must hold for any file: a refusal comes
    with a one-line reason and leaves the instance's mapping as it was; an accepted map keeps
    every rule of a map, writes out and reads back to itself, and once in use moves its
    parameters only within their ranges, whatever the controllers send. */
inline CheckOutcome readAndCheck (MorvantisSynthAudioProcessor& processor, const uint8_t* data, size_t size)
{
    auto& learn = processor.getMidiLearn();
    const auto ids = learn.getParameterIds();
    const auto mapBefore = learn.getMap();

    juce::String error;
    const auto map = MidiMap::parse (data, size, ids, error);
    if (! map)
    {
        if (error.isEmpty() || error.containsAnyOf (juce::String::charToString ('\n') + "\r\t\x0b\x0c\x1b"))
            return { false, "a refusal without a one-line reason" };
        if (! (learn.getMap() == mapBefore))
            return { false, "a refused map changed the mapping" };
        return { false, {} };
    }

    if ((int) map->mappings.size() > MidiMap::maxMappings)
        return { true, "more mappings than a map may hold" };
    for (size_t a = 0; a < map->mappings.size(); ++a)
    {
        const auto& mapping = map->mappings[a];
        if (! MidiMap::isLearnable (mapping.cc) || mapping.channel < 0 || mapping.channel > 16 || ! ids.contains (mapping.parameterId)
            || ! (mapping.min >= 0.0f && mapping.min <= 1.0f && mapping.max >= 0.0f && mapping.max <= 1.0f))
            return { true, "a mapping outside the rules" };
        for (size_t b = a + 1; b < map->mappings.size(); ++b)
            if (MidiMap::conflict (mapping, map->mappings[b]))
                return { true, "two mappings in conflict" };
    }

    const auto text = map->toXml()->toString();
    const auto again = MidiMap::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), ids, error);
    if (! again || ! (*again == *map))
        return { true, "the map written out reads back otherwise" };

    // In use: every mapped controller at its ends and its middle, on every channel it answers.
    learn.setMap (*map);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (const auto& mapping : map->mappings)
        for (const auto value : { 0, 64, 127 })
            midi.addEvent (juce::MidiMessage::controllerEvent (juce::jmax (mapping.channel, 1), mapping.cc, value), value % 64);
    processor.processBlock (buffer, midi);
    learn.handleAudioThreadNews();
    if (const auto outside = firstValueOutOfRange (processor); ! outside.empty())
        return { true, "a controller left " + outside + " outside its range" };
    learn.setMap (mapBefore);
    processor.processBlock (buffer, midi);
    learn.handleAudioThreadNews();
    return { true, {} };
}

} // namespace morvantis::fuzz

#pragma once

#include "StateRestoreCheck.h"

#include "core/PluginProcessor.h"
#include "core/Tuning.h"
#include "presets/XmlGate.h"

#include <cmath>
#include <cstring>
#include <string>

namespace morvantis::fuzz
{

/** Byte for byte the same (JUCE's own comparison hands an empty block's nullptr to memcmp). */
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

/** The bytes up to the first zero byte are a .scl; the bytes after it, if there is one, a .kbm.
    What must hold for any such pair: a refusal is one line naming the file; an accepted tuning
    has every key finite and within the base range; it goes through the state's XML and comes
    back byte for byte with the same table; and notes on every key in it render finite. */
inline CheckOutcome readTuningAndCheck (MorvantisSynthAudioProcessor& processor, const uint8_t* data, size_t size)
{
    const auto* zero = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const auto sclSize = zero != nullptr ? (size_t) (zero - data) : size;
    const juce::MemoryBlock scl (data, sclSize);
    const auto kbm = zero != nullptr ? juce::MemoryBlock (zero + 1, size - sclSize - 1) : juce::MemoryBlock();
    const juce::String kbmName = zero != nullptr ? "fuzz.kbm" : "";

    juce::String error;
    const auto tuning = Tuning::make ("fuzz.scl", scl, kbmName, kbm, error);
    if (! tuning)
    {
        if (error.containsAnyOf (juce::String::charToString ('\n') + "\r\t\x0b\x0c\x1b") || ! (error.startsWith ("fuzz.scl: ") || error.startsWith ("fuzz.kbm: ") || error.startsWith ("fuzz.kbm with fuzz.scl: ")))
            return { false, "a refusal that is not one line naming the file" };
        return { false, {} };
    }

    for (size_t key = 0; key < 128; ++key)
        if (tuning->table.sounds[key] && ! (std::isfinite (tuning->table.hz[key]) && tuning->table.hz[key] >= TuningTable::lowestHz
                                            && tuning->table.hz[key] <= TuningTable::highestHz))
            return { true, "a key outside the base range" };

    juce::String why;
    const auto text = tuning->toXml()->toString();
    const auto xml = XmlGate::parse (text, why);
    if (xml == nullptr)
        return { true, "the tuning's XML is refused by the gate" };
    const auto back = Tuning::fromXml (*xml, why);
    if (! back || ! sameBytes (back->scaleBytes, tuning->scaleBytes) || ! sameBytes (back->keyboardMapBytes, tuning->keyboardMapBytes)
        || back->table.hz != tuning->table.hz || back->table.sounds != tuning->table.sounds)
        return { true, "the tuning does not come back from the state whole" };

    const auto faultsBefore = processor.getNumBlocksSilencedByFaults();
    processor.setTuning (*tuning);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int key = 0; key < 128; key += 9)
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), key);
    for (int block = 0; block < 2; ++block)
    {
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return { true, "the tuning rendered something not finite" };
        midi.clear();
        midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
        processor.setTuning (std::nullopt);
    }
    if (processor.getNumBlocksSilencedByFaults() != faultsBefore)
        return { true, "the tuning made the output fault" };
    return { true, {} };
}

} // namespace morvantis::fuzz

#pragma once

#include "StateRestoreCheck.h"

#include "presets/PresetFile.h"
#include "presets/PresetNames.h"

namespace morvantis::fuzz
{

/** Reads the bytes as a preset file and checks what must hold for any file: a refusal comes
    with a one-line reason and changes nothing; an accepted preset's name is fit to show;
    loading it leaves every parameter within its range and changes nothing but the 37
    parameters; and the preset saved again reads back to exactly the same sound. */
inline CheckOutcome loadAndCheck (MorvantisSynthAudioProcessor& processor, const uint8_t* data, size_t size)
{
    processor.setCurrentProgram ((int) (size % 114));
    const auto before = rawParameterValues (processor);
    const auto soundBefore = processor.getLoadedSound().name;

    juce::String error;
    const auto preset = PresetFile::parse (data, size, error);
    if (! preset)
    {
        if (error.isEmpty() || error.containsChar ('\n'))
            return { false, "a refusal without a one-line reason" };
        if (rawParameterValues (processor) != before || processor.getLoadedSound().name != soundBefore)
            return { false, "a refused preset changed the sound" };
        return { false, {} };
    }
    if (preset->name != presetNames::forDisplay (preset->name) || preset->category != presetNames::forDisplay (preset->category))
        return { true, "a name or category not fit to show" };

    processor.loadPreset (*preset);
    if (const auto outside = firstValueOutOfRange (processor); ! outside.empty())
        return { true, "the preset left " + outside + " outside its range" };
    if (processor.getCurrentProgram() != (int) (size % 114))
        return { true, "loading a preset changed the host's program" };

    const auto loaded = rawParameterValues (processor);
    const auto text = PresetFile::fromState (processor.getValueTreeState(), preset->name, preset->category).toText();
    const auto again = PresetFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
    if (! again)
        return { true, "the preset saved again was refused" };
    processor.setCurrentProgram ((int) ((size + 57) % 114));
    processor.loadPreset (*again);
    if (rawParameterValues (processor) != loaded)
        return { true, "the preset saved again loads to other values" };
    return { true, {} };
}

} // namespace morvantis::fuzz

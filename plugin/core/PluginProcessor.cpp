#include "core/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "presets/PresetBank.h"
#include "presets/StateSerializer.h"

#include "synth/SoftClip.h"

#include <cmath>

namespace morvantis
{
namespace
{
constexpr double masterRampSeconds = 0.02;
} // namespace

MorvantisSynthAudioProcessor::MorvantisSynthAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "MORVANTIS_STATE", createParameterLayout()),
      parameterRefs (valueTreeState),
      engine (parameterRefs)
{
}

MorvantisSynthAudioProcessor::~MorvantisSynthAudioProcessor() = default;

const juce::String MorvantisSynthAudioProcessor::getName() const
{
    return "Morvantis Synth";
}

void MorvantisSynthAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock, juce::jmax (1, getTotalNumOutputChannels()));
    dcBlocker.prepare (sampleRate);
    masterGain.reset (sampleRate, masterRampSeconds);
    masterGain.setCurrentAndTargetValue (targetMasterGain());
    reverb.setSampleRate (sampleRate);
    reverbGate.prepare (sampleRate);
}

void MorvantisSynthAudioProcessor::releaseResources()
{
    engine.reset();
    dcBlocker.reset();
    reverb.reset();
    reverbGate.reset();
}

float MorvantisSynthAudioProcessor::targetMasterGain() const noexcept
{
    return juce::Decibels::decibelsToGain (readRaw (parameterRefs.masterLevel));
}

juce::Reverb::Parameters MorvantisSynthAudioProcessor::reverbParametersFor (float size, float damping,
                                                                           float width, float mix) noexcept
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = size;
    parameters.damping = damping;
    parameters.wetLevel = mix;
    // The dry signal dips a little as the mix rises so a wet patch does not get louder overall.
    parameters.dryLevel = 1.0f - 0.28f * mix;
    parameters.width = width;
    parameters.freezeMode = 0.0f;
    return parameters;
}

void MorvantisSynthAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();
    engine.render (buffer, midi);
    dcBlocker.process (buffer);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto inputPeak = numChannels > 0 ? buffer.getMagnitude (0, numSamples) : 0.0f;

    masterGain.setTargetValue (targetMasterGain());

    // Nothing sounding and the reverb's tail long gone: silence costs next to nothing.
    if (numChannels == 0 || ! reverbGate.reverbNeeded (inputPeak))
    {
        buffer.clear();
        masterGain.skip (numSamples);
        return;
    }

    const auto& p = parameterRefs;
    const auto roomSize = readRaw (p.reverbSize);
    reverb.setParameters (reverbParametersFor (roomSize, readRaw (p.reverbDamping), readRaw (p.reverbWidth), readRaw (p.reverbMix)));

    if (numChannels == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);
    else if (numChannels == 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

    if (reverbGate.blockProcessed (inputPeak, roomSize, numSamples))
        reverb.reset();

    // The output stage a stretch at a time: the gain as one value while it holds still,
    // per sample while it ramps, and tanh over each channel in a loop that vectorises.
    auto* const* channels = buffer.getArrayOfWritePointers();
    constexpr int stretch = 256;
    float gains[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto n = juce::jmin (stretch, numSamples - start);
        const auto holds = ! masterGain.isSmoothing();
        if (holds)
            gains[0] = masterGain.getTargetValue();
        else
            for (int i = 0; i < n; ++i)
                gains[i] = masterGain.getNextValue();

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = channels[channel] + start;
            if (holds)
            {
                const auto gain = gains[0];
                for (int i = 0; i < n; ++i)
                    samples[i] = softClip (gain * samples[i]);
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    samples[i] = softClip (gains[i] * samples[i]);
            }
        }
    }
}

double MorvantisSynthAudioProcessor::getTailLengthSeconds() const
{
    const auto mix = readRaw (parameterRefs.reverbMix);
    const auto reverbTail = mix > 0.01f ? (double) readRaw (parameterRefs.reverbSize) * 10.0 + 2.0 : 0.0;
    return juce::jmax (reverbTail, (double) readRaw (parameterRefs.ampRelease));
}

bool MorvantisSynthAudioProcessor::acceptsMidi() const { return true; }
bool MorvantisSynthAudioProcessor::producesMidi() const { return false; }
bool MorvantisSynthAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MorvantisSynthAudioProcessor::createEditor()
{
    return new MorvantisSynthAudioProcessorEditor (*this);
}

bool MorvantisSynthAudioProcessor::hasEditor() const { return true; }

int MorvantisSynthAudioProcessor::getNumPrograms() { return PresetBank::size(); }
int MorvantisSynthAudioProcessor::getCurrentProgram() { return currentProgram.load(); }

void MorvantisSynthAudioProcessor::setCurrentProgram (int index)
{
    const juce::ScopedLock lock (wholeStateLock);
    const auto program = PresetBank::clampIndex (index);
    currentProgram = program;
    PresetBank::apply (valueTreeState, program);
}

const juce::String MorvantisSynthAudioProcessor::getProgramName (int index) { return PresetBank::name (index); }

// Factory names are fixed.
void MorvantisSynthAudioProcessor::changeProgramName (int, const juce::String&) {}

void MorvantisSynthAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (wholeStateLock);
    StateSerializer::save (valueTreeState, destData);
}

void MorvantisSynthAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool MorvantisSynthAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (wholeStateLock);
    return StateSerializer::restore (valueTreeState, data, sizeInBytes);
}

bool MorvantisSynthAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return layouts.getMainInputChannelSet().isDisabled()
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

} // namespace morvantis

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new morvantis::MorvantisSynthAudioProcessor();
}

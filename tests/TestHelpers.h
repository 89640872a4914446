#pragma once

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace morvantis::test
{

/** A MIDI event at a sample offset from the start of a render. */
struct TimedEvent
{
    int sample = 0;
    juce::MidiMessage message;
};

TimedEvent noteOn (int sample, int note, int velocity = 100, int channel = 1);
TimedEvent noteOff (int sample, int note, int channel = 1);
TimedEvent controller (int sample, int number, int value, int channel = 1);
TimedEvent pitchWheel (int sample, int value, int channel = 1);

/** A prepared processor with a headless render loop. */
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2);

    /** Sets a parameter by its raw value (choice index, integer, Hz, dB, seconds). */
    void set (const juce::String& id, float rawValue);
    float get (const juce::String& id) const;

    /** Runs prepareToPlay again, so smoothers settle on the current parameter values. */
    void prepareAgain() { processor.prepareToPlay (sampleRate, blockSize); }

    /** Renders numSamples in blocks, the events applied at their own samples. */
    juce::AudioBuffer<float> render (int numSamples, const std::vector<TimedEvent>& events = {});

    /** Over everything rendered so far: whether every block reached the output's clipper as
        finite numbers (the clipper itself maps anything, NaN included, into +-1, so the
        output alone cannot tell), and the loudest sample it was given. */
    bool finiteBeforeClipper() const { return allFiniteBeforeClipper && processor.getNumBlocksSilencedByFaults() == 0; }
    float peakBeforeClipper() const { return loudestBeforeClipper; }

    MorvantisSynthAudioProcessor processor;
    double sampleRate;
    int blockSize;
    int numChannels;

private:
    int64_t samplesRendered = 0;
    bool allFiniteBeforeClipper = true;
    float loudestBeforeClipper = 0.0f;
};

/** Every parameter's raw value, in host order. */
std::vector<float> rawValues (MorvantisSynthAudioProcessor& processor);

/** Sets a raw value through the parameter object, as a host or the editor would. */
void setRawParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id, float rawValue);

/** Frequency in Hz of the strongest spectral peak of a channel's samples [start, start + length). */
double spectralPeakHz (const float* samples, int length, double sampleRate);
double spectralPeakHz (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double sampleRate);

float rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int length);
float peakAbs (const juce::AudioBuffer<float>& buffer);
bool allFinite (const juce::AudioBuffer<float>& buffer);
bool isSilent (const juce::AudioBuffer<float>& buffer, int start, int length, float threshold = 1.0e-6f);

/** A JACK server name for the running test's own server: the same on every run, so a server
    that ever died without tidying up leaves an entry in JACK's (small) table of servers that the
    next one of the same name takes over. */
std::string jackServerNameForThisTest();

/** Runs the message loop until the condition holds or the deadline passes; returns
    whether it holds. For things that happen on other threads or timers: no test waits
    a fixed time and hopes. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 20000);

/** Largest sample-to-sample step in any channel: a click shows up as a jump. */
float largestStep (const juce::AudioBuffer<float>& buffer, int start, int length);

} // namespace morvantis::test

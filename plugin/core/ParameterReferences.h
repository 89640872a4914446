#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace morvantis
{

/** Calls X(id) for every parameter ID in host order. Keeps the ID list, the
    reference record and anything that walks the parameters in one place.
*/
#define MORVANTIS_FOR_EACH_PARAMETER(X) \
    X (osc1Wave) X (osc1Octave) X (osc1Semitone) X (osc1Fine) X (osc1PulseWidth) \
    X (osc1Unison) X (osc1Detune) X (osc1Spread) X (osc1Level) \
    X (osc2Wave) X (osc2Octave) X (osc2Semitone) X (osc2Fine) X (osc2PulseWidth) \
    X (osc2Unison) X (osc2Detune) X (osc2Spread) X (osc2Level) \
    X (subWave) X (subOctave) X (subLevel) X (noiseLevel) X (noiseSpread) \
    X (filterType) X (filterCutoff) X (filterResonance) X (filterDrive) \
    X (ampAttack) X (ampDecay) X (ampSustain) X (ampRelease) X (glide) \
    X (masterLevel) X (reverbSize) X (reverbDamping) X (reverbWidth) X (reverbMix)

#define MORVANTIS_PARAMETER_ID_STRING(name) #name,

/** The 37 parameter IDs in host order. */
inline constexpr std::array<const char*, 37> parameterIds { MORVANTIS_FOR_EACH_PARAMETER (MORVANTIS_PARAMETER_ID_STRING) };

#undef MORVANTIS_PARAMETER_ID_STRING

/** Pointers to the live raw value of every parameter (seconds, Hz, dB, cents,
    0-1 amounts, integers, choice indices), in host order.

    Built once on the message thread; read with atomic loads on the audio and
    GL threads, so nothing there looks a parameter up by its string ID. Owns
    nothing: the value tree state must outlive it.
*/
struct ParameterReferences
{
    explicit ParameterReferences (juce::AudioProcessorValueTreeState& state);

#define MORVANTIS_PARAMETER_FIELD(name) std::atomic<float>* name = nullptr;
    MORVANTIS_FOR_EACH_PARAMETER (MORVANTIS_PARAMETER_FIELD)
#undef MORVANTIS_PARAMETER_FIELD
};

/** A parameter's current raw value: a lock-free snapshot, safe on any thread. */
inline float readRaw (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed);
}

} // namespace morvantis

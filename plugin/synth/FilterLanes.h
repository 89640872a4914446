#pragma once

#include "synth/SoundKernels.h"
#include "synth/StateVariableFilter.h"

#include <array>

namespace morvantis
{

/** Where every sounding voice's stretch ends: each channel of each voice is filtered with its
    own coefficients, state and mode, scaled by the voice's amplitude and added to the output,
    laneCount channels side by side. Each channel's own recurrence keeps the processor waiting
    on its last result for every sample; eight at once keep it busy. Every lane gives the
    samples its own filter would, to the bit.

    Collect with add(), then process(). Audio thread; holds nothing between stretches.
*/
class FilterLanes
{
public:
    /** Most channels one process() takes: the engine's voices and their fading copies, in stereo. */
    static constexpr int maxChannels = 64;

    /** A channel's coefficients: held (from its filter) or one set per sample. */
    struct MovingCoefficients
    {
        const float* g;
        const float* gR;
        const float* h;
    };

    /** Adds channel 0 or 1 of filter, to run over input: held coefficients are the filter's
        own, moving ones given per sample. The output, times gain per sample, is added into
        left and right where they are not null. Every pointer must stay valid until process(). */
    void add (StateVariableFilter& filter, int channel, const float* input, const MovingCoefficients* moving,
              const float* gain, float* left, float* right) noexcept;

    /** Filters numSamples (at most stretchLength) of every channel added, then forgets them. */
    void process (int numSamples) noexcept;

    int getNumChannels() const noexcept { return numChannels; }

private:
    /** A held filter's coefficients, kept here while its lanes wait to run. */
    struct HeldCoefficients
    {
        float g, gR, h;
    };

    std::array<FilterLaneJob, maxChannels> jobs {};
    std::array<HeldCoefficients, maxChannels> held {};
    int numChannels = 0;
};

} // namespace morvantis

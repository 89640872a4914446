#pragma once

#include "synth/StateVariableFilter.h"

#include <array>

namespace morvantis
{

/** Runs the state-variable filters of many voices side by side, eight channels to a
    loop, one per vector lane: each channel's recurrence alone keeps the processor waiting
    on its last result for every sample, eight at once keep it busy. Every lane has its own
    coefficients, state and mode, and gives the samples its own filter would, to the bit.

    Collect with add(), then process(). Audio thread; holds nothing between stretches.
*/
class FilterLanes
{
public:
    /** Most channels one process() call takes (sixteen voices and four fading copies, in stereo). */
    static constexpr int maxChannels = 40;
    static constexpr int lanes = 8;
    static constexpr int maxSamples = 64;

    /** Adds one channel of a filter whose coefficients hold still for the stretch of
        numSamples (the same for every channel added before the next process()); its
        samples are filtered in place. */
    void add (StateVariableFilter& filter, int channel, float* samples, int numSamples) noexcept;

    /** Filters numSamples (at most maxSamples) of every channel added, then forgets them. */
    void process (int numSamples) noexcept;

private:
    struct Channel
    {
        StateVariableFilter* filter;
        int channel;
        float* samples;
    };

    void processGroup (const Channel* group, int count, int numSamples) noexcept;

    std::array<Channel, maxChannels> channels {};
    int numChannels = 0;
};

} // namespace morvantis

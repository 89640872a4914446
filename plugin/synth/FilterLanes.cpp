#include "synth/FilterLanes.h"
#include "synth/VectorDispatch.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace morvantis
{

void FilterLanes::add (StateVariableFilter& filter, int channel, float* samples, int numSamples) noexcept
{
    if (numChannels == maxChannels)
        process (numSamples); // never with the engine's pool, which fills at most maxChannels

    channels[(size_t) numChannels++] = { &filter, channel, samples };
}

MORVANTIS_VECTOR_CLONES
void FilterLanes::processGroup (const Channel* group, int count, int numSamples) noexcept
{
    jassert (numSamples <= maxSamples);
    numSamples = std::min (numSamples, maxSamples);

    // Lane l of sample i lives at [i][l]: the loop over l is one vector operation per line.
    alignas (32) float in[maxSamples][lanes];
    alignas (16) float g[lanes], h[lanes], gR[lanes], a[lanes], b[lanes], isLow[lanes], isHigh[lanes], isBand[lanes];

    for (int l = 0; l < lanes; ++l)
    {
        const auto used = l < count;
        auto& filter = *group[used ? l : 0].filter;
        const auto channel = group[used ? l : 0].channel;
        g[l] = used ? filter.getG() : 0.0f;
        h[l] = used ? filter.getH() : 0.0f;
        gR[l] = used ? filter.getG() + filter.getR2() : 0.0f;
        a[l] = used ? filter.stateOne (channel) : 0.0f;
        b[l] = used ? filter.stateTwo (channel) : 0.0f;
        const auto type = filter.getType();
        isLow[l] = type == StateVariableFilter::Type::lowpass ? 1.0f : 0.0f;
        isHigh[l] = type == StateVariableFilter::Type::highpass ? 1.0f : 0.0f;
        isBand[l] = type == StateVariableFilter::Type::bandpass ? 1.0f : 0.0f;
    }

    for (int i = 0; i < numSamples; ++i)
        for (int l = 0; l < lanes; ++l)
            in[i][l] = l < count ? group[l].samples[i] : 0.0f;

    // The equations of StateVariableFilter::processSample, lane by lane.
    for (int i = 0; i < numSamples; ++i)
    {
        for (int l = 0; l < lanes; ++l)
        {
            const auto yHP = h[l] * (in[i][l] - a[l] * gR[l] - b[l]);
            const auto yBP = yHP * g[l] + a[l];
            a[l] = yHP * g[l] + yBP;
            const auto yLP = yBP * g[l] + b[l];
            b[l] = yBP * g[l] + yLP;
            in[i][l] = isLow[l] * yLP + isHigh[l] * yHP + isBand[l] * yBP;
        }
    }

    for (int l = 0; l < count; ++l)
    {
        for (int i = 0; i < numSamples; ++i)
            group[l].samples[i] = in[i][l];
        group[l].filter->stateOne (group[l].channel) = a[l];
        group[l].filter->stateTwo (group[l].channel) = b[l];
    }
}

void FilterLanes::process (int numSamples) noexcept
{
    // One channel, or one voice's two: the filter's own loop does as well without the lanes.
    if (numChannels == 1 || (numChannels == 2 && channels[0].filter == channels[1].filter))
    {
        channels[0].filter->processBlock (channels[0].samples, numChannels == 2 ? channels[1].samples : nullptr, numSamples);
        numChannels = 0;
        return;
    }

    for (int start = 0; start < numChannels; start += lanes)
        processGroup (channels.data() + start, std::min (lanes, numChannels - start), numSamples);
    numChannels = 0;
}

} // namespace morvantis

// The engine's hot loops, compiled once per vector path: SoundKernelsBaseline.cpp and
// SoundKernelsAvx2.cpp include this file inside a namespace of their own
// (MORVANTIS_KERNEL_PATH), and name the set (MORVANTIS_KERNEL_SET). The formulas these loops
// run (the wave shapes, tanh, the filter's equations) are the inline functions of their own
// headers, the same ones every other path uses.
//
// Every loop keeps its order of operations and is written without branches on the samples,
// so the compiler runs it as vector operations; arrays of lanes are [sample][lane], so one
// line over the lanes is one vector operation.

namespace morvantis::kernels::MORVANTIS_KERNEL_PATH
{
namespace // reached only through the set below
{

void addOscillatorCopy (const OscillatorCopyJob& copy, float* left, float* right, int numSamples)
{
    float phase[stretchLength], increment[stretchLength], wave[stretchLength];

    // Each phase straight from the stretch's start: no sample waits for the one before.
    if (copy.elapsed == nullptr)
    {
        const auto step = copy.cyclesPerUnit;
        for (int k = 0; k < numSamples; ++k)
        {
            const auto t = copy.startPhase + (double) k * step;
            phase[k] = (float) (t - (double) (int) t);
            increment[k] = (float) step;
        }
    }
    else
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const auto t = copy.startPhase + copy.cyclesPerUnit * copy.elapsed[k];
            phase[k] = (float) (t - (double) (int) t);
            increment[k] = (float) (copy.cyclesPerUnit * copy.rate[k]);
        }
    }

    switch (copy.waveform)
    {
        case Waveform::sine:
            for (int k = 0; k < numSamples; ++k)
                wave[k] = sinTurns (phase[k]);
            break;

        case Waveform::saw:
            for (int k = 0; k < numSamples; ++k)
                wave[k] = sawAt (phase[k], increment[k], reciprocalIncrement (increment[k]));
            break;

        case Waveform::square:
            for (int k = 0; k < numSamples; ++k)
                wave[k] = pulseAt (phase[k], increment[k], reciprocalIncrement (increment[k]), 0.5f);
            break;

        case Waveform::pulse:
            for (int k = 0; k < numSamples; ++k)
            {
                const auto width = copy.pulseWidth[k];
                const auto duty = width < 0.05f ? 0.05f : (width > 0.95f ? 0.95f : width);
                wave[k] = pulseAt (phase[k], increment[k], reciprocalIncrement (increment[k]), duty);
            }
            break;

        case Waveform::triangle:
            for (int k = 0; k < numSamples; ++k)
                wave[k] = triangleAt (phase[k]);
            break;

        default:
            for (int k = 0; k < numSamples; ++k)
                wave[k] = 0.0f;
            break;
    }

    // Panned: a copy right of centre loses from the left, one left of centre from the right.
    if (copy.spreadHeld)
    {
        const auto spread = copy.spread[0] < 0.0f ? 0.0f : (copy.spread[0] > 1.0f ? 1.0f : copy.spread[0]);
        const auto pan = spread * copy.position;
        const auto leftGain = 1.0f - (pan > 0.0f ? pan : 0.0f), rightGain = 1.0f + (pan < 0.0f ? pan : 0.0f);
        for (int k = 0; k < numSamples; ++k)
        {
            left[k] += wave[k] * leftGain;
            right[k] += wave[k] * rightGain;
        }
        return;
    }

    for (int k = 0; k < numSamples; ++k)
    {
        const auto spread = copy.spread[k] < 0.0f ? 0.0f : (copy.spread[k] > 1.0f ? 1.0f : copy.spread[k]);
        const auto pan = spread * copy.position;
        left[k] += wave[k] * (1.0f - (pan > 0.0f ? pan : 0.0f));
        right[k] += wave[k] * (1.0f + (pan < 0.0f ? pan : 0.0f));
    }
}

void saturate (float* samples, const float* drive, bool driveHeld, int numSamples)
{
    if (driveHeld && drive[0] == 1.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = softClip (samples[i]);
        return;
    }

    if (driveHeld)
    {
        const auto d = drive[0], undo = 1.0f / d;
        for (int i = 0; i < numSamples; ++i)
            samples[i] = softClip (samples[i] * d) * undo;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        samples[i] = softClip (samples[i] * drive[i]) / drive[i];
}

void movingFilterCoefficients (const float* cutoff, const float* resonance, float minimumCutoff, float maximumCutoff,
                               double sampleRate, float* g, float* gR, float* h, int numSamples)
{
    // g = tan (pi fc / fs) = tan (2 pi t) with t = fc / (2 fs), a quarter cycle at most.
    const auto turnsPerHertz = (float) (0.5 / sampleRate);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto fc = cutoff[i] < minimumCutoff ? minimumCutoff : (cutoff[i] > maximumCutoff ? maximumCutoff : cutoff[i]);
        const auto gain = tanTurns (fc * turnsPerHertz);
        const auto inverseQ = 1.0f / resonance[i];
        g[i] = gain;
        gR[i] = gain + inverseQ;
        h[i] = 1.0f / (1.0f + inverseQ * gain + gain * gain);
    }
}

void filterGroup (const FilterLaneJob* group, int count, int numSamples)
{
    // Sample i of every lane is x[i]: one filter step of all lanes is one step on vectors.
    alignas (32) LaneFloats x[stretchLength];
    LaneFloats s1 {}, s2 {}, lowWeight {}, bandWeight {}, highWeight {};
    auto held = true;

    for (int l = 0; l < count; ++l)
    {
        const auto& job = group[l];
        s1[l] = *job.s1;
        s2[l] = *job.s2;
        lowWeight[l] = job.lowWeight;
        bandWeight[l] = job.bandWeight;
        highWeight[l] = job.highWeight;
        held = held && job.coefficientsHeld;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        x[i] = LaneFloats {};
        for (int l = 0; l < count; ++l)
            x[i][l] = group[l].input[i];
    }

    if (held)
    {
        LaneFloats g {}, gR {}, h {};
        for (int l = 0; l < count; ++l)
        {
            g[l] = *group[l].g;
            gR[l] = *group[l].gR;
            h[l] = *group[l].h;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto out = filterStep (x[i], g, gR, h, s1, s2);
            x[i] = lowWeight * out.low + highWeight * out.high + bandWeight * out.band;
        }
    }
    else
    {
        alignas (32) LaneFloats g[stretchLength], gR[stretchLength], h[stretchLength];
        for (int i = 0; i < numSamples; ++i)
        {
            g[i] = gR[i] = h[i] = LaneFloats {};
            for (int l = 0; l < count; ++l)
            {
                const auto& job = group[l];
                const auto k = job.coefficientsHeld ? 0 : i;
                g[i][l] = job.g[k];
                gR[i][l] = job.gR[k];
                h[i][l] = job.h[k];
            }
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto out = filterStep (x[i], g[i], gR[i], h[i], s1, s2);
            x[i] = lowWeight * out.low + highWeight * out.high + bandWeight * out.band;
        }
    }

    // Back to one channel to an array, then scaled and summed channel by channel, in the
    // order they came.
    alignas (32) float y[laneCount][stretchLength];
    for (int i = 0; i < numSamples; ++i)
        for (int l = 0; l < laneCount; ++l)
            y[l][i] = x[i][l];

    for (int l = 0; l < count; ++l)
    {
        const auto& job = group[l];
        *job.s1 = s1[l];
        *job.s2 = s2[l];
        const auto* __restrict out = y[l];
        const auto* __restrict gain = job.gain;
        if (job.left != nullptr)
        {
            auto* __restrict left = job.left;
            for (int i = 0; i < numSamples; ++i)
                left[i] += out[i] * gain[i];
        }
        if (job.right != nullptr)
        {
            auto* __restrict right = job.right;
            for (int i = 0; i < numSamples; ++i)
                right[i] += out[i] * gain[i];
        }
    }
}

void filterLanes (const FilterLaneJob* jobs, int count, int numSamples)
{
    for (int start = 0; start < count; start += laneCount)
        filterGroup (jobs + start, count - start < laneCount ? count - start : laneCount, numSamples);
}

void stepNoise (uint32_t* states, int count, float* const* steps, int numSamples)
{
    LaneWords lanes {};
    for (int g = 0; g < count; ++g)
        lanes[g] = states[g];

    // x / 2^32 x 2 - 1, exactly as one generator's step has it in double: that is
    // (x - 2^31) x 2^-31, and rounding the integer x - 2^31 to a float and then scaling it by
    // a power of two rounds the same, once.
    alignas (32) LaneFloats values[3][stretchLength];
    for (int i = 0; i < numSamples; ++i)
        for (int step = 0; step < 3; ++step)
        {
            lanes ^= lanes << 13;
            lanes ^= lanes >> 17;
            lanes ^= lanes << 5;
            const auto centred = (LaneInts) (lanes ^ 0x80000000u);
            values[step][i] = __builtin_convertvector (centred, LaneFloats) * (1.0f / 2147483648.0f);
        }

    for (int g = 0; g < count; ++g)
    {
        states[g] = lanes[g];
        for (int step = 0; step < 3; ++step)
            for (int i = 0; i < numSamples; ++i)
                steps[3 * g + step][i] = values[step][i][g];
    }
}

void runCombs (CombBank* const* banks, float* const* wet, int numChannels, const float* input, const float* damping,
               const float* feedback, int numSamples)
{
    // All eight combs of a channel side by side, one sample at a time: eight independent
    // recurrences keep the processor busy where one alone would wait on each result. The sum
    // runs over the combs in order. Each stretch runs up to the next line's wrap.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& combs = *banks[c];
        float* write[laneCount];
        int left[laneCount]; // samples before each line wraps
        float last[laneCount];
        for (int j = 0; j < laneCount; ++j)
        {
            write[j] = combs.lines[j] + combs.positions[j];
            left[j] = combs.lengths[j] - combs.positions[j];
            last[j] = combs.memory[j];
        }

        auto* out = wet[c];
        for (int i = 0; i < numSamples;)
        {
            auto run = numSamples - i;
            for (int j = 0; j < laneCount; ++j)
                run = left[j] < run ? left[j] : run;

            for (int k = 0; k < run; ++k, ++i)
            {
                const auto x = input[i], damp = damping[i], keep = 1.0f - damp, fb = feedback[i];
                auto sum = 0.0f;
                for (int j = 0; j < laneCount; ++j)
                {
                    const auto delayed = write[j][k];
                    last[j] = (delayed * keep) + (last[j] * damp);
                    write[j][k] = x + (last[j] * fb);
                    sum += delayed;
                }
                out[i] = sum;
            }

            for (int j = 0; j < laneCount; ++j)
            {
                write[j] += run;
                left[j] -= run;
                if (left[j] == 0)
                {
                    write[j] = combs.lines[j];
                    left[j] = combs.lengths[j];
                }
            }
        }

        for (int j = 0; j < laneCount; ++j)
        {
            combs.positions[j] = (int) (write[j] - combs.lines[j]);
            combs.memory[j] = last[j];
        }
    }
}

void runAllPasses (AllPassChain& chain, float* samples, int numSamples)
{
    // Each all-pass is longer than the chunk: what it reads was written before the chunk, so
    // no sample waits for the one before.
    for (int a = 0; a < AllPassChain::size; ++a)
    {
        auto* line = chain.lines[a];
        const auto position = chain.positions[a];
        const auto first = numSamples < chain.lengths[a] - position ? numSamples : chain.lengths[a] - position;

        auto* __restrict run = line + position;
        auto* __restrict head = samples;
        for (int k = 0; k < first; ++k)
        {
            const auto delayed = run[k], in = head[k];
            run[k] = in + (delayed * 0.5f);
            head[k] = delayed - in;
        }
        auto* __restrict wrapped = line;
        auto* __restrict tail = samples + first;
        for (int k = 0; k < numSamples - first; ++k)
        {
            const auto delayed = wrapped[k], in = tail[k];
            wrapped[k] = in + (delayed * 0.5f);
            tail[k] = delayed - in;
        }
        chain.positions[a] = (position + numSamples) % chain.lengths[a];
    }
}

/** Peak and finiteness at once: the magnitude bits of a float order as its value does, and
    those of infinity and NaN lie above every finite one, so one maximum of integers tells both. */
BlockLevel levelOf (const float* samples, int numSamples)
{
    uint32_t highest = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        bits &= 0x7fffffffu;
        highest = bits > highest ? bits : highest;
    }

    BlockLevel level;
    level.finite = highest < 0x7f800000u;
    std::memcpy (&level.peak, &highest, sizeof (highest));
    return level;
}

BlockLevel softClipWithGain (float* samples, const float* gain, bool gainHeld, int numSamples)
{
    // What reaches the clipper is measured on the way.
    alignas (32) float x[stretchLength];
    if (gainHeld)
        for (int i = 0; i < numSamples; ++i)
            x[i] = gain[0] * samples[i];
    else
        for (int i = 0; i < numSamples; ++i)
            x[i] = gain[i] * samples[i];

    const auto level = levelOf (x, numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[i] = softClip (x[i]);
    return level;
}

BlockLevel measure (const float* samples, int numSamples)
{
    return levelOf (samples, numSamples);
}

} // namespace
} // namespace morvantis::kernels::MORVANTIS_KERNEL_PATH

namespace morvantis::kernels
{
const SoundKernels MORVANTIS_KERNEL_SET {
    &MORVANTIS_KERNEL_PATH::addOscillatorCopy,
    &MORVANTIS_KERNEL_PATH::saturate,
    &MORVANTIS_KERNEL_PATH::movingFilterCoefficients,
    &MORVANTIS_KERNEL_PATH::filterLanes,
    &MORVANTIS_KERNEL_PATH::stepNoise,
    &MORVANTIS_KERNEL_PATH::runCombs,
    &MORVANTIS_KERNEL_PATH::runAllPasses,
    &MORVANTIS_KERNEL_PATH::softClipWithGain,
    &MORVANTIS_KERNEL_PATH::measure,
};
} // namespace morvantis::kernels

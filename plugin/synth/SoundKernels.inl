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
    alignas (32) float x[stretchLength][laneCount];
    alignas (32) float s1[laneCount], s2[laneCount], lowWeight[laneCount], bandWeight[laneCount], highWeight[laneCount];
    auto held = true;

    for (int l = 0; l < laneCount; ++l)
    {
        const auto used = l < count;
        const auto& job = group[used ? l : 0];
        s1[l] = used ? *job.s1 : 0.0f;
        s2[l] = used ? *job.s2 : 0.0f;
        lowWeight[l] = used ? job.lowWeight : 0.0f;
        bandWeight[l] = used ? job.bandWeight : 0.0f;
        highWeight[l] = used ? job.highWeight : 0.0f;
        held = held && (! used || job.coefficientsHeld);
    }

    for (int i = 0; i < numSamples; ++i)
        for (int l = 0; l < laneCount; ++l)
            x[i][l] = l < count ? group[l].input[i] : 0.0f;

    if (held)
    {
        alignas (32) float g[laneCount], gR[laneCount], h[laneCount];
        for (int l = 0; l < laneCount; ++l)
        {
            const auto used = l < count;
            g[l] = used ? *group[l].g : 0.0f;
            gR[l] = used ? *group[l].gR : 0.0f;
            h[l] = used ? *group[l].h : 0.0f;
        }

        for (int i = 0; i < numSamples; ++i)
            for (int l = 0; l < laneCount; ++l)
            {
                const auto out = filterStep (x[i][l], g[l], gR[l], h[l], s1[l], s2[l]);
                x[i][l] = lowWeight[l] * out.low + highWeight[l] * out.high + bandWeight[l] * out.band;
            }
    }
    else
    {
        alignas (32) float g[stretchLength][laneCount], gR[stretchLength][laneCount], h[stretchLength][laneCount];
        for (int l = 0; l < laneCount; ++l)
        {
            const auto used = l < count;
            const auto& job = group[used ? l : 0];
            const auto step = used && ! job.coefficientsHeld ? 1 : 0;
            for (int i = 0; i < numSamples; ++i)
            {
                g[i][l] = used ? job.g[i * step] : 0.0f;
                gR[i][l] = used ? job.gR[i * step] : 0.0f;
                h[i][l] = used ? job.h[i * step] : 0.0f;
            }
        }

        for (int i = 0; i < numSamples; ++i)
            for (int l = 0; l < laneCount; ++l)
            {
                const auto out = filterStep (x[i][l], g[i][l], gR[i][l], h[i][l], s1[l], s2[l]);
                x[i][l] = lowWeight[l] * out.low + highWeight[l] * out.high + bandWeight[l] * out.band;
            }
    }

    // Scaled and summed channel by channel, in the order they came.
    for (int l = 0; l < count; ++l)
    {
        const auto& job = group[l];
        *job.s1 = s1[l];
        *job.s2 = s2[l];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto y = x[i][l] * job.gain[i];
            if (job.left != nullptr)
                job.left[i] += y;
            if (job.right != nullptr)
                job.right[i] += y;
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
    alignas (32) uint32_t lanes[laneCount] {};
    alignas (32) float values[3][stretchLength][laneCount];

    for (int g = 0; g < count; ++g)
        lanes[g] = states[g];

    for (int i = 0; i < numSamples; ++i)
        for (int step = 0; step < 3; ++step)
            for (int g = 0; g < laneCount; ++g)
            {
                auto x = lanes[g];
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                lanes[g] = x;
                // x / 2^32 x 2 - 1, exactly as one generator's step has it; the unsigned value
                // reaches double through a signed one (which vectorises), without any rounding.
                const auto asDouble = (double) (int32_t) (x ^ 0x80000000u) + 2147483648.0;
                values[step][i][g] = (float) (asDouble / 4294967296.0 * 2.0 - 1.0);
            }

    for (int g = 0; g < count; ++g)
    {
        states[g] = lanes[g];
        for (int step = 0; step < 3; ++step)
            for (int i = 0; i < numSamples; ++i)
                steps[3 * g + step][i] = values[step][i][g];
    }
}

void runCombs (CombBank& combs, const float* input, const float* damping, const float* feedback, float* wet, int numSamples)
{
    // Every comb is longer than the chunk, so what each reads in it was written before it:
    // the delayed samples come out of the lines first, the combs' damping filters run side
    // by side, and what goes back in is written after.
    alignas (32) float delayed[reverbChunkLength][laneCount], written[reverbChunkLength][laneCount];

    for (int j = 0; j < laneCount; ++j)
    {
        const auto* line = combs.lines[j];
        const auto position = combs.positions[j];
        const auto first = numSamples < combs.lengths[j] - position ? numSamples : combs.lengths[j] - position;
        for (int k = 0; k < first; ++k)
            delayed[k][j] = line[position + k];
        for (int k = first; k < numSamples; ++k)
            delayed[k][j] = line[k - first];
    }

    alignas (32) float last[laneCount];
    for (int j = 0; j < laneCount; ++j)
        last[j] = combs.memory[j];

    for (int k = 0; k < numSamples; ++k)
    {
        const auto x = input[k], damp = damping[k], keep = 1.0f - damp, fb = feedback[k];
        for (int j = 0; j < laneCount; ++j)
        {
            last[j] = (delayed[k][j] * keep) + (last[j] * damp);
            written[k][j] = x + (last[j] * fb);
        }

        // The combs summed one after another, in order.
        auto sum = 0.0f;
        for (int j = 0; j < laneCount; ++j)
            sum += delayed[k][j];
        wet[k] = sum;
    }

    for (int j = 0; j < laneCount; ++j)
    {
        auto* line = combs.lines[j];
        const auto position = combs.positions[j];
        const auto first = numSamples < combs.lengths[j] - position ? numSamples : combs.lengths[j] - position;
        for (int k = 0; k < first; ++k)
            line[position + k] = written[k][j];
        for (int k = first; k < numSamples; ++k)
            line[k - first] = written[k][j];
        combs.positions[j] = (position + numSamples) % combs.lengths[j];
        combs.memory[j] = last[j];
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
        for (int k = 0; k < first; ++k)
        {
            const auto delayed = run[k], in = samples[k];
            run[k] = in + (delayed * 0.5f);
            samples[k] = delayed - in;
        }
        for (int k = first; k < numSamples; ++k)
        {
            const auto delayed = line[k - first], in = samples[k];
            line[k - first] = in + (delayed * 0.5f);
            samples[k] = delayed - in;
        }
        chain.positions[a] = (position + numSamples) % chain.lengths[a];
    }
}

/** Adds x to a lane's running level: its peak, and x - x, which is 0 for every finite x and
    NaN otherwise (a NaN, once in, stays). */
inline void track (float x, float& peak, float& check) noexcept
{
    const auto magnitude = std::fabs (x);
    peak = magnitude > peak ? magnitude : peak;
    check += x - x;
}

BlockLevel levelOf (const float* peak, const float* check)
{
    BlockLevel level;
    auto sum = 0.0f;
    for (int l = 0; l < laneCount; ++l)
    {
        level.peak = peak[l] > level.peak ? peak[l] : level.peak;
        sum += check[l];
    }
    level.finite = sum == 0.0f;
    return level;
}

BlockLevel softClipWithGain (float* samples, const float* gain, bool gainHeld, int numSamples)
{
    // The clipper's input is measured on the way, lane by lane so it all runs as vectors.
    alignas (32) float peak[laneCount] {}, check[laneCount] {};
    auto i = 0;
    for (; i + laneCount <= numSamples; i += laneCount)
        for (int l = 0; l < laneCount; ++l)
        {
            const auto x = (gainHeld ? gain[0] : gain[i + l]) * samples[i + l];
            track (x, peak[l], check[l]);
            samples[i + l] = softClip (x);
        }
    for (int l = 0; i < numSamples; ++i, ++l)
    {
        const auto x = (gainHeld ? gain[0] : gain[i]) * samples[i];
        track (x, peak[l], check[l]);
        samples[i] = softClip (x);
    }
    return levelOf (peak, check);
}

BlockLevel measure (const float* samples, int numSamples)
{
    alignas (32) float peak[laneCount] {}, check[laneCount] {};
    auto i = 0;
    for (; i + laneCount <= numSamples; i += laneCount)
        for (int l = 0; l < laneCount; ++l)
            track (samples[i + l], peak[l], check[l]);
    for (int l = 0; i < numSamples; ++i, ++l)
        track (samples[i], peak[l], check[l]);
    return levelOf (peak, check);
}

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

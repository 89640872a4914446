/*
 * Tests the synth's soft clipper, noise generator, oscillator bank and wave shape functions
 * against exact expected values or library references. Each test builds its own objects, so no
 * state carries from one test to the next. The renderHeld helper drives an OscillatorBank in
 * blocks of at most stretchLength samples with every control fixed, and returns interleaved left
 * and right samples. The oscillator tests compare those samples exactly or find their pitch with
 * spectralPeakHz.
 */
#include "TestHelpers.h"

#include "synth/NoiseGenerator.h"
#include "synth/OscillatorBank.h"
#include "synth/SoftClip.h"
#include "synth/WaveShapes.h"

#include <cmath>

namespace morvantis::test
{

TEST (SoftClip, FollowsTanhThroughBothBranchesAndSaturates)
{
    // The stated accuracy: within 1e-6 of tanh relative to its value (about -120 dB),
    // odd, never beyond +-1, and exactly +-1 far out.
    std::vector<double> inputs { 0.0, 1.0e-30, 1.0e-8, 0.000244140625, 0.00048828125, 0.00048828126, 1.0e-3,
                                 0.1, 0.5, 1.0, 2.0, 5.0, 9.0, 9.1, 9.2, 20.0, 1.0e10 };
    // A geometric sweep with ratio 1.0013 from 1e-7 up to 30 adds about 15000 inputs, so both
    // small and saturating values are covered densely.
    for (double x = 1.0e-7; x < 30.0; x *= 1.0013)
        inputs.push_back (x);
    // The monotonic check below compares each output with the one before it, so the hand-picked
    // values and the sweep must be in rising order.
    std::sort (inputs.begin(), inputs.end());

    // This starts below any output allowed in [-1, 1], so the first comparison always passes.
    float previous = -2.0f;
    for (auto x : inputs)
    {
        const auto xf = (float) x;
        // The reference uses the float-rounded input, so the error from rounding x to float is not
        // counted against softClip.
        const auto expected = std::tanh ((double) xf);
        const auto y = softClip (xf);
        // The 1e-30 floor keeps the bound above zero at x = 0, where tanh is 0; softClip(0) must
        // then be 0 within 1e-30.
        ASSERT_LE (std::abs (y - expected), 1.0e-6 * std::abs (expected) + 1.0e-30) << "x = " << xf;
        // Oddness is checked bit for bit, not within a tolerance.
        ASSERT_EQ (softClip (-xf), -y) << "x = " << xf;
        ASSERT_LE (std::abs (y), 1.0f);
        ASSERT_GE (y, previous) << "x = " << xf; // never falls as the input rises
        previous = y;
    }

    EXPECT_NEAR (softClip (0.5f), 0.4621172f, 1.0e-6f);
    EXPECT_NEAR (softClip (2.0f), 0.9640276f, 1.0e-6f);
    EXPECT_EQ (softClip (50.0f), 1.0f);
    EXPECT_EQ (softClip (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_EQ (softClip (std::numeric_limits<float>::infinity()), 1.0f);
}

TEST (NoiseGenerator, SeedsAndFirstValue)
{
    // This is the first raw 32-bit value mapped from [0, 2^32) onto [-1, 1): divide by 2^32,
    // double, then subtract 1.
    const auto expectedFirst = (float) (270369.0 / 4294967296.0 * 2.0 - 1.0);

    // Seeds 0 and 1 must both give state 1 and the same first value.
    for (uint32_t seed : { 0u, 1u })
    {
        NoiseGenerator noise (seed);
        EXPECT_EQ (noise.getState(), 1u);
        EXPECT_FLOAT_EQ (noise.next(), expectedFirst);
    }

    NoiseGenerator a (12345), b (99);
    // reset with a seed must give the same sequence as constructing with that seed.
    b.reset (12345);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (a.next(), b.next());
}

TEST (NoiseGenerator, WidthControlsDecorrelation)
{
    NoiseGenerator reference (777), noise (777);

    // The reference advances three times for each process call, so each call takes three values.
    // At width 0, both channels get the first of the three.
    for (int i = 0; i < 100; ++i)
    {
        const auto mono = noise.process (0.0f);
        EXPECT_EQ (mono.left, mono.right);
        const auto r1 = reference.next();
        reference.next();
        reference.next();
        EXPECT_EQ (mono.left, r1);
    }

    for (int i = 0; i < 100; ++i)
    {
        // At width 1 the left channel gets the second of the three values and the right gets the
        // third.
        const auto wide = noise.process (1.0f);
        reference.next();
        EXPECT_NEAR (wide.left, reference.next(), 1.0e-6f);
        EXPECT_NEAR (wide.right, reference.next(), 1.0e-6f);
    }

    // Half width: partly correlated channels; widths beyond 1 behave as 1.
    double sumLR = 0, sumLL = 0, sumRR = 0;
    // With 20000 samples the measured correlation is steady enough for the loose 0.3 to 0.9
    // window.
    for (int i = 0; i < 20000; ++i)
    {
        const auto s = noise.process (0.5f);
        sumLR += s.left * s.right;
        sumLL += s.left * s.left;
        sumRR += s.right * s.right;
    }
    const auto correlation = sumLR / std::sqrt (sumLL * sumRR);
    EXPECT_GT (correlation, 0.3);
    EXPECT_LT (correlation, 0.9);

    // A width of 7 must give exactly what width 1 gives.
    NoiseGenerator x (5), y (5);
    for (int i = 0; i < 10; ++i)
    {
        const auto a = x.process (7.0f);
        const auto b = y.process (1.0f);
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
    }
}

TEST (OscillatorBank, StartPhasesWrapIntoOneCycle)
{
    const double offsets[] { 0.0, 0.173, 0.417, 0.731 };

    for (float start : { 0.0f, 0.25f, 1.25f, -0.75f, 0.9f })
    {
        SCOPED_TRACE (start);
        OscillatorBank bank;
        bank.reset (start);
        // p0 is the fractional part of start. For example, -0.75 has floor -1, so p0 is 0.25. With
        // 0.9, copy 2 sits at 0.9 + 0.417 = 1.317, which wraps to 0.317.
        const auto p0 = (double) start - std::floor ((double) start);
        for (int i = 0; i < 4; ++i)
        {
            const auto expected = std::fmod (p0 + offsets[i], 1.0);
            EXPECT_NEAR (bank.getPhase (i), expected, 1.0e-12);
            EXPECT_GE (bank.getPhase (i), 0.0);
            EXPECT_LT (bank.getPhase (i), 1.0);
        }
    }

    OscillatorBank a, b;
    a.reset (1.25f);
    b.reset (-0.75f);
    EXPECT_NEAR (a.getPhase (0), 0.25, 1.0e-12);
    EXPECT_NEAR (b.getPhase (0), 0.25, 1.0e-12);
}

TEST (WaveShapes, StepResidualAndShapes)
{
    struct Case { float phase, increment, expected; };
    const Case cases[] {
        { 0.0f, 0.1f, -1.0f },       // right at the jump
        { 0.05f, 0.1f, -0.25f },     // x = 0.5 after the jump
        { 0.95f, 0.1f, 0.25f },      // x = -0.5 before the jump
        { 0.5f, 0.1f, 0.0f },        // far from the jump
        { 0.0f, 0.0f, 0.0f },        // no increment, no correction
        { 0.0f, -0.1f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.phase) + ", " + juce::String (c.increment));
        EXPECT_NEAR (blepResidual (c.phase, c.increment, reciprocalIncrement (c.increment)), c.expected, 1.0e-6f);
    }

    // Naive shapes where no jump is near, and the saw's jump is rounded off.
    const auto per = reciprocalIncrement (0.01f);
    EXPECT_NEAR (sawAt (0.5f, 0.01f, per), 0.0f, 1.0e-6f);
    EXPECT_NEAR (sawAt (0.0f, 0.01f, per), 0.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (triangleAt (0.0f), -1.0f);
    EXPECT_FLOAT_EQ (triangleAt (0.5f), 1.0f);
    EXPECT_FLOAT_EQ (pulseAt (0.25f, 0.01f, per, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ (pulseAt (0.75f, 0.01f, per, 0.5f), -1.0f);
    EXPECT_FLOAT_EQ (pulseAt (0.3f, 0.01f, per, 0.2f), -1.0f);
    EXPECT_FLOAT_EQ (pulseAt (0.3f, 0.0f, 0.0f, 0.2f), -1.0f);

    // The sine and tangent approximations against the library's, across their ranges.
    for (float t = 0.0f; t < 1.0f; t += 0.0009765625f)
        ASSERT_NEAR (sinTurns (t), std::sin (2.0 * juce::MathConstants<double>::pi * t), 1.5e-7) << t;
    for (float t = 0.0001f; t < 0.226f; t += 0.0005f)
    {
        const auto exact = std::tan (2.0 * juce::MathConstants<double>::pi * t);
        ASSERT_NEAR (tanTurns (t), exact, 1.0e-6 * exact) << t;
    }
}

namespace
{
/** numSamples of a bank with every control held, as left and right pairs, a stretch at a time. */
std::vector<float> renderHeld (OscillatorBank& bank, double frequency, Waveform wave, int unison, float detune, float spread,
                               float pulseWidth, int numSamples)
{
    std::vector<float> out;
    // Each render call fills at most stretchLength samples, so these buffers are sized for one
    // block.
    float left[stretchLength], right[stretchLength], widths[stretchLength];
    std::fill (widths, widths + stretchLength, pulseWidth);
    for (int done = 0; done < numSamples; done += stretchLength)
    {
        // The last block may be shorter: for numSamples 1, n is 1.
        const auto n = std::min (stretchLength, numSamples - done);
        // Frequency, detune and spread each point at one local value, and every sample's pulse
        // width is the same.
        bank.render ({ wave, unison, { &frequency, true }, { &detune, true }, { &spread, true }, widths }, left, right, n);
        for (int k = 0; k < n; ++k)
        {
            out.push_back (left[k]);
            out.push_back (right[k]);
        }
    }
    return out;
}
} // namespace

TEST (OscillatorBank, UnisonPositionsAndPanGains)
{
    // Frequency 0 freezes the phases, so each copy holds sin(2 pi phase) and the pan law shows directly.
    const float phases[] { 0.0f, 0.173f, 0.417f, 0.731f };
    float v[4];
    // 6.2831855f is 2 pi in float, matching the phases that frequency 0 leaves frozen.
    for (int i = 0; i < 4; ++i)
        v[i] = std::sin (6.2831855f * phases[i]);

    const auto first = [] (int unison, float detune, float spread)
    {
        OscillatorBank bank;
        bank.reset (0.0f);
        const auto out = renderHeld (bank, 0.0, Waveform::sine, unison, detune, spread, 0.5f, 1);
        return std::pair { out[0], out[1] };
    };

    const auto four = first (4, 0.0f, 1.0f);
    // With four copies at spread 1, the outer pairs go to one side at full gain and the inner copy
    // on the far side adds 2/3. The sum is divided by the copy count.
    EXPECT_NEAR (four.first, (v[0] + v[1] + (2.0f / 3.0f) * v[2]) / 4.0f, 1.0e-6f);
    EXPECT_NEAR (four.second, ((2.0f / 3.0f) * v[1] + v[2] + v[3]) / 4.0f, 1.0e-6f);

    const auto two = first (2, 0.0f, 1.0f);
    EXPECT_NEAR (two.first, v[0] / 2.0f, 1.0e-6f);
    EXPECT_NEAR (two.second, v[1] / 2.0f, 1.0e-6f);

    const auto three = first (3, 0.0f, 1.0f);
    // With three copies, the middle copy reaches both channels at full gain.
    EXPECT_NEAR (three.first, (v[0] + v[1]) / 3.0f, 1.0e-6f);
    EXPECT_NEAR (three.second, (v[1] + v[2]) / 3.0f, 1.0e-6f);

    // Spread 0: every copy in both channels; one copy: centred whatever the spread.
    const auto narrow = first (4, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (narrow.first, narrow.second);
    for (int unison : { 1, 0, -3 })
    {
        // Unison counts below 1 act as one copy. Detune 40 cannot show, because frequency 0 keeps
        // the phase at 0.
        const auto single = first (unison, 40.0f, 1.0f);
        EXPECT_NEAR (single.first, v[0], 1.0e-6f);
        EXPECT_NEAR (single.second, v[0], 1.0e-6f);
    }
    // Nine copies must sound like four.
    EXPECT_FLOAT_EQ (first (9, 0.0f, 1.0f).first, four.first);
}

TEST (OscillatorBank, ControlValuesAreClamped)
{
    const auto render = [] (double frequency, int unison, float detune, float pulseWidth, Waveform wave)
    {
        OscillatorBank bank;
        bank.prepare (48000.0);
        bank.reset (0.3f);
        return renderHeld (bank, frequency, wave, unison, detune, 0.7f, pulseWidth, 2000);
    };

    // A frequency of 1e6 must equal 0.49 of the sample rate, detune 500 must equal 100, and pulse
    // widths 0 and 1 must equal 0.05 and 0.95.
    EXPECT_EQ (render (1.0e6, 1, 0.0f, 0.5f, Waveform::saw), render (0.49 * 48000.0, 1, 0.0f, 0.5f, Waveform::saw));
    EXPECT_EQ (render (440.0, 4, 500.0f, 0.5f, Waveform::saw), render (440.0, 4, 100.0f, 0.5f, Waveform::saw));
    EXPECT_EQ (render (440.0, 1, 0.0f, 0.0f, Waveform::pulse), render (440.0, 1, 0.0f, 0.05f, Waveform::pulse));
    EXPECT_EQ (render (440.0, 1, 0.0f, 1.0f, Waveform::pulse), render (440.0, 1, 0.0f, 0.95f, Waveform::pulse));

    // A negative frequency freezes the phase: the sine holds one value.
    const auto frozen = render (-100.0, 1, 0.0f, 0.5f, Waveform::sine);
    for (auto value : frozen)
        EXPECT_FLOAT_EQ (value, frozen.front());

    OscillatorBank bank;
    bank.prepare (96000.0);
    for (double bad : { 0.0, -48000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        // Zero, negative, infinite and NaN rates must leave the 96000 set earlier in place.
        bank.prepare (bad);
        EXPECT_EQ (bank.getSampleRate(), 96000.0);
    }
}

TEST (OscillatorBank, EveryShapeSoundsAtItsPitchAndStaysBounded)
{
    constexpr double rate = 48000.0;
    for (auto wave : { Waveform::sine, Waveform::saw, Waveform::square, Waveform::triangle, Waveform::pulse })
    {
        SCOPED_TRACE ((int) wave);
        OscillatorBank bank;
        bank.prepare (rate);
        bank.reset (0.0f);
        // One copy, no spread and pulse width 0.3 are used; only the left channel is kept and
        // checked.
        const auto stereo = renderHeld (bank, 440.0, wave, 1, 0.0f, 0.0f, 0.3f, 16384);
        std::vector<float> left;
        for (size_t i = 0; i < stereo.size(); i += 2)
        {
            left.push_back (stereo[i]);
            // The 1.1 bound leaves room above 1 for the corrected shapes.
            ASSERT_LE (std::abs (stereo[i]), 1.1f);
        }
        // The strongest spectral peak over 16384 samples at 48 kHz must lie within 1 Hz of 440.
        EXPECT_NEAR (spectralPeakHz (left.data(), (int) left.size(), rate), 440.0, 1.0);
    }
}

} // namespace morvantis::test

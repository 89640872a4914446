// What a listener hears from one voice, checked against the formulas the sound is
// defined by (filter responses, tunings, levels, ramps), never against the engine's own
// output: these guard any rewrite of the voice.

#include "TestHelpers.h"

#include <complex>

namespace morvantis::test
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Magnitude of the topology-preserving-transform state-variable filter at f: the analog
    prototype H(s) = {1, s, s^2} / (s^2 + s / resonance + 1), taken through the bilinear
    transform prewarped at the cutoff. */
double svfGain (int type, double frequency, double cutoff, double resonance, double sampleRate)
{
    const auto g = std::tan (pi * cutoff / sampleRate);
    const std::complex<double> s (0.0, std::tan (pi * frequency / sampleRate) / g);
    const auto denominator = s * s + s / resonance + 1.0;
    const std::complex<double> numerators[] { 1.0, s * s, s }; // low-, high-, band-pass
    return std::abs (numerators[type] / denominator);
}

/** Amplitude of the component at `frequency` (Hz), by a Hann-windowed correlation. */
double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double frequency, double sampleRate)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    const auto* x = buffer.getReadPointer (channel, start);
    for (int i = 0; i < length; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (2.0 * pi * i / (length - 1));
        sum += (double) x[i] * window * std::polar (1.0, -2.0 * pi * frequency * i / sampleRate);
        windowSum += window;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

/** Frequency of a pure tone from its rising zero crossings, interpolated: far finer than a spectrum. */
double zeroCrossingFrequency (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double sampleRate)
{
    const auto* x = buffer.getReadPointer (channel, start);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < length; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto at = (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

/** The cutoff of the wide-open low-pass the tests use as their yardstick: 20 kHz, or
    0.45 x the rate where that is lower. */
double openCutoff (double sampleRate) { return std::min (20000.0, 0.45 * sampleRate); }

double cents (double ratio) { return 1200.0 * std::log2 (ratio); }

double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** One plain sine from oscillator 1 at a level small enough for the drive stage and the
    output clipper to be linear, straight to the output: no reverb, 0 dB master. */
void plainSine (ProcessorHarness& harness, float level = 0.01f)
{
    for (auto [id, value] : { std::pair { "osc1Wave", 0.0f }, { "osc1Level", level }, { "osc2Level", 0.0f },
                              { "subLevel", 0.0f }, { "noiseLevel", 0.0f }, { "filterDrive", 0.0f },
                              { "reverbMix", 0.0f }, { "masterLevel", 0.0f }, { "ampAttack", 0.001f },
                              { "ampDecay", 0.001f }, { "ampSustain", 1.0f }, { "ampRelease", 0.005f },
                              { "filterType", 0.0f }, { "filterCutoff", 20000.0f }, { "filterResonance", 0.707f } })
        harness.set (id, value);
}
} // namespace

TEST (VoiceSound, FilterModesFollowTheStateVariableResponse)
{
    constexpr double rate = 48000.0;
    // A note number and oscillator 1's octave together reach any pitch up to 20 kHz.
    const auto measure = [] (int type, float cutoff, float resonance, int note, int octave)
    {
        ProcessorHarness harness (rate, 512);
        plainSine (harness);
        harness.set ("osc1Octave", (float) octave);
        harness.set ("filterType", (float) type);
        harness.set ("filterCutoff", cutoff);
        harness.set ("filterResonance", resonance);
        const auto out = harness.render (19200, { noteOn (0, note, 127) });
        return amplitudeAt (out, 0, 4800, 14400, noteHz (note + 12 * octave), rate);
    };

    struct Case { int type; float cutoff, resonance; };
    const Case cases[] { { 0, 500.0f, 0.707f }, { 0, 2000.0f, 1.2f }, { 0, 8000.0f, 0.3f },
                         { 1, 500.0f, 0.3f }, { 1, 2000.0f, 0.707f }, { 1, 8000.0f, 1.2f },
                         { 2, 500.0f, 1.2f }, { 2, 2000.0f, 0.3f }, { 2, 8000.0f, 0.707f } };
    const char* const names[] { "low-pass", "high-pass", "band-pass" };

    for (const auto& c : cases)
        for (double multiple : { 0.25, 1.0, 2.5 })
        {
            // The pitch nearest the frequency wanted; the response is worked out at that pitch.
            const auto pitch = (int) std::lround (69.0 + 12.0 * std::log2 (c.cutoff * multiple / 440.0));
            const auto octave = pitch > 120 ? 2 : 0;
            const auto note = pitch - 12 * octave;
            const auto frequency = noteHz (pitch);
            SCOPED_TRACE (juce::String (names[c.type]) + " at " + juce::String (c.cutoff) + " Hz, resonance "
                          + juce::String (c.resonance) + ", " + juce::String (frequency) + " Hz");

            // Against the same pitch through the low-pass wide open, so the fixed gains of the
            // output stages cancel.
            const auto reference = measure (0, 20000.0f, 0.707f, note, octave) / svfGain (0, frequency, openCutoff (rate), 0.707, rate);
            const auto gain = measure (c.type, c.cutoff, c.resonance, note, octave) / reference;
            const auto expected = svfGain (c.type, frequency, c.cutoff, c.resonance, rate);

            const auto db = [] (double g) { return 20.0 * std::log10 (g); };
            EXPECT_NEAR (db (gain), db (expected), expected > 0.01 ? 0.05 : 0.5) << "reference " << reference;
        }
}

TEST (VoiceSound, UnisonCopiesSitTheDetuneApartInCents)
{
    // Two copies spread fully: the lower one alone on the left, the upper one on the right.
    for (float detune : { 3.0f, 8.0f, 25.0f, 50.0f })
    {
        SCOPED_TRACE (detune);
        ProcessorHarness harness (48000.0, 512);
        plainSine (harness);
        harness.set ("osc1Unison", 2.0f);
        harness.set ("osc1Spread", 1.0f);
        harness.set ("osc1Detune", detune);
        const auto out = harness.render (96000, { noteOn (0, 69, 127) });

        const auto left = zeroCrossingFrequency (out, 0, 4800, 91200, 48000.0);
        const auto right = zeroCrossingFrequency (out, 1, 4800, 91200, 48000.0);
        EXPECT_NEAR (cents (left / 440.0), -detune, 0.05);
        EXPECT_NEAR (cents (right / 440.0), detune, 0.05);
    }
}

TEST (VoiceSound, OscillatorTwoSubAndNoiseThroughTheVoice)
{
    constexpr double rate = 48000.0;
    const auto render = [] (std::initializer_list<std::pair<const char*, float>> settings, int note)
    {
        ProcessorHarness harness (rate, 512);
        plainSine (harness);
        harness.set ("osc1Level", 0.0f);
        for (auto [id, value] : settings)
            harness.set (id, value);
        return harness.render (48000, { noteOn (0, note, 127) });
    };
    const auto reference = render ({ { "osc1Level", 0.01f } }, 57); // oscillator 1, 220 Hz, as the yardstick
    const auto unit = amplitudeAt (reference, 0, 4800, 38400, 220.0, rate);

    // Oscillator 2, an octave and a fifth up, at its own level.
    const auto two = render ({ { "osc2Wave", 0.0f }, { "osc2Level", 0.02f }, { "osc2Octave", 1.0f }, { "osc2Semitone", 7.0f } }, 57);
    const auto twoHz = 220.0 * std::pow (2.0, 19.0 / 12.0);
    EXPECT_NEAR (cents (zeroCrossingFrequency (two, 0, 4800, 38400, rate) / twoHz), 0.0, 0.05);
    EXPECT_NEAR (amplitudeAt (two, 0, 4800, 38400, twoHz, rate) / unit, 2.0, 0.01);

    // The sub: a sine an octave down, or a square two octaves down with its odd harmonics at 1/n.
    const auto sine = render ({ { "subLevel", 0.01f }, { "subWave", 0.0f }, { "subOctave", 0.0f } }, 57);
    EXPECT_NEAR (amplitudeAt (sine, 0, 4800, 38400, 110.0, rate) / unit, 1.0, 0.01);
    EXPECT_LT (amplitudeAt (sine, 0, 4800, 38400, 330.0, rate) / unit, 1.0e-3);

    const auto square = render ({ { "subLevel", 0.01f }, { "subWave", 1.0f }, { "subOctave", 1.0f } }, 57);
    const auto fundamental = amplitudeAt (square, 0, 4800, 38400, 55.0, rate);
    EXPECT_NEAR (fundamental / unit, 4.0 / pi, 0.02);
    EXPECT_NEAR (amplitudeAt (square, 0, 4800, 38400, 165.0, rate) / fundamental, 1.0 / 3.0, 0.01);
    EXPECT_NEAR (amplitudeAt (square, 0, 4800, 38400, 275.0, rate) / fundamental, 1.0 / 5.0, 0.01);
    EXPECT_LT (amplitudeAt (square, 0, 4800, 38400, 110.0, rate) / fundamental, 1.0e-3);

    // Noise: uniform in [-1, 1), so an RMS of level / sqrt(3) before the (wide open) filter;
    // its width decorrelates the channels, 0.5 halfway.
    for (auto [width, correlation] : { std::pair { 0.0f, 1.0 }, { 0.5f, 0.5 }, { 1.0f, 0.0 } })
    {
        SCOPED_TRACE (width);
        const auto noise = render ({ { "noiseLevel", 0.01f }, { "noiseSpread", width } }, 57);
        double power = 0.0;
        for (int k = 1; k < 2000; ++k)
            power += std::pow (svfGain (0, (k + 0.5) * rate / 4000.0, openCutoff (rate), 0.707, rate), 2.0) / 2000.0;
        // The output stages' fixed gain, from the yardstick.
        const auto outputGain = unit / (0.01 * svfGain (0, 220.0, openCutoff (rate), 0.707, rate));
        // Each channel mixes two independent streams, (1 - width) and width of each.
        const auto widthFactor = std::hypot (1.0 - width, (double) width);
        const auto expectedRms = outputGain * 0.01 / std::sqrt (3.0) * widthFactor * std::sqrt (power);
        EXPECT_NEAR (noise.getRMSLevel (0, 4800, 38400) / expectedRms, 1.0, 0.03);

        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (int i = 4800; i < 43200; ++i)
        {
            const double l = noise.getSample (0, i), r = noise.getSample (1, i);
            lr += l * r;
            ll += l * l;
            rr += r * r;
        }
        EXPECT_NEAR (lr / std::sqrt (ll * rr), correlation, 0.03);
    }
}

TEST (VoiceSound, PitchAndEnvelopeTimesHoldAtEverySampleRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ProcessorHarness harness (rate, 256);
        plainSine (harness);
        harness.set ("ampAttack", 0.2f);
        harness.set ("ampRelease", 0.3f);

        const auto out = harness.render ((int) (0.5 * rate), { noteOn (0, 69, 127) });
        EXPECT_NEAR (cents (zeroCrossingFrequency (out, 0, (int) (0.25 * rate), (int) (0.25 * rate), rate) / 440.0), 0.0, 0.05);

        // A linear attack is halfway at half the attack time.
        const auto window = (int) (0.01 * rate);
        const auto full = out.getRMSLevel (0, (int) (0.3 * rate), window * 10);
        const auto half = out.getRMSLevel (0, (int) (0.1 * rate) - window / 2, window);
        EXPECT_NEAR (half / full, 0.5, 0.02);

        harness.render (256, { noteOff (0, 69) });
        auto& engine = harness.processor.getEngine();
        int samples = 256;
        while (engine.getNumActiveVoices() > 0 && samples < rate)
        {
            harness.render (256);
            samples += 256;
        }
        EXPECT_NEAR (samples / rate, 0.3, 256 / rate + 1.0e-9);
    }
}

TEST (VoiceSound, ControlRampsRunTheirCourseOverTwentyMilliseconds)
{
    constexpr double rate = 48000.0;
    constexpr int ramp = 960; // 20 ms

    // A level change: the same note rendered twice, once with the level tripled between two
    // blocks; sample by sample the ratio follows the linear ramp. It moves 0.002 a sample, so
    // within 0.001 a ramp a sample early or late shows (the filter's own delay, a third of a
    // sample, leaves it 0.0007 behind at most).
    ProcessorHarness steady (rate, 64), changed (rate, 64);
    for (auto* harness : { &steady, &changed })
    {
        plainSine (*harness, 0.002f);
        harness->render (4800, { noteOn (0, 93, 127) }); // high enough for the output's DC blocker to be flat
    }
    changed.set ("osc1Level", 0.006f);
    const auto a = steady.render (2400), b = changed.render (2400);
    const auto crest = a.getMagnitude (0, 0, 2400);
    for (int k : { 0, 100, 240, 480, 720, 900, 1200, 2000 })
    {
        int i = k;
        while (std::abs (a.getSample (0, i)) < 0.7f * crest) // near the wave's peaks, far from its zero crossings
            ++i;
        const auto expected = 1.0 + 2.0 * std::min (i + 1, ramp) / (double) ramp;
        EXPECT_NEAR (b.getSample (0, i) / a.getSample (0, i), expected, 0.001) << "sample " << i;
    }

    // The pitch wheel: two semitones up, exponentially in frequency, over 20 ms.
    ProcessorHarness wheel (rate, 64);
    plainSine (wheel, 0.5f);
    wheel.render (4800, { noteOn (0, 81, 127) }); // 880 Hz: many crossings within the ramp
    const auto bent = wheel.render (4800, { pitchWheel (0, 16383) });
    const auto* x = bent.getReadPointer (0);
    std::vector<double> crossings;
    for (int i = 1; i < 4800; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back ((i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]));

    const auto semitonesUp = 2.0 * 8191.0 / 8192.0;
    int checked = 0;
    for (size_t k = 1; k < crossings.size(); ++k)
    {
        const auto middle = 0.5 * (crossings[k] + crossings[k - 1]);
        if (middle > 1.5 * ramp)
            break;
        // Over one period the frequency is the mean of the ramp's frequency across it.
        double mean = 0.0;
        constexpr int steps = 64;
        for (int s = 0; s < steps; ++s)
        {
            const auto t = crossings[k - 1] + (crossings[k] - crossings[k - 1]) * (s + 0.5) / steps;
            mean += 880.0 * std::pow (2.0, semitonesUp / 12.0 * std::clamp ((t + 1.0) / ramp, 0.0, 1.0)) / steps;
        }
        const auto measured = rate / (crossings[k] - crossings[k - 1]);
        EXPECT_NEAR (cents (measured / mean), 0.0, 1.0) << "around sample " << middle;
        ++checked;
    }
    EXPECT_GT (checked, 20);
}

} // namespace morvantis::test

#pragma once

// Frozen: the per-sample amplitude envelope as it was before the instrument's engine went block-wise,
// kept here unchanged as part of the test oracle, so that a change to the instrument's own
// amplitude envelope cannot change the oracle with it.

namespace morvantis::reference
{

/** A linear attack-decay-sustain-release envelope with the arithmetic of juce::ADSR,
    sample for sample, and two differences that matter while a note fades:

    - new settings never change a release that is under way: juce::ADSR works its
      release speed out again from the sustain level, which stretches a release
      without bound (or cuts it dead at sustain 0);
    - a new sample rate keeps every stage's length in seconds, a running release too.

    Plain value type for the audio thread; nothing allocates.
*/
class ReferenceAmpEnvelope
{
public:
    /** Stage lengths in seconds, sustain as a level 0-1. */
    struct Parameters
    {
        float attack = 0.1f, decay = 0.1f, sustain = 1.0f, release = 0.1f;

        bool operator== (const Parameters& other) const noexcept
        {
            return attack == other.attack && decay == other.decay && sustain == other.sustain && release == other.release;
        }
        bool operator!= (const Parameters& other) const noexcept { return ! operator== (other); }
    };

    /** Hz. A release under way keeps its length in seconds. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Applies at once to a note in attack, decay or sustain; a release keeps its speed. */
    void setParameters (const Parameters& newParameters) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }

    void reset() noexcept;
    void noteOn() noexcept;

    /** Fades from the current level to 0 over the release time; called again during a
        release it starts the fade afresh from where the level has got to. */
    void noteOff() noexcept;

    bool isActive() const noexcept { return state != State::idle; }
    bool isReleasing() const noexcept { return state == State::release; }

    float getNextSample() noexcept;

private:
    enum class State { idle, attack, decay, sustain, release };

    void recalculateRates() noexcept;
    void goToNextState() noexcept;

    State state = State::idle;
    Parameters parameters;
    double sampleRate = 44100.0;
    float level = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f; // level change per sample
};

inline float ReferenceAmpEnvelope::getNextSample() noexcept
{
    switch (state)
    {
        case State::idle:
            return 0.0f;

        case State::attack:
            level += attackRate;
            if (level >= 1.0f)
            {
                level = 1.0f;
                goToNextState();
            }
            break;

        case State::decay:
            level -= decayRate;
            if (level <= parameters.sustain)
            {
                level = parameters.sustain;
                goToNextState();
            }
            break;

        case State::sustain:
            level = parameters.sustain;
            break;

        case State::release:
            level -= releaseRate;
            if (level <= 0.0f)
                goToNextState();
            break;
    }

    return level;
}

} // namespace morvantis::reference

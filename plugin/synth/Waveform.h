#pragma once

namespace morvantis
{

/** Oscillator shapes, numbered as the waveform choice parameters list them. */
enum class Waveform
{
    sine = 0,
    saw = 1,
    square = 2,
    triangle = 3,
    pulse = 4
};

/** One stereo sample from a sound source. */
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

} // namespace morvantis

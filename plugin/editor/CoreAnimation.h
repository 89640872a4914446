#pragma once

#include <array>

namespace morvantis::coreAnimation
{

/** Glow strength of the core from the two oscillator levels (0-1 each): 0.2 to 1.4. */
float energy (float oscillator1Level, float oscillator2Level) noexcept;

/** Turns per second of the core for a filter cutoff in Hz: 0.07 at 20 Hz to 0.19 at
    20 kHz, logarithmic in between, so the spin follows what the ear hears as brightness.
*/
float turnsPerSecond (float cutoffHz) noexcept;

/** Seconds to advance the animation between two clock readings: never negative (a clock
    that steps back), never more than 0.1 (a stalled editor must not make the core jump).
*/
double timeStep (double nowSeconds, double lastFrameSeconds) noexcept;

/** An angle in radians advanced by a step and kept within [0, 2 pi). */
float advanceAngle (float angle, float step) noexcept;

/** Column-major 4 x 4 matrices for glUniformMatrix4fv. */
using Matrix = std::array<float, 16>;

/** The perspective frustum (+-0.55 a, +-0.55, near 1, far 10) for a view of width x height. */
Matrix projection (int width, int height) noexcept;

/** Turn by rotation about +y, lift by 0.055 sin(levitation), push 2.78 units away. */
Matrix view (float rotation, float levitation) noexcept;

} // namespace morvantis::coreAnimation

/*
 * Small pure functions that turn oscillator levels, filter cutoff and clock readings into the
 * core's glow and spin, and into the two matrices it is drawn with.
 */
#include "editor/CoreAnimation.h"

#include <algorithm>
#include <cmath>

namespace morvantis::coreAnimation
{
namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float lnOneThousand = 6.9077554f; // ln (20000 / 20): the audible range as one unit
} // namespace

float energy (float oscillator1Level, float oscillator2Level) noexcept
{
    // Both levels full give 0.2 + 0.65 + 0.55 = 1.4; both silent give 0.2.
    return std::clamp (0.2f + 0.65f * oscillator1Level + 0.55f * oscillator2Level, 0.2f, 1.4f);
}

float turnsPerSecond (float cutoffHz) noexcept
{
    // 2000 Hz gives ln 100 / ln 1000 = 2/3, so 0.07 + 0.12 * 2/3 = 0.15 turns per second.
    const auto brightness = std::clamp (std::log (std::max (cutoffHz, 20.0f) / 20.0f) / lnOneThousand, 0.0f, 1.0f);
    return 0.07f + 0.12f * brightness;
}

double timeStep (double nowSeconds, double lastFrameSeconds) noexcept
{
    return std::clamp (nowSeconds - lastFrameSeconds, 0.0, 0.1);
}

float advanceAngle (float angle, float step) noexcept
{
    auto result = std::fmod (angle + step, twoPi);
    if (result < 0.0f)
        result += twoPi;
    // Adding 2 pi to a tiny negative remainder can round to exactly 2 pi, which is wrapped to 0
    // here.
    return result >= twoPi ? 0.0f : result;
}

Matrix projection (int width, int height) noexcept
{
    // A width or height of zero is raised to 1, so the aspect ratio never divides by zero.
    const auto aspect = (float) std::max (width, 1) / (float) std::max (height, 1);
    Matrix m {};
    m[0] = 1.0f / (0.55f * aspect);
    m[5] = 1.0f / 0.55f;
    m[10] = -11.0f / 9.0f;  // (far + near) / (near - far)
    m[11] = -1.0f;
    m[14] = -20.0f / 9.0f;  // 2 far near / (near - far)
    return m;
}

Matrix view (float rotation, float levitation) noexcept
{
    const auto c = std::cos (rotation), s = std::sin (rotation);
    Matrix m {};
    m[0] = c;
    m[2] = -s;
    m[5] = 1.0f;
    m[8] = s;
    m[10] = c;
    m[13] = 0.055f * std::sin (levitation);
    m[14] = -2.78f;
    m[15] = 1.0f;
    return m;
}

} // namespace morvantis::coreAnimation

#pragma once

#include "synth/Lanes.h"

#include <cmath>

namespace morvantis
{

/** The oscillator's shapes, one sample each, written without branches so that a loop of
    them over a stretch runs as vector operations. A phase t is in cycles, 0 <= t < 1; an
    increment dt in cycles per sample, with perIncrement = 1 / dt (0 when dt is 0), worked
    out once per sample for every step residual of that sample.
*/

/** sin(2 pi y) for 0 <= y <= 0.25: a Taylor polynomial to the 13th power, within 1.5e-7 of
    the value and, near 0, within a few float steps of it relative to its size. */
MORVANTIS_FORMULA float sinQuarterTurn (float y) noexcept
{
    const auto y2 = y * y;
    return y * (6.28318531f + y2 * (-41.3417022f + y2 * (81.6052493f + y2 * (-76.7058597f
         + y2 * (42.0586940f + y2 * (-15.0946426f + y2 * 3.81995433f))))));
}

/** sin(2 pi t), within 1.5e-7: folded onto a quarter cycle. */
MORVANTIS_FORMULA float sinTurns (float t) noexcept
{
    const auto x = t - 0.5f;                           // sin(2 pi t) = -sin(2 pi x)
    const auto a = std::fabs (x);
    const auto s = sinQuarterTurn (a < 0.25f ? a : 0.5f - a); // sin(pi - u) = sin u
    return x < 0.0f ? s : -s;
}

/** tan(2 pi t) for 0 <= t < 0.25, as sin / cos on the quarter cycle: within 1e-6 relative. */
MORVANTIS_FORMULA float tanTurns (float t) noexcept
{
    return sinQuarterTurn (t) / sinQuarterTurn (0.25f - t);
}

/** The two-sample polynomial residual that rounds off a unit step at phase 0: the rising
    side just after it, the falling side just before the wrap. */
MORVANTIS_FORMULA float blepResidual (float t, float dt, float perIncrement) noexcept
{
    const auto x1 = t * perIncrement;
    const auto x2 = (t - 1.0f) * perIncrement;
    const auto rising = 2.0f * x1 - x1 * x1 - 1.0f;
    const auto falling = x2 * x2 + 2.0f * x2 + 1.0f;
    return dt <= 0.0f ? 0.0f : (t < dt ? rising : (t > 1.0f - dt ? falling : 0.0f));
}

MORVANTIS_FORMULA float reciprocalIncrement (float dt) noexcept
{
    return dt > 0.0f ? 1.0f / dt : 0.0f;
}

/** A ramp from -1 to 1 with its step at the wrap rounded off. */
MORVANTIS_FORMULA float sawAt (float t, float dt, float perIncrement) noexcept
{
    return 2.0f * t - 1.0f - blepResidual (t, dt, perIncrement);
}

/** +1 for the first `duty` of the cycle, -1 after, both steps rounded off. */
MORVANTIS_FORMULA float pulseAt (float t, float dt, float perIncrement, float duty) noexcept
{
    const auto naive = t < duty ? 1.0f : -1.0f;
    const auto falling = t - duty < 0.0f ? t - duty + 1.0f : t - duty;
    return naive + blepResidual (t, dt, perIncrement) - blepResidual (falling, dt, perIncrement);
}

/** -1 at the wrap, +1 half way. */
MORVANTIS_FORMULA float triangleAt (float t) noexcept
{
    return 1.0f - 4.0f * std::abs (t - 0.5f);
}

} // namespace morvantis

#pragma once

#include "synth/Lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace morvantis
{

/** e^y for 0 <= y <= 18.2, within 2e-7 relative: 2^n from the exponent bits times a
    degree-7 polynomial for e^r, |r| <= ln 2 / 2. Branch-free, so loops of it vectorise. */
MORVANTIS_FORMULA float expForSoftClip (float y) noexcept
{
    constexpr float log2e = 1.44269504f, ln2High = 0.693145752f, ln2Low = 1.42860677e-6f;
    const auto n = (float) (int) (y * log2e + 0.5f); // y >= 0: truncation rounds
    const auto r = y - n * ln2High - n * ln2Low;
    const auto p = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                 + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
    const auto bits = (uint32_t) ((int) n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

/** tanh, the voices' drive stage and the output clipper, within 1e-6 of the true value
    (relative; about -120 dB), odd, and exactly +-1 beyond 9.1 where tanh rounds to 1.

    Below 0.4 its Taylor series to x^13 (the next term is under 2e-9 there); above,
    1 - 2 / (e^2x + 1), which no longer cancels badly. Both are worked out and one is
    kept, so a loop over a block vectorises without branches.
*/
MORVANTIS_FORMULA float softClip (float x) noexcept
{
    const auto magnitude = std::fabs (x);
    const auto a = magnitude < 9.1f ? magnitude : 9.1f; // not fmin: that one does not vectorise
    const auto a2 = a * a;
    const auto series = a * (1.0f + a2 * (-1.0f / 3.0f + a2 * (2.0f / 15.0f + a2 * (-17.0f / 315.0f + a2 * (62.0f / 2835.0f
                      + a2 * (-1382.0f / 155925.0f + a2 * (21844.0f / 6081075.0f)))))));
    // The series below 0.4, (e - 1) / (e + 1) above, chosen by weight rather than by a
    // select the compiler turns into a branch for some targets (stopping the vectorising).
    // Where the weight is 1, series - far is exact (they agree to within a factor of 2),
    // so the sum is the series exactly; where it is 0, the sum is far.
    const auto e = expForSoftClip (2.0f * a);
    const auto far = 1.0f - 2.0f / (e + 1.0f); // rises with e to the last bit, as tanh must
    const auto weight = a < 0.4f ? 1.0f : 0.0f;
    const auto result = far + weight * (series - far);
    return x < 0.0f ? -result : result;
}

} // namespace morvantis

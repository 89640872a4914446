/*
 * Checks the editor's core-animation helpers against fixed numbers: the brightness from the two
 * oscillator levels, the turning speed from the cutoff, the clamped frame step, angle wrapping,
 * and the projection and view matrices.
 */
#include "editor/CoreAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvantis::test
{
using namespace coreAnimation;

TEST (CoreAnimation, EnergyFollowsTheOscillatorLevels)
{
    struct Case { float level1, level2, expected; };
    // The cases fit 0.2 + 0.65·level1 + 0.55·level2; for example, 0.62 and 0.38 give 0.2 + 0.403 +
    // 0.209 = 0.812.
    for (const auto& c : { Case { 0, 0, 0.2f }, Case { 1, 1, 1.4f }, Case { 0.62f, 0.38f, 0.812f }, Case { 1, 0, 0.85f } })
        EXPECT_NEAR (energy (c.level1, c.level2), c.expected, 1.0e-6f) << c.level1 << ", " << c.level2;
}

TEST (CoreAnimation, CutoffSetsTheTurningSpeed)
{
    struct Case { float cutoff, turns; };
    // Held at 0.07 below 20 and at 0.19 above 20000, and blended on a log scale in between:
    // 632.456, the geometric middle of 20 and 20000, gives the middle value 0.13.
    for (const auto& c : { Case { 20, 0.07f }, Case { 5, 0.07f }, Case { -100, 0.07f }, Case { 20000, 0.19f },
                           Case { 96000, 0.19f }, Case { 12500, 0.1819f }, Case { 632.456f, 0.13f } })
        EXPECT_NEAR (turnsPerSecond (c.cutoff), c.turns, 1.0e-4f) << c.cutoff;
}

TEST (CoreAnimation, TimeStepIsClampedAndAnglesStayInOneTurn)
{
    // Written as the exact double that 10.016 - 10.0 yields, because an in-range step is that raw
    // difference.
    EXPECT_DOUBLE_EQ (timeStep (10.016, 10.0), 0.016000000000000014);
    EXPECT_DOUBLE_EQ (timeStep (10.0, 12.0), 0.0);   // the clock stepped back
    EXPECT_DOUBLE_EQ (timeStep (500.0, 10.0), 0.1);  // a long pause

    // 10,000 turns at full speed in the largest steps a frame may take.
    constexpr float twoPi = 6.2831855f;
    const auto step = 0.1f * twoPi * turnsPerSecond (20000.0f);
    float angle = 0.0f;
    // The step is 0.1 · 2π · 0.19 ≈ 0.119 rad, so the loop runs about 526,000 times, each time
    // checking that rounding never leaves the angle at or past a full turn.
    for (int i = 0; i < (int) (10000 * twoPi / step); ++i)
    {
        angle = advanceAngle (angle, step);
        ASSERT_GE (angle, 0.0f);
        ASSERT_LT (angle, twoPi);
    }
    EXPECT_LT (advanceAngle (twoPi - 1.0e-7f, 1.0e-7f), twoPi);
}

TEST (CoreAnimation, MatricesAreTheFrustumAndTheOrbit)
{
    // Column-major: element (row r, column c) is m[c * 4 + r].
    const auto p = projection (800, 400);
    // Aspect 2 halves the x scale of 1/0.55. The depth terms are those for near 1 and far 10: -(10
    // + 1)/9 and -2·10·1/9.
    const float expectedProjection[4][4] { { 1.0f / (0.55f * 2.0f), 0, 0, 0 }, { 0, 1.8181818f, 0, 0 },
                                           { 0, 0, -1.2222222f, -2.2222223f }, { 0, 0, -1, 0 } };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR (p[(size_t) (c * 4 + r)], expectedProjection[r][c], 1.0e-6f) << r << "," << c;

    EXPECT_FLOAT_EQ (projection (0, 0)[0], 1.0f / 0.55f); // an empty view counts as 1 x 1

    const auto v = view (0.5f, 1.0f);
    // A turn about y by the first argument, a lift of 0.055·sin of the second, and a move 2.78
    // back along z.
    const auto C = std::cos (0.5f), S = std::sin (0.5f), B = 0.055f * std::sin (1.0f);
    const float expectedView[4][4] { { C, 0, S, 0 }, { 0, 1, 0, B }, { -S, 0, C, -2.78f }, { 0, 0, 0, 1 } };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR (v[(size_t) (c * 4 + r)], expectedView[r][c], 1.0e-6f) << r << "," << c;
}

} // namespace morvantis::test

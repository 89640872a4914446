#pragma once

#include <array>
#include <cstdint>

namespace morvantis
{

/** The engine's two sizes, fixed here and nowhere else; every other size derives from them.

    A voice renders a stretch of at most stretchLength samples at a time: its controls are
    read for the stretch, its sources fill it, its filter runs over it. Independent
    recurrences (the filters of many voices, the noise of many voices, the combs of the
    reverb) run laneCount side by side, one per vector lane: eight floats, AVX2's width;
    the baseline path runs each vector as two SSE2 halves.
*/
inline constexpr int stretchLength = 64;
inline constexpr int laneCount = 8;

static_assert (stretchLength % laneCount == 0, "a stretch is whole vectors of samples");

/** One value per sample of a stretch. */
template <typename T>
using StretchArray = std::array<T, stretchLength>;

/** A control's values over a stretch: one per sample, or one for all (values[0]) while it
    holds still, so nothing is worked out per sample for it. */
template <typename T>
struct ControlValues
{
    const T* values;
    bool held;

    T operator[] (int i) const noexcept { return values[held ? 0 : i]; }
};

/** One value per lane. */
template <typename T>
using LaneArray = std::array<T, laneCount>;

/** laneCount values as one vector: arithmetic on it acts on every lane at once, and a plain
    float in an expression with it stands for that float in every lane. The compiler's own
    vector type, so code on it reads like code on a float. */
using LaneFloats = float __attribute__ ((vector_size (laneCount * sizeof (float))));
using LaneWords = uint32_t __attribute__ ((vector_size (laneCount * sizeof (uint32_t))));
using LaneInts = int32_t __attribute__ ((vector_size (laneCount * sizeof (int32_t))));

/** For the small functions the hot loops are written with (a formula, one sample of it): always
    inlined, so they take on the instruction set of the loop that uses them. */
#if defined(__GNUC__) || defined(__clang__)
 #define MORVANTIS_FORMULA inline __attribute__ ((always_inline))
#else
 #define MORVANTIS_FORMULA inline
#endif

} // namespace morvantis

/*
 * Makes white noise from a 32-bit xorshift state, drawing it three times per stereo sample, and
 * can move the state forward without drawing. Each xorshift step is linear over the bits, so it is
 * a 32 by 32 bit matrix. makeJumps builds, at compile time, the matrices for 2^k samples by
 * repeated squaring, and skip applies them by the binary digits of the count.
 */
#include "synth/NoiseGenerator.h"

#include <algorithm>
#include <array>

namespace morvantis
{
namespace
{
/** A linear map on 32-bit states, as the images of the 32 single bits. */
using BitMatrix = std::array<uint32_t, 32>;

constexpr uint32_t xorshiftStep (uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Multiplies over GF(2): each set bit of x XORs in that bit's image.
constexpr uint32_t apply (const BitMatrix& m, uint32_t x) noexcept
{
    uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit)
        if ((x >> bit) & 1u)
            result ^= m[(size_t) bit];
    return result;
}

// Applying the result equals applying inner, then outer.
constexpr BitMatrix compose (const BitMatrix& outer, const BitMatrix& inner) noexcept
{
    BitMatrix result {};
    for (size_t bit = 0; bit < 32; ++bit)
        result[bit] = apply (outer, inner[bit]);
    return result;
}

/** jumps[k] advances 3 x 2^k steps: 2^k samples of process(). */
constexpr int numJumps = 20;

constexpr std::array<BitMatrix, numJumps> makeJumps() noexcept
{
    BitMatrix step {};
    for (size_t bit = 0; bit < 32; ++bit)
        step[bit] = xorshiftStep (1u << bit);

    std::array<BitMatrix, numJumps> jumps {};
    // Three steps make one sample, because process draws three times per sample.
    jumps[0] = compose (step, compose (step, step));
    for (size_t k = 1; k < jumps.size(); ++k)
        jumps[k] = compose (jumps[k - 1], jumps[k - 1]);
    return jumps;
}

constexpr auto jumps = makeJumps();
} // namespace

void NoiseGenerator::skip (int64_t numSamples) noexcept
{
    // Applies the jump for each set bit of the count, so 5 samples use jumps[0] and jumps[2],
    // which is 3 + 12 = 15 steps. After 20 bits, each remaining unit is two jumps[19] of 2^19
    // samples each.
    for (int k = 0; k < numJumps && numSamples > 0; ++k, numSamples >>= 1)
        if (numSamples & 1)
            state = apply (jumps[(size_t) k], state);

    // What is left counts whole 2^20 samples.
    for (; numSamples > 0; --numSamples)
        state = apply (jumps[numJumps - 1], apply (jumps[numJumps - 1], state));
}

float NoiseGenerator::next() noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Dividing by 2^32 gives [0, 1), then the value is scaled to [-1, 1). The arithmetic is done
    // in double because a float cannot hold all 32 bits.
    return (float) ((double) state / 4294967296.0 * 2.0 - 1.0);
}

StereoSample NoiseGenerator::process (float width) noexcept
{
    // At width 0 both sides are the shared draw (mono); at width 1 they are independent. All three
    // draws happen at any width, so each sample always costs three steps, as the jump tables
    // assume.
    width = std::clamp (width, 0.0f, 1.0f);
    const auto shared = next();
    const auto leftOnly = next();
    const auto rightOnly = next();
    return { shared + width * (leftOnly - shared), shared + width * (rightOnly - shared) };
}

} // namespace morvantis

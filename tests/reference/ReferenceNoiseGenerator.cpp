// Frozen: the per-sample noise generator as it was before the instrument's engine went block-wise,
// kept here unchanged as part of the test oracle, so that a change to the instrument's own
// noise generator cannot change the oracle with it.

#include "reference/ReferenceNoiseGenerator.h"

#include <algorithm>

namespace morvantis::reference
{

float ReferenceNoiseGenerator::next() noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) ((double) state / 4294967296.0 * 2.0 - 1.0);
}

StereoSample ReferenceNoiseGenerator::process (float width) noexcept
{
    width = std::clamp (width, 0.0f, 1.0f);
    const auto shared = next();
    const auto leftOnly = next();
    const auto rightOnly = next();
    return { shared + width * (leftOnly - shared), shared + width * (rightOnly - shared) };
}

} // namespace morvantis::reference

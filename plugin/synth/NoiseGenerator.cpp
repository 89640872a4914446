#include "synth/NoiseGenerator.h"

#include <algorithm>

namespace morvantis
{

float NoiseGenerator::next() noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) ((double) state / 4294967296.0 * 2.0 - 1.0);
}

StereoSample NoiseGenerator::process (float width) noexcept
{
    width = std::clamp (width, 0.0f, 1.0f);
    const auto shared = next();
    const auto leftOnly = next();
    const auto rightOnly = next();
    return { shared + width * (leftOnly - shared), shared + width * (rightOnly - shared) };
}

} // namespace morvantis

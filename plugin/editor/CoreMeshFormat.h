#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace morvantis
{

/** The "CSM4" core mesh: a 12-byte header (magic, vertex count, index count), then
    32-byte vertices (position, normal, uv as floats) and 32-bit indices, little-endian.
*/
struct CoreMeshHeader
{
    static constexpr std::size_t headerSize = 12;
    static constexpr std::size_t vertexStride = 32;

    uint32_t vertexCount = 0;
    int32_t indexCount = 0;
};

/** Reads the header of a mesh if the mesh may be uploaded and drawn as it lies: the magic
    is "CSM4", the two arrays fill the rest of the data exactly and every index names one
    of the vertices. Anything else is rejected, so no GPU object is ever created from a
    mesh that does not fit.
*/
std::optional<CoreMeshHeader> readCoreMeshHeader (const void* data, std::size_t size) noexcept;

} // namespace morvantis

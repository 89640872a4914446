#include "editor/CoreMeshFormat.h"

#include <cstring>

namespace morvantis
{
namespace
{
uint32_t readLittleEndian (const unsigned char* bytes) noexcept
{
    return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
}
} // namespace

std::optional<CoreMeshHeader> readCoreMeshHeader (const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size < CoreMeshHeader::headerSize)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (std::memcmp (bytes, "CSM4", 4) != 0)
        return std::nullopt;

    CoreMeshHeader header;
    header.vertexCount = readLittleEndian (bytes + 4);
    header.indexCount = (int32_t) readLittleEndian (bytes + 8);

    // A negative index count could balance an oversized vertex count in the sum
    // below and send a read past the end of the data.
    if (header.indexCount < 0)
        return std::nullopt;

    const auto arrays = (int64_t) CoreMeshHeader::vertexStride * (int64_t) header.vertexCount
                      + 4 * (int64_t) header.indexCount;
    if ((uint64_t) arrays != (uint64_t) (size - CoreMeshHeader::headerSize))
        return std::nullopt;

    // The GPU reads a vertex for every index it draws: one beyond the array is read from
    // memory that is not the mesh.
    const auto* indices = bytes + CoreMeshHeader::headerSize + CoreMeshHeader::vertexStride * (size_t) header.vertexCount;
    for (int32_t i = 0; i < header.indexCount; ++i)
        if (readLittleEndian (indices + 4 * (size_t) i) >= header.vertexCount)
            return std::nullopt;

    return header;
}

} // namespace morvantis

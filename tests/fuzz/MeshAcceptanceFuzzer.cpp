// libFuzzer target: a mesh is accepted only if the arrays its header announces fill the
// data exactly and every index names one of its vertices, so neither the upload nor the
// GPU's draw can ever read outside it.

#include "editor/CoreMeshFormat.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto header = morvantis::readCoreMeshHeader (data, size))
    {
        const auto vertexBytes = (unsigned __int128) morvantis::CoreMeshHeader::vertexStride * header->vertexCount;
        const auto indexBytes = (unsigned __int128) 4 * (uint32_t) header->indexCount;
        if (header->indexCount < 0 || morvantis::CoreMeshHeader::headerSize + vertexBytes + indexBytes != size)
            std::abort();

        const auto* indices = data + morvantis::CoreMeshHeader::headerSize + (size_t) vertexBytes;
        for (int32_t i = 0; i < header->indexCount; ++i)
        {
            uint32_t index = 0;
            std::memcpy (&index, indices + 4 * (size_t) i, 4); // little-endian, as x86-64 and ARM read it
            if (index >= header->vertexCount)
                std::abort();
        }
    }
    return 0;
}

// libFuzzer target: a mesh is accepted only if the arrays its header announces fill
// the data exactly, so the upload can never read outside it.

#include "editor/CoreMeshFormat.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto header = morvantis::readCoreMeshHeader (data, size))
    {
        const auto vertexBytes = (unsigned __int128) morvantis::CoreMeshHeader::vertexStride * header->vertexCount;
        const auto indexBytes = (unsigned __int128) 4 * (uint32_t) header->indexCount;
        if (header->indexCount < 0 || morvantis::CoreMeshHeader::headerSize + vertexBytes + indexBytes != size)
            std::abort();
    }
    return 0;
}

/*
 * Checks the embedded art the core view draws. Both meshes must pass the same geometric checks and
 * agree in size. Both textures must be 2048-square 4:2:0 baseline JPEGs that JUCE can load. The
 * named-resource lookups must answer only to their exact names, and readCoreMeshHeader must reject
 * any header whose counts do not fit its data. Mesh data is read as a 12-byte header, then 32-byte
 * vertices, then 32-bit indices.
 */
#include "TestHelpers.h"

#include "editor/CoreMeshFormat.h"

#include "MorvantisAssets.h"

#include <cstring>

namespace morvantis::test
{
namespace
{
// Eight floats make 32 bytes, the stride assumed by the copies in checkMesh and by the body sizes
// in makeMesh.
struct Vertex
{
    float position[3], normal[3], uv[2];
};

/** The baseline-JPEG facts a renderer relies on, read from the markers. */
struct JpegFacts
{
    bool baseline = false;
    int width = 0, height = 0, components = 0;
    int lumaSampling = 0, chromaSampling = 0; // high nibble horizontal, low nibble vertical
};

// Walks the marker segments that follow the two-byte start marker. Each big-endian length counts
// its own two bytes but not the 0xFF and marker bytes, hence the step of 2 + length. The walk
// stops at the first frame header (0xC0 baseline, 0xC2 progressive) or at any byte other than
// 0xFF; in that second case the facts stay at their zero defaults and the test fails.
JpegFacts readJpeg (const unsigned char* data, int size)
{
    JpegFacts facts;
    for (int i = 2; i + 9 < size;)
    {
        if (data[i] != 0xff)
            break;
        const auto marker = data[i + 1];
        const auto length = (data[i + 2] << 8) | data[i + 3];
        if (marker == 0xc0 || marker == 0xc2)
        {
            facts.baseline = marker == 0xc0;
            // After a precision byte at i + 4, the frame header gives height before width and then
            // the component count. Each component spec is three bytes (id, sampling, table), so
            // the first two samplings sit at i + 11 and i + 14.
            facts.height = (data[i + 5] << 8) | data[i + 6];
            facts.width = (data[i + 7] << 8) | data[i + 8];
            facts.components = data[i + 9];
            facts.lumaSampling = data[i + 11];
            facts.chromaSampling = data[i + 14];
            break;
        }
        i += 2 + length;
    }
    return facts;
}

/** The reach of a mesh from its centre. */
struct Reach
{
    // Start values that any vertex within 10 of the origin replaces, so after the loop they hold
    // the mesh's own extremes.
    float nearest = 10.0f, farthest = 0.0f;
};

/** The checks a mesh must pass to be drawn as the core. */
void checkMesh (const char* data, size_t size, uint32_t minimumVertices, int minimumTriangles, Reach& reach)
{
    // An ASSERT failure here returns only from checkMesh; the caller's loop still goes on to the
    // next mesh.
    const auto header = readCoreMeshHeader (data, size);
    ASSERT_TRUE (header.has_value());
    EXPECT_GT (header->vertexCount, minimumVertices);
    EXPECT_GT (header->indexCount / 3, minimumTriangles);
    ASSERT_EQ (header->indexCount % 3, 0);

    // Both copies size themselves from the header counts; the header tests below require those
    // counts to fill the data exactly.
    std::vector<Vertex> vertices (header->vertexCount);
    std::memcpy (vertices.data(), data + 12, vertices.size() * sizeof (Vertex));
    std::vector<uint32_t> indices ((size_t) header->indexCount);
    std::memcpy (indices.data(), data + 12 + vertices.size() * sizeof (Vertex), indices.size() * 4);

    double centre[3] {};
    // Bound to the caller's Reach, so the extremes remain there for the comparison between meshes.
    auto& [nearest, farthest] = reach;
    for (const auto& v : vertices)
    {
        const auto distance = std::hypot (v.position[0], v.position[1], v.position[2]);
        nearest = std::min (nearest, distance);
        farthest = std::max (farthest, distance);
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] += v.position[axis];

        ASSERT_NEAR (std::hypot (v.normal[0], v.normal[1], v.normal[2]), 1.0f, 1.0e-4f);
        ASSERT_GE (v.uv[0], 0.0f);
        ASSERT_LE (v.uv[0], 1.0f);
        ASSERT_GE (v.uv[1], 0.0f);
        ASSERT_LE (v.uv[1], 1.0f);
    }
    for (auto& c : centre)
        EXPECT_NEAR (c / (double) vertices.size(), 0.0, 0.05);
    EXPECT_LE (farthest, 1.25f);
    EXPECT_GE (nearest, 0.4f);

    // Every index in range, every vertex used, triangles wound counter-clockwise seen from outside.
    std::vector<bool> used (vertices.size());
    int inwardTriangles = 0;
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const Vertex* corner[3];
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_LT (indices[t + (size_t) k], header->vertexCount);
            used[indices[t + (size_t) k]] = true;
            corner[k] = &vertices[indices[t + (size_t) k]];
        }
        float e1[3], e2[3], facing = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            e1[axis] = corner[1]->position[axis] - corner[0]->position[axis];
            e2[axis] = corner[2]->position[axis] - corner[0]->position[axis];
        }
        // e1 × e2 points toward the side from which the corners run counter-clockwise. A negative
        // dot product with the summed corner normals means the winding disagrees with the shading,
        // and at most one such triangle may exist.
        const float faceNormal[3] { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
        for (int axis = 0; axis < 3; ++axis)
            facing += faceNormal[axis] * (corner[0]->normal[axis] + corner[1]->normal[axis] + corner[2]->normal[axis]);
        inwardTriangles += facing < 0.0f ? 1 : 0;
    }
    EXPECT_EQ (std::count (used.begin(), used.end(), false), 0);
    EXPECT_LE (inwardTriangles, 1);

    // +y is up: the top pole sits at the highest point of the mesh's axis.
    EXPECT_GT (vertices.front().position[1], 0.5f);
}
} // namespace

// Both meshes, the full one and the light one drawn where OpenGL runs in software, are the
// same crystal and must pass the same checks.
TEST (CoreAssets, ShippedMeshesAreAcceptedAndWellFormed)
{
    struct Mesh
    {
        const char* name;
        const char* data;
        int size;
        uint32_t minimumVertices;
        int minimumTriangles;
    };
    std::vector<Reach> reaches;
    for (const auto& mesh : { Mesh { "full", MorvantisAssets::CosmicCoreMesh_bin, MorvantisAssets::CosmicCoreMesh_binSize, 150000u, 300000 },
                              Mesh { "light", MorvantisAssets::CosmicCoreMeshLight_bin, MorvantisAssets::CosmicCoreMeshLight_binSize, 5000u, 10000 } })
    {
        SCOPED_TRACE (mesh.name);
        // emplace_back gives each mesh a fresh Reach for checkMesh to fill.
        checkMesh (mesh.data, (size_t) mesh.size, mesh.minimumVertices, mesh.minimumTriangles, reaches.emplace_back());
    }

    // The same crystal: the light mesh reaches as near and as far as the full one.
    ASSERT_EQ (reaches.size(), 2u);
    EXPECT_NEAR (reaches[1].nearest, reaches[0].nearest, 0.03f * reaches[0].nearest);
    EXPECT_NEAR (reaches[1].farthest, reaches[0].farthest, 0.03f * reaches[0].farthest);
}

TEST (CoreAssets, TexturesAreSquareBaselineJpegs)
{
    struct Case { const char* name; const char* data; int size; };
    for (const auto& c : { Case { "base colour", MorvantisAssets::CosmicCoreBaseColor_jpg, MorvantisAssets::CosmicCoreBaseColor_jpgSize },
                           Case { "emissive", MorvantisAssets::CosmicCoreEmissive_jpg, MorvantisAssets::CosmicCoreEmissive_jpgSize } })
    {
        SCOPED_TRACE (c.name);
        const auto facts = readJpeg (reinterpret_cast<const unsigned char*> (c.data), c.size);
        EXPECT_TRUE (facts.baseline);
        EXPECT_EQ (facts.width, 2048);
        EXPECT_EQ (facts.height, 2048);
        EXPECT_EQ (facts.components, 3);
        EXPECT_EQ (facts.lumaSampling, 0x22); // 4:2:0
        EXPECT_EQ (facts.chromaSampling, 0x11);
        // APP0 follows the start marker directly: its marker is at 2, its length at 4 and its
        // identifier at 6.
        EXPECT_EQ (std::memcmp (c.data + 6, "JFIF", 4), 0);

        // Beyond the marker checks, JUCE must decode the whole image at the same size.
        const auto image = juce::ImageFileFormat::loadFrom (c.data, (size_t) c.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 2048);
        EXPECT_EQ (image.getHeight(), 2048);
    }
}

TEST (CoreAssets, ResourceLookups)
{
    // Reset to -1 before each lookup, so the expected 0 proves the lookup wrote it.
    int size = -1;
    EXPECT_EQ (MorvantisAssets::getNamedResource ("CosmicCoreMesh_bin", size), MorvantisAssets::CosmicCoreMesh_bin);
    EXPECT_EQ (size, MorvantisAssets::CosmicCoreMesh_binSize);
    EXPECT_EQ (MorvantisAssets::getNamedResource ("CosmicCoreEmissive_jpg", size), MorvantisAssets::CosmicCoreEmissive_jpg);
    EXPECT_EQ (size, MorvantisAssets::CosmicCoreEmissive_jpgSize);

    // Only the underscore form names a resource: the dotted file name, an empty string and null
    // all return null and set size 0.
    for (const char* name : { "CosmicCoreMesh.bin", "", "nothing", static_cast<const char*> (nullptr) })
    {
        size = -1;
        EXPECT_EQ (MorvantisAssets::getNamedResource (name, size), nullptr) << (name != nullptr ? name : "null");
        EXPECT_EQ (size, 0);
    }

    EXPECT_STREQ (MorvantisAssets::getNamedResourceOriginalFilename ("CosmicCoreEmissive_jpg"), "CosmicCoreEmissive.jpg");
    EXPECT_STREQ (MorvantisAssets::getNamedResourceOriginalFilename ("CosmicCoreMesh_bin"), "CosmicCoreMesh.bin");
    EXPECT_EQ (MorvantisAssets::getNamedResourceOriginalFilename ("CosmicCoreMesh.bin"), nullptr);

    // Exactly four resources in this order, so adding an asset means updating these lines.
    ASSERT_EQ (MorvantisAssets::namedResourceListSize, 4);
    EXPECT_STREQ (MorvantisAssets::namedResourceList[0], "CosmicCoreMesh_bin");
    EXPECT_STREQ (MorvantisAssets::namedResourceList[1], "CosmicCoreMeshLight_bin");
    EXPECT_STREQ (MorvantisAssets::namedResourceList[2], "CosmicCoreBaseColor_jpg");
    EXPECT_STREQ (MorvantisAssets::namedResourceList[3], "CosmicCoreEmissive_jpg");
}

TEST (CoreMeshFormat, RejectsMeshesThatDoNotFitTheirData)
{
    // Builds a header (magic, little-endian vertex count at 4, index count at 8) followed by
    // actualBytes of zeros, except that the last four bytes hold lastIndex as the final index.
    const auto makeMesh = [] (const char* magic, uint32_t vertices, int32_t indices, size_t actualBytes, uint32_t lastIndex = 0)
    {
        std::vector<unsigned char> data (12 + actualBytes);
        // Skipped for bodies under four bytes, where the last four bytes lie in the header; with
        // an empty body, for example, they would overwrite the index count at 8.
        if (actualBytes >= 4)
            for (int i = 0; i < 4; ++i)
                data[data.size() - 4 + (size_t) i] = (unsigned char) (lastIndex >> (8 * i));
        std::memcpy (data.data(), magic, 4);
        for (int i = 0; i < 4; ++i)
        {
            data[(size_t) (4 + i)] = (unsigned char) (vertices >> (8 * i));
            data[(size_t) (8 + i)] = (unsigned char) ((uint32_t) indices >> (8 * i));
        }
        return data;
    };

    struct Case { const char* what; std::vector<unsigned char> data; bool accepted; };
    // A triangle's body is 3 · 32 + 3 · 4 = 108 bytes. Each rejected case breaks that fit: an
    // index equal to the vertex count, a count past the bytes, one byte too many, counts whose
    // byte sizes overflow, or -6 indices whose -24 bytes offset one 32-byte vertex to match an
    // 8-byte body.
    const std::vector<Case> cases {
        { "a well-formed triangle", makeMesh ("CSM4", 3, 3, 3 * 32 + 3 * 4), true },
        { "a triangle using its last vertex", makeMesh ("CSM4", 3, 3, 3 * 32 + 3 * 4, 2), true },
        { "an index naming the vertex after the last", makeMesh ("CSM4", 3, 3, 3 * 32 + 3 * 4, 3), false },
        { "an index far beyond the vertices", makeMesh ("CSM4", 3, 3, 3 * 32 + 3 * 4, 0xffffffffu), false },
        { "indices without vertices", makeMesh ("CSM4", 0, 3, 3 * 4), false },
        { "an empty mesh", makeMesh ("CSM4", 0, 0, 0), true },
        { "wrong magic", makeMesh ("CSM3", 3, 3, 3 * 32 + 3 * 4), false },
        { "one vertex more than the data holds", makeMesh ("CSM4", 4, 3, 3 * 32 + 3 * 4), false },
        { "one index fewer than the data holds", makeMesh ("CSM4", 3, 2, 3 * 32 + 3 * 4), false },
        { "trailing bytes", makeMesh ("CSM4", 3, 3, 3 * 32 + 3 * 4 + 1), false },
        { "largest vertex count", makeMesh ("CSM4", 0xffffffffu, 0, 64), false },
        { "largest index count", makeMesh ("CSM4", 0, 0x7fffffff, 64), false },
        { "negative index count balancing the vertex array", makeMesh ("CSM4", 1, -6, 8), false },
        { "header only, truncated", std::vector<unsigned char> { 'C', 'S', 'M', '4', 0, 0 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readCoreMeshHeader (c.data.data(), c.data.size()).has_value(), c.accepted) << c.what;

    // A null pointer is rejected even when a size is given.
    EXPECT_FALSE (readCoreMeshHeader (nullptr, 100).has_value());
}

} // namespace morvantis::test

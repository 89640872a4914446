// Writes the art of the editor's 3D core: a faceted crystal (CSM4 mesh, full and light) with a
// base-colour and an emissive texture. Deterministic: the same build writes the same four
// files, which are committed under plugin/assets/.
//
//   morvantis-core-assets plugin/assets installer/resources/MorvantisSynth.png
// (the third file is the installer's icon, cut from the same art)

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int numFacets = 56;
constexpr int textureSize = 2048;

/** How finely the surface is cut into triangles: latitude bands pole to pole, longitude steps. */
struct Resolution
{
    int rings, segments;
};

// The full mesh, for GPUs; and the same surface cut coarser, for OpenGL drawn in software,
// where every triangle costs the processor: 12,600 triangles, about one in 27. At the sizes
// the editor shows the core (under 450 pixels across) its facets, edges and glow read the
// same, and fewer triangles no longer make a frame cheaper: shading the pixels is the rest.
constexpr Resolution fullResolution { 330, 512 }, lightResolution { 64, 100 };

struct Vec3
{
    double x = 0, y = 0, z = 0;
    Vec3 operator+ (Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator- (Vec3 o) const { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator* (double s) const { return { x * s, y * s, z * s }; }
    double dot (Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross (Vec3 o) const { return { y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x }; }
    double length() const { return std::sqrt (dot (*this)); }
    Vec3 normalised() const { const auto l = length(); return l > 0 ? *this * (1.0 / l) : Vec3 { 0, 1, 0 }; }
};

/** Integer hash to [0, 1): the only source of variation, so every run is the same. */
double hash01 (uint32_t n)
{
    n = (n ^ 61u) ^ (n >> 16);
    n *= 9u;
    n ^= n >> 4;
    n *= 0x27d4eb2du;
    n ^= n >> 15;
    return (n & 0xffffffu) / 16777216.0;
}

/** Smooth value noise on a 3D lattice, 0..1. */
double valueNoise (Vec3 p)
{
    const auto fx = std::floor (p.x), fy = std::floor (p.y), fz = std::floor (p.z);
    const auto tx = p.x - fx, ty = p.y - fy, tz = p.z - fz;
    const auto smooth = [] (double t) { return t * t * (3.0 - 2.0 * t); };
    const auto corner = [&] (int dx, int dy, int dz)
    {
        const auto ix = (uint32_t) (int32_t) (fx + dx), iy = (uint32_t) (int32_t) (fy + dy), iz = (uint32_t) (int32_t) (fz + dz);
        return hash01 (ix * 73856093u ^ iy * 19349663u ^ iz * 83492791u);
    };
    const auto lerp = [] (double a, double b, double t) { return a + (b - a) * t; };
    const auto sx = smooth (tx), sy = smooth (ty), sz = smooth (tz);
    return lerp (lerp (lerp (corner (0, 0, 0), corner (1, 0, 0), sx), lerp (corner (0, 1, 0), corner (1, 1, 0), sx), sy),
                 lerp (lerp (corner (0, 0, 1), corner (1, 0, 1), sx), lerp (corner (0, 1, 1), corner (1, 1, 1), sx), sy), sz);
}

double fractalNoise (Vec3 p)
{
    double sum = 0, amplitude = 0.5;
    for (int octave = 0; octave < 4; ++octave, amplitude *= 0.5, p = p * 2.03)
        sum += amplitude * valueNoise (p);
    return sum / 0.9375;
}

/** The crystal: the intersection of half-spaces, one per facet (plane normal, distance). */
struct Crystal
{
    std::array<Vec3, numFacets> normals;
    std::array<double, numFacets> distances;

    Crystal()
    {
        // Facet directions spread evenly (a Fibonacci sphere), jittered, at varying depths.
        const auto golden = pi * (3.0 - std::sqrt (5.0));
        for (int i = 0; i < numFacets; ++i)
        {
            const auto y = 1.0 - 2.0 * (i + 0.5) / numFacets;
            const auto radius = std::sqrt (1.0 - y * y);
            const auto angle = golden * i + 0.4 * hash01 ((uint32_t) i * 17u + 3u);
            normals[(size_t) i] = Vec3 { radius * std::cos (angle), y, radius * std::sin (angle) }.normalised();
            distances[(size_t) i] = 0.74 + 0.12 * hash01 ((uint32_t) i * 31u + 7u);
        }
    }

    /** Distance from the centre to the surface along a unit direction, and the facet hit. */
    double radius (Vec3 direction, int& facet, double& edgeCloseness) const
    {
        double best = 1.0e9, second = 1.0e9;
        facet = 0;
        for (int i = 0; i < numFacets; ++i)
        {
            const auto cosine = direction.dot (normals[(size_t) i]);
            if (cosine <= 1.0e-6)
                continue;
            const auto r = distances[(size_t) i] / cosine;
            if (r < best) { second = best; best = r; facet = i; }
            else if (r < second) second = r;
        }
        edgeCloseness = std::exp (-(second - best) * 60.0); // 1 on an edge, falling off inside a facet
        return std::min (best, 1.16);
    }
};

Vec3 directionFor (double u, double v)
{
    const auto theta = v * pi, phi = u * 2.0 * pi;
    return { std::sin (theta) * std::cos (phi), std::cos (theta), std::sin (theta) * std::sin (phi) };
}

void writeMesh (const Crystal& crystal, Resolution resolution, const juce::File& file)
{
    const auto rings = resolution.rings, segments = resolution.segments;
    struct Vertex { Vec3 position, normal; double u, v; };
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    const auto surfacePoint = [&] (double u, double v)
    {
        const auto direction = directionFor (u, v);
        int facet; double edge;
        const auto r = crystal.radius (direction, facet, edge);
        // A faint roughness so the facets read as cut stone rather than plastic.
        const auto grain = 0.012 * (fractalNoise (direction * 9.0) - 0.5);
        return direction * (r * (1.0 + grain));
    };

    // Rows: a pole of `segments` vertices, rings-1 rows of segments+1 (the seam is doubled
    // for the texture), the other pole.
    std::vector<std::vector<uint32_t>> rows;
    for (int ring = 0; ring <= rings; ++ring)
    {
        const auto pole = ring == 0 || ring == rings;
        const auto count = pole ? segments : segments + 1;
        const auto v = (double) ring / rings;
        std::vector<uint32_t> row;
        for (int j = 0; j < count; ++j)
        {
            const auto u = pole ? (j + 0.5) / segments : (double) j / segments;
            row.push_back ((uint32_t) vertices.size());
            vertices.push_back ({ surfacePoint (u, v), {}, u, v });
        }
        rows.push_back (std::move (row));
    }

    const auto addTriangle = [&] (uint32_t a, uint32_t b, uint32_t c)
    {
        // Counter-clockwise seen from outside: the face normal points away from the centre.
        const auto& pa = vertices[a].position; const auto& pb = vertices[b].position; const auto& pc = vertices[c].position;
        const auto normal = (pb - pa).cross (pc - pa);
        if (normal.dot (pa + pb + pc) < 0)
            std::swap (b, c);
        indices.insert (indices.end(), { a, b, c });
    };

    for (int ring = 0; ring < rings; ++ring)
    {
        const auto& upper = rows[(size_t) ring];
        const auto& lower = rows[(size_t) ring + 1];
        for (int j = 0; j < segments; ++j)
        {
            if (ring == 0)
                addTriangle (upper[(size_t) j], lower[(size_t) j], lower[(size_t) j + 1]);
            else if (ring == rings - 1)
                addTriangle (upper[(size_t) j], lower[(size_t) j], upper[(size_t) j + 1]);
            else
            {
                addTriangle (upper[(size_t) j], lower[(size_t) j], lower[(size_t) j + 1]);
                addTriangle (upper[(size_t) j], lower[(size_t) j + 1], upper[(size_t) j + 1]);
            }
        }
    }

    // Area-weighted vertex normals; the doubled seam and the pole fans share theirs.
    std::vector<Vec3> sums (vertices.size());
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const auto a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const auto n = (vertices[b].position - vertices[a].position).cross (vertices[c].position - vertices[a].position);
        for (auto i : { a, b, c })
            sums[i] = sums[i] + n;
    }
    for (int ring = 1; ring < rings; ++ring)
    {
        const auto& row = rows[(size_t) ring];
        const auto shared = sums[row.front()] + sums[row.back()];
        sums[row.front()] = sums[row.back()] = shared;
    }
    for (int ring : { 0, rings })
    {
        Vec3 shared;
        for (auto i : rows[(size_t) ring]) shared = shared + sums[i];
        for (auto i : rows[(size_t) ring]) sums[i] = shared;
    }
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].normal = sums[i].normalised();

    juce::MemoryOutputStream out;
    out.write ("CSM4", 4);
    out.writeInt ((int) vertices.size());
    out.writeInt ((int) indices.size());
    for (const auto& vertex : vertices)
        for (auto value : { vertex.position.x, vertex.position.y, vertex.position.z,
                            vertex.normal.x, vertex.normal.y, vertex.normal.z, vertex.u, vertex.v })
            out.writeFloat ((float) value);
    for (auto index : indices)
        out.writeInt ((int) index);

    file.replaceWithData (out.getData(), out.getDataSize());
    std::cout << file.getFileName() << ": " << vertices.size() << " vertices, " << indices.size() / 3 << " triangles\n";
}

juce::Colour mix (juce::Colour a, juce::Colour b, double t)
{
    return a.interpolatedWith (b, (float) juce::jlimit (0.0, 1.0, t));
}

/** The installer's icon: a disc cut from the core's two textures, in a glowing ring. */
void writeIcon (const juce::Image& baseColour, const juce::Image& emissive, const juce::File& file)
{
    constexpr int size = 256;
    juce::Image icon (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (icon);
        const auto disc = juce::Rectangle<float> (0, 0, size, size).reduced (22.0f);
        const auto source = juce::Rectangle<int> (textureSize / 4, textureSize / 4, textureSize / 2, textureSize / 2);

        g.setColour (juce::Colour (0xff060a1a));
        g.fillEllipse (disc.expanded (14.0f));

        juce::Path clip;
        clip.addEllipse (disc);
        g.saveState();
        g.reduceClipRegion (clip);
        // The glow adds to the surface, as it does on screen.
        juce::Image lit (juce::Image::RGB, source.getWidth(), source.getHeight(), false);
        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
            {
                const auto b = baseColour.getPixelAt (source.getX() + x, source.getY() + y);
                const auto e = emissive.getPixelAt (source.getX() + x, source.getY() + y);
                lit.setPixelAt (x, y, juce::Colour ((juce::uint8) std::min (255, b.getRed() + e.getRed()),
                                                    (juce::uint8) std::min (255, b.getGreen() + e.getGreen()),
                                                    (juce::uint8) std::min (255, b.getBlue() + e.getBlue())));
            }
        g.drawImage (lit, disc);
        g.restoreState();

        juce::ColourGradient shade (juce::Colours::transparentBlack, disc.getCentreX() - 30, disc.getCentreY() - 40,
                                    juce::Colour (0xc0060a1a), disc.getRight(), disc.getBottom(), true);
        g.setGradientFill (shade);
        g.fillPath (clip);

        for (int ring = 0; ring < 6; ++ring)
        {
            g.setColour (juce::Colour (0xff2fd8ff).withAlpha (0.5f / (float) (ring + 1)));
            g.drawEllipse (disc.expanded (3.0f + 2.0f * (float) ring), 2.0f);
        }
    }

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (icon, out);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (out.getData(), out.getDataSize());
    std::cout << file.getFileName() << ": " << out.getDataSize() << " bytes\n";
}

void writeTextures (const Crystal& crystal, const juce::File& baseColourFile, const juce::File& emissiveFile,
                    const juce::File& iconFile)
{
    juce::Image baseColour (juce::Image::RGB, textureSize, textureSize, false);
    juce::Image emissive (juce::Image::RGB, textureSize, textureSize, false);

    for (int y = 0; y < textureSize; ++y)
    {
        for (int x = 0; x < textureSize; ++x)
        {
            const auto u = (x + 0.5) / textureSize, v = (y + 0.5) / textureSize;
            const auto direction = directionFor (u, v);
            int facet; double edge;
            crystal.radius (direction, facet, edge);

            const auto tint = hash01 ((uint32_t) facet * 101u + 11u);
            const auto grain = fractalNoise (direction * 14.0);
            const auto strata = 0.5 + 0.5 * std::sin (direction.dot ({ 0.3, 1.0, -0.2 }) * 38.0 + grain * 6.0);

            // Deep violet-blue crystal, each facet its own shade, with mineral banding.
            auto colour = mix (juce::Colour (0xff1b1540), juce::Colour (0xff2d5d8f), tint * 0.8 + grain * 0.3);
            colour = mix (colour, juce::Colour (0xff6a4fa3), strata * 0.25 * (1.0 - tint));
            colour = mix (colour, juce::Colour (0xff0a0816), edge * 0.55);
            const auto speckle = valueNoise (direction * 180.0) * 0.5 + valueNoise (direction * 420.0) * 0.5;
            colour = colour.withMultipliedBrightness ((float) (0.82 + 0.36 * speckle));
            baseColour.setPixelAt (x, y, colour);

            // Glowing seams along the facet edges and a thin equatorial ring.
            const auto vein = std::pow (edge, 1.6) * (0.65 + 0.35 * grain);
            const auto ring = std::exp (-std::pow ((direction.y - 0.02) * 40.0, 2.0)) * 0.8;
            const auto sparks = grain > 0.78 ? (grain - 0.78) * 2.5 : 0.0;
            auto glow = mix (juce::Colours::black, juce::Colour (0xff2fd8ff), vein + sparks);
            glow = mix (glow, juce::Colour (0xffff5ad0), ring * (0.6 + 0.4 * tint));
            emissive.setPixelAt (x, y, glow);
        }
    }

    writeIcon (baseColour, emissive, iconFile);

    for (auto [image, file] : { std::pair { &baseColour, baseColourFile }, std::pair { &emissive, emissiveFile } })
    {
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.92f);
        juce::MemoryOutputStream out;
        jpeg.writeImageToStream (*image, out);
        file.replaceWithData (out.getData(), out.getDataSize());
        std::cout << file.getFileName() << ": " << out.getDataSize() << " bytes\n";
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: morvantis-core-assets ASSET_FOLDER ICON_FILE\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "morvantis-core-assets: cannot create " << folder.getFullPathName() << "\n";
        return 2;
    }

    const Crystal crystal;
    writeMesh (crystal, fullResolution, folder.getChildFile ("CosmicCoreMesh.bin"));
    writeMesh (crystal, lightResolution, folder.getChildFile ("CosmicCoreMeshLight.bin"));
    writeTextures (crystal, folder.getChildFile ("CosmicCoreBaseColor.jpg"), folder.getChildFile ("CosmicCoreEmissive.jpg"),
                   juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    return 0;
}

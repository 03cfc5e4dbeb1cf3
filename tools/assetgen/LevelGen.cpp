// The game's levels, made procedurally:
// - "Test_Big": rolling country of grass and rock over a square kilometre, walled in by
//   mountains, with a closed race circuit in its eastern half (a road with curves, rises and falls,
//   banked bends, barriers where a car would fly off, a wide start apron) and open ground in the
//   west for the deathmatch. The ground lies just below each of the ten fixed deathmatch spawn
//   points and under the place where cars first appear.
// - "Arena": a small round bowl: a mound in the middle, a sand floor with jump ramps, a banked
//   ring road, a grass bank and a wall all round.
// Both get their sun and ambient light, crate spawn points and props, and their culling tree.
// The textures they name are made here as well.
#include "Generators.h"

#include "LevelMesh.h"
#include "LevelWriter.h"
#include "math/Vector3.h"
#include "platform/Files.h"
#include "render/FileRecords.h"
#include "world/BinaryLevelFile.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// ---------------------------------------------------------------------------------------------
// Small helpers

float Clamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}

float Smoothstep(float e0, float e1, float x)
{
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

float Mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

std::uint32_t Argb(float r, float g, float b)
{
    auto c = [](float v) { return static_cast<std::uint32_t>(std::lround(Clamp01(v) * 255.0f)); };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

// A repeatable pseudo-random value in [0, 1) for a lattice point.
float Hash(int x, int y, int seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
}

// Smooth value noise in [0, 1); with period > 0 it repeats every period lattice cells.
float ValueNoise(float x, float y, int seed, int period = 0)
{
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    auto at = [&](int i, int j) {
        if (period > 0) {
            i = ((i % period) + period) % period;
            j = ((j % period) + period) % period;
        }
        return Hash(i, j, seed);
    };
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = Mix(at(x0, y0), at(x0 + 1, y0), sx);
    const float b = Mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), sx);
    return Mix(a, b, sy);
}

// Layered value noise in [0, 1), tiling over period cells of the first octave.
float Fractal(float x, float y, int seed, int period, int octaves)
{
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * ValueNoise(x, y, seed + o, period);
        weight += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
        amplitude *= 0.5f;
    }
    return sum / weight;
}

MaterialRecord MakeMaterial(const char* texture)
{
    MaterialRecord m;
    m.SetTextureName(texture);
    return m;
}

SpawnPointRecord MakeCrate(int kind, const Vector3& position, const Vector3& direction)
{
    SpawnPointRecord s;
    s.kind = kind;
    s.position = position;
    s.up = UnitY;
    s.direction = Normalize(Vector3{direction.x, 0.0f, direction.z});
    return s;
}

enum PropKind : std::int32_t { PropBreakable = 0, PropExplosive = 1, PropSolid = 2 };

LevelEntityRecord MakeProp(const char* model, std::int32_t kind, float mass, std::uint16_t health,
                       const Vector3& position, float angle)
{
    LevelEntityRecord e;
    e.SetModelName(model);
    e.kind = kind;
    e.mass = mass;
    e.health = health;
    e.position = position;
    e.up = UnitY;
    e.direction = {std::cos(angle), 0.0f, std::sin(angle)};
    return e;
}

// Prop models have their pivot in the middle of their base: a prop stands on the point given,
// lifted a hair so that it settles onto uneven ground instead of starting inside it.
constexpr float kPropLift = 0.2f;
// Crates float 1.4 above their spawn point; the point itself is just above the ground.
constexpr float kCrateLift = 0.5f;

LevelEntityRecord Barrel(const Vector3& ground, float angle)
{
    return MakeProp("barrel", PropBreakable, 40.0f, 60, ground + Vector3{0.0f, kPropLift, 0.0f}, angle);
}

LevelEntityRecord FuelBarrel(const Vector3& ground, float angle)
{
    return MakeProp("fuelbarrel", PropExplosive, 40.0f, 40, ground + Vector3{0.0f, kPropLift, 0.0f}, angle);
}

LevelEntityRecord Box(const Vector3& ground, float angle)
{
    return MakeProp("woodbox", PropBreakable, 25.0f, 80, ground + Vector3{0.0f, kPropLift, 0.0f}, angle);
}

LevelEntityRecord Pillar(const Vector3& ground, float angle)
{
    return MakeProp("pillar", PropSolid, 800.0f, 1000, ground + Vector3{0.0f, kPropLift, 0.0f}, angle);
}

// ---------------------------------------------------------------------------------------------
// Textures

constexpr int kTextureSize = 128;

struct Image {
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kTextureSize * kTextureSize * 3);

    void Set(int x, int y, float r, float g, float b)
    {
        std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * kTextureSize + x) * 3;
        p[0] = static_cast<std::uint8_t>(std::lround(Clamp01(r) * 255.0f));
        p[1] = static_cast<std::uint8_t>(std::lround(Clamp01(g) * 255.0f));
        p[2] = static_cast<std::uint8_t>(std::lround(Clamp01(b) * 255.0f));
    }
};

template <typename Shade>
Image MakeImage(Shade shade)
{
    Image image;
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            float r = 0, g = 0, b = 0;
            shade(static_cast<float>(x) / kTextureSize, static_cast<float>(y) / kTextureSize, r, g, b);
            image.Set(x, y, r, g, b);
        }
    }
    return image;
}

bool WriteTexture(const std::string& dataDir, const char* name, const Image& image)
{
    const std::string folder = platform::ResolvePathForWrite(dataDir + "/Textures");
    if (!platform::CreateDirectories(folder)) {
        std::fprintf(stderr, "assetgen: cannot create the folder %s\n", folder.c_str());
        return false;
    }
    const std::string path = platform::ResolvePathForWrite(folder + "/" + name);
    if (!stbi_write_png(path.c_str(), kTextureSize, kTextureSize, 3, image.rgb.data(), kTextureSize * 3)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Every texture tiles: noise repeats over the image.
bool WriteLevelTextures(const std::string& dataDir)
{
    const Image grass = MakeImage([](float u, float v, float& r, float& g, float& b) {
        const float n = Fractal(u * 8, v * 8, 11, 8, 4);
        const float blade = Hash(static_cast<int>(u * kTextureSize), static_cast<int>(v * kTextureSize), 12);
        const float k = 0.7f + 0.45f * n + 0.12f * (blade - 0.5f);
        r = 0.26f * k;
        g = 0.50f * k;
        b = 0.17f * k;
    });
    const Image rock = MakeImage([](float u, float v, float& r, float& g, float& b) {
        const float n = Fractal(u * 4, v * 4, 21, 4, 5);
        const float vein = Fractal(u * 8, v * 8, 27, 8, 2);
        float k = 0.65f + 0.55f * n;
        if (std::fabs(vein - 0.5f) < 0.025f)
            k *= 0.55f;
        r = 0.50f * k;
        g = 0.46f * k;
        b = 0.41f * k;
    });
    // Asphalt with a dashed line down the middle (u = 0.5), dashes along v.
    const Image road = MakeImage([](float u, float v, float& r, float& g, float& b) {
        const float grain = Hash(static_cast<int>(u * kTextureSize), static_cast<int>(v * kTextureSize), 31);
        const float n = Fractal(u * 8, v * 8, 33, 8, 3);
        float k = 0.20f + 0.06f * n + 0.05f * grain;
        if (std::fabs(u - 0.5f) < 0.025f && v < 0.5f)
            k = 0.85f + 0.05f * grain;
        r = k;
        g = k;
        b = k * 1.05f;
    });
    // Red and white diagonal bands.
    const Image barrier = MakeImage([](float u, float v, float& r, float& g, float& b) {
        const bool red = static_cast<int>(std::floor((u + v) * 4.0f)) % 2 == 0;
        const float grain = 0.92f + 0.08f * Hash(static_cast<int>(u * kTextureSize), static_cast<int>(v * kTextureSize), 41);
        r = (red ? 0.78f : 0.92f) * grain;
        g = (red ? 0.10f : 0.92f) * grain;
        b = (red ? 0.08f : 0.90f) * grain;
    });
    const Image sand = MakeImage([](float u, float v, float& r, float& g, float& b) {
        const float n = Fractal(u * 8, v * 8, 51, 8, 4);
        const float grain = Hash(static_cast<int>(u * kTextureSize), static_cast<int>(v * kTextureSize), 52);
        const float k = 0.8f + 0.25f * n + 0.08f * (grain - 0.5f);
        r = 0.78f * k;
        g = 0.68f * k;
        b = 0.49f * k;
    });
    return WriteTexture(dataDir, "LevelGrass.png", grass) && WriteTexture(dataDir, "LevelRock.png", rock) &&
           WriteTexture(dataDir, "LevelRoad.png", road) && WriteTexture(dataDir, "LevelBarrier.png", barrier) &&
           WriteTexture(dataDir, "LevelSand.png", sand);
}

// ---------------------------------------------------------------------------------------------
// Test_Big

enum BigMaterial : std::size_t { BigRoad = 0, BigGrass, BigRock, BigBarrier, BigMaterialCount };

// The ten fixed deathmatch spawn points; the ground lies kSpawnClearance below each.
constexpr std::array<Vector3, 10> kDeathmatchPoints = {{
    {-236.97067f, -9.141763f, 181.99741f},
    {-340.10999f, -21.965536f, 25.842710f},
    {-258.13751f, -21.873711f, -330.22345f},
    {-4.062428f, -15.720318f, -399.91025f},
    {337.00024f, 21.078976f, -239.80951f},
    {139.26024f, -8.883780f, -58.325432f},
    {-98.320946f, -13.002966f, -160.15508f},
    {-78.475365f, -41.722034f, 52.496651f},
    {-294.84235f, 10.621055f, 4.643287f},
    {-25.509983f, 59.485996f, -40.673195f},
}};
constexpr float kSpawnClearance = 1.5f;
// Where cars first appear (dropped from this height).
constexpr Vector3 kFirstAppearance{50.0f, 80.0f, 0.0f};

// Flat ground around each spawn point, blending into the country beyond.
constexpr float kPadFlat = 14.0f;
constexpr float kPadBlend = 22.0f;

constexpr int kGridPoints = 129;
constexpr float kGridHalf = 576.0f;
constexpr float kGridStep = 2.0f * kGridHalf / (kGridPoints - 1);

// The road: half-width, the shoulders that drop away beside it, the wide start apron.
constexpr float kRoadHalfWidth = 12.0f;
constexpr float kShoulderWidth = 4.0f;
constexpr float kShoulderDrop = 1.5f;
constexpr float kApronHalfWidth = 56.0f;
// The ground lies this far below the road and its shoulders, and blends back to the country
// over kCorridorBlend beyond the shoulders.
constexpr float kGroundBelowRoad = 1.25f;
constexpr float kShoulderBury = 0.15f;
constexpr float kCorridorBlend = 42.0f;
constexpr float kRoadSampleSpacing = 4.0f;
constexpr float kBarrierHeight = 1.8f;
constexpr float kBarrierThickness = 1.0f;
// How far a barrier's ends stand out from the road's edge, and over how many samples they come in.
constexpr float kBarrierFlare = 5.0f;
constexpr std::size_t kBarrierFlareSamples = 8;
// How far past the start apron's taper the first barriers stand.
constexpr float kBarrierClear = 40.0f;

// The height of the open country before the road and the spawn pads shape it: gentle rolls, the
// hills and hollows that the spawn points ask for, and mountains along the border.
class Country {
public:
    Country()
    {
        // Radial bumps that carry the country through each spawn point's ground height.
        constexpr int n = static_cast<int>(kDeathmatchPoints.size());
        double a[n][n + 1];
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                a[i][j] = Kernel(kDeathmatchPoints[i].x - kDeathmatchPoints[j].x,
                                 kDeathmatchPoints[i].z - kDeathmatchPoints[j].z);
            const Vector3& p = kDeathmatchPoints[i];
            a[i][n] = (p.y - kSpawnClearance) - Rolling(p.x, p.z);
        }
        for (int c = 0; c < n; ++c) {
            int pivot = c;
            for (int r = c + 1; r < n; ++r) {
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                    pivot = r;
            }
            for (int k = 0; k <= n; ++k)
                std::swap(a[c][k], a[pivot][k]);
            for (int r = 0; r < n; ++r) {
                if (r == c)
                    continue;
                const double f = a[r][c] / a[c][c];
                for (int k = c; k <= n; ++k)
                    a[r][k] -= f * a[c][k];
            }
        }
        for (int i = 0; i < n; ++i)
            m_weights[i] = a[i][n] / a[i][i];
    }

    float Height(float x, float z) const
    {
        double h = Rolling(x, z);
        for (std::size_t i = 0; i < kDeathmatchPoints.size(); ++i)
            h += m_weights[i] * Kernel(x - kDeathmatchPoints[i].x, z - kDeathmatchPoints[i].z);
        const float edge = std::max(std::fabs(x), std::fabs(z));
        h += 70.0f * Smoothstep(kGridHalf - 95.0f, kGridHalf - 5.0f, edge);
        h += 6.0f * (Fractal(x / 60.0f, z / 60.0f, 7, 0, 3) - 0.5f) * Smoothstep(kGridHalf - 120.0f, kGridHalf, edge);
        return static_cast<float>(h);
    }

private:
    static double Kernel(double dx, double dz)
    {
        constexpr double sigma = 80.0;
        return std::exp(-(dx * dx + dz * dz) / (sigma * sigma));
    }

    static double Rolling(double x, double z)
    {
        return 10.0 * std::sin(x * 0.011 + 0.7) * std::cos(z * 0.013 - 0.4) +
               6.0 * std::sin((x * 0.6 + z * 0.8) * 0.021 + 1.3) + 3.0 * std::sin(x * 0.047 - z * 0.031) +
               2.0 * std::cos(z * 0.059 + x * 0.017);
    }

    std::array<double, kDeathmatchPoints.size()> m_weights{};
};

// A square height grid; cell (i, j) is cut along its diagonal from (i, j) to (i + 1, j + 1).
class HeightGrid {
public:
    HeightGrid() : m_h(kGridPoints * kGridPoints, 0.0f) {}

    static float Coord(int i) { return -kGridHalf + static_cast<float>(i) * kGridStep; }
    float& At(int i, int j) { return m_h[static_cast<std::size_t>(j) * kGridPoints + i]; }
    float At(int i, int j) const { return m_h[static_cast<std::size_t>(j) * kGridPoints + i]; }

    // The height of the triangulated ground, exactly as the level's triangles have it.
    float GroundAt(float x, float z) const
    {
        const float gx = std::clamp((x + kGridHalf) / kGridStep, 0.0f, kGridPoints - 1.001f);
        const float gz = std::clamp((z + kGridHalf) / kGridStep, 0.0f, kGridPoints - 1.001f);
        const int i = static_cast<int>(gx);
        const int j = static_cast<int>(gz);
        const float fx = gx - static_cast<float>(i);
        const float fz = gz - static_cast<float>(j);
        const float a = At(i, j), b = At(i + 1, j), c = At(i, j + 1), d = At(i + 1, j + 1);
        if (fz >= fx)
            return a + (d - c) * fx + (c - a) * fz;
        return a + (b - a) * fx + (d - b) * fz;
    }

    Vector3 Normal(int i, int j) const
    {
        const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, kGridPoints - 1);
        const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, kGridPoints - 1);
        const float dx = (At(i1, j) - At(i0, j)) / (static_cast<float>(i1 - i0) * kGridStep);
        const float dz = (At(i, j1) - At(i, j0)) / (static_cast<float>(j1 - j0) * kGridStep);
        return Normalize(Vector3{-dx, 1.0f, -dz});
    }

private:
    std::vector<float> m_h;
};

struct RoadSample {
    Vector3 centre;    // on the road's centre line, y the centre's height
    Vector3 tangent;   // along the road, horizontal, unit
    Vector3 lateral;   // to the right of the tangent, horizontal, unit
    float s = 0.0f;    // distance along the centre line from the first sample
    float curvature = 0.0f;  // positive in right-hand bends
    float halfWidth = kRoadHalfWidth;
    float bank = 0.0f;       // fall per unit to the right (positive lowers the right edge)
    float apron = 0.0f;      // 1 on the start apron
    std::array<bool, 2> barrier{};  // left, right

    float Surface(float w) const
    {
        const float edge = std::clamp(w, -halfWidth, halfWidth);
        float y = centre.y - edge * bank;
        const float beyond = std::fabs(w) - halfWidth;
        if (beyond > 0.0f)
            y -= kShoulderDrop * std::min(beyond / kShoulderWidth, 1.0f);
        return y;
    }
    Vector3 At(float w) const { return centre + lateral * w + Vector3{0.0f, Surface(w) - centre.y, 0.0f}; }
};

// The circuit's control points, driven in this order (a closed loop).
constexpr std::array<std::array<float, 2>, 18> kCircuit = {{
    {-25.0f, 264.0f},
    {110.0f, 266.0f},
    {260.0f, 262.0f},
    {380.0f, 215.0f},
    {430.0f, 100.0f},
    {400.0f, -20.0f},
    {445.0f, -150.0f},
    {440.0f, -330.0f},
    {330.0f, -430.0f},
    {210.0f, -360.0f},
    {235.0f, -215.0f},
    {250.0f, -90.0f},
    {215.0f, 40.0f},
    {110.0f, 115.0f},
    {-20.0f, 110.0f},
    {-115.0f, 140.0f},
    {-140.0f, 200.0f},
    {-105.0f, 248.0f},
}};
// The start apron lies on the first straight, centred this far along it.
constexpr float kApronAt = 150.0f;
constexpr float kApronFlat = 40.0f;
constexpr float kApronTaper = 80.0f;
// A crest on the back straight.
constexpr float kCrestAt = 0.37f;  // of the lap
constexpr float kCrestHeight = 4.0f;
constexpr float kCrestHalfLength = 45.0f;

Vector3 CatmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t)
{
    const float t2 = t * t, t3 = t2 * t;
    return 0.5f * ((2.0f * p1) + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

// Circular box filter, a few passes.
void SmoothLoop(std::vector<float>& values, int radius, int passes)
{
    const int n = static_cast<int>(values.size());
    std::vector<float> out(values.size());
    for (int p = 0; p < passes; ++p) {
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int k = -radius; k <= radius; ++k)
                sum += values[static_cast<std::size_t>(((i + k) % n + n) % n)];
            out[static_cast<std::size_t>(i)] = static_cast<float>(sum / (2 * radius + 1));
        }
        values.swap(out);
    }
}

float LoopDistance(float a, float b, float length)
{
    const float d = std::fabs(a - b);
    return std::min(d, length - d);
}

class Circuit {
public:
    explicit Circuit(const Country& country)
    {
        // Dense points along the spline, then samples evenly spaced by length.
        const std::size_t n = kCircuit.size();
        std::vector<Vector3> dense;
        for (std::size_t i = 0; i < n; ++i) {
            auto cp = [&](std::size_t k) {
                const auto& c = kCircuit[k % n];
                return Vector3{c[0], 0.0f, c[1]};
            };
            for (int k = 0; k < 100; ++k)
                dense.push_back(CatmullRom(cp(i + n - 1), cp(i), cp(i + 1), cp(i + 2), static_cast<float>(k) / 100));
        }
        std::vector<float> along(dense.size() + 1, 0.0f);
        for (std::size_t i = 0; i < dense.size(); ++i)
            along[i + 1] = along[i] + (dense[(i + 1) % dense.size()] - dense[i]).Length();
        const float total = along.back();
        const int count = static_cast<int>(std::lround(total / kRoadSampleSpacing));
        m_length = total;
        m_spacing = total / static_cast<float>(count);
        m_samples.resize(static_cast<std::size_t>(count));
        std::size_t seg = 0;
        for (int k = 0; k < count; ++k) {
            const float s = static_cast<float>(k) * m_spacing;
            while (along[seg + 1] < s)
                ++seg;
            const float f = (s - along[seg]) / std::max(along[seg + 1] - along[seg], 1e-6f);
            RoadSample& r = m_samples[static_cast<std::size_t>(k)];
            r.centre = Lerp(dense[seg], dense[(seg + 1) % dense.size()], f);
            r.s = s;
        }
        const std::size_t m = m_samples.size();
        for (std::size_t k = 0; k < m; ++k) {
            RoadSample& r = m_samples[k];
            r.tangent = Normalize(Sample(k + 1).centre - Sample(k + m - 1).centre);
            r.lateral = {r.tangent.z, 0.0f, -r.tangent.x};
        }
        for (std::size_t k = 0; k < m; ++k) {
            RoadSample& r = m_samples[k];
            r.curvature = Dot(Sample(k + 1).tangent - Sample(k + m - 1).tangent, r.lateral) / (2.0f * m_spacing);
        }
        // The start apron: wide, level across, on the first straight.
        for (RoadSample& r : m_samples) {
            const float d = LoopDistance(r.s, kApronAt, m_length);
            r.apron = 1.0f - Smoothstep(kApronFlat, kApronFlat + kApronTaper, d);
            r.halfWidth = Mix(kRoadHalfWidth, kApronHalfWidth, r.apron);
        }
        // Heights: the country along the line, smoothed into long rises and falls, with a crest.
        std::vector<float> heights(m);
        for (std::size_t k = 0; k < m; ++k)
            heights[k] = country.Height(m_samples[k].centre.x, m_samples[k].centre.z);
        SmoothLoop(heights, 25, 4);
        for (std::size_t k = 0; k < m; ++k) {
            const float d = LoopDistance(m_samples[k].s, kCrestAt * m_length, m_length);
            const float crest = d < kCrestHalfLength ? 0.5f * (1.0f + std::cos(kPi * d / kCrestHalfLength)) : 0.0f;
            const float lap = 2.0f * kPi * m_samples[k].s / m_length;
            m_samples[k].centre.y = heights[k] + kCrestHeight * crest + 7.0f * std::sin(2.0f * lap + 0.8f) +
                                    4.0f * std::sin(5.0f * lap + 2.1f);
        }
        // Bends lean inwards; the apron stays level.
        std::vector<float> banks(m);
        for (std::size_t k = 0; k < m; ++k)
            banks[k] = std::clamp(m_samples[k].curvature * 12.0f, -0.3f, 0.3f) * (1.0f - m_samples[k].apron);
        SmoothLoop(banks, 4, 2);
        for (std::size_t k = 0; k < m; ++k)
            m_samples[k].bank = banks[k];
    }

    std::size_t Count() const { return m_samples.size(); }
    const RoadSample& Sample(std::size_t k) const { return m_samples[k % m_samples.size()]; }
    RoadSample& Sample(std::size_t k) { return m_samples[k % m_samples.size()]; }
    float Length() const { return m_length; }
    float Spacing() const { return m_spacing; }

    // The sample at a distance along the lap (wrapping).
    const RoadSample& At(float s) const
    {
        const float wrapped = std::fmod(std::fmod(s, m_length) + m_length, m_length);
        return Sample(static_cast<std::size_t>(std::lround(wrapped / m_spacing)));
    }

    struct Nearest {
        float distance;  // from the centre line, horizontally
        float w;         // signed: positive to the right
        RoadSample road; // interpolated along the line
    };

    Nearest Closest(float x, float z) const
    {
        std::size_t best = 0;
        float bestD = 1e30f;
        for (std::size_t k = 0; k < m_samples.size(); ++k) {
            const float dx = x - m_samples[k].centre.x, dz = z - m_samples[k].centre.z;
            const float d = dx * dx + dz * dz;
            if (d < bestD) {
                bestD = d;
                best = k;
            }
        }
        const RoadSample& r = m_samples[best];
        const Vector3 rel{x - r.centre.x, 0.0f, z - r.centre.z};
        const float a = Dot(rel, r.tangent);
        const RoadSample& o = a >= 0.0f ? Sample(best + 1) : Sample(best + m_samples.size() - 1);
        const float f = Clamp01(std::fabs(a) / m_spacing);
        RoadSample mixed = r;
        mixed.centre.y = Mix(r.centre.y, o.centre.y, f);
        mixed.halfWidth = Mix(r.halfWidth, o.halfWidth, f);
        mixed.bank = Mix(r.bank, o.bank, f);
        const float w = Dot(rel, r.lateral);
        return {std::sqrt(bestD), w, mixed};
    }

private:
    std::vector<RoadSample> m_samples;
    float m_length = 0.0f;
    float m_spacing = kRoadSampleSpacing;
};

struct BigLevel {
    Country country;
    Circuit circuit{country};
    HeightGrid grid;
    std::vector<bool> underRoad = std::vector<bool>(kGridPoints * kGridPoints, false);
};

void ShapeGround(BigLevel& level)
{
    for (int j = 0; j < kGridPoints; ++j) {
        for (int i = 0; i < kGridPoints; ++i) {
            const float x = HeightGrid::Coord(i), z = HeightGrid::Coord(j);
            float h = level.country.Height(x, z);
            const Circuit::Nearest near = level.circuit.Closest(x, z);
            const float hw = near.road.halfWidth;
            const float outer = hw + kShoulderWidth;
            const float aw = std::fabs(near.w);
            if (aw < outer + kCorridorBlend) {
                // Cut or fill: the ground runs just below the road, rises to bury the shoulders'
                // outer edge, and blends back into the country beyond.
                const float side = near.w < 0.0f ? -1.0f : 1.0f;
                const float under = near.road.Surface(side * hw) - kGroundBelowRoad;
                const float meet = near.road.Surface(side * outer) + kShoulderBury;
                float target = near.road.Surface(near.w) - kGroundBelowRoad;
                if (aw > hw)
                    target = Mix(under, meet, Clamp01((aw - hw) / kShoulderWidth));
                h = Mix(target, h, Smoothstep(outer, outer + kCorridorBlend, aw));
            }
            if (aw < hw - 1.0f)
                level.underRoad[static_cast<std::size_t>(j) * kGridPoints + i] = true;
            for (const Vector3& p : kDeathmatchPoints) {
                const float d = std::hypot(x - p.x, z - p.z);
                h = Mix(p.y - kSpawnClearance, h, Smoothstep(kPadFlat, kPadFlat + kPadBlend, d));
            }
            level.grid.At(i, j) = h;
        }
    }
}

// Barriers on the outside of tight bends and wherever the ground falls away beside the road,
// in runs long enough to catch a car; none on the apron.
void PlaceBarriers(BigLevel& level)
{
    Circuit& c = level.circuit;
    const std::size_t n = c.Count();
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        std::vector<bool> want(n);
        for (std::size_t k = 0; k < n; ++k) {
            const RoadSample& r = c.Sample(k);
            const bool outside = r.curvature * sign < 0.0f && std::fabs(r.curvature) > 1.0f / 220.0f;
            const Vector3 probe = r.centre + r.lateral * (sign * (r.halfWidth + 35.0f));
            const float drop = r.Surface(sign * r.halfWidth) - level.grid.GroundAt(probe.x, probe.z);
            // Not where cars still come in from the apron's width: a wall's end would stand in
            // their way.
            const bool pastApron = LoopDistance(r.s, kApronAt, c.Length()) > kApronFlat + kApronTaper + kBarrierClear;
            want[k] = (outside || drop > 5.0f) && pastApron;
        }
        // Close short gaps, then drop short runs.
        auto runs = [&](bool value, std::size_t minimum) {
            std::size_t start = 0;
            while (start < n && want[start] == value)
                ++start;
            if (start == n)
                return;
            // Walk the loop from a sample of the other value so that runs do not wrap mid-way.
            std::size_t k = 0;
            while (k < n) {
                const std::size_t i = (start + k) % n;
                if (want[i] != value) {
                    ++k;
                    continue;
                }
                std::size_t len = 0;
                while (len < n && want[(i + len) % n] == value)
                    ++len;
                if (len < minimum) {
                    for (std::size_t q = 0; q < len; ++q)
                        want[(i + q) % n] = !value;
                }
                k += len;
            }
        };
        runs(false, 8);
        runs(true, 8);
        for (std::size_t k = 0; k < n; ++k)
            c.Sample(k).barrier[static_cast<std::size_t>(side)] = want[k];
    }
}

void BuildGround(const BigLevel& level, LevelMesh& mesh)
{
    std::vector<std::uint16_t> index(static_cast<std::size_t>(kGridPoints) * kGridPoints);
    for (int j = 0; j < kGridPoints; ++j) {
        for (int i = 0; i < kGridPoints; ++i) {
            const float x = HeightGrid::Coord(i), z = HeightGrid::Coord(j);
            const Vector3 n = level.grid.Normal(i, j);
            const float shade = 0.82f + 0.18f * Fractal(x / 40.0f, z / 40.0f, 3, 0, 2);
            const float rocky = 1.0f - Smoothstep(0.72f, 0.9f, n.y);
            const std::uint32_t colour = Argb(shade, shade * (1.0f - 0.06f * rocky), shade * (1.0f - 0.1f * rocky));
            index[static_cast<std::size_t>(j) * kGridPoints + i] =
                mesh.Vertex({x, level.grid.At(i, j), z}, n, x / 24.0f, z / 24.0f, colour);
        }
    }
    auto id = [&](int i, int j) { return static_cast<std::size_t>(j) * kGridPoints + i; };
    for (int j = 0; j + 1 < kGridPoints; ++j) {
        for (int i = 0; i + 1 < kGridPoints; ++i) {
            const std::size_t a = id(i, j), b = id(i + 1, j), c = id(i, j + 1), d = id(i + 1, j + 1);
            const std::array<std::array<std::size_t, 3>, 2> tris = {{{a, c, d}, {a, d, b}}};
            for (const auto& t : tris) {
                // Wholly under the road: the road is the ground there.
                if (level.underRoad[t[0]] && level.underRoad[t[1]] && level.underRoad[t[2]])
                    continue;
                const Vector3& p0 = mesh.Position(index[t[0]]);
                const Vector3& p1 = mesh.Position(index[t[1]]);
                const Vector3& p2 = mesh.Position(index[t[2]]);
                const Vector3 face = Normalize(Cross(p1 - p0, p2 - p0));
                const std::size_t material = std::fabs(face.y) < 0.8f ? BigRock : BigGrass;
                mesh.Triangle(material, index[t[0]], index[t[1]], index[t[2]]);
            }
        }
    }
}

Vector3 RoadNormal(const Circuit& c, std::size_t k, float w)
{
    const RoadSample& r = c.Sample(k);
    const RoadSample& next = c.Sample(k + 1);
    const RoadSample& prev = c.Sample(k + c.Count() - 1);
    const float rise = (next.Surface(w) - prev.Surface(w)) / (2.0f * c.Spacing());
    const Vector3 along{r.tangent.x, rise, r.tangent.z};
    const Vector3 across = r.At(w + 0.5f) - r.At(w - 0.5f);
    Vector3 n = Normalize(Cross(across, along));
    if (n.y < 0.0f)
        n = -n;
    return n;
}

void BuildRoad(const Circuit& c, LevelMesh& mesh)
{
    const std::size_t n = c.Count();
    // The texture repeats a whole number of times around the lap.
    const float tile = c.Length() / std::round(c.Length() / 24.0f);
    // Across the road: the surface at its two edges, each shoulder from the edge outwards. The
    // surface is flat across (banked, never crowned), so one quad spans it whole; the drivers'
    // navigation cells are these triangles, and the mesh builder drops small ones.
    const std::array<float, 2> across = {-1.0f, 1.0f};
    std::vector<std::array<std::uint16_t, 2>> surface(n + 1);
    std::vector<std::array<std::uint16_t, 4>> shoulders(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
        const RoadSample& r = c.Sample(k);
        const float v = (k == n ? c.Length() : r.s) / tile;
        for (std::size_t q = 0; q < across.size(); ++q) {
            const float w = across[q] * r.halfWidth;
            surface[k][q] = mesh.Vertex(r.At(w), RoadNormal(c, k, w), 0.5f + w / 24.0f, v);
        }
        for (int side = 0; side < 2; ++side) {
            const float sign = side == 0 ? -1.0f : 1.0f;
            const float edge = sign * r.halfWidth;
            const float out = sign * (r.halfWidth + kShoulderWidth);
            const Vector3 ne = RoadNormal(c, k, edge);
            const Vector3 drop = Normalize(r.lateral * (sign * kShoulderDrop) + Vector3{0.0f, kShoulderWidth, 0.0f});
            shoulders[k][side * 2] = mesh.Vertex(r.At(edge), Normalize(ne + drop), 0.0f, v * 2.0f);
            shoulders[k][side * 2 + 1] = mesh.Vertex(r.At(out), drop, 0.25f, v * 2.0f);
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t q = 0; q + 1 < across.size(); ++q)
            mesh.Quad(BigRoad, surface[k][q], surface[k][q + 1], surface[k + 1][q + 1], surface[k + 1][q]);
        for (int side = 0; side < 2; ++side)
            mesh.Quad(BigRock, shoulders[k][side * 2], shoulders[k][side * 2 + 1], shoulders[k + 1][side * 2 + 1],
                      shoulders[k + 1][side * 2]);
    }
}

void BuildBarriers(const Circuit& c, LevelMesh& mesh)
{
    const std::size_t n = c.Count();
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        // The wall stands on the road's edge: inner face a unit in from it.
        struct Section {
            Vector3 innerLow, innerHigh, outerHigh, outerLow;
        };
        const auto walled = [&](std::size_t k) { return c.Sample(k).barrier[static_cast<std::size_t>(side)]; };
        // A run's ends bend away from the road, so that a car that meets one glances off its
        // face instead of running into its end.
        auto flare = [&](std::size_t k) {
            std::size_t fromEnd = 0;
            while (fromEnd < kBarrierFlareSamples && walled(k + n - fromEnd - 1) && walled(k + fromEnd + 1))
                ++fromEnd;
            return kBarrierFlare * (1.0f - static_cast<float>(fromEnd) / static_cast<float>(kBarrierFlareSamples));
        };
        auto section = [&](std::size_t k) {
            const RoadSample& r = c.Sample(k);
            const float out = flare(k);
            const float wOut = sign * (r.halfWidth + out);
            const float wIn = sign * (r.halfWidth - kBarrierThickness + out);
            const float top = r.Surface(wOut) + kBarrierHeight;
            Section s;
            s.innerLow = r.At(wIn) - Vector3{0.0f, 0.3f, 0.0f};
            s.innerHigh = {s.innerLow.x, top, s.innerLow.z};
            const Vector3 outer = r.At(wOut);
            s.outerHigh = {outer.x, top, outer.z};
            // Down past the shoulder into the ground.
            s.outerLow = {outer.x, r.Surface(wOut) - kShoulderDrop - kGroundBelowRoad - 0.5f, outer.z};
            return s;
        };
        for (std::size_t k = 0; k < n; ++k) {
            const RoadSample& r = c.Sample(k);
            if (!r.barrier[static_cast<std::size_t>(side)] || !c.Sample(k + 1).barrier[static_cast<std::size_t>(side)])
                continue;
            const Section a = section(k), b = section(k + 1);
            const Vector3 inward = r.lateral * -sign;
            const float u0 = r.s / 8.0f;
            const float u1 = u0 + c.Spacing() / 8.0f;
            auto face = [&](const Vector3& p0, const Vector3& p1, const Vector3& q1, const Vector3& q0,
                            const Vector3& normal) {
                const std::uint16_t i0 = mesh.Vertex(p0, normal, u0, 0.0f);
                const std::uint16_t i1 = mesh.Vertex(p1, normal, u0, 1.0f);
                const std::uint16_t i2 = mesh.Vertex(q1, normal, u1, 1.0f);
                const std::uint16_t i3 = mesh.Vertex(q0, normal, u1, 0.0f);
                mesh.Quad(BigBarrier, i0, i1, i2, i3);
            };
            face(a.innerLow, a.innerHigh, b.innerHigh, b.innerLow, inward);
            face(a.innerHigh, a.outerHigh, b.outerHigh, b.innerHigh, UnitY);
            face(a.outerHigh, a.outerLow, b.outerLow, b.outerHigh, -inward);
            // End caps where a run starts or stops.
            if (!c.Sample(k + n - 1).barrier[static_cast<std::size_t>(side)])
                mesh.FlatQuad(BigBarrier, a.innerLow, a.outerLow, a.outerHigh, a.innerHigh, -r.tangent, 1.0f, 1.8f);
            if (!c.Sample(k + 2).barrier[static_cast<std::size_t>(side)])
                mesh.FlatQuad(BigBarrier, b.innerLow, b.outerLow, b.outerHigh, b.innerHigh, r.tangent, 1.0f, 1.8f);
        }
    }
}

// Open ground where a prop or crate can stand: off the road's corridor, away from the spawn
// points and the first appearance, not too steep.
bool IsOpenGround(const BigLevel& level, float x, float z, float roadMargin)
{
    const Circuit::Nearest near = level.circuit.Closest(x, z);
    if (std::fabs(near.w) < near.road.halfWidth + roadMargin)
        return false;
    for (const Vector3& p : kDeathmatchPoints) {
        if (std::hypot(x - p.x, z - p.z) < 12.0f)
            return false;
    }
    if (std::hypot(x - kFirstAppearance.x, z - kFirstAppearance.z) < 12.0f)
        return false;
    const float e = 2.0f;
    const float dx = level.grid.GroundAt(x + e, z) - level.grid.GroundAt(x - e, z);
    const float dz = level.grid.GroundAt(x, z + e) - level.grid.GroundAt(x, z - e);
    return std::hypot(dx, dz) / (2.0f * e) < 0.35f && std::max(std::fabs(x), std::fabs(z)) < kGridHalf - 100.0f;
}

void PlaceCratesAndProps(const BigLevel& level, float finishAt, LevelDescription& out)
{
    const Circuit& c = level.circuit;
    // Along the circuit: alternately item and ammunition crates, alternately left and right.
    constexpr int roadCrates = 12;
    for (int k = 0; k < roadCrates; ++k) {
        const RoadSample& r = c.At(finishAt + (static_cast<float>(k) + 0.5f) * c.Length() / roadCrates);
        const float w = (k % 2 == 0 ? -1.0f : 1.0f) * 6.0f;
        out.spawnPoints.push_back(MakeCrate(k % 2, r.At(w) + Vector3{0.0f, kCrateLift, 0.0f}, r.tangent));
    }
    // Beside each deathmatch spawn point, on its level pad.
    for (std::size_t i = 0; i < kDeathmatchPoints.size(); ++i) {
        const float a = static_cast<float>(i) * 2.4f;
        const Vector3& p = kDeathmatchPoints[i];
        const float x = p.x + 9.0f * std::cos(a), z = p.z + 9.0f * std::sin(a);
        out.spawnPoints.push_back(
            MakeCrate(static_cast<int>(i % 2), {x, level.grid.GroundAt(x, z) + kCrateLift, z}, {-std::sin(a), 0, std::cos(a)}));
    }
    // Scattered over the open country in the west.
    for (int k = 0; k < 40 && out.spawnPoints.size() < 34; ++k) {
        const float x = -420.0f + 380.0f * Hash(k, 1, 77);
        const float z = -420.0f + 800.0f * Hash(k, 2, 77);
        if (!IsOpenGround(level, x, z, 30.0f))
            continue;
        out.spawnPoints.push_back(MakeCrate(k % 2, {x, level.grid.GroundAt(x, z) + kCrateLift, z}, UnitX));
    }

    auto ground = [&](float x, float z) { return Vector3{x, level.grid.GroundAt(x, z), z}; };
    // Barrels stacked beside the start apron, beyond its edge.
    const RoadSample& apron = c.At(kApronAt);
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        for (int k = 0; k < 4; ++k) {
            const Vector3 p = apron.centre + apron.lateral * (sign * (kApronHalfWidth + 14.0f)) +
                              apron.tangent * (static_cast<float>(k) * 5.0f - 7.5f);
            if (IsOpenGround(level, p.x, p.z, 8.0f))
                out.objects.push_back(k % 2 == 0 ? FuelBarrel(ground(p.x, p.z), static_cast<float>(k))
                                                 : Barrel(ground(p.x, p.z), static_cast<float>(k)));
        }
    }
    // Pillars round the place where cars first appear.
    for (int k = 0; k < 4; ++k) {
        const float a = kPi * 0.25f + static_cast<float>(k) * kPi * 0.5f;
        const float x = kFirstAppearance.x + 30.0f * std::cos(a), z = kFirstAppearance.z + 30.0f * std::sin(a);
        if (IsOpenGround(level, x, z, 8.0f))
            out.objects.push_back(Pillar(ground(x, z), a));
    }
    // Heaps of boxes and barrels out in the deathmatch country.
    const std::array<std::array<float, 2>, 6> dumps = {{
        {-180.0f, 60.0f}, {-160.0f, -250.0f}, {-330.0f, -160.0f}, {-120.0f, 300.0f}, {60.0f, -250.0f}, {-20.0f, -300.0f},
    }};
    for (std::size_t d = 0; d < dumps.size(); ++d) {
        for (int k = 0; k < 5; ++k) {
            const float a = static_cast<float>(k) * 1.2566f + static_cast<float>(d);
            const float x = dumps[d][0] + 6.0f * std::cos(a), z = dumps[d][1] + 6.0f * std::sin(a);
            if (!IsOpenGround(level, x, z, 20.0f))
                continue;
            if ((k + static_cast<int>(d)) % 3 == 0)
                out.objects.push_back(FuelBarrel(ground(x, z), a));
            else if ((k + static_cast<int>(d)) % 3 == 1)
                out.objects.push_back(Barrel(ground(x, z), a));
            else
                out.objects.push_back(Box(ground(x, z), a));
        }
    }
}

// A blue and a red crate side by side on the first straight, just past the line: the race's
// first power-ups, in sight of the grid.
void PlaceStartCrates(const BigLevel& level, float finishAt, LevelDescription& out)
{
    const RoadSample& r = level.circuit.At(finishAt + 30.0f);
    for (int kind = 0; kind < 2; ++kind) {
        const float w = kind == 0 ? -4.5f : 4.5f;
        out.spawnPoints.push_back(MakeCrate(kind, r.At(w) + Vector3{0.0f, kCrateLift, 0.0f}, r.tangent));
    }
}

// The built-in spawn points must stand just above the ground the level's triangles make, the
// first appearance must have ground under it, and the circuit must keep clear of both.
bool CheckBigLevel(const BigLevel& level)
{
    bool ok = true;
    for (const Vector3& p : kDeathmatchPoints) {
        const float ground = level.grid.GroundAt(p.x, p.z);
        if (std::fabs((p.y - ground) - kSpawnClearance) > 0.01f) {
            std::fprintf(stderr, "assetgen: Test_Big: the ground under (%g, %g, %g) is at %g\n", p.x, p.y, p.z, ground);
            ok = false;
        }
        // Clear of the road's corridor, and the road clear of the pad.
        const Circuit::Nearest near = level.circuit.Closest(p.x, p.z);
        const float outer = near.road.halfWidth + kShoulderWidth;
        if (std::fabs(near.w) < outer + std::max(kCorridorBlend, kPadFlat + kPadBlend) + 4.0f) {
            std::fprintf(stderr, "assetgen: Test_Big: the circuit passes %g from (%g, %g)\n", near.distance, p.x, p.z);
            ok = false;
        }
    }
    const float ground = level.grid.GroundAt(kFirstAppearance.x, kFirstAppearance.z);
    if (ground > kFirstAppearance.y - 10.0f) {
        std::fprintf(stderr, "assetgen: Test_Big: the ground at the first appearance is at %g\n", ground);
        ok = false;
    }
    // Parts of the circuit that are far apart along the lap stay far apart on the ground, so
    // their corridors do not fight over the same earth.
    const Circuit& c = level.circuit;
    for (std::size_t a = 0; a < c.Count(); a += 2) {
        for (std::size_t b = a + 2; b < c.Count(); b += 2) {
            const RoadSample& ra = c.Sample(a);
            const RoadSample& rb = c.Sample(b);
            if (LoopDistance(ra.s, rb.s, c.Length()) < 300.0f)
                continue;
            const float d = std::hypot(ra.centre.x - rb.centre.x, ra.centre.z - rb.centre.z);
            if (d < ra.halfWidth + rb.halfWidth + 2.0f * kShoulderWidth + 40.0f) {
                std::fprintf(stderr, "assetgen: Test_Big: the circuit comes within %g of itself at (%g, %g)\n", d,
                             ra.centre.x, ra.centre.z);
                return false;
            }
        }
    }
    return ok;
}

bool GenerateTestBig(const std::string& dataDir)
{
    BigLevel level;
    ShapeGround(level);
    PlaceBarriers(level);
    if (!CheckBigLevel(level))
        return false;

    LevelMesh mesh(BigMaterialCount);
    BuildGround(level, mesh);
    BuildRoad(level.circuit, mesh);
    BuildBarriers(level.circuit, mesh);
    if (mesh.Overfull()) {
        std::fprintf(stderr, "assetgen: Test_Big has more vertices than 16-bit indices reach\n");
        return false;
    }

    LevelDescription out;
    out.withStripLists = true;
    out.vertices = std::move(mesh.Vertices());
    out.groups = std::move(mesh.Groups());
    out.materials = {MakeMaterial("LevelRoad.png"), MakeMaterial("LevelGrass.png"), MakeMaterial("LevelRock.png"),
                     MakeMaterial("LevelBarrier.png")};
    out.hasSun = true;
    out.sun.direction = Normalize(Vector3{-0.45f, -0.8f, 0.4f});
    out.sun.intensity = 1.0f;
    out.sun.colour = {1.0f, 0.96f, 0.88f};
    out.ambient = {0.36f, 0.38f, 0.44f};
    const float finishAt = kApronAt + kApronFlat + kApronTaper + 10.0f;
    PlaceCratesAndProps(level, finishAt, out);
    PlaceStartCrates(level, finishAt, out);
    out.tree = LevelWriter::BuildTree(out.vertices, out.groups, {600, 6, 16.0f});
    return LevelWriter::Write(dataDir + "/levels/Test_Big.qor", out);
}

// ---------------------------------------------------------------------------------------------
// Arena

enum ArenaMaterial : std::size_t { ArenaSand = 0, ArenaRoad, ArenaRock, ArenaBarrier, ArenaGrass, ArenaMaterialCount };

constexpr int kArenaSegments = 64;
constexpr float kArenaWallInner = 132.0f;
constexpr float kArenaWallOuter = 136.0f;
constexpr float kArenaWallTop = 16.0f;
constexpr float kArenaRoadInner = 78.0f;
constexpr float kArenaRoadOuter = 102.0f;
constexpr float kArenaRamp = 61.0f;

// The bowl's profile: height at a distance from the centre.
float ArenaHeight(float r)
{
    if (r <= 22.0f)
        return 5.0f;  // the mound's top
    if (r <= 44.0f)
        return 5.0f * (44.0f - r) / 22.0f;
    if (r <= kArenaRoadInner)
        return 0.0f;
    if (r <= kArenaRoadOuter)
        return 1.5f * (r - kArenaRoadInner) / (kArenaRoadOuter - kArenaRoadInner);  // banked outwards
    if (r <= 112.0f)
        return 1.5f;
    return 1.5f + 6.5f * (r - 112.0f) / (kArenaWallInner - 112.0f);
}

struct ArenaBand {
    float inner, outer;
    int rings;  // subdivisions across
    std::size_t material;
};

void BuildArenaFloor(LevelMesh& mesh)
{
    const std::array<ArenaBand, 6> bands = {{
        {0.0f, 22.0f, 2, ArenaRock},
        {22.0f, 44.0f, 2, ArenaRock},
        {44.0f, kArenaRoadInner, 3, ArenaSand},
        {kArenaRoadInner, kArenaRoadOuter, 2, ArenaRoad},
        {kArenaRoadOuter, 112.0f, 1, ArenaSand},
        {112.0f, kArenaWallInner, 2, ArenaGrass},
    }};
    for (const ArenaBand& band : bands) {
        // Flat normal of the band's slope, shared round it.
        const float slope = (ArenaHeight(band.outer - 0.01f) - ArenaHeight(band.inner + 0.01f)) / (band.outer - band.inner);
        std::vector<std::vector<std::uint16_t>> rows;
        for (int q = 0; q <= band.rings; ++q) {
            const float r = Mix(band.inner, band.outer, static_cast<float>(q) / band.rings);
            std::vector<std::uint16_t> row;
            const int count = r == 0.0f ? 1 : kArenaSegments + 1;
            for (int k = 0; k < count; ++k) {
                const float a = 2.0f * kPi * static_cast<float>(k) / kArenaSegments;
                const Vector3 radial{std::cos(a), 0.0f, std::sin(a)};
                const Vector3 normal = Normalize(Vector3{0.0f, 1.0f, 0.0f} - radial * slope);
                float u, v;
                if (band.material == ArenaRoad) {
                    // Across the road, and along it a whole number of repeats round the ring.
                    u = (r - kArenaRoadInner) / (kArenaRoadOuter - kArenaRoadInner);
                    v = 24.0f * static_cast<float>(k) / kArenaSegments;
                } else {
                    u = r * radial.x / 20.0f;
                    v = r * radial.z / 20.0f;
                }
                row.push_back(mesh.Vertex(Vector3{r * radial.x, ArenaHeight(r), r * radial.z}, normal, u, v));
            }
            rows.push_back(std::move(row));
        }
        for (int q = 0; q < band.rings; ++q) {
            const auto& in = rows[static_cast<std::size_t>(q)];
            const auto& out = rows[static_cast<std::size_t>(q) + 1];
            for (int k = 0; k < kArenaSegments; ++k) {
                const std::size_t k0 = static_cast<std::size_t>(k), k1 = k0 + 1;
                if (in.size() == 1)
                    mesh.Triangle(band.material, in[0], out[k0], out[k1]);
                else
                    mesh.Quad(band.material, in[k0], out[k0], out[k1], in[k1]);
            }
        }
    }
}

void BuildArenaWall(LevelMesh& mesh)
{
    for (int k = 0; k < kArenaSegments; ++k) {
        const float a0 = 2.0f * kPi * static_cast<float>(k) / kArenaSegments;
        const float a1 = 2.0f * kPi * static_cast<float>(k + 1) / kArenaSegments;
        const Vector3 d0{std::cos(a0), 0.0f, std::sin(a0)}, d1{std::cos(a1), 0.0f, std::sin(a1)};
        const Vector3 mid = Normalize(d0 + d1);
        const float base = ArenaHeight(kArenaWallInner) - 0.5f;
        auto at = [](const Vector3& d, float r, float y) { return Vector3{d.x * r, y, d.z * r}; };
        mesh.FlatQuad(ArenaBarrier, at(d0, kArenaWallInner, base), at(d1, kArenaWallInner, base),
                      at(d1, kArenaWallInner, kArenaWallTop), at(d0, kArenaWallInner, kArenaWallTop), -mid, 8.0f,
                      kArenaWallTop - base);
        mesh.FlatQuad(ArenaBarrier, at(d0, kArenaWallInner, kArenaWallTop), at(d1, kArenaWallInner, kArenaWallTop),
                      at(d1, kArenaWallOuter, kArenaWallTop), at(d0, kArenaWallOuter, kArenaWallTop), UnitY, 8.0f, 8.0f);
        mesh.FlatQuad(ArenaBarrier, at(d0, kArenaWallOuter, -2.0f), at(d1, kArenaWallOuter, -2.0f),
                      at(d1, kArenaWallOuter, kArenaWallTop), at(d0, kArenaWallOuter, kArenaWallTop), mid, 8.0f,
                      kArenaWallTop + 2.0f);
    }
}

// A wedge on the sand floor that lifts cars going round the ring: it rises along the driving
// direction (anticlockwise seen from above) from the floor to its lip.
void BuildArenaRamp(LevelMesh& mesh, float angle)
{
    constexpr float length = 14.0f, halfWidth = 5.0f, lip = 3.0f;
    const Vector3 radial{std::cos(angle), 0.0f, std::sin(angle)};
    const Vector3 along{-radial.z, 0.0f, radial.x};
    const Vector3 centre = radial * kArenaRamp;
    const Vector3 start = centre - along * (0.5f * length);
    const Vector3 end = centre + along * (0.5f * length);
    const Vector3 up{0.0f, lip, 0.0f};
    const Vector3 in = radial * -halfWidth, out = radial * halfWidth;
    const Vector3 slope = Normalize(Cross(along * length + up, radial));
    const Vector3 slopeUp = slope.y < 0.0f ? -slope : slope;
    mesh.FlatQuad(ArenaRock, start + in - Vector3{0, 0.2f, 0}, start + out - Vector3{0, 0.2f, 0}, end + out + up,
                  end + in + up, slopeUp, 4.0f, 4.0f);
    // The lip's back face and the two sides.
    mesh.FlatQuad(ArenaRock, end + in, end + out, end + out + up, end + in + up, along, 4.0f, 4.0f);
    for (int side = 0; side < 2; ++side) {
        const Vector3 w = side == 0 ? in : out;
        const Vector3 normal = side == 0 ? -radial : radial;
        const std::uint16_t a = mesh.Vertex(start + w - Vector3{0, 0.2f, 0}, normal, 0.0f, 0.0f);
        const std::uint16_t b = mesh.Vertex(end + w, normal, length / 4.0f, 0.0f);
        const std::uint16_t c = mesh.Vertex(end + w + up, normal, length / 4.0f, lip / 4.0f);
        mesh.Triangle(ArenaRock, a, b, c);
    }
}

bool GenerateArena(const std::string& dataDir)
{
    LevelMesh mesh(ArenaMaterialCount);
    BuildArenaFloor(mesh);
    BuildArenaWall(mesh);
    for (int k = 0; k < 4; ++k)
        BuildArenaRamp(mesh, kPi * 0.25f + static_cast<float>(k) * kPi * 0.5f);
    if (mesh.Overfull()) {
        std::fprintf(stderr, "assetgen: Arena has more vertices than 16-bit indices reach\n");
        return false;
    }

    LevelDescription out;
    out.withStripLists = false;
    out.vertices = std::move(mesh.Vertices());
    out.groups = std::move(mesh.Groups());
    out.materials = {MakeMaterial("LevelSand.png"), MakeMaterial("LevelRoad.png"), MakeMaterial("LevelRock.png"),
                     MakeMaterial("LevelBarrier.png"), MakeMaterial("LevelGrass.png")};
    // A low evening sun.
    out.hasSun = true;
    out.sun.direction = Normalize(Vector3{0.7f, -0.45f, -0.55f});
    out.sun.intensity = 1.1f;
    out.sun.colour = {1.0f, 0.78f, 0.55f};
    out.ambient = {0.30f, 0.28f, 0.36f};

    auto onFloor = [](float r, float a, float lift) {
        return Vector3{r * std::cos(a), ArenaHeight(r) + lift, r * std::sin(a)};
    };
    for (int k = 0; k < 4; ++k) {
        const float a = static_cast<float>(k) * kPi * 0.5f;
        const Vector3 tangent{-std::sin(a), 0.0f, std::cos(a)};
        out.spawnPoints.push_back(MakeCrate(1, onFloor(10.0f, a, kCrateLift), tangent));
        out.spawnPoints.push_back(MakeCrate(k % 2, onFloor(60.0f, a, kCrateLift), tangent));
        out.spawnPoints.push_back(MakeCrate(0, onFloor(107.0f, a + kPi * 0.25f, kCrateLift), tangent));
    }
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * kPi * 0.25f;
        const Vector3 p = onFloor(107.0f, a + kPi * 0.125f, 0.0f);
        out.objects.push_back(k % 2 == 0 ? FuelBarrel(p, a) : Barrel(p, a));
    }
    for (int k = 0; k < 4; ++k) {
        const float a = static_cast<float>(k) * kPi * 0.5f + 0.35f;
        out.objects.push_back(Box(onFloor(50.0f, a, 0.0f), a));
        out.objects.push_back(Box(onFloor(50.0f, a + 0.08f, 0.0f), a + 0.4f));
        out.objects.push_back(Pillar(onFloor(72.0f, a + kPi * 0.25f + 0.25f, 0.0f), a));
    }
    out.tree = LevelWriter::BuildTree(out.vertices, out.groups, {256, 4, 16.0f});
    return LevelWriter::Write(dataDir + "/levels/Arena.qor", out);
}

}  // namespace

// The levels go into the one folder that also holds the race, deathmatch and career files
// ("data/levels", where the level chooser lists them); the game asks for "data\Levels\" and the
// path resolver finds it whatever its case. Their textures go with the other textures.
bool GenerateLevels(const std::string& dataDir)
{
    return WriteLevelTextures(dataDir) && GenerateTestBig(dataDir) && GenerateArena(dataDir);
}

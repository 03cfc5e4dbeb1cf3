// The HUD's textures: the crosshair, the checkpoint arrow and its radar blip, the radar scope and
// the five item icons. Flat shapes with soft edges and dark rims, so they read over any sky and
// any road, in the colours the HUD uses elsewhere: hazard yellow, signal green, steel.
#include "Generators.h"

#include "Image.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace assetgen;

Colour Rgba(float r, float g, float b, float a = 1.0f)
{
    return {r, g, b, a};
}

constexpr Colour kClear{0.0f, 0.0f, 0.0f, 0.0f};

// Signed distances (negative inside), in texels.
float CircleDistance(float px, float py, float cx, float cy, float radius)
{
    return std::hypot(px - cx, py - cy) - radius;
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by, float halfWidth)
{
    const float ex = bx - ax, ey = by - ay;
    const float t = std::clamp(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * ex), py - (ay + t * ey)) - halfWidth;
}

float BoxDistance(float px, float py, float cx, float cy, float halfW, float halfH, float round)
{
    const float qx = std::fabs(px - cx) - halfW + round, qy = std::fabs(py - cy) - halfH + round;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - round;
}

// A convex polygon given clockwise in image rows (y down).
float PolygonDistance(float px, float py, const std::vector<std::pair<float, float>>& points)
{
    float inside = -1e9f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto [ax, ay] = points[i];
        const auto [bx, by] = points[(i + 1) % points.size()];
        const float ex = bx - ax, ey = by - ay;
        const float len = std::hypot(ex, ey);
        inside = std::max(inside, ((px - ax) * ey - (py - ay) * ex) / len);
    }
    return inside;
}

float Cover(float d)
{
    return Clamp01(0.5f - d);
}

// Paints a shape over what is there: face inside, a dark rim of the given width round it.
Colour Over(const Colour& under, const Colour& over, float coverage)
{
    const float a = over.a * coverage;
    const float outA = a + under.a * (1.0f - a);
    if (outA <= 0.0f) return kClear;
    Colour c;
    c.r = (over.r * a + under.r * under.a * (1.0f - a)) / outA;
    c.g = (over.g * a + under.g * under.a * (1.0f - a)) / outA;
    c.b = (over.b * a + under.b * under.a * (1.0f - a)) / outA;
    c.a = outA;
    return c;
}

Colour Shape(const Colour& under, float d, const Colour& face, const Colour& rim, float rimWidth)
{
    Colour c = Over(under, rim, Cover(d - rimWidth));
    return Over(c, face, Cover(d));
}

// A shade function with four by four samples a texel.
Image Painted(int size, const std::function<Colour(float x, float y)>& shade)
{
    Image image(size, size);
    image.Fill([&](int x, int y, float, float) {
        Colour sum = kClear;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx) {
                const Colour c = shade(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f);
                sum.r += c.r * c.a;
                sum.g += c.g * c.a;
                sum.b += c.b * c.a;
                sum.a += c.a;
            }
        if (sum.a <= 0.0f) return kClear;
        return Rgba(sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / 16.0f);
    });
    return image;
}

const Colour kRim = Rgba(0.05f, 0.05f, 0.06f, 0.85f);

// Four ticks round an open centre with a dot: white with a dark rim, so it shows on sky and road.
Image Crosshair()
{
    return Painted(64, [](float x, float y) {
        float d = CircleDistance(x, y, 32.0f, 32.0f, 2.2f);
        d = std::min(d, SegmentDistance(x, y, 32.0f, 6.0f, 32.0f, 22.0f, 1.6f));
        d = std::min(d, SegmentDistance(x, y, 32.0f, 42.0f, 32.0f, 58.0f, 1.6f));
        d = std::min(d, SegmentDistance(x, y, 6.0f, 32.0f, 22.0f, 32.0f, 1.6f));
        d = std::min(d, SegmentDistance(x, y, 42.0f, 32.0f, 58.0f, 32.0f, 1.6f));
        const float ring = std::fabs(CircleDistance(x, y, 32.0f, 32.0f, 17.0f)) - 0.9f;
        Colour c = Shape(kClear, ring, Rgba(1.0f, 1.0f, 1.0f, 0.55f), Rgba(0.0f, 0.0f, 0.0f, 0.35f), 1.0f);
        return Shape(c, d, Rgba(1.0f, 1.0f, 1.0f), kRim, 1.5f);
    });
}

// The checkpoint arrow, its tip at the top: a hazard-yellow head on a short shaft.
Image Arrow()
{
    const std::vector<std::pair<float, float>> head = {{32.0f, 4.0f}, {58.0f, 34.0f}, {6.0f, 34.0f}};
    return Painted(64, [&](float x, float y) {
        float d = PolygonDistance(x, y, head);
        d = std::min(d, BoxDistance(x, y, 32.0f, 44.0f, 9.0f, 14.0f, 2.0f));
        const float shade = 1.08f - 0.3f * (y / 64.0f);
        const Colour face = Rgba(std::min(1.0f, 1.0f * shade), 0.78f * shade, 0.1f * shade);
        return Shape(kClear, d, face, Rgba(0.25f, 0.1f, 0.0f, 0.95f), 2.5f);
    });
}

// The next checkpoint on the radar: a gold disc with a bright ring.
Image CheckpointBlip()
{
    return Painted(64, [](float x, float y) {
        const float d = CircleDistance(x, y, 32.0f, 32.0f, 24.0f);
        const float ring = std::fabs(d + 5.0f) - 3.0f;
        Colour c = Shape(kClear, d, Rgba(0.85f, 0.62f, 0.1f, 0.9f), Rgba(0.2f, 0.1f, 0.0f, 0.9f), 4.0f);
        return Over(c, Rgba(1.0f, 0.95f, 0.55f), Cover(ring));
    });
}

// The radar scope: a dark green glass disc with range rings, cross lines and a steel bezel;
// clear outside the disc.
Image RadarScope()
{
    constexpr float kC = 128.0f, kR = 120.0f;
    return Painted(256, [&](float x, float y) {
        const float d = CircleDistance(x, y, kC, kC, kR);
        if (d > 8.0f) return kClear;
        const float r = std::hypot(x - kC, y - kC) / kR;
        const float glow = 0.9f + 0.1f * Fbm(x / 64.0f, y / 64.0f, 3, 311u);
        Colour c = Over(kClear, Rgba(0.02f, 0.12f * glow + 0.06f * (1.0f - r), 0.05f, 0.72f), Cover(d));
        const Colour line = Rgba(0.3f, 0.95f, 0.45f, 0.55f);
        for (float ringR : {kR / 3.0f, 2.0f * kR / 3.0f})
            c = Over(c, line, Cover(std::fabs(CircleDistance(x, y, kC, kC, ringR)) - 0.8f) * Cover(d));
        c = Over(c, line, Cover(std::fabs(x - kC) - 0.7f) * Cover(d));
        c = Over(c, line, Cover(std::fabs(y - kC) - 0.7f) * Cover(d));
        // The forward wedge, faintly lit.
        const float ang = std::atan2(x - kC, kC - y);
        if (std::fabs(ang) < 0.45f) c = Over(c, Rgba(0.4f, 1.0f, 0.5f, 0.12f), Cover(d));
        const float bezel = std::fabs(d - 2.0f) - 4.0f;
        const float steel = 0.55f + 0.35f * (1.0f - (y / 256.0f));
        return Shape(c, bezel, Rgba(steel, steel * 1.02f, steel * 1.08f), Rgba(0.05f, 0.05f, 0.06f), 1.5f);
    });
}

// An item badge: a dark rounded plate with a coloured border, and the item's sign on it.
Image ItemBadge(const Colour& border, const std::function<Colour(float x, float y, Colour under)>& sign)
{
    return Painted(64, [&](float x, float y) {
        const float d = BoxDistance(x, y, 32.0f, 32.0f, 29.0f, 29.0f, 9.0f);
        const float light = 1.1f - 0.35f * (y / 64.0f);
        Colour c = Shape(kClear, d, Rgba(0.1f * light, 0.11f * light, 0.13f * light, 0.88f), kRim, 1.5f);
        c = Over(c, border, Cover(std::fabs(d + 2.5f) - 1.6f));
        return sign(x, y, c);
    });
}

Image NitroIcon()
{
    return ItemBadge(Rgba(0.2f, 0.7f, 1.0f), [](float x, float y, Colour c) {
        // A bottle with its neck, and a blue flame leaping from it.
        float bottle = BoxDistance(x, y, 26.0f, 40.0f, 9.0f, 13.0f, 4.0f);
        bottle = std::min(bottle, BoxDistance(x, y, 26.0f, 24.0f, 4.0f, 4.0f, 1.0f));
        c = Shape(c, bottle, Rgba(0.75f, 0.8f, 0.86f), kRim, 1.5f);
        c = Over(c, Rgba(0.95f, 0.2f, 0.15f), Cover(BoxDistance(x, y, 26.0f, 40.0f, 9.0f, 3.0f, 0.5f)));
        const float flame = std::min(CircleDistance(x, y, 44.0f, 36.0f, 6.0f),
                                     PolygonDistance(x, y, {{44.0f, 14.0f}, {50.0f, 34.0f}, {38.0f, 34.0f}}));
        Colour f = Shape(c, flame, Rgba(0.3f, 0.75f, 1.0f), Rgba(0.0f, 0.15f, 0.4f), 1.5f);
        return Over(f, Rgba(0.9f, 0.97f, 1.0f), Cover(CircleDistance(x, y, 44.0f, 35.0f, 2.5f)));
    });
}

Image RepairIcon()
{
    return ItemBadge(Rgba(0.25f, 0.9f, 0.3f), [](float x, float y, Colour c) {
        const float cross =
            std::min(BoxDistance(x, y, 32.0f, 32.0f, 6.0f, 18.0f, 2.0f), BoxDistance(x, y, 32.0f, 32.0f, 18.0f, 6.0f, 2.0f));
        return Shape(c, cross, Rgba(0.3f, 0.95f, 0.35f), Rgba(0.95f, 1.0f, 0.95f), 2.0f);
    });
}

Image ShieldIcon()
{
    return ItemBadge(Rgba(0.35f, 0.55f, 1.0f), [](float x, float y, Colour c) {
        // A heater shield: a rounded top and a point below.
        const float top = std::max(BoxDistance(x, y, 32.0f, 24.0f, 17.0f, 10.0f, 5.0f), y - 30.0f);
        const float point = PolygonDistance(x, y, {{15.0f, 30.0f}, {49.0f, 30.0f}, {32.0f, 55.0f}});
        const float shield = std::min(top, point);
        const float light = 1.15f - 0.4f * (y / 64.0f);
        c = Shape(c, shield, Rgba(0.25f * light, 0.45f * light, 0.95f * light), Rgba(0.85f, 0.9f, 1.0f), 2.0f);
        return Over(c, Rgba(1.0f, 1.0f, 1.0f, 0.5f), Cover(SegmentDistance(x, y, 32.0f, 18.0f, 32.0f, 46.0f, 1.5f)) *
                                                         Cover(shield + 3.0f));
    });
}

Image ReflectIcon()
{
    return ItemBadge(Rgba(0.85f, 0.85f, 0.95f), [](float x, float y, Colour c) {
        // A mirror and a shot bouncing off it.
        c = Shape(c, BoxDistance(x, y, 44.0f, 32.0f, 3.0f, 20.0f, 1.0f), Rgba(0.85f, 0.9f, 1.0f), kRim, 1.0f);
        float path = SegmentDistance(x, y, 12.0f, 14.0f, 38.0f, 32.0f, 2.0f);
        path = std::min(path, SegmentDistance(x, y, 38.0f, 32.0f, 14.0f, 50.0f, 2.0f));
        path = std::min(path, PolygonDistance(x, y, {{10.0f, 52.0f}, {12.0f, 42.0f}, {21.0f, 49.0f}}));
        return Shape(c, path, Rgba(1.0f, 0.8f, 0.15f), Rgba(0.3f, 0.12f, 0.0f), 1.2f);
    });
}

Image WallIcon()
{
    return ItemBadge(Rgba(0.9f, 0.45f, 0.2f), [](float x, float y, Colour c) {
        if (x < 12.0f || x > 52.0f || y < 16.0f || y > 50.0f) return c;
        // Three courses of bricks, the middle one offset by half a brick.
        const int row = int((y - 16.0f) / 11.5f);
        const float off = row % 2 ? 6.7f : 0.0f;
        const float bx = std::fmod(x - 12.0f + off, 13.4f);
        const float by = std::fmod(y - 16.0f, 11.5f);
        const bool mortar = bx < 1.4f || by < 1.4f;
        const float n = 0.85f + 0.15f * Hash2(int((x - 12.0f + off) / 13.4f), row, 411u);
        return mortar ? Over(c, Rgba(0.55f, 0.52f, 0.48f), 1.0f) : Over(c, Rgba(0.72f * n, 0.3f * n, 0.18f * n), 1.0f);
    });
}

}  // namespace

bool GenerateHudTextures(const std::string& dataDir)
{
    TextureFolder textures(dataDir);
    textures.Save("xhair.tga", Crosshair());
    textures.Save("arrow.tga", Arrow());
    textures.Save("circle.tga", CheckpointBlip());
    textures.Save("radar.tga", RadarScope());
    textures.Save("item_nitro.tga", NitroIcon());
    textures.Save("item_repair.tga", RepairIcon());
    textures.Save("item_shield.tga", ShieldIcon());
    textures.Save("item_reflect.tga", ReflectIcon());
    textures.Save("item_wall.tga", WallIcon());
    return textures.Ok();
}

// The interface's textures: the scroll box arrows (normal and lit), the scroll bar's step buttons
// and the button plates the form files name. Painted in the game's garage look: brushed steel,
// dark seams and the hazard yellow that marks what the pointer is on.
#include "Generators.h"

#include "Image.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace assetgen;

Colour Rgb(float r, float g, float b)
{
    return {r, g, b, 1.0f};
}

// Signed distance (negative inside) from a point to a triangle, for edges without stair steps.
float TriangleDistance(float px, float py, const float (&t)[3][2])
{
    float inside = -1e9f;
    for (int i = 0; i < 3; ++i) {
        const float ax = t[i][0], ay = t[i][1];
        const float bx = t[(i + 1) % 3][0], by = t[(i + 1) % 3][1];
        const float ex = bx - ax, ey = by - ay;
        const float len = std::sqrt(ex * ex + ey * ey);
        // Outward normal of a clockwise (in image rows) triangle.
        const float d = ((px - ax) * ey - (py - ay) * ex) / len;
        inside = std::max(inside, d);
    }
    return inside;
}

// A fat arrow head pointing left, filling most of a square: the scroll box shows it at its left
// end and mirrored at its right end. lit paints it in hazard yellow for the side under the pointer.
Image ScrollArrow(bool lit)
{
    constexpr int kSize = 32;
    const float tri[3][2] = {{5.0f, 16.0f}, {26.0f, 3.0f}, {26.0f, 29.0f}};
    Image image(kSize, kSize);
    image.Fill([&](int, int, float u, float v) {
        const float px = u * kSize, py = v * kSize;
        const float d = TriangleDistance(px, py, tri);
        // A dark rim 1.5 texels wide round a steel or yellow face, lit from the top left.
        const float coverage = Clamp01(0.5f - (d - 1.5f));
        if (coverage <= 0.0f)
            return Colour{0.0f, 0.0f, 0.0f, 0.0f};
        const float grain = 0.94f + 0.06f * Fbm(u * 3.0f, v * 24.0f, 3, lit ? 211u : 212u);
        const float light = 1.05f - 0.35f * v;
        Colour face = lit ? Rgb(1.0f, 0.8f, 0.15f) : Rgb(0.72f, 0.74f, 0.78f);
        face = Scale(face, grain * light);
        const Colour rim = lit ? Rgb(0.45f, 0.2f, 0.02f) : Rgb(0.12f, 0.12f, 0.14f);
        Colour c = Lerp(face, rim, Clamp01(d + 1.5f + 0.5f));
        c.a = coverage;
        return c;
    });
    return image;
}

// A raised light-grey key with a dark arrow head, for the ends of the scroll bar (no alpha: the
// bar draws it as an opaque square, and as a white one while the pointer holds it).
Image StepButton(bool up)
{
    constexpr int kSize = 32;
    const float tri[3][2] = {{16.0f, 8.0f}, {26.0f, 22.0f}, {6.0f, 22.0f}};
    Image image(kSize, kSize);
    image.Fill([&](int x, int y, float u, float v) {
        // The down key is the up key turned over, its bevel still lit from the top left.
        const float av = up ? v : 1.0f - v;
        Colour c = Scale(Rgb(0.84f, 0.83f, 0.81f), 0.97f + 0.03f * Fbm(u * 2.0f, v * 16.0f, 2, 221u));
        const int e = std::min(std::min(x, kSize - 1 - x), std::min(y, kSize - 1 - y));
        if (e < 2) {
            const bool lightEdge = x + y < kSize - 1 && (x <= 1 || y <= 1);
            c = lightEdge ? Rgb(0.97f, 0.97f, 0.96f) : Rgb(0.38f, 0.37f, 0.36f);
            if (e == 0 && !lightEdge)
                c = Rgb(0.1f, 0.1f, 0.1f);
        }
        const float d = TriangleDistance(u * kSize, av * kSize, tri);
        const float ink = Clamp01(0.5f - d);
        return Lerp(c, Rgb(0.1f, 0.1f, 0.12f), ink);
    });
    return image;
}

// Rows of a five by seven block letter, top first, the leftmost cell in bit 4; letters and the
// blank only (any other character is left blank).
const std::uint8_t* GlyphRows(char c)
{
    static const std::uint8_t kBlank[7] = {};
    static const std::uint8_t kLetters[26][7] = {
        {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
        {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
        {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
        {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
        {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
        {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
        {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
        {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
        {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},
    };
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
    return kBlank;
}

// A bevelled steel plate with its caption stamped in light letters: the buttons draw only their
// image, so the caption is part of it. An empty caption makes the blank plate.
Image ButtonPlate(const std::string& caption)
{
    constexpr int kWidth = 128, kHeight = 32;
    Image image(kWidth, kHeight);
    image.Fill([](int x, int y, float u, float v) {
        const float brushed = 0.92f + 0.08f * Fbm(u * 2.0f, v * 40.0f, 3, 231u, 2);
        Colour c = Scale(Rgb(0.34f, 0.37f, 0.42f), brushed * (1.12f - 0.3f * v));
        const int e = std::min(std::min(x, kWidth - 1 - x), std::min(y, kHeight - 1 - y));
        if (e == 0)
            return Rgb(0.06f, 0.06f, 0.07f);
        if (e < 3) {
            const bool lit = y <= 2 || x <= 2;
            return lit ? Scale(c, 1.55f) : Scale(c, 0.5f);
        }
        // Two rivets at each end.
        for (int cx : {8, kWidth - 9}) {
            const int dx = x - cx, dy = y - kHeight / 2;
            if (dx * dx + dy * dy <= 5)
                return Scale(c, dx + dy < 0 ? 1.6f : 0.6f);
        }
        return c;
    });
    if (caption.empty())
        return image;

    // Stamped block letters of our own, five by seven cells each, so the plates come out the
    // same on every machine whatever fonts it has.
    constexpr int kCellW = 2, kCellH = 3, kAdvance = 6 * kCellW + 1;
    const int width = int(caption.size()) * kAdvance - (kAdvance - 5 * kCellW);
    const int x0 = (kWidth - width) / 2, y0 = (kHeight - 7 * kCellH) / 2;
    auto inkAt = [&](float px, float py) {
        const int gx = int(std::floor((px - float(x0)) / float(kAdvance)));
        if (gx < 0 || gx >= int(caption.size())) return false;
        const float lx = px - float(x0) - float(gx * kAdvance), ly = py - float(y0);
        const int cx = int(std::floor(lx / kCellW)), cy = int(std::floor(ly / kCellH));
        if (cx < 0 || cx >= 5 || cy < 0 || cy >= 7) return false;
        return (GlyphRows(caption[size_t(gx)])[cy] >> (4 - cx) & 1) != 0;
    };
    // Four by four samples a texel for smooth edges; the shadow is the same ink one texel down
    // and to the right.
    auto coverage = [&](int x, int y, float shift) {
        int n = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
                if (inkAt(float(x) + (float(sx) + 0.5f) / 4.0f - shift, float(y) + (float(sy) + 0.5f) / 4.0f - shift)) ++n;
        return float(n) / 16.0f;
    };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Colour c = image.Get(x, y);
            c = Lerp(c, Rgb(0.05f, 0.05f, 0.06f), coverage(x, y, 1.0f) * 0.8f);
            c = Lerp(c, Rgb(0.98f, 0.92f, 0.7f), coverage(x, y, 0.0f));
            image.Set(x, y, c);
        }
    }
    return image;
}

}  // namespace

bool GenerateInterfaceTextures(const std::string& dataDir)
{
    TextureFolder textures(dataDir);
    auto save = [&](const char* name, const Image& image) { textures.Save(name, image); };
    save("scroll0.tga", ScrollArrow(false));
    save("scroll1.tga", ScrollArrow(true));
    save("scroll_up.bmp", StepButton(true));
    save("scroll_down.bmp", StepButton(false));
    save("button.png", ButtonPlate(""));
    save("button_ok.png", ButtonPlate("OK"));
    save("button_cancel.png", ButtonPlate("CANCEL"));
    return textures.Ok();
}

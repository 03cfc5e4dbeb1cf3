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


// ---- The menus: full-screen back, panels, the title, the headings and the menu plates.

// Where block letters of the caption lie: cells of cellW by cellH texels, letters six cells
// apart, the first at x0, y0. Coverage of the texel (x, y) in [0, 1], four by four samples.
struct BlockText {
    std::string caption;
    float x0 = 0.0f, y0 = 0.0f, cellW = 1.0f, cellH = 1.0f;

    // Letters fitted in a box: as large as maxCell allows, never wider than width.
    static BlockText Fit(const std::string& caption, float width, float height, float maxCellW, float maxCellH)
    {
        BlockText t;
        t.caption = caption;
        const float cells = 6.0f * float(caption.size()) - 1.0f;
        t.cellW = std::min(maxCellW, width / std::max(cells, 1.0f));
        t.cellH = std::min(maxCellH, height / 7.0f);
        return t;
    }
    float Width() const { return (6.0f * float(caption.size()) - 1.0f) * cellW; }
    void Centre(float width, float height)
    {
        x0 = std::floor((width - Width()) * 0.5f);
        y0 = std::floor((height - 7.0f * cellH) * 0.5f);
    }
    bool InkAt(float px, float py) const
    {
        const float lx = (px - x0) / cellW, ly = (py - y0) / cellH;
        if (lx < 0.0f || ly < 0.0f || ly >= 7.0f) return false;
        const int letter = int(lx / 6.0f);
        if (letter >= int(caption.size())) return false;
        const int cx = int(lx) - letter * 6, cy = int(ly);
        if (cx >= 5) return false;
        return (GlyphRows(caption[size_t(letter)])[cy] >> (4 - cx) & 1) != 0;
    }
    float Coverage(float x, float y) const
    {
        int n = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
                if (InkAt(x + (float(sx) + 0.5f) / 4.0f, y + (float(sy) + 0.5f) / 4.0f)) ++n;
        return float(n) / 16.0f;
    }
    // The largest coverage within radius texels: the letters grown by an outline.
    float Grown(float x, float y, float radius) const
    {
        float best = 0.0f;
        for (float dy = -radius; dy <= radius + 0.01f; dy += radius)
            for (float dx = -radius; dx <= radius + 0.01f; dx += radius) best = std::max(best, Coverage(x + dx, y + dy));
        return best;
    }
};

// The menus' back: a deep slate wall of brushed panels, darker towards the floor, with a band of
// worn hazard stripes along the bottom; calm enough for any text to sit on.
Image MenuBackground()
{
    constexpr int kW = 512, kH = 384;
    Image image(kW, kH);
    image.Fill([](int x, int y, float u, float v) {
        const float grain = 0.9f + 0.1f * Fbm(u * 3.0f, v * 60.0f, 3, 301u);
        const float mottle = 0.85f + 0.3f * Fbm(u * 4.0f, v * 3.0f, 4, 302u);
        Colour c = Lerp(Rgb(0.12f, 0.15f, 0.21f), Rgb(0.04f, 0.05f, 0.07f), v);
        // A soft light from the top middle, where the title stands.
        const float dx = (u - 0.5f) * 1.6f, dy = (v - 0.18f) * 2.2f;
        c = Scale(c, grain * mottle * (1.0f + 0.55f * std::exp(-(dx * dx + dy * dy))));
        // Panel seams every 64 texels.
        if (x % 128 == 0 || y % 96 == 0) c = Scale(c, 0.55f);
        if (x % 128 == 1 || y % 96 == 1) c = Scale(c, 1.25f);
        // The hazard band.
        const int band = kH - 28;
        if (y >= band) {
            const bool yellow = ((x + y) / 14) % 2 == 0;
            const float wear = 0.6f + 0.4f * Fbm(u * 20.0f, v * 20.0f, 3, 303u);
            c = yellow ? Scale(Rgb(0.85f, 0.62f, 0.08f), wear * 0.75f) : Scale(Rgb(0.06f, 0.06f, 0.06f), wear);
            if (y < band + 2) c = Rgb(0.02f, 0.02f, 0.03f);
        } else if (y >= band - 3) {
            c = Rgb(0.5f, 0.52f, 0.55f);
        }
        return c;
    });
    return image;
}

// A dark glass panel in a steel frame with a rivet at each corner, for the menus' groups.
Image MenuPanel()
{
    constexpr int kSize = 256;
    Image image(kSize, kSize);
    image.Fill([](int x, int y, float u, float v) {
        const int e = std::min(std::min(x, kSize - 1 - x), std::min(y, kSize - 1 - y));
        if (e < 5) {
            Colour c = Scale(Rgb(0.46f, 0.49f, 0.54f), 0.9f + 0.1f * Fbm(u * 2.0f, v * 30.0f, 2, 311u));
            if (e == 0) return Rgb(0.05f, 0.05f, 0.06f);
            const bool lit = (x <= 4 || y <= 4) && x + y < kSize;
            if (e <= 1) return Scale(c, lit ? 1.4f : 0.55f);
            return c;
        }
        for (int cx : {12, kSize - 13})
            for (int cy : {12, kSize - 13}) {
                const int dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy <= 9) return Scale(Rgb(0.5f, 0.52f, 0.56f), dx + dy < 0 ? 1.5f : 0.7f);
            }
        Colour c = Lerp(Rgb(0.08f, 0.1f, 0.14f), Rgb(0.03f, 0.04f, 0.06f), v);
        c = Scale(c, 0.95f + 0.1f * Fbm(u * 5.0f, v * 5.0f, 3, 312u));
        c.a = 0.82f;
        return c;
    });
    return image;
}

// Letters in a face colour with a dark outline and a drop shadow on a clear ground: the title
// and the screens' headings.
Image LetteredSign(const std::string& caption, int width, int height, float maxCell, const Colour& top,
                   const Colour& bottom, float outline)
{
    Image image(width, height);
    BlockText text = BlockText::Fit(caption, float(width) - 2.0f * outline - 8.0f, float(height) - 2.0f * outline - 6.0f,
                                    maxCell, maxCell * 1.15f);
    text.Centre(float(width), float(height));
    const float shadow = std::max(2.0f, outline);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float px = float(x), py = float(y);
            const float ink = text.Coverage(px, py);
            const float rim = outline > 0.0f ? text.Grown(px, py, outline) : ink;
            const float drop = text.Grown(px - shadow, py - shadow, outline);
            const float v = Clamp01((py - text.y0) / (7.0f * text.cellH));
            Colour face = Lerp(top, bottom, v);
            Colour c = Lerp(Colour{0.0f, 0.0f, 0.0f, 0.0f}, Colour{0.0f, 0.0f, 0.0f, 0.55f}, drop);
            c = Lerp(c, Rgb(0.04f, 0.04f, 0.05f), rim);
            c = Lerp(c, face, ink);
            image.Set(x, y, c);
        }
    return image;
}

// The plates of the menus' buttons: brushed light steel with the caption cut clean through, so
// the dark panel behind shows in the letters; the pointer's white highlight keeps the cut, so a
// lit plate reads as well as a plain one.
Image MenuPlate(const std::string& caption)
{
    constexpr int kW = 256, kH = 32;
    Image image(kW, kH);
    BlockText text = BlockText::Fit(caption, float(kW) - 44.0f, 21.0f, 3.0f, 3.0f);
    text.Centre(float(kW), float(kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float u = (float(x) + 0.5f) / kW, v = (float(y) + 0.5f) / kH;
            const float brushed = 0.93f + 0.07f * Fbm(u * 2.0f, v * 40.0f, 3, 321u, 2);
            Colour c = Scale(Rgb(0.66f, 0.69f, 0.73f), brushed * (1.1f - 0.25f * v));
            const int e = std::min(std::min(x, kW - 1 - x), std::min(y, kH - 1 - y));
            if (e == 0) c = Rgb(0.08f, 0.08f, 0.09f);
            else if (e < 3) c = Scale(c, (y <= 2 || x <= 2) ? 1.3f : 0.55f);
            for (int cx : {9, kW - 10}) {
                const int dx = x - cx, dy = y - kH / 2;
                if (dx * dx + dy * dy <= 5) c = Scale(c, dx + dy < 0 ? 1.35f : 0.5f);
            }
            const float px = float(x), py = float(y);
            // An engraved edge round each letter, then the cut itself.
            c = Lerp(c, Rgb(0.18f, 0.19f, 0.21f), text.Grown(px, py, 1.0f) * 0.9f);
            c.a = 1.0f - text.Coverage(px, py);
            image.Set(x, y, c);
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
    save("menu_back.png", MenuBackground());
    save("menu_panel.png", MenuPanel());
    save("menu_title.png", LetteredSign("QOR", 512, 160, 16.0f, Rgb(1.0f, 0.86f, 0.25f), Rgb(0.9f, 0.45f, 0.05f), 4.0f));
    const struct {
        const char* file;
        const char* caption;
    } headings[] = {
        {"head_multi.png", "MULTIPLAYER"},     {"head_deathmatch.png", "HOST A DEATHMATCH"},
        {"head_single.png", "SINGLE PLAYER"},  {"head_freemode.png", "FREE MODE"},
        {"head_level.png", "CHOOSE A LEVEL"},  {"head_car.png", "CHOOSE A CAR"},
        {"head_career.png", "CAREER"},         {"head_results.png", "RESULTS"},
        {"head_paused.png", "PAUSED"},
    };
    for (const auto& h : headings)
        save(h.file, LetteredSign(h.caption, 512, 48, 5.0f, Rgb(0.98f, 0.94f, 0.8f), Rgb(0.85f, 0.75f, 0.5f), 1.5f));
    const struct {
        const char* file;
        const char* caption;
    } plates[] = {
        {"mbtn_single.png", "SINGLE PLAYER"}, {"mbtn_multi.png", "MULTIPLAYER"},  {"mbtn_quickrace.png", "QUICK RACE"},
        {"mbtn_options.png", "OPTIONS"},      {"mbtn_checkpoints.png", "CHECKPOINTS"}, {"mbtn_aieditor.png", "AI EDITOR"},
        {"mbtn_quit.png", "QUIT"},            {"mbtn_back.png", "BACK"},          {"mbtn_join.png", "JOIN"},
        {"mbtn_host.png", "HOST"},            {"mbtn_start.png", "START"},        {"mbtn_level.png", "LEVEL"},
        {"mbtn_freemode.png", "FREE MODE"},   {"mbtn_career.png", "CAREER"},      {"mbtn_race.png", "RACE"},
        {"mbtn_timetrial.png", "TIME TRIAL"}, {"mbtn_car.png", "CAR"},            {"mbtn_done.png", "DONE"},
        {"mbtn_go.png", "GO"},                {"mbtn_continue.png", "CONTINUE"},  {"mbtn_resume.png", "RESUME"},
        {"mbtn_quitgame.png", "QUIT TO MENU"},
    };
    for (const auto& p : plates) save(p.file, MenuPlate(p.caption));
    return textures.Ok();
}

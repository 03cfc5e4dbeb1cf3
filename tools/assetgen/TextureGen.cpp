// The textures of the generated models, the particle textures and the sky-box cube, painted
// procedurally into the textures folder. Model textures tile where the models repeat them (world
// mapped surfaces) and are drawn whole per face where the models map them per face (crates,
// windows, wheel faces).
#include "Generators.h"

#include "AssetNames.h"
#include "DdsWriter.h"
#include "Image.h"
#include "Noise.h"
#include "math/Vector3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace assetgen;

// Computes each picture texel by texel: a painter function hands Paint a lambda that turns a
// texel's position into a colour, mostly by thresholds on position mixed with seeded noise, and
// gets back the filled Image. Inside a lambda the order of the tests is the order of the layers,
// since the first return wins. GenerateTextures runs the painters one after another, saves their
// images through a single TextureFolder and takes the final result from it. The sky takes another
// path: SkyColour depends on direction alone, and WriteSkyBox samples it for six cube faces. The
// painters keep no state between calls and their seeds are constants.
constexpr float kTwoPi = 6.28318530717959f;

// Fixes alpha at 1. SmokePuff, which needs its own alpha, builds its Colour directly instead.
Colour Rgb(float r, float g, float b)
{
    return {r, g, b, 1.0f};
}

// The result is in [0, 1) for negative input too: -0.25 gives 0.75, where std::fmod would give
// -0.25. Glass passes negative values.
float Frac(float v)
{
    return v - std::floor(v);
}

// Noise that tiles over [0, 1) at the given number of cells.
float Tiled(float u, float v, int cells, int octaves, std::uint32_t seed)
{
    // The cell count serves both as the scale and as the repeat period, so the pattern at u = 1
    // meets the one at u = 0. Changing one without the other would leave a visible seam.
    return Fbm(u * static_cast<float>(cells), v * static_cast<float>(cells), octaves, seed, cells);
}

// 0 on the border of the image, rising to 0.5 at its centre.
float EdgeDistance(float u, float v)
{
    return std::fmin(std::fmin(u, 1.0f - u), std::fmin(v, 1.0f - v));
}

Image Paint(int size, const std::function<Colour(int x, int y, float u, float v)>& shade)
{
    Image image(size, size);
    image.Fill(shade);
    return image;
}

// --- cars -------------------------------------------------------------------------------------

Image Tyre()
{
    return Paint(128, [](int, int, float u, float v) {
        float grey = 0.11f + 0.05f * Tiled(u, v, 8, 3, 11u);
        if (v < 0.08f || v > 0.92f) {
            // The outer 8% at each side of the tread is plain shoulder; testing it first keeps the
            // grooves out of it.
            grey = 0.15f + 0.03f * Tiled(u, v, 16, 2, 12u);
        } else if (Frac(u * 4.0f + std::fabs(v - 0.5f) * 1.2f) < 0.18f) {
            // The offset grows with the distance from the centre line, which bends each groove
            // into a V: at v = 0.5 grooves start at u = 0, 0.25, 0.5 and 0.75, at v = 0.1 they
            // start 0.12 earlier. The whole number 4 lets the pattern repeat along u.
            grey *= 0.4f;  // chevron groove of the tread
        }
        return Rgb(grey, grey, grey * 1.05f);
    });
}

Image WheelHub()
{
    return Paint(128, [](int, int, float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        // Doubled so that r is 1 at the middle of an edge; the corners reach about 1.41 and fall
        // into the outermost zone. The tests below go inwards from the rubber: bright rim, spokes,
        // then hub with bolts.
        const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
        const float a = std::atan2(dy, dx);
        if (r > 0.72f) {
            float grey = 0.13f + 0.04f * Tiled(u, v, 16, 2, 21u);
            if (std::fabs(r - 0.86f) < 0.015f)
                grey = 0.22f;
            return Rgb(grey, grey, grey);
        }
        if (r > 0.66f)
            return Rgb(0.82f, 0.83f, 0.85f);
        if (r > 0.2f) {
            // Five spokes, each about 30 degrees wide, one centred on a = 0. A whole multiple of
            // the angle is needed so that the jump of atan2 from pi to -pi leaves no break.
            const bool spoke = std::cos(5.0f * a) > 0.25f;
            if (!spoke)
                return Rgb(0.07f, 0.07f, 0.08f);
            const float shade = 0.6f + 0.25f * (1.0f - r);
            return Rgb(shade, shade, shade * 1.03f);
        }
        for (int k = 0; k < 5; ++k) {
            const float b = kTwoPi * static_cast<float>(k) / 5.0f + 0.6f;
            // The offsets are doubled to match the units of r. The bolts sit 0.13 from the centre
            // with a radius of about 0.035, so they stay inside the hub's limit of 0.2.
            const float bx = dx * 2.0f - 0.13f * std::cos(b), by = dy * 2.0f - 0.13f * std::sin(b);
            if (bx * bx + by * by < 0.0012f)
                return Rgb(0.25f, 0.25f, 0.27f);
        }
        return Rgb(0.88f, 0.88f, 0.9f);
    });
}

Image Trim()
{
    return Paint(128, [](int, int, float u, float v) {
        // Many more cells along v than along u stretch the noise into streaks running along u. The
        // 32 cells are a whole number of periods of 4, so the streaks still tile.
        const float streak = Fbm(u * 4.0f, v * 32.0f, 3, 31u, 4);
        float grey = 0.5f + 0.18f * streak + 0.05f * Tiled(u, v, 8, 2, 32u);
        if (Hash2(static_cast<int>(u * 128.0f), static_cast<int>(v * 16.0f), 33u) > 0.985f)
            grey += 0.12f;  // a scratch
        return Rgb(grey * 0.97f, grey, grey * 1.04f);
    });
}

Image Glass()
{
    return Paint(128, [](int, int, float u, float v) {
        if (EdgeDistance(u, v) < 0.06f)
            return Rgb(0.07f, 0.07f, 0.08f);  // the rubber seal round the pane
        // Constant along lines parallel to u = v, so the reflections are diagonal. On the diagonal
        // itself the value is 0.3, which falls in the gap between the wide bright band and the
        // narrow fainter one. Over the pane the wrapped values never re-enter either band, so each
        // shows once.
        const float band = Frac(u * 0.9f - v * 0.9f + 0.3f);
        const float shine = (band > 0.18f && band < 0.3f) ? 0.22f : (band > 0.34f && band < 0.38f ? 0.12f : 0.0f);
        const float sky = 0.1f * (1.0f - v);
        return Rgb(0.14f + shine + sky, 0.2f + shine + sky, 0.28f + shine + sky * 1.4f);
    });
}

Image CarPaint(const Colour& base, std::uint32_t seed, bool dusty)
{
    // The lambda takes copies of its inputs. Seed, seed + 1 and seed + 2 drive the shade, the
    // flakes and the dust separately, so changing one layer's noise leaves the others alone.
    return Paint(256, [base, seed, dusty](int x, int y, float u, float v) {
        const float n = Tiled(u, v, 8, 4, seed);
        Colour c = Scale(base, 0.84f + 0.2f * n);
        if (Hash2(x, y, seed + 1u) > 0.985f)
            c = Lerp(c, Rgb(1.0f, 1.0f, 1.0f), 0.18f);  // metallic flake
        if (dusty) {
            const float dust = SmoothStep(0.62f, 0.75f, Tiled(u, v, 4, 4, seed + 2u));
            // Dust goes on after the flakes and dulls them; at most 70% of it is mixed in, so the
            // paint still shows through.
            c = Lerp(c, Rgb(0.42f, 0.34f, 0.24f), dust * 0.7f);
        }
        return c;
    });
}

// --- weapons ----------------------------------------------------------------------------------

Image Turret()
{
    return Paint(128, [](int x, int y, float u, float v) {
        const float n = Tiled(u, v, 8, 4, 41u);
        Colour c = Rgb(0.3f + 0.08f * n, 0.33f + 0.08f * n, 0.25f + 0.06f * n);
        // Folds the image into four panels of 64 texels. Only the top and left edges of a panel
        // carry the seam, so neighbours share one two-texel line instead of doubling it.
        const int px = x % 64, py = y % 64;
        if (px < 2 || py < 2)
            return Scale(c, 0.5f);  // panel seam
        for (int rx : {7, 57}) {
            for (int ry : {7, 57}) {
                const int dx = px - rx, dy = py - ry;
                if (dx * dx + dy * dy <= 5)
                    return Scale(c, 1.5f);  // rivet
            }
        }
        return c;
    });
}

// Three bands from the top of the image: nose, body with two rings, fins and nozzle.
Image RocketBands(const Colour& nose, const Colour& body, const Colour& ring)
{
    // The end bands are handled first, so the rings and the mark can only fall on the body between
    // v = 0.25 and 0.75. The mark covers a limited range of u and so appears on one side only.
    return Paint(128, [=](int, int, float u, float v) {
        const float n = 0.92f + 0.08f * Tiled(u, v, 8, 2, 51u);
        if (v < 0.25f)
            return Scale(nose, n);
        if (v >= 0.75f)
            return Scale(Rgb(0.18f, 0.18f, 0.19f), n);
        if ((v > 0.3f && v < 0.34f) || (v > 0.66f && v < 0.7f))
            return Scale(ring, n);
        if (v > 0.45f && v < 0.55f && u > 0.1f && u < 0.22f)
            return Scale(Rgb(0.9f, 0.75f, 0.1f), n);  // a warning mark
        return Scale(body, n);
    });
}

Image GrenadeSkin()
{
    return Paint(128, [](int, int, float u, float v) {
        const float n = Tiled(u, v, 8, 3, 61u);
        Colour c = Rgb(0.3f + 0.06f * n, 0.36f + 0.06f * n, 0.17f + 0.04f * n);
        // Whole numbers of cells, 12 across and 8 down, keep the grooves evenly spaced where the
        // texture repeats.
        if (Frac(u * 12.0f) < 0.1f || Frac(v * 8.0f) < 0.12f)
            c = Scale(c, 0.5f);
        return c;
    });
}

Image MineSkin()
{
    return Paint(128, [](int, int, float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
        const float n = Tiled(u, v, 8, 3, 71u);
        if (r > 0.78f) {
            // Adding a multiple of the radius turns straight spokes into slanted stripes.
            const float a = std::atan2(dy, dx) + r * 1.5f;
            // Adding 1 keeps the index positive, so the remainder is 0 or 1. A full turn holds 16
            // stripes, and that number must stay even or two stripes of one colour would meet
            // where atan2 jumps. For example, a = 0.4 gives 17.02, floored to 17: a yellow stripe.
            const int stripe = static_cast<int>(std::floor((a / kTwoPi + 1.0f) * 16.0f)) % 2;
            return stripe ? Rgb(0.9f, 0.74f, 0.1f) : Rgb(0.08f, 0.08f, 0.08f);
        }
        const float grey = 0.2f + 0.08f * n;
        return Rgb(grey, grey, grey * 1.05f);
    });
}

// --- crates and props -------------------------------------------------------------------------

Colour Wood(float u, float v, std::uint32_t seed, float light)
{
    // The noise is stretched along u, so the grain runs along u. Callers swap u and v to make it
    // run down the image.
    const float grain = Fbm(u * 2.0f, v * 24.0f, 4, seed, 2);
    // Fine lines across the grain, bent by the noise so that they wander with it.
    const float streak = 0.5f + 0.5f * std::sin((v * 60.0f + grain * 6.0f));
    const float k = light * (0.75f + 0.2f * grain + 0.08f * streak);
    return Rgb(0.58f * k, 0.4f * k, 0.21f * k);
}

Image WoodCrate()
{
    return Paint(128, [](int x, int y, float u, float v) {
        const int border = 14;
        const bool frame = x < border || y < border || x >= 128 - border || y >= 128 - border;
        // The diagonal brace from corner to corner.
        const bool brace = std::abs(x - y) < 10 && !frame;
        if (frame || brace) {
            // Nails belong only in the four corner squares where the frame's sides meet; 7 and 120
            // are mirror positions, as 7 + 120 = 127.
            if ((x < border || x >= 128 - border) && (y < border || y >= 128 - border)) {
                const int cx = x < 64 ? 7 : 120, cy = y < 64 ? 7 : 120;
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 6)
                    return Rgb(0.15f, 0.13f, 0.12f);  // nail
            }
            return Wood(v, u, 81u, 1.1f);
        }
        // The frame has already returned, so y - border runs from 0 to 99 and makes four planks of
        // 25 rows, each starting with a two-row gap.
        if ((y - border) % 25 < 2)
            return Rgb(0.12f, 0.08f, 0.05f);  // gap between planks
        // Each plank samples the grain at its own offset so that neighbours differ. Row 66 gives
        // (66 - 14) / 25 = 2, a shift of 0.74.
        return Wood(u, v + static_cast<float>((y - border) / 25) * 0.37f, 82u, 0.9f);
    });
}

using Icon = std::function<bool(int x, int y)>;

// A painted metal crate: a bevelled frame with bolts, an icon in the middle.
Image MetalCrate(const Colour& paint, const Icon& icon, const Colour& iconColour, std::uint32_t seed)
{
    // The lambda holds copies of the colours and of the icon function, so it does not depend on
    // the caller's arguments.
    return Paint(128, [=](int x, int y, float u, float v) {
        const float n = 0.9f + 0.12f * Tiled(u, v, 8, 3, seed);
        // Texels to the nearest edge, 0 on the outermost ring. The tests build the bevel inwards:
        // dark edge, bright frame with bolts, dark groove, flat panel.
        const int e = std::min(std::min(x, 127 - x), std::min(y, 127 - y));
        if (e < 3)
            return Scale(paint, 0.45f * n);
        if (e < 14) {
            const int cx = x < 64 ? 8 : 119, cy = y < 64 ? 8 : 119;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 8)
                return Rgb(0.75f, 0.75f, 0.78f);
            return Scale(paint, 1.3f * n);
        }
        if (e < 16)
            return Scale(paint, 0.6f * n);
        // Reached only for x and y from 16 to 111, so any part of an icon outside that square is
        // cut off by the frame.
        if (icon(x, y))
            return iconColour;
        return Scale(paint, n);
    });
}

bool BulletIcon(int x, int y)
{
    // A cartridge: pointed bullet on a case, standing upright.
    const int dx = x - 64;
    // The three groove rows count as outside the icon, which lets the crate's paint show through.
    if (y >= 58 && y <= 98 && std::abs(dx) <= 12)
        return !(y >= 84 && y <= 86);  // the case's groove
    if (y >= 38 && y < 58) {
        const float t = static_cast<float>(58 - y) / 20.0f;  // 0 at the case, 1 at the tip
        // An elliptical outline: half as high as the tip, at y = 48, t is 0.5 and the half-width
        // 10.4 texels; at y = 38 it narrows to the single centre column.
        return static_cast<float>(std::abs(dx)) <= 12.0f * std::sqrt(1.0f - t * t);
    }
    return false;
}

bool QuestionIcon(int x, int y)
{
    const float dx = static_cast<float>(x) - 64.0f, dy = static_cast<float>(y) - 50.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    // The part left out, from pi/2 to 2.8, is the lower left of the ring, which opens the hook.
    // The ring's lower end runs into the stem below.
    const float a = std::atan2(dy, dx);  // rows go down: the top of the arc is at -pi/2
    // The hook: a ring from the left, over the top, round to below the right side.
    if (r > 12.0f && r < 22.0f && (a < 1.57f || a > 2.8f))
        return true;
    if (x >= 58 && x <= 70 && y >= 66 && y <= 82)
        return true;  // the stem
    // A radius of 7 puts the dot on rows 87 to 101, leaving four clear rows below the stem.
    const float sx = static_cast<float>(x) - 64.0f, sy = static_cast<float>(y) - 94.0f;
    return sx * sx + sy * sy <= 49.0f;  // the dot
}

Image ShieldWall()
{
    return Paint(128, [](int x, int y, float u, float v) {
        const int gx = x % 32, gy = y % 32;
        // Distance to the nearest line of a 32-texel grid. Taking 32 - gx makes column 31 as near
        // to the next line as column 1 is to its own, so the glow is symmetric and continues
        // across a repeat.
        const float d = static_cast<float>(std::min(std::min(gx, 32 - gx), std::min(gy, 32 - gy)));
        const float glow = std::exp(-d / 2.5f);
        const float shimmer = Tiled(u, v, 4, 4, 91u);
        return Rgb(0.05f + 0.3f * glow + 0.08f * shimmer, 0.15f + 0.75f * glow + 0.15f * shimmer,
                   0.4f + 0.6f * glow + 0.2f * shimmer);
    });
}

Image DirtSkin()
{
    return Paint(64, [](int x, int y, float u, float v) {
        const float n = Tiled(u, v, 4, 4, 101u);
        Colour c = Scale(Rgb(0.36f, 0.25f, 0.14f), 0.7f + 0.55f * n);
        // Dividing by 3 gives a block of texels one shared hash, so a pebble is a small square and
        // not a single dot.
        if (Hash2(x / 3, y / 3, 102u) > 0.93f)
            c = Scale(Rgb(0.5f, 0.46f, 0.4f), 0.8f + 0.3f * n);  // a pebble
        return c;
    });
}

Image ArrowSkin()
{
    return Paint(64, [](int, int, float u, float v) {
        // Moving by 1 in u or v adds exactly 2, so the diagonal stripes join up when the texture
        // repeats.
        const bool stripe = Frac((u + v) * 2.0f) < 0.5f;
        return stripe ? Rgb(1.0f, 0.78f, 0.12f) : Rgb(0.95f, 0.45f, 0.05f);
    });
}

// A painted drum: rows from the top are its height, columns go round.
Image Drum(const Colour& paint, bool hazard, std::uint32_t seed)
{
    return Paint(128, [=](int, int, float u, float v) {
        const float n = Tiled(u, v, 8, 4, seed);
        Colour c = Scale(paint, 0.8f + 0.25f * n);
        const float rust = SmoothStep(0.66f, 0.78f, Tiled(u, v, 4, 4, seed + 1u));
        c = Lerp(c, Rgb(0.38f, 0.2f, 0.08f), rust);
        // Darkens two ribs and both rims. Applied after the rust, so rusty patches are shaded
        // along with the paint.
        if (std::fabs(v - 0.31f) < 0.02f || std::fabs(v - 0.69f) < 0.02f || v < 0.03f || v > 0.97f)
            c = Scale(c, 0.55f);
        // The hazard band replaces the colour computed so far, so it shows neither rust nor noise.
        // It lies between the ribs.
        if (hazard && v > 0.42f && v < 0.58f) {
            c = Rgb(0.92f, 0.78f, 0.1f);
            // Both offsets are scaled by 4, which keeps the four diamonds as tall as they are
            // wide. They reach 0.0625 above and below the middle, inside the band's 0.08.
            const float du = Frac(u * 4.0f) - 0.5f, dv = (v - 0.5f) * 4.0f;
            if (std::fabs(du) + std::fabs(dv) < 0.25f)
                c = Rgb(0.06f, 0.06f, 0.06f);
        }
        return c;
    });
}

Image PlankBox()
{
    return Paint(128, [](int x, int y, float u, float v) {
        const int e = std::min(std::min(x, 127 - x), std::min(y, 127 - y));
        if (e < 10)
            return Wood(v, u, 111u, 0.8f);
        // The 108 columns inside the border make four upright boards of 27, each led by a
        // two-column gap. The divided index below shifts the grain per board.
        if ((x - 10) % 27 < 2)
            return Rgb(0.13f, 0.09f, 0.05f);
        return Wood(v, u + static_cast<float>((x - 10) / 27) * 0.29f, 112u, 1.05f);
    });
}

Image StoneBlocks()
{
    return Paint(128, [](int x, int y, float u, float v) {
        const int row = y / 32;
        // Odd rows move by half a block to give a running bond. With four rows, an odd one at the
        // bottom meets an even one at the top when the texture repeats.
        const int shifted = x + (row % 2) * 32;
        // The wrap gives both halves of a block cut by the image edge the same shade: in an odd
        // row, x = 0 and x = 96 both yield column 0.
        const int col = (shifted / 64) % 2;
        if (y % 32 < 2 || shifted % 64 < 2)
            return Rgb(0.3f, 0.29f, 0.27f);  // mortar
        const float block = 0.85f + 0.2f * Hash2(col, row, 121u);
        const float n = Tiled(u, v, 8, 4, 122u);
        const float grey = 0.55f * block * (0.8f + 0.3f * n);
        return Rgb(grey, grey * 0.97f, grey * 0.92f);
    });
}

// --- particles --------------------------------------------------------------------------------

float CentreDistance(float u, float v)
{
    // 0 at the centre, 1 at the middle of each edge and beyond 1 in the corners, so a particle
    // that fades out by 1 is round.
    const float dx = u - 0.5f, dy = v - 0.5f;
    return std::sqrt(dx * dx + dy * dy) * 2.0f;
}

Image SmokePuff()
{
    return Paint(64, [](int, int, float u, float v) {
        const float r = CentreDistance(u, v);
        const float n = Fbm(u * 4.0f, v * 4.0f, 4, 131u);
        const float alpha = SmoothStep(1.0f, 0.15f, r) * (0.5f + 0.5f * n);
        const float grey = 0.78f + 0.15f * n;
        // The puff's shape is carried by alpha, while its colour stays light grey throughout. The
        // fire and spark images fade to black at full alpha instead.
        return Colour{grey, grey, grey, alpha};
    });
}

Image FireGlow()
{
    return Paint(64, [](int, int, float u, float v) {
        const float r = CentreDistance(u, v);
        const float n = Fbm(u * 5.0f, v * 5.0f, 3, 141u);
        // Clamping comes before the power because r exceeds 1 in the corners, and a negative base
        // with a fractional exponent gives NaN.
        const float i = std::pow(Clamp01(1.0f - r), 1.6f) * (0.75f + 0.35f * n);
        // The channels have different gains and cut-offs, so the colour shifts from pale at the
        // core to red at the rim. At i = 0.3 red is 0.51, green 0.255 and blue 0.
        return Rgb(Clamp01(i * 1.7f), Clamp01(i * 1.25f - 0.12f), Clamp01(i * 0.9f - 0.35f));
    });
}

Image SparkStar()
{
    return Paint(32, [](int, int, float u, float v) {
        const float dx = (u - 0.5f) * 2.0f, dy = (v - 0.5f) * 2.0f;
        const float core = std::exp(-(dx * dx + dy * dy) * 30.0f);
        // Each ray is the product of a steep fall across it and a gentle one along it; the two
        // terms make a vertical and a horizontal arm. At the image edge an arm is down to about 3%
        // brightness.
        const float rays = std::exp(-std::fabs(dx) * 28.0f) * std::exp(-std::fabs(dy) * 3.0f) +
                           std::exp(-std::fabs(dy) * 28.0f) * std::exp(-std::fabs(dx) * 3.0f);
        const float i = Clamp01(core + 0.6f * rays);
        return Rgb(i, i * 0.9f, i * 0.62f);
    });
}

Image OldMetal()
{
    return Paint(128, [](int x, int y, float u, float v) {
        const float n = Tiled(u, v, 8, 4, 151u);
        Colour c = Scale(Rgb(0.46f, 0.45f, 0.43f), 0.8f + 0.3f * n);
        // Rust starts at a lower noise threshold than on the drums, and its weight is used again
        // below to confine the pits to rusty areas.
        const float rust = SmoothStep(0.5f, 0.64f, Tiled(u, v, 4, 5, 152u));
        c = Lerp(c, Scale(Rgb(0.47f, 0.23f, 0.09f), 0.75f + 0.4f * n), rust);
        if (Hash2(x, y / 2, 153u) > 0.992f)
            c = Scale(c, 1.5f);  // a bright scratch
        if (rust > 0.5f && Hash2(x / 2, y / 2, 154u) > 0.9f)
            c = Scale(c, 0.5f);  // a pit
        return c;
    });
}

// --- sky --------------------------------------------------------------------------------------

// Direction towards the sun: high in the sky, ahead and to the right of +z.
const Vector3 kSunDirection = Normalize(Vector3{0.35f, 0.6f, 0.72f});

Colour SkyColour(const Vector3& direction)
{
    // The cube faces pass vectors up to about 1.73 long. The height tests and the dot product with
    // the sun need unit length.
    const Vector3 d = Normalize(direction);
    Colour sky;
    if (d.y >= 0.0f)
        sky = Lerp(Rgb(0.74f, 0.83f, 0.93f), Rgb(0.15f, 0.34f, 0.7f), std::pow(d.y, 0.5f));
    else
        sky = Lerp(Rgb(0.68f, 0.73f, 0.78f), Rgb(0.3f, 0.32f, 0.31f), Clamp01(-d.y * 4.0f));

    // The cosine of the angle to the sun. Clamping at 0 stops the even powers below from making a
    // second glow opposite the sun.
    const float s = std::fmax(0.0f, Dot(d, kSunDirection));
    // Three lobes: a tight core, a halo and a broad haze. At s = 0.99 they add about 0.02, 0.2 and
    // 0.07, so the halo dominates just outside the disc.
    const float glow = std::pow(s, 400.0f) * 1.2f + std::pow(s, 24.0f) * 0.25f + std::pow(s, 4.0f) * 0.07f;
    sky = Rgb(sky.r + glow, sky.g + glow * 0.9f, sky.b + glow * 0.7f);
    // A solid disc of roughly 1.8 degrees radius, drawn before the clouds so that they can cover
    // it.
    if (s > 0.9995f)
        sky = Rgb(1.0f, 0.98f, 0.9f);

    if (d.y > 0.0f) {
        // Projects the direction onto a flat layer overhead, so clouds shrink towards the horizon.
        // The added 0.08 caps k at 16.25, where a plain division by d.y would grow without limit.
        const float k = 1.3f / (d.y + 0.08f);
        const float n = Fbm(d.x * k + 11.0f, d.z * k + 5.0f, 5, 161u);
        // The second factor fades the clouds out between d.y = 0.2 and the horizon, which hides
        // the crowded noise there and avoids a hard edge.
        const float cover = SmoothStep(0.5f, 0.72f, n) * SmoothStep(0.0f, 0.2f, d.y);
        Colour cloud = Lerp(Rgb(0.86f, 0.88f, 0.91f), Rgb(1.0f, 0.99f, 0.96f), s);
        cloud = Lerp(cloud, Rgb(0.6f, 0.63f, 0.69f), SmoothStep(0.68f, 0.95f, n) * 0.6f);
        // Cover stops at 92%, so a little of the sky or sun colour remains even behind the
        // thickest cloud.
        sky = Lerp(sky, cloud, cover * 0.92f);
    }
    // The glow can push channels above 1, so they are clamped only after all the layers are mixed.
    return Rgb(Clamp01(sky.r), Clamp01(sky.g), Clamp01(sky.b));
}

bool WriteSkyBox(const std::string& path)
{
    constexpr int kFaceSize = 512;
    // Per face, the direction through a texel from its centred coordinates a (across) and b
    // (down), in the order +x, -x, +y, -y, +z, -z.
    using FaceDirection = Vector3 (*)(float a, float b);
    // Neighbouring faces yield the same directions along their shared edge: +x at a = 1 and -z at
    // a = -1 both give (1, -b, -1). Changing a sign or the order here would break the sky at the
    // seams.
    const FaceDirection faces[6] = {
        [](float a, float b) { return Vector3{1.0f, -b, -a}; },
        [](float a, float b) { return Vector3{-1.0f, -b, a}; },
        [](float a, float b) { return Vector3{a, 1.0f, b}; },
        [](float a, float b) { return Vector3{a, -1.0f, -b}; },
        [](float a, float b) { return Vector3{a, -b, 1.0f}; },
        [](float a, float b) { return Vector3{-a, -b, -1.0f}; },
    };
    std::array<Image, 6> images{Image(kFaceSize, kFaceSize), Image(kFaceSize, kFaceSize),
                                Image(kFaceSize, kFaceSize), Image(kFaceSize, kFaceSize),
                                Image(kFaceSize, kFaceSize), Image(kFaceSize, kFaceSize)};
    std::array<const Image*, 6> pointers{};
    for (int f = 0; f < 6; ++f) {
        const FaceDirection dir = faces[f];
        // Maps u and v from 0..1 to -1..1, the range the face directions expect.
        images[f].Fill([dir](int, int, float u, float v) { return SkyColour(dir(2.0f * u - 1.0f, 2.0f * v - 1.0f)); });
        // The pointers refer to the local images, which stay alive until WriteCube has returned.
        pointers[f] = &images[f];
    }
    return DdsWriter::WriteCube(path, pointers);
}

}  // namespace

bool GenerateTextures(const std::string& dataDir)
{
    TextureFolder textures(dataDir);
    // Hands back no result, so a caller cannot stop at a single texture; the outcome is read once,
    // from textures.Ok() at the end.
    auto save = [&](const char* name, const Image& image) { textures.Save(name, image); };

    save(tex::kTyre, Tyre());
    save(tex::kWheelHub, WheelHub());
    save(tex::kTrim, Trim());
    save(tex::kGlass, Glass());
    save(tex::kCaddyPaint, CarPaint(Rgb(0.62f, 0.07f, 0.06f), 171u, false));
    save(tex::kBuggyPaint, CarPaint(Rgb(0.92f, 0.68f, 0.08f), 172u, false));
    save(tex::kPickupPaint, CarPaint(Rgb(0.16f, 0.38f, 0.2f), 173u, true));

    save(tex::kTurret, Turret());
    save(tex::kRocket, RocketBands(Rgb(0.8f, 0.1f, 0.08f), Rgb(0.9f, 0.9f, 0.88f), Rgb(0.8f, 0.1f, 0.08f)));
    save(tex::kStinger, RocketBands(Rgb(0.95f, 0.8f, 0.1f), Rgb(0.66f, 0.68f, 0.7f), Rgb(0.1f, 0.1f, 0.1f)));
    save(tex::kGrenade, GrenadeSkin());
    save(tex::kMine, MineSkin());

    save(tex::kCrate, WoodCrate());
    save(tex::kRedCrate, MetalCrate(Rgb(0.7f, 0.1f, 0.08f), BulletIcon, Rgb(0.95f, 0.8f, 0.3f), 181u));
    save(tex::kBlueCrate, MetalCrate(Rgb(0.1f, 0.25f, 0.75f), QuestionIcon, Rgb(0.96f, 0.96f, 0.96f), 182u));
    save(tex::kWall, ShieldWall());
    save(tex::kDirt, DirtSkin());
    save(tex::kArrow, ArrowSkin());
    save(tex::kBarrel, Drum(Rgb(0.12f, 0.3f, 0.6f), false, 191u));
    save(tex::kFuelBarrel, Drum(Rgb(0.75f, 0.1f, 0.07f), true, 192u));
    save(tex::kWoodBox, PlankBox());
    save(tex::kPillar, StoneBlocks());

    // The particle renderers' textures, named as the renderers ask for them.
    save("Smoke.tga", SmokePuff());
    save("FireParticle.bmp", FireGlow());
    save("Spark.bmp", SparkStar());
    save("OLDMETAL.JPG", OldMetal());

    // The cube does not go through save, so its failure has to be passed to the folder by hand to
    // affect the returned result. The file name is appended directly, so Path() must end with a
    // separator.
    if (!WriteSkyBox(textures.Path() + "SkyBoxCube.dds")) {
        std::fprintf(stderr, "assetgen: the sky box was not written\n");
        textures.Fail();
    }
    return textures.Ok();
}

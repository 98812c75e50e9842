/*
 * Computes pictures from formulas, without reading any image files. A maker turns a pixel's
 * position into a tone and asks PaletteColor for the colour, or shades one given colour by
 * distance. The Shaped makers also fill a coverage mask of the same size in the same loop, so the
 * two agree pixel for pixel. Text comes from CTypeFace, drawn into a mask first and coloured
 * afterwards. The seeded makers start a CSeeded of their own on each call, so equal arguments give
 * equal pictures; the palette table is the only state kept between calls.
 */
#include "AssetMaker/Pictures.h"
#include "AssetMaker/TypeFace.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

constexpr f32 PI = 3.14159265358979f;

// Stops run from dark to light and are evenly spaced. PaletteColor needs at least two stops per
// palette, since it subtracts 2 from the count in unsigned arithmetic.
const std::map<std::string, std::vector<Rgb>>& Palettes()
{
    static const std::map<std::string, std::vector<Rgb>> palettes = {
        {"ember",  {{0.02f, 0.00f, 0.03f}, {0.45f, 0.02f, 0.08f}, {0.95f, 0.35f, 0.05f}, {1.00f, 0.85f, 0.35f}, {1.0f, 1.0f, 0.9f}}},
        {"ocean",  {{0.00f, 0.02f, 0.10f}, {0.02f, 0.20f, 0.40f}, {0.05f, 0.55f, 0.65f}, {0.55f, 0.90f, 0.90f}, {1.0f, 1.0f, 1.0f}}},
        {"zinnia", {{0.10f, 0.00f, 0.10f}, {0.80f, 0.10f, 0.35f}, {1.00f, 0.45f, 0.20f}, {1.00f, 0.80f, 0.20f}, {1.0f, 0.95f, 0.7f}}},
        {"dusk",   {{0.03f, 0.02f, 0.10f}, {0.25f, 0.08f, 0.35f}, {0.75f, 0.25f, 0.45f}, {0.98f, 0.70f, 0.45f}, {1.0f, 0.95f, 0.8f}}},
        {"leaf",   {{0.00f, 0.05f, 0.02f}, {0.05f, 0.30f, 0.10f}, {0.35f, 0.65f, 0.15f}, {0.85f, 0.95f, 0.45f}, {1.0f, 1.0f, 0.9f}}},
        {"steel",  {{0.05f, 0.06f, 0.08f}, {0.25f, 0.28f, 0.33f}, {0.55f, 0.60f, 0.66f}, {0.85f, 0.88f, 0.92f}, {1.0f, 1.0f, 1.0f}}},
    };
    return palettes;
}

f32 Clamp01(f32 v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// An S-curve from 0 at edge0 to 1 at edge1, flat at both ends so that edges show no crease. The
// edges must differ, or the division has no meaning.
f32 SmoothStep(f32 edge0, f32 edge1, f32 x)
{
    const f32 t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

}   // namespace

// A 32-bit xorshift step. The shift amounts and their order fix the sequence, so changing them
// alters every seeded picture.
u32 CSeeded::Next()
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

Rgb PaletteColor(const std::string& palette, f32 t)
{
    const auto found = Palettes().find(palette);
    if (found == Palettes().end())
        throw std::runtime_error("unknown palette [" + palette + "]");
    const std::vector<Rgb>& stops = found->second;
    // With five stops, t = 0.6 gives position 2.4, which is 0.4 of the way from stop 2 to stop 3.
    // At t = 1 the position is 4, and the cap at index 3 keeps the upper neighbour inside the list
    // while the fraction becomes 1.
    const f32 position = Clamp01(t) * f32(stops.size() - 1);
    const size_t index = std::min(size_t(position), stops.size() - 2);
    return Mix(stops[index], stops[index + 1], position - f32(index));
}

CImage MakeSolid(u32 width, u32 height, const Rgb& color)
{
    return CImage(width, height, color);
}

CImage MakeGradient(u32 width, u32 height, const std::string& palette, bool radial)
{
    CImage image(width, height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            f32 t;
            if (radial) {
                // Distances are relative to each side, so a picture that isn't square gets an
                // ellipse. The middle of an edge lies 0.5 out and gets t = 0.1; a corner at about
                // 0.71 falls below 0 and PaletteColor clamps it to the first stop.
                const f32 dx = (f32(x) + 0.5f) / f32(width) - 0.5f, dy = (f32(y) + 0.5f) / f32(height) - 0.5f;
                t = 1.0f - std::sqrt(dx * dx + dy * dy) * 1.8f;
            } else {
                t = 1.0f - (f32(y) + 0.5f) / f32(height);
            }
            image.At(x, y) = PaletteColor(palette, t);
        }
    return image;
}

// Sum of plane waves with whole-number frequencies: the picture tiles seamlessly.
CImage MakePlasma(u32 width, u32 height, const std::string& palette, u32 seed, u32 waves)
{
    struct Wave {
        f32 fx, fy, phase, weight;
    };
    CSeeded random(seed);
    std::vector<Wave> list;
    for (u32 i = 0; i < waves; ++i) {
        // Whole frequencies from -3 to 3 make each wave end where it began. The order of the draws
        // is part of the result: fx, fy, phase, then weight.
        const f32 fx = f32(i32(random.Next() % 7) - 3), fy = f32(i32(random.Next() % 7) - 3);
        // A wave with both frequencies at zero would be the same everywhere, so it gets one cycle
        // across x instead.
        list.push_back({fx == 0 && fy == 0 ? 1.0f : fx, fy, random.Unit() * 2.0f * PI, 0.5f + random.Unit()});
    }
    // Dividing by the summed weights keeps the wave sum within -1..1, whatever the number of
    // waves.
    f32 total = 0;
    for (const Wave& w : list)
        total += w.weight;
    CImage image(width, height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            // No half-pixel offset is needed here: column `width` would land on a full turn, which
            // equals column 0.
            const f32 u = f32(x) / f32(width) * 2.0f * PI, v = f32(y) / f32(height) * 2.0f * PI;
            f32 sum = 0;
            for (const Wave& w : list)
                sum += w.weight * std::sin(w.fx * u + w.fy * v + w.phase);
            // A second, warped lookup gives the plasma its folds.
            const f32 t = 0.5f + 0.5f * std::sin(sum / total * 3.0f * PI);
            // Squeezes t from 0..1 into 0.05..0.95, so neither end stop is reached in full.
            image.At(x, y) = PaletteColor(palette, t * 0.9f + 0.05f);
        }
    return image;
}

CImage MakePattern(u32 width, u32 height, const std::string& style, const std::string& palette, u32 cells)
{
    if (cells == 0)
        throw std::runtime_error("pattern needs cells above 0");
    CImage image(width, height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            // Pixel centres keep u and v inside 0..1, so the checker's cell numbers stay below
            // `cells`.
            const f32 u = (f32(x) + 0.5f) / f32(width), v = (f32(y) + 0.5f) / f32(height);
            f32 t;
            if (style == "checker") {
                // With 8 cells, u = 0.3 and v = 0.6 fall in cell 2, 4. The sum 6 is even, so the
                // tone is 0.35 + 0.5 * 0.6 = 0.65; an odd neighbour at that height gets 0.35 of
                // it.
                const u32 cx = u32(u * f32(cells)), cy = u32(v * f32(cells));
                const f32 shade = 0.35f + 0.5f * v;
                t = ((cx + cy) % 2 == 0) ? shade : shade * 0.35f;
            } else if (style == "rings") {
                const f32 dx = u - 0.5f, dy = v - 0.5f;
                const f32 r = std::sqrt(dx * dx + dy * dy);
                // Bright rings lie 1/cells of the picture apart, and the next line dims them to
                // about a fifth near the corners.
                t = 0.5f + 0.5f * std::cos(r * f32(cells) * 2.0f * PI);
                t *= 1.0f - SmoothStep(0.35f, 0.72f, r) * 0.8f;
            } else if (style == "stripes") {
                // One bright and one dark stripe take 2/cells of u + v, so 8 cells give four pairs
                // along a side. SmoothStep turns the sine into bands with soft edges.
                const f32 s = std::sin((u + v) * f32(cells) * PI);
                t = 0.2f + 0.7f * SmoothStep(-0.2f, 0.2f, s) * (0.6f + 0.4f * u);
            } else {
                throw std::runtime_error("unknown pattern [" + style + "]");
            }
            image.At(x, y) = PaletteColor(palette, t);
        }
    return image;
}

// A zinnia seen from above: rows of petals around a dotted heart.
Shaped MakeFlower(u32 size, u32 petals, const std::string& palette)
{
    Shaped out{CImage(size, size), CMask(size, size)};
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            const f32 dx = (f32(x) + 0.5f) / f32(size) * 2.0f - 1.0f, dy = (f32(y) + 0.5f) / f32(size) * 2.0f - 1.0f;
            const f32 r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            // The absolute cosine peaks once per petal around the circle, so 14 petals give 14
            // tips reaching 0.94 with valleys at 0.78. The power below 1 fattens the petals. The
            // inner row is shifted by half a petal, so its tips sit in the outer valleys.
            const f32 outer = 0.78f + 0.16f * std::pow(std::fabs(std::cos(a * f32(petals) * 0.5f)), 0.6f);
            const f32 inner = 0.52f + 0.10f * std::pow(std::fabs(std::cos(a * f32(petals) * 0.5f + PI * 0.5f)), 0.6f);
            // A pixel is 2/size wide in these units, so the rim fades over three pixels at any
            // size.
            const f32 edge = 1.5f / f32(size);
            const f32 cover = 1.0f - SmoothStep(outer - edge * 2, outer + edge * 2, r);
            f32 t;
            // The zones rely on 0.22 < inner < outer, which holds because inner stays within
            // 0.52..0.62 and outer starts at 0.78. Changing those numbers could make a divisor
            // zero or negative.
            if (r < 0.22f) {
                const f32 dots = 0.5f + 0.5f * std::sin(r * 90.0f) * std::sin(a * 18.0f);
                t = 0.08f + 0.25f * dots;                   // the heart
            } else if (r < inner) {
                t = 0.55f + 0.4f * (r - 0.22f) / (inner - 0.22f);
            } else {
                t = 0.35f + 0.5f * (r - inner) / (outer - inner);
            }
            const f32 vein = 0.85f + 0.15f * std::cos(a * f32(petals) * 2.0f);
            // The colour is already multiplied by the coverage, so it runs to black outside the
            // petals.
            out.color.At(x, y) = Scale(PaletteColor(palette, t), vein * cover + (1.0f - cover) * 0.0f);
            out.alpha.At(x, y) = cover;
        }
    return out;
}

Shaped MakeGlow(u32 size, const Rgb& color)
{
    Shaped out{CImage(size, size), CMask(size, size)};
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            const f32 dx = (f32(x) + 0.5f) / f32(size) * 2.0f - 1.0f, dy = (f32(y) + 0.5f) / f32(size) * 2.0f - 1.0f;
            // The cap at 1 keeps the base of pow from going negative in the corners, where a
            // fractional power would give NaN.
            const f32 r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            const f32 fall = std::pow(1.0f - r, 2.2f);
            // The eighth power confines the white to the core: halfway out, the glow is still
            // about 0.22 but the white only 0.004.
            out.color.At(x, y) = Mix(Scale(color, fall), {1, 1, 1}, std::pow(1.0f - r, 8.0f));
            out.alpha.At(x, y) = fall;
        }
    return out;
}

Shaped MakeFlare(u32 size, u32 rays, const Rgb& color)
{
    Shaped out{CImage(size, size), CMask(size, size)};
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            const f32 dx = (f32(x) + 0.5f) / f32(size) * 2.0f - 1.0f, dy = (f32(y) + 0.5f) / f32(size) * 2.0f - 1.0f;
            const f32 r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            // A power of 60 leaves only a thin spike around each cosine peak, one per ray; 6 rays
            // stand 60 degrees apart.
            const f32 ray = std::pow(std::fabs(std::cos(std::atan2(dy, dx) * f32(rays) * 0.5f)), 60.0f);
            // At the centre the two terms can add up to 2, hence the clamp.
            const f32 cover = Clamp01(std::pow(1.0f - r, 3.0f) + ray * (1.0f - r) * (1.0f - r));
            out.color.At(x, y) = Mix(Scale(color, cover), {1, 1, 1}, std::pow(1.0f - r, 10.0f));
            out.alpha.At(x, y) = cover;
        }
    return out;
}

// One frame of a pulsing ring of beads; phase 0..1 turns and swells it.
Shaped MakeRing(u32 size, f32 phase, const std::string& palette)
{
    Shaped out{CImage(size, size), CMask(size, size)};
    const u32 beads = 12;
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            const f32 dx = (f32(x) + 0.5f) / f32(size) * 2.0f - 1.0f, dy = (f32(y) + 0.5f) / f32(size) * 2.0f - 1.0f;
            f32 cover = 0, tone = 0;
            for (u32 i = 0; i < beads; ++i) {
                // Going from phase 0 to 1 moves a bead by 30 degrees, to where its neighbour
                // began.
                const f32 a = (f32(i) + phase) / f32(beads) * 2.0f * PI;
                // The doubled angle puts two swells on the ring, so beads 0 and 6 match. At phase
                // 0, bead 0 has swell 0.5 and radius 0.10, while bead 1 has about 0.93 and 0.126.
                const f32 swell = 0.5f + 0.5f * std::sin((f32(i) / f32(beads) + phase) * 2.0f * PI * 2.0f);
                const f32 radius = 0.07f + 0.06f * swell;
                const f32 bx = std::cos(a) * 0.68f, by = std::sin(a) * 0.68f;
                const f32 d = std::sqrt((dx - bx) * (dx - bx) + (dy - by) * (dy - by));
                const f32 c = 1.0f - SmoothStep(radius - 0.02f, radius + 0.02f, d);
                // The strongest bead decides both coverage and tone. Neighbouring centres are
                // about 0.35 apart and a bead reaches at most 0.15, so beads don't overlap.
                if (c > cover) {
                    cover = c;
                    tone = 0.45f + 0.5f * swell * (1.0f - d / (radius + 0.02f));
                }
            }
            out.color.At(x, y) = Scale(PaletteColor(palette, tone), cover);
            out.alpha.At(x, y) = cover;
        }
    return out;
}

Shaped MakeTitle(u32 width, u32 height, const std::string& text, const std::string& fontPath, u32 pixels,
                 const std::string& palette, u32 glow)
{
    CTypeFace face(fontPath, pixels);
    CMask ink(width, height);
    const i32 baseline = i32(height) / 2 + (face.Ascender() - face.Descender()) / 2;
    face.DrawCentred(ink, i32(width) / 2, baseline, text);
    // The blur works on a copy because the sharp letters are still needed for the fill and the
    // alpha.
    CMask halo = ink;
    halo.Blur(glow);
    Shaped out{CImage(width, height), CMask(width, height)};
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            // Blurring thins the ink, so the halo is boosted: from 0.4 upward it counts as full
            // shine.
            const f32 letters = ink.At(x, y), shine = std::min(1.0f, halo.At(x, y) * 2.5f);
            const Rgb fill = PaletteColor(palette, 1.0f - f32(y) / f32(height) * 0.7f);
            const Rgb glowColor = Scale(PaletteColor(palette, 0.45f), shine);
            out.color.At(x, y) = Mix(glowColor, fill, letters);
            // Letters stay fully opaque while the glow alone stops at 0.8.
            out.alpha.At(x, y) = std::max(letters, shine * 0.8f);
        }
    return out;
}

Shaped MakeStreak(u32 width, u32 height, const Rgb& color)
{
    Shaped out{CImage(width, height), CMask(width, height)};
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const f32 u = (f32(x) + 0.5f) / f32(width) * 2.0f - 1.0f, v = (f32(y) + 0.5f) / f32(height) * 2.0f - 1.0f;
            // Pixel centres keep |u| below 1, so the base of pow stays positive.
            const f32 along = std::pow(1.0f - std::fabs(u), 1.6f);
            // The beam narrows toward its ends.
            const f32 spread = 0.18f + 0.5f * along;
            const f32 across = std::exp(-(v * v) / (spread * spread));
            const f32 level = along * across;
            out.color.At(x, y) = Mix(Scale(color, level), {1, 1, 1}, std::pow(level, 4.0f));
            out.alpha.At(x, y) = level;
        }
    return out;
}

CImage MakeNoise(u32 width, u32 height, u32 seed)
{
    CSeeded random(seed);
    CImage image(width, height);
    f32 band = 0.0f;
    // Rows and pixels must be drawn in this order, as they all share one random sequence.
    for (u32 y = 0; y < height; ++y) {
        // Now and then a band of rows runs brighter or darker for a while.
        if (random.Unit() < 0.08f)
            band = (random.Unit() - 0.4f) * 0.6f;
        else
            band *= 0.85f;
        const f32 streak = random.Unit() < 0.03f ? 0.5f : 0.0f;
        for (u32 x = 0; x < width; ++x) {
            const f32 speck = random.Unit();
            // Squaring the speck makes dark grains more common than bright ones. The last draw
            // happens even without a streak, so a pixel takes two numbers either way.
            image.At(x, y) = Scale({1, 1, 1}, Clamp01(speck * speck * 0.8f + band + streak * random.Unit()));
        }
    }
    return image;
}

CImage MakeLoading(u32 size, const std::string& text, const std::string& fontPath, const std::string& palette,
                   u32 seed)
{
    CImage image = MakePlasma(size, size, palette, seed, 5);
    // The plasma is dimmed to about a third so that the text stands out.
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x)
            image.At(x, y) = Scale(image.At(x, y), 0.35f);
    CTypeFace face(fontPath, size / 8);
    CMask ink(size, size);
    face.DrawCentred(ink, i32(size) / 2, i32(size) / 2 + face.Ascender() / 2, text);
    CMask shadow = ink;
    // The added 1 keeps a blur radius for sizes below 64; a 512 picture gets 9.
    shadow.Blur(size / 64 + 1);
    // The shadow has to be painted first, or it would darken the letters.
    image.Paint(shadow, 0, 0, {0, 0, 0});
    image.Paint(ink, 0, 0, PaletteColor(palette, 0.9f));
    return image;
}

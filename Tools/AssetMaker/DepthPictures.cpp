#include "AssetMaker/DepthPictures.h"
#include "AssetMaker/Pictures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr f32 PI = 3.14159265358979f;
constexpr u32 SUBSAMPLES = 2;             // a side, for the rings that crowd toward the centre

// The zoom's picture at a point of the plane, the centre at the origin.
Rgb ZoomColour(f32 x, f32 y, const std::string& palette, const std::string& depthPalette)
{
    const f32 r = std::max(std::sqrt(x * x + y * y), 1e-12f);
    const f32 octave = std::log2(r);                        // 0 at the first picture's edge, down inward
    const f32 turn = std::atan2(y, x) / (2.0f * PI);        // -0.5..0.5
    const f32 band = octave * 3.0f + turn;                  // one spiral arm, three rings an octave
    const f32 ring = band - std::floor(band);               // 0 at a ring's inner edge
    // Round tips toward the outside, each ring offset by half a petal from
    // the one inside it; the half petal over a whole number per turn meets
    // that offset where the spiral crosses itself, so there is no seam.
    const f32 petals = 14.5f;
    const f32 around = 0.5f + 0.5f * std::cos(2.0f * PI * (petals * turn + 0.5f * std::floor(band)));
    const f32 tip = std::pow(around, 0.6f) * 0.8f + 0.2f;
    const f32 inside = std::clamp((tip - ring) * 6.0f, 0.0f, 1.0f);
    const f32 vein = 0.85f + 0.15f * std::cos(2.0f * PI * petals * 4.0f * turn);
    const f32 shade = inside * (0.35f + 0.6f * ring) * vein + (1.0f - inside) * 0.08f;
    const f32 drift = 0.5f - 0.5f * std::cos(octave * 2.0f * PI / 6.0f);
    return Mix(PaletteColor(palette, shade), PaletteColor(depthPalette, shade), drift);
}

// Distance along one axis of a picture that wraps around.
f32 WrappedDelta(f32 a, f32 b)
{
    const f32 d = std::fabs(a - b);
    return std::min(d, 1.0f - d);
}

} // namespace

CImage MakeZoomLevel(u32 size, u32 level, const std::string& palette, const std::string& depthPalette)
{
    CImage image(size, size);
    const f32 half = std::ldexp(1.0f, -i32(level));
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            Rgb sum;
            for (u32 sy = 0; sy < SUBSAMPLES; ++sy)
                for (u32 sx = 0; sx < SUBSAMPLES; ++sx) {
                    const f32 u = (f32(x) + (f32(sx) + 0.5f) / SUBSAMPLES) / f32(size) * 2.0f - 1.0f;
                    const f32 v = (f32(y) + (f32(sy) + 0.5f) / SUBSAMPLES) / f32(size) * 2.0f - 1.0f;
                    const Rgb c = ZoomColour(u * half, -v * half, palette, depthPalette);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            image.At(x, y) = Scale(sum, 1.0f / f32(SUBSAMPLES * SUBSAMPLES));
        }
    return image;
}

CImage MakeWaterBed(u32 size, const std::string& palette, u32 seed, f32 level)
{
    CImage image = MakePlasma(size, size, palette, seed, 6);
    // Half way to the palette's deep tone: the reliefs stand out from a calm bed.
    const Rgb deep = PaletteColor(palette, 0.3f);
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x)
            image.At(x, y) = Scale(Mix(deep, image.At(x, y), 0.5f), level);
    return image;
}

CImage MakeEnvironmentMap(u32 size, const std::string& palette, u32 seed, u32 lights)
{
    struct Light {
        f32 x, y, radius, strength;
    };
    CSeeded random(seed);
    std::vector<Light> list;
    for (u32 i = 0; i < lights; ++i)
        list.push_back({random.Unit(), random.Unit(), 0.03f + 0.07f * random.Unit(), 0.3f + 0.4f * random.Unit()});
    CImage image(size, size);
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            const f32 u = (f32(x) + 0.5f) / f32(size), v = (f32(y) + 0.5f) / f32(size);
            f32 light = 0.05f + 0.03f * std::sin(2.0f * PI * v);   // a faint sky, tiling too
            for (const Light& l : list) {
                const f32 dx = WrappedDelta(u, l.x), dy = WrappedDelta(v, l.y);
                light += l.strength * std::exp(-(dx * dx + dy * dy) / (l.radius * l.radius));
            }
            image.At(x, y) = PaletteColor(palette, std::min(light, 1.0f) * 0.8f);
        }
    return image;
}

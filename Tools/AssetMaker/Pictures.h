#pragma once
// Procedural pictures: palettes, gradients, plasma, patterns and shaped pictures
// that come with a coverage map for their alpha-map file.
#include "AssetMaker/Image.h"

#include <string>

// A small fixed-seed generator, so every run draws the same numbers.
class CSeeded {
public:
    explicit    CSeeded(u32 seed) : state(seed * 2654435761u + 1u) {}
    u32         Next();
    f32         Unit() { return f32(Next() >> 8) / 16777216.0f; }   // [0, 1)

private:
    u32         state;
};

struct Shaped {
    CImage      color;
    CMask       alpha;
};

Rgb    PaletteColor(const std::string& palette, f32 t);           // t in 0..1
CImage MakeSolid(u32 width, u32 height, const Rgb& color);
CImage MakeGradient(u32 width, u32 height, const std::string& palette, bool radial);
CImage MakePlasma(u32 width, u32 height, const std::string& palette, u32 seed, u32 waves);
CImage MakePattern(u32 width, u32 height, const std::string& style, const std::string& palette, u32 cells);
Shaped MakeFlower(u32 size, u32 petals, const std::string& palette);
Shaped MakeGlow(u32 size, const Rgb& color);
Shaped MakeFlare(u32 size, u32 rays, const Rgb& color);     // a glow with thin rays, to show a turn
Shaped MakeRing(u32 size, f32 phase, const std::string& palette);
Shaped MakeTitle(u32 width, u32 height, const std::string& text, const std::string& fontPath, u32 pixels,
                 const std::string& palette, u32 glow);
// A light streak along x through the middle, hottest at the centre.
Shaped MakeStreak(u32 width, u32 height, const Rgb& color);
// Grey interference: speckle with bright and dark bands of rows.
CImage MakeNoise(u32 width, u32 height, u32 seed);
CImage MakeLoading(u32 size, const std::string& text, const std::string& fontPath, const std::string& palette,
                   u32 seed);

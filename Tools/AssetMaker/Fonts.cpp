#include "AssetMaker/Fonts.h"
#include "AssetMaker/TypeFace.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

const Rgb SEPARATOR = {1.0f, 0.0f, 0.0f};

u32 NextPowerOfTwo(u32 value)
{
    u32 p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

}   // namespace

// Every pixel that is not glyph is separator red: the reader stops a line at a
// separator directly at the scan position, and padding can never pass for a glyph.
CImage MakeStripFont(const std::string& fontPath, u32 pixels)
{
    CTypeFace face(fontPath, pixels);
    const i32 ascender = face.Ascender();
    const u32 height = u32(ascender + face.Descender());
    struct Cell {
        char c;
        u32  width;
        i32  pen;       // pen position inside the run
    };
    std::vector<Cell> cells;
    for (u32 i = 0; i < FONT_GLYPHS; ++i) {
        const char c = char(33 + i);
        if (i == FONT_GLYPHS - 1) {
            // The reader draws this glyph for spaces, so it stays blank.
            cells.push_back({' ', u32(std::max(1, face.Measure(' ').advance)), 0});
            continue;
        }
        const GlyphBox box = face.Measure(c);
        const i32 pen = std::max(0, -box.left);
        const i32 right = std::max(box.advance, box.left + i32(box.width)) + pen;
        cells.push_back({c, u32(std::max(1, right)), pen});
    }
    const u32 lines = (FONT_GLYPHS + FONT_GLYPHS_PER_LINE - 1) / FONT_GLYPHS_PER_LINE;
    u32 widest = 0;
    for (u32 line = 0; line < lines; ++line) {
        u32 width = 0;
        for (u32 i = line * FONT_GLYPHS_PER_LINE; i < std::min(FONT_GLYPHS, (line + 1) * FONT_GLYPHS_PER_LINE); ++i)
            width += cells[i].width + 1;
        widest = std::max(widest, width);
    }
    CImage image(NextPowerOfTwo(widest), NextPowerOfTwo(lines * (height + 1)), SEPARATOR);
    for (u32 line = 0; line < lines; ++line) {
        const u32 top = line * (height + 1);
        u32 x = 0;
        for (u32 i = line * FONT_GLYPHS_PER_LINE; i < std::min(FONT_GLYPHS, (line + 1) * FONT_GLYPHS_PER_LINE); ++i) {
            const Cell& cell = cells[i];
            CMask ink(cell.width, height);
            if (cell.c != ' ')
                face.DrawChar(ink, cell.pen, ascender, cell.c);
            for (u32 y = 0; y < height; ++y)
                for (u32 gx = 0; gx < cell.width; ++gx) {
                    // Warm white fading to gold downwards; black is the blit's transparent colour.
                    const f32 t = f32(y) / f32(height);
                    const Rgb tint = Mix({1.0f, 1.0f, 0.95f}, {1.0f, 0.78f, 0.35f}, t);
                    image.At(x + gx, top + y) = Scale(tint, ink.At(gx, y));
                }
            x += cell.width + 1;
        }
    }
    return image;
}

Shaped MakeGlyphGrid(const std::string& fontPath, u32 size, u32 blur)
{
    if (size % 16 != 0)
        throw std::runtime_error("a glyph grid needs a size that 16 divides");
    const u32 cell = size / 16;
    // A monospace face whose advance is about half a cell: the layer advances
    // its pen by half a glyph quad.
    CTypeFace face(fontPath, cell * 13 / 16);
    const i32 baseline = i32(cell) / 2 + (face.Ascender() - face.Descender()) / 2;
    Shaped out{CImage(size, size), CMask(size, size)};
    for (u32 k = 0; k < 256; ++k) {
        const u32 left = (k % 16) * cell, top = (k / 16) * cell;
        CMask ink(cell, cell);
        if (k == GRID_CURSOR_CELL) {
            for (u32 y = cell / 8; y < cell - cell / 8; ++y)
                for (u32 x = cell / 2 - cell / 5; x < cell / 2 + cell / 5; ++x)
                    ink.At(x, y) = 1.0f;
        } else if (k < GRID_CURSOR_CELL) {
            const char c = char(33 + k);
            face.DrawChar(ink, i32(cell) / 2 - face.Measure(c).advance / 2, baseline, c);
        }
        if (blur > 0) {
            ink.Blur(blur);
            for (u32 y = 0; y < cell; ++y)
                for (u32 x = 0; x < cell; ++x)
                    ink.At(x, y) = std::min(1.0f, ink.At(x, y) * 1.8f);
        }
        for (u32 y = 0; y < cell; ++y)
            for (u32 x = 0; x < cell; ++x) {
                const f32 v = ink.At(x, y);
                const Rgb tint = Mix({1.0f, 1.0f, 1.0f}, {1.0f, 0.7f, 0.3f}, f32(y) / f32(cell));
                // Colour follows the coverage, so additive drawing shows no cell boxes.
                out.color.At(left + x, top + y) = Scale(tint, std::sqrt(v));
                out.alpha.At(left + x, top + y) = v;
            }
    }
    return out;
}

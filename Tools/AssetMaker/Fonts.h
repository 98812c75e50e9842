#pragma once
// Font pictures: the engine's strip font ("font1.png": glyph runs closed by pure
// red pixels) and the text layer's 16 x 16 glyph grids with their blurred copies.
#include "AssetMaker/Pictures.h"

#include <string>

constexpr u32 FONT_GLYPHS = 94;            // '!' to '~'
constexpr u32 FONT_GLYPHS_PER_LINE = 16;
constexpr u32 GRID_CURSOR_CELL = 93;       // the cell of '~' doubles as the typewriter's cursor

CImage MakeStripFont(const std::string& fontPath, u32 pixels);
// Colour and coverage of a glyph grid; blur > 0 gives the blurred copy.
Shaped MakeGlyphGrid(const std::string& fontPath, u32 size, u32 blur);

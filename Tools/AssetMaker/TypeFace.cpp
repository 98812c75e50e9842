/*
 * Wraps a FreeType library and face, and turns characters into coverage that is blended into a
 * mask. Measuring and drawing both go through Load, which renders into the face's single glyph
 * slot, so a slot's contents last only until the next Load. Text is laid out by adding up
 * whole-pixel advances, without kerning.
 */
#include "AssetMaker/TypeFace.h"

#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

CTypeFace::CTypeFace(const std::string& path, u32 pixels)
{
    // The destructor does not run when a constructor throws, so each failing step releases what
    // the earlier ones opened.
    if (FT_Init_FreeType(&library) != 0)
        throw std::runtime_error("FreeType does not start");
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        throw std::runtime_error("cannot open font [" + path + "]");
    }
    if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        throw std::runtime_error("font [" + path + "] has no size " + std::to_string(pixels));
    }
}

CTypeFace::~CTypeFace()
{
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

i32 CTypeFace::Ascender() const
{
    // FreeType counts in 1/64 pixel, so 640 becomes 10.
    return i32(face->size->metrics.ascender >> 6);
}

i32 CTypeFace::Descender() const
{
    return i32(-(face->size->metrics.descender >> 6));
}

void CTypeFace::Load(char c)
{
    // Goes through unsigned char so that a char above 127 is not sign-extended into a huge
    // character code.
    if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(c)), FT_LOAD_RENDER) != 0)
        throw std::runtime_error(std::string("font has no glyph for [") + c + "]");
}

GlyphBox CTypeFace::Measure(char c)
{
    Load(c);
    const FT_GlyphSlot slot = face->glyph;
    // FreeType's bitmap_top counts upwards from the baseline, so the sign is flipped for a y that
    // grows downwards.
    return {slot->bitmap_left, -slot->bitmap_top, slot->bitmap.width, slot->bitmap.rows, i32(slot->advance.x >> 6)};
}

i32 CTypeFace::TextWidth(const std::string& text)
{
    i32 width = 0;
    for (char c : text)
        width += Measure(c).advance;
    return width;
}

i32 CTypeFace::DrawChar(CMask& mask, i32 x, i32 baseline, char c)
{
    Load(c);
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (u32 row = 0; row < bitmap.rows; ++row)
        for (u32 col = 0; col < bitmap.width; ++col) {
            const i32 px = x + slot->bitmap_left + i32(col);
            const i32 py = baseline - slot->bitmap_top + i32(row);
            // Tested while still signed, since a negative position would wrap to a huge one in the
            // cast.
            if (px >= 0 && py >= 0)
                mask.Blend(u32(px), u32(py), f32(bitmap.buffer[row * bitmap.pitch + col]) / 255.0f);
        }
    return i32(slot->advance.x >> 6);
}

i32 CTypeFace::DrawText(CMask& mask, i32 x, i32 baseline, const std::string& text)
{
    for (char c : text)
        x += DrawChar(mask, x, baseline, c);
    return x;
}

void CTypeFace::DrawCentred(CMask& mask, i32 centreX, i32 baseline, const std::string& text)
{
    // Centres horizontally only; TextWidth adds the same advances that DrawText steps by.
    DrawText(mask, centreX - TextWidth(text) / 2, baseline, text);
}

std::string FontPath(const std::string& folder, const std::string& file)
{
    return folder + "/" + file;
}

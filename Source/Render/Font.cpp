/*
 * Cuts a picture into glyph rectangles at construction, then draws text by blitting those
 * rectangles. The picture is loaded into a surface, the source of the blits, and decoded again
 * into a temporary 32-bit buffer that LoadGlyphs scans for separators.
 */
#include "Render/Font.h"

#include "Foundation/Log.h"
#include "Foundation/PngLoader.h"
#include "Foundation/TextUtils.h"
#include "Render/PixelConvert.h"
#include "Render/RenderDevice.h"
#include "Render/SurfaceTexture.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

char printBuffer[1024];     // one process-wide text buffer, as every caller is on the main thread

} // namespace

CFont::CFont(CRenderDevice* device, std::string file) : device(device), file(std::move(file))
{
    if (GetExtension(this->file.c_str()) != "PNG")
        Error("Font system only accepts PNG files. ([%s] is invalid)", GetFileName(this->file.c_str()).c_str());
    // Owned here until the glyphs are cut: a damaged picture gives the surface back.
    const auto giveBack = [device](CSurfaceTexture* made) { device->DeleteSurfaceTexture(made); };
    std::unique_ptr<CSurfaceTexture, decltype(giveBack)> made(device->CreateSurfaceTexture(), giveBack);
    if (!made)
        Error("LoadTexture : Unable to create surface\n[%s]", this->file.c_str());
    made->LoadTexture(this->file);
    LoadGlyphs();
    surface = made.release();
    spacing = 2;
}

CFont::~CFont()
{
    if (surface)
        device->DeleteSurfaceTexture(surface);
}

void CFont::LoadGlyphs()
{
    CPngLoader png;
    u32 pictureWidth = 0, pictureHeight = 0;
    // This call supplies the size, which fixes the buffer at three bytes per pixel for the
    // decoding call.
    png.PngLoad(GetFileName(file.c_str()).c_str(), &pictureWidth, &pictureHeight);
    CPixelBuffer decoded(std::size_t(pictureWidth) * pictureHeight * 3);
    png.PngLoad(GetFileName(file.c_str()).c_str(), decoded.Get());
    ConvertRgb24To32(decoded.Slot(), pictureWidth * pictureHeight, 1);
    // Taken after the conversion, which is given the buffer's slot and may put another block
    // there.
    const u32* pixels = reinterpret_cast<const u32*>(decoded.Get());
    const u32 width = pictureWidth, height = pictureHeight;

    glyphHeight = 0;
    // The first separator in column 0 gives the height: at row 16, glyphs are 16 high and the next
    // line starts at row 17. One at row 0 is rejected like none at all.
    for (u32 y = 0; y < height; ++y) {
        if (pixels[std::size_t(y) * width] == separator) {
            glyphHeight = y;
            break;
        }
    }
    if (glyphHeight == 0)
        Error("Error loading font from file [%s] (Can't find height of font)\n", file.c_str());

    u32 x = 0, top = 0, inLine = 0;
    for (u32 i = 0; i < GLYPH_COUNT;) {
        const u32* row = pixels + std::size_t(top) * width;
        u32 s = x;
        while (s < width && row[s] != separator)
            ++s;
        // With x at 0 and a separator at 7, the glyph is 7 wide and the next starts at 8. Two
        // adjacent separators or the picture's edge end the line, so its last glyph needs a
        // separator on the right too.
        if (s < width && s > x) {
            glyphs[i++] = {x, top, s - x, glyphHeight};
            ++inLine;
            x = s + 1;
            continue;
        }
        // A new line must follow full lines of 16, and must fit in the picture.
        const u32 nextTop = top + glyphHeight + 1;
        if (i == 0 || inLine % 16 != 0 || nextTop + glyphHeight > height)
            Error("Malformed font for file [%s] (at char %d)", file.c_str(), i);
        top = nextTop;
        x = 0;
        inLine = 0;
    }
}

void CFont::Printf(i32, i32 x, i32 y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(printBuffer, sizeof(printBuffer), format, args);
    va_end(args);
    i32 pen = x;
    for (const char* c = printBuffer; *c; ++c) {
        // The cast keeps bytes above 127 from turning negative. 'A' gives 65 - 33 = 32; a space,
        // at 32, is below the range and takes glyph 93.
        const u32 code = u8(*c);
        // Spaces, line feeds and anything without a glyph of its own take the blank one.
        const u32 index = code >= FIRST_CHAR && code < FIRST_CHAR + GLYPH_COUNT ? code - FIRST_CHAR : BLANK_GLYPH;
        const Glyph& g = glyphs[index];
        surface->Blit(nullptr, i32(g.x), i32(g.y), i32(g.width), i32(g.height), pen, y, i32(g.width), i32(g.height), 1);
        pen += i32(g.width + spacing);
    }
}

#pragma once
// A bitmap font cut out of a PNG picture: glyphs side by side in lines,
// separated by pure red pixels, drawn by keyed blits onto the back buffer.
// Made by the render device, one per file name.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

#include <array>
#include <string>

class CRenderDevice;
class CSurfaceTexture;

struct Glyph {
    u32             x = 0;
    u32             y = 0;
    u32             width = 0;
    u32             height = 0;
};

class CFont : public CTimedObject {
public:
    static constexpr u32 FIRST_CHAR = '!';
    static constexpr u32 GLYPH_COUNT = 94;        // '!' to '~'
    static constexpr u32 BLANK_GLYPH = 93;        // at the place of '~': drawn for spaces

                    CFont(CRenderDevice* device, std::string file);
                    ~CFont() override;

    // The text's first glyph at (x, y) of the back buffer; one line, at most
    // 1023 characters. The first argument is not read.
    virtual void    Printf(i32 unused, i32 x, i32 y, const char* format, ...) __attribute__((format(printf, 5, 6)));
    virtual void    LoadGlyphs();

    const Glyph&    GetGlyph(u32 index) const { return glyphs[index]; }
    u32             GetGlyphHeight() const { return glyphHeight; }
    u32             GetHeight() const { return glyphHeight; }        // of every glyph, in pixels
    u32             GetSpacing() const { return spacing; }

protected:
                    CFont() = default;             // for fonts that draw elsewhere

    u32             glyphHeight = 0;

private:
    std::array<Glyph, GLYPH_COUNT> glyphs{};       // character order
    CRenderDevice*  device = nullptr;
    std::string     file;                          // as given
    CSurfaceTexture* surface = nullptr;            // owned, through the device
    u32             spacing = 0;                   // pixels between glyphs
    u32             separator = 0x00FF0000;        // pure red as 0x00RRGGBB
};

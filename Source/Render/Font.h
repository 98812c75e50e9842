#pragma once
// A bitmap font cut from a PNG picture, drawn printf-style at a pixel position
// of the back buffer. Made by the render device, one per file name.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

class CFont : public CTimedObject {
public:
    // The first argument is not read.
    virtual void    Printf(i32 unused, i32 x, i32 y, const char* format, ...)
                        __attribute__((format(printf, 5, 6))) = 0;
    virtual void    LoadGlyphs() = 0;

    u32             GetHeight() const { return glyphHeight; }

protected:
    u32             glyphHeight = 0;     // of every glyph, in pixels
};

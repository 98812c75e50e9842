#pragma once
// The start-up splash: "startup_fade.png" fades in at the centre of the
// screen over whatever is there, stays, fades out, and the screen area is put
// back as it was. Blocks for about 3.6 seconds; no window messages are handled
// meanwhile.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Platform/Kernel/Kernel.h"

// The picture's weight (0..255) e seconds into the fade in, and into the fade out.
u32     SplashFadeInWeight(f64 elapsed);
u32     SplashFadeOutWeight(f64 elapsed);
// One row of count pixels: screen and dib in the DIB's byte order, picture as
// its R, G, B bytes and a 0. A magenta picture pixel lets the screen through
// unchanged; elsewhere the first three bytes are mixed by weight and the
// dib's fourth byte stays.
void    BlendSplashRow(u8* dib, const u8* screen, const u8* picture, u32 count, u32 weight);
// Where a picture of this size is drawn on a screen of this size.
POINT   SplashPosition(int screenWidth, int screenHeight, u32 width, u32 height);

class CSplash : public CTimedObject {
public:
                    CSplash() = default;
                    ~CSplash() override = default;

    void            Run();

private:
    u32             width = 0;    // of the picture
    u32             height = 0;
};

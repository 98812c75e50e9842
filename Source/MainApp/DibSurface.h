#pragma once
// A memory device context holding a top-down DIB section filled from a pixel
// array: the form in which skin pictures are blitted.
#include "Foundation/Types.h"
#include "MainApp/GuiObject.h"
#include "Platform/Window/Gdi.h"

class CDibSurface : public CGuiObject {
public:
                    CDibSurface() = default;
                    ~CDibSurface() override;
                    CDibSurface(const CDibSurface&) = delete;
    CDibSurface&    operator=(const CDibSurface&) = delete;

    // pixels: width x height rows packed, (bitsPerPixel / 8) bytes a pixel; callers pass 32.
    void            Create(HWND window, u32 width, u32 height, u32 bitsPerPixel, const void* pixels);
    HDC             GetMemoryDC() const { return memoryDC; }
    const void*     GetBits() const { return bits; }

private:
    HBITMAP         bitmap = nullptr;   // the DIB section
    HDC             memoryDC = nullptr;
    void*           bits = nullptr;     // the section's pixels
};

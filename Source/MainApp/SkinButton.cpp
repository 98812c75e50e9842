/*
 * Builds a button from the area its key colour marks in a mapping picture. The constructor finds
 * the box first, because each of the three pictures is checked against that box before it is
 * decoded and copied into a surface. Afterwards state and hover alone decide which surface is
 * handed out for painting. The mapping pixels stay the caller's.
 */
#include "MainApp/SkinButton.h"

#include "Foundation/PixelConvert.h"
#include "Foundation/PngLoader.h"
#include "MainApp/Failure.h"

#include <cstring>

std::vector<u32> ReadSkinPixels(const char* file, u32 width, u32 height)
{
    const u32 count = width * height;
    CPixelBuffer pixels(std::size_t(count) * 3);
    CPngLoader png;
    png.PngLoad(file, pixels.Get());
    // The conversion works through the slot, so the buffer has to be fetched again afterwards: it
    // then holds four bytes a pixel instead of three.
    ConvertRgb24To32(pixels.Slot(), count, 1);
    std::vector<u32> out(count);
    std::memcpy(out.data(), pixels.Get(), std::size_t(count) * 4);
    return out;
}

bool FindButtonBox(const u32* mapping, u32 width, u32 height, u32 keyColor, u32* left, u32* top, u32* right,
                   u32* bottom)
{
    auto at = [&](u32 x, u32 y) { return mapping[std::size_t(y) * width + x] == keyColor; };
    u32 column = width, row = height;
    // A column equal to width means "not found yet", which also ends both loops at the first hit.
    for (u32 x = 0; x < width && column == width; ++x)
        for (u32 y = 0; y < height && column == width; ++y)
            if (at(x, y))
                column = x;
    if (column == width)
        return false;
    for (u32 y = 0; y < height && row == height; ++y)
        for (u32 x = 0; x < width && row == height; ++x)
            if (at(x, y))
                row = y;
    bool first = true;
    for (u32 y = 0; y < height; ++y)
        if (at(column, y)) {
            if (first)
                *top = y;
            *bottom = y;
            first = false;
        }
    first = true;
    for (u32 x = 0; x < width; ++x)
        if (at(x, row)) {
            if (first)
                *left = x;
            *right = x;
            first = false;
        }
    return true;
}

CSkinButton::CSkinButton(HWND parentWindow, const char* buttonName, u32 key, const u32* mappingPixels, u32 width,
                         u32 height)
    : name(buttonName), parent(parentWindow), keyColor(key), mapping(mappingPixels), mappingWidth(width),
      mappingHeight(height)
{
    if (!FindButtonBox(mapping, mappingWidth, mappingHeight, keyColor, &left, &top, &right, &bottom))
        ThrowError(this, "Could not find rectangle coordinates for button [%s]", name.c_str());
    // Both edges belong to the box: left 10 and right 19 give a width of 10.
    boxWidth = right - left + 1;
    boxHeight = bottom - top + 1;
    LoadPicture(enabled, "-Enabled.png");
    LoadPicture(disabled, "-Disabled.png");
    LoadPicture(hoverPicture, "-Hover.png");
    state = 1;
    hover = 0;
}

void CSkinButton::LoadPicture(CDibSurface& surface, const char* suffix)
{
    const std::string file = name + suffix;
    u32 width = 0, height = 0;
    CPngLoader().PngLoad(file.c_str(), &width, &height);
    if (width != boxWidth || height != boxHeight)
        ThrowError(this, "Error : ButtonGFX [%s] has not a correct size (is %dx%d, should be %dx%d)", file.c_str(),
                   int(width), int(height), int(boxWidth), int(boxHeight));
    const std::vector<u32> pixels = ReadSkinPixels(file.c_str(), width, height);
    surface.Create(parent, boxWidth, boxHeight, 32, pixels.data());
}

const CDibSurface& CSkinButton::GetSurface() const
{
    // On wins over hover, so a button that is on looks the same under the pointer.
    if (state == 0)
        return enabled;
    return hover ? hoverPicture : disabled;
}

bool CSkinButton::Contains(i32 x, i32 y) const
{
    // Widening to 64 bits keeps a negative pointer coordinate negative; compared as unsigned it
    // would become huge. With left 10 and right 19, x hits from 11 to 18.
    return i64(left) < x && x < i64(right) && i64(top) < y && y < i64(bottom);
}

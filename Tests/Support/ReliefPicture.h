#pragma once
// Relief pictures for the water text: the red channel from a function of the
// pixel, green and blue set to values a relief must not read.
#include "Support/PictureWriter.h"

#include <functional>
#include <string>

inline std::string ReliefPng(u32 width, u32 height, const std::function<u8(u32 x, u32 y)>& red)
{
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            picture.samples.insert(picture.samples.end(), {red(x, y), u8(x * 7 + 200), u8(y * 13 + 100)});
    return EncodePng(picture);
}

// One value at one pixel, black elsewhere.
inline std::string SingleDotPng(u32 side, u32 dotX, u32 dotY, u8 value = 255)
{
    return ReliefPng(side, side, [=](u32 x, u32 y) { return x == dotX && y == dotY ? value : u8(0); });
}

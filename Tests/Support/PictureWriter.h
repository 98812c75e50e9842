#pragma once
// Pictures the tests write for themselves: PNG through libpng, JPEG through
// libjpeg-turbo, and plain libjpeg-turbo decoding to compare against.
#include "Foundation/Types.h"

#include <string>
#include <vector>

struct PngPicture {
    u32             width = 0;
    u32             height = 0;
    int             colourType = 2;        // PNG_COLOR_TYPE_*
    int             bitDepth = 8;
    bool            interlaced = false;
    // Row after row, one byte per sample below 16 bits, two (big-endian) at 16.
    std::vector<u8> samples{};
    std::vector<u8> palette{};             // R, G, B per entry
    std::vector<u8> transparency{};        // tRNS: alpha per palette entry
};

std::string     EncodePng(const PngPicture& picture);
// components 1 (grey) or 3 (R, G, B); samples row after row.
std::string     EncodeJpeg(u32 width, u32 height, int components, const std::vector<u8>& samples, int quality = 90);
std::vector<u8> DecodeJpegRgb(const std::string& jpeg, u32* width = nullptr, u32* height = nullptr);

#pragma once
// Independent readers for the tests: what libpng and libjpeg see in a file.
#include "Foundation/Types.h"

#include <string>
#include <vector>

struct Picture {
    u32         width = 0, height = 0;
    u32         channels = 0;          // 3 for RGB
    u32         bitDepth = 0;
    std::vector<u8> rgb;               // packed R, G, B when channels is 3
    std::vector<std::string> chunks;   // PNG chunk names in file order
    std::string error;                 // set when the file did not decode

    u32         Pixel(u32 x, u32 y) const;     // 0x00RRGGBB
};

Picture ReadPng(const std::string& path);
Picture ReadJpeg(const std::string& path);
Picture ReadPicture(const std::string& path);  // by extension
std::string ReadBytes(const std::string& path);
// "Script.txt" of the show's sources and the part files it includes, in order.
std::vector<std::string> ShowScriptFiles();

// The glyph rectangles the engine's font reader would cut from a strip font,
// or an empty list and a reason.
struct GlyphRect {
    u32 x, y, width, height;
};
std::vector<GlyphRect> CutStripFont(const Picture& font, std::string& reason);

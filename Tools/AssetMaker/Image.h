#pragma once
// Pictures of the asset makers: float colour and coverage buffers, written as
// 8-bit RGB PNG or 3-channel JPEG (the only kinds the engine's readers take).
#include "Foundation/Types.h"

#include <string>
#include <vector>

struct Rgb {
    f32 r = 0, g = 0, b = 0;     // 0..1
};

Rgb  Mix(const Rgb& a, const Rgb& b, f32 t);
Rgb  Scale(const Rgb& c, f32 k);
Rgb  HexColor(const std::string& text);      // "RRGGBB"

// A coverage or height map, 0..1.
class CMask {
public:
                CMask(u32 width, u32 height);
    u32         Width() const { return width; }
    u32         Height() const { return height; }
    f32&        At(u32 x, u32 y) { return values[size_t(y) * width + x]; }
    f32         At(u32 x, u32 y) const { return values[size_t(y) * width + x]; }
    void        Blend(u32 x, u32 y, f32 coverage);     // keeps the larger value
    void        Blur(u32 radius);                      // three box passes, close to a gaussian

private:
    u32         width, height;
    std::vector<f32> values;
};

class CImage {
public:
                CImage(u32 width, u32 height, Rgb fill = {});
    u32         Width() const { return width; }
    u32         Height() const { return height; }
    Rgb&        At(u32 x, u32 y) { return pixels[size_t(y) * width + x]; }
    const Rgb&  At(u32 x, u32 y) const { return pixels[size_t(y) * width + x]; }
    void        Paint(const CMask& mask, i32 left, i32 top, const Rgb& color);   // colour over the mask's coverage
    std::vector<u8> ToBytes() const;                   // packed R, G, B

    static CImage FromMask(const CMask& mask);         // grey alpha map

private:
    u32         width, height;
    std::vector<Rgb> pixels;
};

u8   ToByte(f32 value);
void WritePng(const std::string& path, const CImage& image);
void WriteJpeg(const std::string& path, const CImage& image, int quality);
void WritePicture(const std::string& path, const CImage& image);   // by extension
void WriteFile(const std::string& path, const std::vector<u8>& bytes);
bool IsPowerOfTwo(u32 value);

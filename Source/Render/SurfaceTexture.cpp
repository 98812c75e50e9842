/*
 * Decodes a JPEG or PNG picture to R, G, B bytes, converts them to the display's depth and copies
 * them into a surface. LoadTexture drives the work: it takes the depth from the device, has the
 * derived class create the surface, then calls CopyPixels, which relies on that depth and on the
 * surface's size.
 */
#include "Render/SurfaceTexture.h"

#include "Foundation/JpegLoader.h"
#include "Foundation/Log.h"
#include "Foundation/PngLoader.h"
#include "Foundation/TextUtils.h"
#include "Render/PixelConvert.h"
#include "Render/RenderDevice.h"

#include <cstring>

CSurfaceTexture::CSurfaceTexture(CRenderDevice* device) : device(device)
{
}

CSurfaceTexture::~CSurfaceTexture() = default;

void CSurfaceTexture::LoadTexture(std::string file)
{
    depth = device->pixelDepth;
    const std::string ext = GetExtension(file.c_str());
    const std::string fname = GetFileName(file.c_str());
    u32 pictureWidth = 0, pictureHeight = 0;
    CPixelBuffer pixels;
    if (ext == "JPG") {
        CJpegLoader jpeg;
        jpeg.GetSize(fname.c_str(), &pictureWidth, &pictureHeight);
        pixels.Allocate(std::size_t(pictureWidth) * pictureHeight * 3);
        jpeg.Load(fname.c_str(), pixels.Get(), 1);
    } else if (ext == "PNG") {
        CPngLoader png;
        png.PngLoad(fname.c_str(), &pictureWidth, &pictureHeight);
        pixels.Allocate(std::size_t(pictureWidth) * pictureHeight * 3);
        png.PngLoad(fname.c_str(), pixels.Get());
    } else {
        return;
    }
    const u32 count = pictureWidth * pictureHeight;
    if (depth == 16)
        PackRgb24To16(pixels.Get(), count);
    else
        ConvertRgb24To32(pixels.Slot(), count, 1);
    // Create comes before the copy, which needs a surface to lock and its width and height.
    Create(pictureWidth, pictureHeight, 0, 0);
    CopyPixels(pixels.Get(), 0);
}

void CSurfaceTexture::PackRgb24To16(u8* buffer, u32 count)
{
    const u32 redMask = device->redMask;
    if (redMask != RED_MASK_565 && redMask != RED_MASK_555)
        return;
    // Packing in place works because pixel i is read from byte 3i before bytes 2i and 2i+1 are
    // written, so unread pixels stay intact. R, G, B of 255, 128, 0 become 0xFC00 in 565, stored
    // low byte first as 00 FC.
    for (u32 i = 0; i < count; ++i) {
        const u32 r = buffer[i * 3], g = buffer[i * 3 + 1], b = buffer[i * 3 + 2];
        const u16 value = redMask == RED_MASK_565 ? u16((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))
                                                  : u16((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        buffer[i * 2] = u8(value);
        buffer[i * 2 + 1] = u8(value >> 8);
    }
}

void CSurfaceTexture::CopyPixels(const void* source, u32)
{
    u32 pitch = 0;
    u8* row = static_cast<u8*>(Lock(&pitch));
    if (!row)
        Error("LoadTexture : Unable to lock texture");
    const u32 rowBytes = width * depth / 8;
    const u8* from = static_cast<const u8*>(source);
    // The source is packed but the surface may pad its rows: 100 pixels at 16 bits advance the
    // source by 200 bytes and the target by the pitch.
    for (u32 y = 0; y < height; ++y, row += pitch, from += rowBytes)
        std::memcpy(row, from, rowBytes);
    Unlock();
}

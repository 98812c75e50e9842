/*
 * Turns a picture name into pixels ready for upload, or into a render target. Load first asks the
 * cache by picture and alpha-map name; on a miss it reads the alpha map, then the picture, fits
 * both to the device's limits and gives them to the derived LoadTexture. LoadGFX reports sizes
 * through the width and height members, which the alpha map and the picture share, so the order of
 * these steps matters. Pixel buffers pass between the steps by pointer, and resizing replaces
 * them.
 */
#include "Render/Texture.h"

#include "Foundation/JpegLoader.h"
#include "Foundation/Log.h"
#include "Foundation/PngLoader.h"
#include "Foundation/TextUtils.h"
#include "Render/PixelConvert.h"
#include "Render/RenderDevice.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

// Bounds the buffers sized from a picture's header: 2048 x 2048 at 4 bytes a pixel is 16 MiB, and
// the products fit in a u32.
constexpr u32 LARGEST_PICTURE_SIDE = 2048;
constexpr u32 SMALLEST_TARGET_SIDE = 64;

bool IsPictureSide(u32 side)
{
    return side >= 1 && side <= LARGEST_PICTURE_SIDE && std::has_single_bit(side);
}

// Nearest-neighbour resampling into a new buffer; the old one is freed.
void Resample(u8** pixels, u32 bytesPerPixel, u32 sourceWidth, u32 sourceHeight, u32 newWidth, u32 newHeight)
{
    u8* resized = AllocPixels(std::size_t(newWidth) * newHeight * bytesPerPixel);
    if (bytesPerPixel == 2)
        Rescale16(reinterpret_cast<const u16*>(*pixels), reinterpret_cast<u16*>(resized), i32(sourceWidth),
                  i32(sourceHeight), i32(newWidth), i32(newHeight));
    else
        Rescale32(reinterpret_cast<const u32*>(*pixels), reinterpret_cast<u32*>(resized), i32(sourceWidth),
                  i32(sourceHeight), i32(newWidth), i32(newHeight));
    // The caller's pointer is replaced, so no other copy of the old one may be used afterwards.
    FreePixels(*pixels);
    *pixels = resized;
}

} // namespace

std::string TextureCacheKey(const std::string& name, const std::string& alphaName)
{
    // A NUL cannot be part of a file name, so "ab" + "c" stays apart from "a" + "bc".
    if (alphaName.empty())
        return name;
    std::string key = name;
    key += '\0';
    key += alphaName;
    return key;
}

CTexture::CTexture(CRenderDevice* device) : device(device)
{
}

CTexture::~CTexture()
{
    FreePixels(alphaPixels);     // left behind by a load that failed
}

// Has to precede Load, since the alpha name is part of the cache key. A null file means no alpha
// map.
u8 CTexture::SetAlphaMap(const char* file, u8 threshold)
{
    alphaName = GetFileName(file ? file : "");
    alphaThreshold = threshold;
    return 1;
}

u8 CTexture::Load(std::string file, i32, u8 withMipmaps)
{
    const f32 start = f32(GetTime());
    name = GetFileName(file.c_str());
    // On a hit neither file is decoded: null pictures tell LoadTexture to share the cached
    // surface.
    if (FindCached(TextureCacheKey(name, alphaName))) {
        if (!renderTarget) {
            u8* noPicture = nullptr;
            u32* noAlpha = nullptr;
            LoadTexture(&noPicture, &noAlpha);
            Log("Cached [ %s ] map.", GetFileName(file.c_str()).c_str());
            if (!alphaName.empty())
                Log("Cached [ %s ] map.", alphaName.c_str());
        }
        return 1;
    }

    // The alpha map goes first because LoadGFX overwrites width and height. LoadAlphaMap saves its
    // size in alphaWidth and alphaHeight, and the picture's load then leaves its own size in the
    // members.
    LoadAlphaMap();
    mipmaps = withMipmaps;
    CPixelBuffer pixels;
    *pixels.Slot() = LoadGFX(file, 1);
    // A render target is made and registered under its name by LoadGFX: no picture to upload.
    if (!renderTarget) {
        CheckSize(file.c_str(), pixels.Slot(), 0);
        const u32 largest = device->GetMaxTextureSize();
        if (width > largest || height > largest) {
            // Both sides become the limit, even if only one exceeds it: with a limit of 512, a
            // 1024 x 256 picture becomes 512 x 512.
            Resample(pixels.Slot(), device->pixelDepth / 8, width, height, largest, largest);
            width = height = largest;
        }
        // Compared only after the picture has its final size, so that the two match pixel for
        // pixel at upload.
        if (alphaPixels && (alphaWidth != width || alphaHeight != height)) {
            u8* alpha = reinterpret_cast<u8*>(alphaPixels);
            Resample(&alpha, 4, alphaWidth, alphaHeight, width, height);
            alphaPixels = reinterpret_cast<u32*>(alpha);
        }
        LoadTexture(pixels.Slot(), &alphaPixels);
    }
    FreePixels(alphaPixels);
    // Cleared so that the destructor or the next load does not free the buffer twice.
    alphaPixels = nullptr;
    Log("Loaded [ %s ]. (%dx%dx%d)(%.2f seconds)", GetFileName(file.c_str()).c_str(), width, height,
        device->pixelDepth, GetTime() - start);
    return 1;
}

void CTexture::LoadAlphaMap()
{
    FreePixels(alphaPixels);
    alphaPixels = nullptr;
    if (alphaName.empty())
        return;
    // Only a picture can be an alpha map.
    if (GetExtension(alphaName.c_str()) == "MEMORY")
        Error("LoadGFX : Unable to load file [%s], unsupported file type [%s]", alphaName.c_str(), "MEMORY");
    // Display format 0 keeps the map at 32 bits a pixel even on a 16-bit display; the thresholding
    // below and the 4-byte resampling depend on that.
    alphaPixels = reinterpret_cast<u32*>(LoadGFX(alphaName, 0));
    u8* alpha = reinterpret_cast<u8*>(alphaPixels);
    CheckSize(alphaName.c_str(), &alpha, 1);
    alphaPixels = reinterpret_cast<u32*>(alpha);
    alphaWidth = width;
    alphaHeight = height;
    if (alphaThreshold == 0xFF) {
        alphaBits = 8;
    } else {
        alphaBits = 1;
        // The low byte, blue, serves as the level. With a threshold of 128, a level of 200 becomes
        // 0, while 128 itself becomes 0xFFFFFFFF.
        for (u32 i = 0; i < width * height; ++i)
            alphaPixels[i] = (alphaPixels[i] & 0xFF) > alphaThreshold ? 0 : 0xFFFFFFFF;
    }
    Log("Loaded [ %s ] alphamap. (%dx%dx%d)", alphaName.c_str(), width, height, device->pixelDepth);
}

// Decodes into a buffer the caller must free and sets width and height. With displayFormat set on
// a 16-bit display the result has 2 bytes a pixel, dithered unless the name contains "NoDither";
// otherwise it has 4.
u8* CTexture::LoadGFX(std::string file, u8 displayFormat)
{
    const std::string ext = GetExtension(file.c_str());
    const std::string fname = GetFileName(file.c_str());
    const bool noDither = fname.find("NoDither") != std::string::npos;
    const bool dither = displayFormat && device->pixelDepth == 16 && !noDither;
    CPixelBuffer pixels;
    u8 bgr = 0;
    if (ext == "MEMORY") {
        CreateTargetFromName(fname);
        return nullptr;
    } else if (ext == "JPG") {
        CJpegLoader jpeg;
        jpeg.GetSize(fname.c_str(), &width, &height);
        CheckSide(file.c_str(), width, height);
        pixels.Allocate(std::size_t(width) * height * 4);
        // Blue first only for the dithering, which reads it so; every other road widens R, G, B.
        jpeg.Load(fname.c_str(), pixels.Get(), dither ? 0 : 1);
        bgr = dither ? 1 : 0;
    } else if (ext == "PNG") {
        CPngLoader png;
        png.PngLoad(fname.c_str(), &width, &height);
        CheckSide(file.c_str(), width, height);
        pixels.Allocate(std::size_t(width) * height * 3);
        png.PngLoad(fname.c_str(), pixels.Get());
    } else {
        Error("LoadGFX : Unable to load file [%s], unsupported file type [%s]", fname.c_str(), ext.c_str());
    }

    const u32 count = width * height;
    if (dither) {
        DitherToDevice(pixels.Slot(), bgr);
    } else {
        ConvertRgb24To32(pixels.Slot(), count, 1);
        if (displayFormat && device->pixelDepth == 16)
            ConvertRgb32To16(device, pixels.Get(), count);
    }
    return pixels.Release();
}

void CTexture::CreateTargetFromName(const std::string& fname)
{
    // The first ".s" in the name marks the size, so an earlier one would be taken instead.
    const std::size_t at = fname.find(".s");
    if (at == std::string::npos)
        Error("Unable to find size for texture [%s]", fname.c_str());
    std::string sizeText;
    StripNameSuffix(fname.substr(at + 2), sizeText);
    const u32 largest = device->GetMaxTextureSize();
    // Stays -1 when no number is read, and the error message then shows that value.
    int power = -1;
    // A size that is no number, or whose side would not fit, is as invalid as one out of range.
    if (std::sscanf(sizeText.c_str(), "%d", &power) != 1 || power < 0 || power > 30)
        Error("Invalid size for texture [%s]: %d < Size < %d", fname.c_str(), SMALLEST_TARGET_SIDE, largest);
    // The name gives a power of two: 8 makes a side of 256, while 5 makes 32 and is refused as
    // below 64.
    const u32 side = 1u << power;
    if (side < SMALLEST_TARGET_SIDE || side > largest)
        Error("Invalid size for texture [%s]: %d < Size < %d", fname.c_str(), SMALLEST_TARGET_SIDE, largest);
    CreateRenderTarget(side, fname.c_str(), 0);
    renderTarget = 1;
}

void CTexture::CheckSide(const char* file, u32 pictureWidth, u32 pictureHeight)
{
    if (!IsPictureSide(pictureWidth) || !IsPictureSide(pictureHeight))
        Error("Error in file [%s] : Size MUST be a power of 2 (is %dx%d)", file, pictureWidth, pictureHeight);
}

// Works on the width and height left by the latest LoadGFX, so it must directly follow that call
// for the same pixels.
void CTexture::CheckSize(const char* file, u8** pixels, u8 isAlphaMap)
{
    CheckSide(file, width, height);
    if (device->squareTexturesOnly && width != height) {
        // The shorter side is stretched to the longer, up to the device limit: 256 x 64 becomes
        // 256 x 256.
        const u32 side = std::min(std::max(width, height), device->GetMaxTextureSize());
        // An alpha map is still 32-bit here on a 16-bit display; treating it as 2 bytes a pixel
        // would garble it.
        const u32 bytesPerPixel = device->pixelDepth == 16 && !isAlphaMap ? 2 : 4;
        Resample(pixels, bytesPerPixel, width, height, side, side);
        width = height = side;
    }
}

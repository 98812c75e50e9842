/*
 * Fills DirectDraw texture surfaces from pictures in memory, makes render targets, and shares both
 * by name through the device's texture cache. A load drops what the texture held, looks in the
 * cache, and on a miss picks a format, merges alpha, uploads the picture, compresses it or builds
 * mipmaps, and registers the surface last. A texture holds either a counted share of a cache entry
 * or a surface of its own; the cached flag tells which, and GiveBack undoes both. Failures go to
 * Error, and the code after such a call relies on control not coming back.
 */
#include "Render/D3D7Texture.h"

#include "Foundation/Log.h"
#include "Render/Direct3D7Device.h"
#include "Render/PixelConvert.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Shared by all textures of the process: the first one constructed asks the device, and later ones
// reuse the answer.
bool dxt5Probed = false;
bool dxt5Available = false;

constexpr const char* LOCK_FAILED = "LoadTexture : Unable to lock texture\n[%s]";
constexpr const char* LOCK_GAVE_NOTHING = "LoadTexture : Unable to lock texture";

// The layouts MergeAlpha writes; other alpha formats are passed over.
struct AlphaLayout {
    DWORD bits, alpha, red, green, blue;
};
constexpr AlphaLayout ALPHA_4444 = {16, 0xF000, 0x0F00, 0x00F0, 0x000F};
constexpr AlphaLayout ALPHA_1555 = {16, 0x8000, 0x7C00, 0x03E0, 0x001F};
constexpr AlphaLayout ALPHA_8888 = {32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};

// All four masks must agree, not just the bit count: 4444 and 1555 are both 16 bits wide but need
// different merging.
bool IsLayout(const DDPIXELFORMAT& format, const AlphaLayout& layout)
{
    return format.dwRGBBitCount == layout.bits && format.dwRGBAlphaBitMask == layout.alpha &&
           format.dwRBitMask == layout.red && format.dwGBitMask == layout.green && format.dwBBitMask == layout.blue;
}

DDSURFACEDESC2 EmptyDesc()
{
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    return desc;
}

// Locks a surface and writes rows of rowBytes at its pitch: from pixels, or
// zeros without them. Every lock failure is fatal.
void FillSurface(IDirectDrawSurface7* target, DDSURFACEDESC2& desc, HRESULT& result, const u8* pixels, u32 rowBytes,
                 u32 rows, bool withErrorText)
{
    desc = EmptyDesc();
    result = target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (FAILED(result)) {
        if (withErrorText)
            Error(LOCK_FAILED, CDirectDrawDevice::DDErrorText(result));
        Error("LoadTexture : Unable to lock texture\n");
    }
    if (!desc.lpSurface)
        Error(LOCK_GAVE_NOTHING);
    u8* row = static_cast<u8*>(desc.lpSurface);
    // The surface's pitch can be wider than a row, so the two sides advance separately. With
    // 200-byte rows and a pitch of 256, row 2 is read at offset 400 and written at 512; one single
    // copy would slant the picture.
    for (u32 y = 0; y < rows; ++y, row += desc.lPitch) {
        if (pixels)
            std::memcpy(row, pixels + std::size_t(y) * rowBytes, rowBytes);
        else
            std::memset(row, 0, rowBytes);
    }
    target->Unlock(nullptr);
}

struct ChannelField {
    u32 shift = 0;
    u32 bits = 0;
};

// Assumes the mask's set bits are contiguous: 0x07E0 gives shift 5 and 6 bits. A zero mask gives 0
// bits, which DitherChannel turns into an empty channel.
ChannelField FieldOf(u32 mask)
{
    return mask ? ChannelField{u32(std::countr_zero(mask)), u32(std::popcount(mask))} : ChannelField{};
}

// 4x4 ordered dither: the threshold (2t + 1) / 32 is added before truncation,
// so 0 and 255 stay exact and the mean level is kept.
constexpr u8 BAYER4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

u32 DitherChannel(u32 value, const ChannelField& field, u32 threshold)
{
    if (!field.bits)
        return 0;
    const u32 top = (1u << field.bits) - 1;
    // Integer form of value * top / 255 plus the threshold. For value 128 in 5 bits, threshold 0
    // gives 127231 / 8160 = 15 and threshold 15 gives 134881 / 8160 = 16, so neighbouring pixels
    // mix the two nearest levels.
    return ((32 * value * top + (2 * threshold + 1) * 255) / (32 * 255)) << field.shift;
}

} // namespace

// Callback of the format enumeration: D3DENUMRET_OK passes a format over and goes on,
// D3DENUMRET_CANCEL stops at the first match. The device's own order therefore decides between
// several that fit.
HRESULT MatchTextureFormat(DDPIXELFORMAT* format, LPVOID context)
{
    TextureFormatRequest& request = *static_cast<TextureFormatRequest*>(context);
    // These formats hold no plain RGB picture, yet could agree with a request in bit count, so
    // they go first.
    if (format->dwFlags & (DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV))
        return D3DENUMRET_OK;
    const bool fourCC = format->dwFlags & DDPF_FOURCC;
    if (request.dxt5) {
        if (!fourCC)
            return D3DENUMRET_OK;
        if (format->dwFourCC == FOURCC_DXT5) {
            *request.out = *format;
            request.found = 1;
            return D3DENUMRET_CANCEL;
        }
    }
    if (format->dwRGBBitCount < 16 || format->dwRGBBitCount != request.bits)
        return D3DENUMRET_OK;
    if (bool(format->dwFlags & DDPF_ALPHAPIXELS) != bool(request.alpha))
        return D3DENUMRET_OK;
    // Works both ways: a one-bit request takes only the 0x8000 mask, and any other request refuses
    // it, so a picture with graded alpha never ends up in 1555.
    if ((format->dwRGBAlphaBitMask == 0x8000) != bool(request.oneBitAlpha))
        return D3DENUMRET_OK;
    // MergeAlpha can write only these three layouts; accepting another would put alpha and colour
    // in the wrong bits.
    if (request.alpha && !fourCC && !IsLayout(*format, ALPHA_4444) && !IsLayout(*format, ALPHA_1555) &&
        !IsLayout(*format, ALPHA_8888))
        return D3DENUMRET_OK;
    *request.out = *format;
    request.found = 1;
    return D3DENUMRET_CANCEL;
}

// The next texture constructed asks the device again.
void CD3D7Texture::ForgetFormatProbeForTest()
{
    dxt5Probed = false;
    dxt5Available = false;
}

CD3D7Texture::CD3D7Texture(CRenderDevice* device)
    : CTexture(device), d3d(static_cast<CDirect3D7Device*>(device))
{
    if (!dxt5Probed) {
        dxt5Probed = true;
        DDPIXELFORMAT format{};
        dxt5Available = FindFormat({32, 1, 0, 0, 1, nullptr}, &format);
    }
}

CD3D7Texture::~CD3D7Texture()
{
    GiveBack();
}

// The request is a private copy whose found and out are set here, so callers may pass anything in
// those two. Without a 3D device the answer is false and format is left as it was.
bool CD3D7Texture::FindFormat(TextureFormatRequest request, DDPIXELFORMAT* format)
{
    request.found = 0;
    request.out = format;
    if (IDirect3DDevice7* device3D = d3d->GetD3DDevice())
        device3D->EnumTextureFormats(MatchTextureFormat, &request);
    return request.found;
}

// Works on a copy kept in description, leaving the caller's desc alone. Success without a surface
// counts as failure too.
IDirectDrawSurface7* CD3D7Texture::CreateSurface(DDSURFACEDESC2& desc, const char* failureMessage)
{
    description = desc;
    IDirectDrawSurface7* made = nullptr;
    lastResult = d3d->GetDirectDraw()->CreateSurface(&description, &made, nullptr);
    if (FAILED(lastResult) || !made)
        Error(failureMessage, CDirectDrawDevice::DDErrorText(lastResult));
    return made;
}

// An entry without a surface counts as absent.
u8 CD3D7Texture::FindCached(std::string key)
{
    const auto found = device->textureCache.find(key);
    return found != device->textureCache.end() && found->second && found->second->surface;
}

// Needs a successful FindCached for the same key just before, since operator[] would otherwise
// insert a null entry that is then dereferenced. It also overwrites surface without releasing it,
// so GiveBack must have run.
void CD3D7Texture::ShareCached(const std::string& key)
{
    TextureCacheEntry* entry = device->textureCache[key];
    surface = entry->surface;
    ++entry->refCount;
    cacheKey = key;
    cached = true;
    DDSURFACEDESC2 desc = EmptyDesc();
    // The size comes from the shared surface, as no picture was read for it here; if the query
    // fails, the old width and height stay.
    if (SUCCEEDED(surface->GetSurfaceDesc(&desc))) {
        width = desc.dwWidth;
        height = desc.dwHeight;
    }
}

void CD3D7Texture::Register(const std::string& key)
{
    // A reference to the map's slot, so that assigning a new entry stores it. A new entry starts
    // at 0 and the increment below makes this texture its first user.
    TextureCacheEntry*& entry = device->textureCache[key];
    if (!entry)
        entry = new TextureCacheEntry{surface, 0};
    ++entry->refCount;
    cacheKey = key;
    cached = true;
}

// May be called repeatedly, since it leaves the fields empty. For a cached surface only the last
// user releases it: with two users the count goes from 2 to 1 and nothing is freed, then from 1 to
// 0 and surface and entry both go.
void CD3D7Texture::GiveBack()
{
    if (zBuffer) {
        // The surface's attachment keeps the z-buffer for the other users of a shared target.
        zBuffer->Release();
        zBuffer = nullptr;
    }
    if (cached) {
        const auto found = device->textureCache.find(cacheKey);
        if (found != device->textureCache.end() && --found->second->refCount == 0) {
            found->second->surface->Release();
            delete found->second;
            device->textureCache.erase(found);
        }
    } else if (surface) {
        surface->Release();
    }
    surface = nullptr;
    cached = false;
    cacheKey.clear();
}

void CD3D7Texture::LoadTexture(u8** pixels, u32** alpha)
{
    const std::string key = TextureCacheKey(name, alphaName);
    // Comes before the lookup, so a texture that was the only user of this same key frees its
    // entry and uploads the picture afresh instead of finding itself.
    GiveBack();
    if (FindCached(key)) {
        ShareCached(key);
        return;
    }
    if (!*pixels)
        Error("Error initialising Texture surface.\n[%s]", "no picture");

    const bool hardware = d3d->hardwareRasterisation;
    DDSURFACEDESC2 desc = EmptyDesc();
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_WRITEONLY | (hardware ? 0 : DDSCAPS_SYSTEMMEMORY);
    desc.ddsCaps.dwCaps2 = DDSCAPS2_OPAQUE | (hardware ? DDSCAPS2_TEXTUREMANAGE : 0);
    const bool withAlpha = *alpha != nullptr;
    // No more levels than the smaller side allows: a 2x2 picture has two.
    levelCount = std::min(mipCount, u32(std::bit_width(std::min(width, height))));
    // Pictures with alpha get a single level. For the others the count is capped by the smaller
    // side: 256x64 allows 7 levels, because 64 needs 7 bits.
    const bool withMipmaps = !withAlpha && mipmaps && levelCount > 1;
    if (!withMipmaps)
        levelCount = 1;
    // Opaque pictures are expected in the display's pixel depth; the alpha branch replaces this
    // with the chosen format's size.
    u32 rowBytes = width * (d3d->pixelDepth / 8);

    if (!withAlpha) {
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        if (withMipmaps) {
            desc.dwFlags |= DDSD_MIPMAPCOUNT;
            desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
            desc.dwMipMapCount = levelCount;
        }
    } else {
        DDPIXELFORMAT format{};
        const bool oneBit = alphaBits == 1;
        // Graded alpha asks for 32 bits first and falls back to 16, where only 4444 can match;
        // one-bit alpha asks for 16 bits from the start.
        if (!FindFormat({oneBit ? 16u : 32u, 1, u8(oneBit), 0, 0, nullptr}, &format) &&
            !FindFormat({16, 1, u8(oneBit), 0, 0, nullptr}, &format))
            Error("Could not find any matching texture format.");
        *pixels = MergeAlpha(*pixels, *alpha, format);
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat = format;
        rowBytes = width * (format.dwRGBBitCount / 8);
    }
    surface = CreateSurface(desc, "Error initialising Texture surface.\n[%s]");
    FillSurface(surface, description, lastResult, *pixels, rowBytes, height, true);

    // Compression wins over mipmaps: it replaces the surface with one made without a chain, so the
    // level count drops to 1.
    if (dxt5Available && d3d->compressedTextures) {
        CompressSurface();
        levelCount = 1;
    } else if (withMipmaps) {
        BuildMipmaps(*pixels);
    }
    // Done last, so that a load that failed on the way never leaves an entry for others to share.
    Register(key);
}

void CD3D7Texture::CompressSurface()
{
    DDPIXELFORMAT format{};
    if (!FindFormat({32, 1, 0, 0, 1, nullptr}, &format))
        Error("Error while creating compressed texture.");
    const bool hardware = d3d->hardwareRasterisation;
    DDSURFACEDESC2 desc = EmptyDesc();
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (hardware ? 0 : DDSCAPS_SYSTEMMEMORY);
    desc.ddsCaps.dwCaps2 = hardware ? DDSCAPS2_TEXTUREMANAGE : 0;
    desc.ddpfPixelFormat = format;
    IDirectDrawSurface7* compressed = nullptr;
    // The uncompressed surface is not in the cache yet, so it is released here and the pointer
    // cleared before the error travels on.
    try {
        compressed = CreateSurface(desc, "Error initialising Texture surface.\n[%s]");
    } catch (...) {
        surface->Release();
        surface = nullptr;
        throw;
    }
    // The blit does the actual compression, converting between the two pixel formats. The source
    // is no longer needed whatever the outcome, so it is released before the result is checked.
    lastResult = compressed->Blt(nullptr, surface, nullptr, DDBLT_WAIT, nullptr);
    surface->Release();
    surface = compressed;
    if (FAILED(lastResult)) {
        surface->Release();
        surface = nullptr;
        Error("Error blitting to compressed surface.\n[%s]", CDirectDrawDevice::DDErrorText(lastResult));
    }
}

// Brings the colours into the texture's format first, then puts alpha in the bits above them.
// Returns the buffer to use, which need not be the one passed in.
u8* CD3D7Texture::MergeAlpha(u8* pixels, u32* alpha, const DDPIXELFORMAT& format)
{
    const u32 count = width * height;
    const bool display565 = d3d->redMask == RED_MASK_565;
    const bool layout4444 = IsLayout(format, ALPHA_4444);
    if (format.dwRGBBitCount == 16) {
        // From a 16-bit display the conversion stays in the same buffer. A 555 display with a 1555
        // texture needs none, as the colour bits already lie in place.
        if (d3d->pixelDepth == 16) {
            u16* wide = reinterpret_cast<u16*>(pixels);
            if (layout4444)
                display565 ? Convert565To444(device, wide, count) : Convert555To444(device, wide, count);
            else if (display565)
                Convert565To555(device, wide, count);
        } else {
            u32* wide = reinterpret_cast<u32*>(pixels);
            layout4444 ? ConvertRgb32To444(device, &wide, count) : ConvertRgb32To555(device, &wide, count);
            pixels = reinterpret_cast<u8*>(wide);
        }
        u16* out = reinterpret_cast<u16*>(pixels);
        // 4444 keeps the top four bits of alpha, so 0xAB becomes 0xA000. 1555 sets its bit for any
        // non-zero alpha, even 1.
        for (u32 i = 0; i < count; ++i) {
            if (layout4444)
                out[i] = u16(((alpha[i] & 0xF0) << 8) | (out[i] & 0x0FFF));
            else
                out[i] = u16((alpha[i] ? 0x8000 : 0) | (out[i] & 0x7FFF));
        }
        return pixels;
    }
    if (d3d->pixelDepth == 16) {
        u16* narrow = reinterpret_cast<u16*>(pixels);
        ConvertRgb16To32(device, &narrow, count);
        pixels = reinterpret_cast<u8*>(narrow);
    }
    u32* out = reinterpret_cast<u32*>(pixels);
    for (u32 i = 0; i < count; ++i)
        out[i] = (out[i] & 0x00FFFFFF) | ((alpha[i] & 0xFF) << 24);
    return pixels;
}

// Scales each level from the full picture, not from the level before, so rounding errors don't add
// up. The pixels must be in the display's depth, which holds because only opaque pictures come
// here.
void CD3D7Texture::BuildMipmaps(u8* pixels)
{
    const u32 bytesPerPixel = d3d->pixelDepth / 8;
    // Sized for the full picture, which is enough for all the smaller levels in turn.
    std::vector<u8> scratch(std::size_t(width) * height * bytesPerPixel);
    IDirectDrawSurface7* level = surface;
    for (u32 k = 1; k < levelCount; ++k) {
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7* next = nullptr;
        if (FAILED(level->GetAttachedSurface(&caps, &next)) || !next)
            Error("LoadTexture : Unable to get MipMap Chain\n");
        next->Release();    // the chain keeps it
        level = next;
        // Halves per level: for 256x64, level 3 is 32x8.
        const u32 levelWidth = std::max(1u, width >> k), levelHeight = std::max(1u, height >> k);
        if (bytesPerPixel == 2)
            Rescale16(reinterpret_cast<const u16*>(pixels), reinterpret_cast<u16*>(scratch.data()), i32(width),
                      i32(height), i32(levelWidth), i32(levelHeight));
        else
            Rescale32(reinterpret_cast<const u32*>(pixels), reinterpret_cast<u32*>(scratch.data()), i32(width),
                      i32(height), i32(levelWidth), i32(levelHeight));
        FillSurface(level, description, lastResult, scratch.data(), levelWidth * bytesPerPixel, levelHeight, false);
    }
}

// Makes a square target, cleared to zeros. With a name it is shared through the cache like a
// picture; without one it belongs to this texture alone.
u8 CD3D7Texture::CreateRenderTarget(u32 size, const char* targetName, u8 format32)
{
    GiveBack();
    if (targetName && FindCached(targetName)) {
        ShareCached(targetName);
        return 1;
    }
    width = height = size;
    const bool hardware = d3d->hardwareRasterisation;
    DDSURFACEDESC2 desc = EmptyDesc();
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    // Without format32 no pixel format is given, and the surface takes the display's.
    if (format32) {
        if (!FindFormat({32, 0, 0, 0, 0, nullptr}, &desc.ddpfPixelFormat))
            Error("Cannot create texture. (rndr)");
        desc.dwFlags |= DDSD_PIXELFORMAT;
    }
    surface = CreateSurface(desc, "Error initialising Texture surface.[%s]");
    levelCount = 1;
    // Nothing is registered yet, so on failure GiveBack releases the surface directly, along with
    // a z-buffer if one was already made.
    try {
        AttachTargetZBuffer();
        DDPIXELFORMAT format{};
        format.dwSize = sizeof(format);
        surface->GetPixelFormat(&format);
        // Falls back to the display's depth when the surface reports no bit count, so that the row
        // size is not zero.
        const u32 bits = format.dwRGBBitCount ? format.dwRGBBitCount : d3d->pixelDepth;
        FillSurface(surface, description, lastResult, nullptr, width * bits / 8, height, true);
    } catch (...) {
        GiveBack();
        throw;
    }
    if (targetName)
        Register(targetName);
    return 1;
}

// Makes a depth buffer of the target's size from the description of the back buffer's own, so both
// have the same depth format. Without a back buffer or a z-buffer on it, the target simply goes
// without.
void CD3D7Texture::AttachTargetZBuffer()
{
    IDirectDrawSurface7* backBuffer = d3d->GetBackBuffer();
    if (!backBuffer)
        return;
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_ZBUFFER;
    IDirectDrawSurface7* model = nullptr;
    if (FAILED(backBuffer->GetAttachedSurface(&caps, &model)) || !model)
        return;
    DDSURFACEDESC2 desc = EmptyDesc();
    const HRESULT read = model->GetSurfaceDesc(&desc);
    // GetAttachedSurface added a reference; only the description is needed, so it is dropped
    // before the result is checked.
    model->Release();
    if (FAILED(read))
        Error("Failed to create Texture Surface ZBuffer");
    // These fields describe the memory of the existing buffer and its width, and must not be
    // requested for one of another size.
    desc.dwFlags &= ~(DDSD_PITCH | DDSD_LPSURFACE | DDSD_LINEARSIZE);
    desc.lpSurface = nullptr;
    desc.dwWidth = width;
    desc.dwHeight = height;
    lastResult = d3d->GetDirectDraw()->CreateSurface(&desc, &zBuffer, nullptr);
    if (FAILED(lastResult) || !zBuffer) {
        zBuffer = nullptr;
        Error("Failed to create Texture Surface ZBuffer");
    }
    // The attachment holds a reference of its own, besides the one in zBuffer that GiveBack
    // releases.
    lastResult = surface->AddAttachedSurface(zBuffer);
    if (FAILED(lastResult))
        Error("Failed to Attach Texture Surface ZBuffer");
}

// The argument is ignored and the whole top level is locked. Null means no surface or a failed
// lock, with the code in lastResult; after success description holds the pitch to step rows by,
// and Unlock must follow.
void* CD3D7Texture::Lock(u32)
{
    if (!surface)
        return nullptr;
    description = EmptyDesc();
    lastResult = surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr);
    return SUCCEEDED(lastResult) ? description.lpSurface : nullptr;
}

void CD3D7Texture::Unlock()
{
    if (surface)
        surface->Unlock(nullptr);
}

// Turns 24-bit pixels into 16-bit ones of the display's layout inside the same buffer, so the
// pointer stays as it is. With bgr set, the first byte of a pixel is blue instead of red.
void CD3D7Texture::DitherToDevice(u8** pixels, u8 bgr)
{
    const ChannelField red = FieldOf(d3d->redMask), green = FieldOf(d3d->greenMask), blue = FieldOf(d3d->blueMask);
    const u8* in = *pixels;
    u16* out = reinterpret_cast<u16*>(*pixels);
    // Each 16-bit pixel lands at or before the bytes still to be read.
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            const u8* source = in + i * 3;
            // All three channels are read before the write, as pixel 0 overwrites its own source.
            // Later ones fall behind: pixel 10 reads bytes 30 to 32 and writes 20 and 21.
            const u32 r = bgr ? source[2] : source[0], g = source[1], b = bgr ? source[0] : source[2];
            // The 4x4 pattern repeats across the picture, and one threshold serves all three
            // channels of a pixel.
            const u32 threshold = BAYER4[y & 3][x & 3];
            const u16 value = u16(DitherChannel(r, red, threshold) | DitherChannel(g, green, threshold) |
                                  DitherChannel(b, blue, threshold));
            std::memcpy(out + i, &value, 2);
        }
    }
}

/*
 * Gives callers and backends one shared set of surface descriptions, flags and abstract
 * interfaces. A program enumerates the drivers, opens one with DirectDrawCreateEx, sets the
 * cooperative level and then creates surfaces, which are filled by blits or through locked memory
 * and shown by Flip or a blit to the primary. The descriptions overlay several meanings on the
 * same bytes, so their flag words decide which union member may be read.
 */
#pragma once
// DirectDraw 7 as the render device calls it: the driver enumeration, the
// DirectDraw object, surfaces and clippers, with their structures and flags.
// Calls reach the selected backend (DxBackend.h).
#include "Platform/DirectX/DxErrors.h"
#include "Platform/DirectX/DxTypes.h"

class IDirectDraw7;
class IDirectDrawSurface7;
class IDirectDrawClipper;

extern const IID IID_IDirectDraw7;
extern const IID IID_IDirectDrawSurface7;
extern const IID IID_IDirectDrawClipper;

constexpr DWORD MAKEFOURCC(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte, which makes the code read in order in
    // little-endian memory. Going through BYTE keeps a negative char from spreading its sign into
    // the higher bytes. FOURCC_DXT5 becomes 0x35545844.
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}
constexpr DWORD FOURCC_DXT5 = MAKEFOURCC('D', 'X', 'T', '5');

// dwFlags must be checked before a union is read: the second one is the red mask under DDPF_RGB
// but the stencil depth under DDPF_ZBUFFER.
struct DDPIXELFORMAT {
    DWORD dwSize;       // sizeof(DDPIXELFORMAT)
    DWORD dwFlags;      // DDPF_*
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        // 24 bits of depth with 8 of stencil are reported as 32, so the depth alone is 32 - 8 =
        // 24.
        DWORD dwZBufferBitDepth;    // includes the stencil bits
        DWORD dwAlphaBitDepth;
        DWORD dwLuminanceBitCount;
        DWORD dwBumpBitCount;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
        DWORD dwBumpDuBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwZBitMask;
        DWORD dwBumpDvBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwStencilBitMask;
        DWORD dwBumpLuminanceBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwLuminanceAlphaBitMask;
        DWORD dwRGBZBitMask;
    };
};

struct DDSCAPS2 {
    DWORD dwCaps;       // DDSCAPS_*
    DWORD dwCaps2;      // DDSCAPS2_*
    DWORD dwCaps3;
    DWORD dwCaps4;
};

// A range of colours, both ends included; a single transparent colour has the same value in both
// members.
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;     // in the surface's own pixel format
    DWORD dwColorSpaceHighValue;
};

struct DDSURFACEDESC2 {
    // Set before the structure is passed to a call, which uses it to recognize the version.
    DWORD           dwSize;         // sizeof(DDSURFACEDESC2)
    DWORD           dwFlags;        // DDSD_*: which members are valid
    DWORD           dwHeight;
    DWORD           dwWidth;
    union {
        // Step from row to row with this, not with the width: rows may be padded, so a 16-bit
        // surface 100 pixels wide can have a pitch above 200.
        LONG        lPitch;         // bytes per row
        DWORD       dwLinearSize;   // bytes of a compressed surface
    };
    union {
        DWORD       dwBackBufferCount;
        DWORD       dwDepth;
    };
    union {
        DWORD       dwMipMapCount;
        DWORD       dwRefreshRate;
    };
    DWORD           dwAlphaBitDepth;
    DWORD           dwReserved;
    LPVOID          lpSurface;      // the memory while locked
    DDCOLORKEY      ddckCKDestOverlay;
    DDCOLORKEY      ddckCKDestBlt;
    DDCOLORKEY      ddckCKSrcOverlay;
    DDCOLORKEY      ddckCKSrcBlt;
    DDPIXELFORMAT   ddpfPixelFormat;
    DDSCAPS2        ddsCaps;
    DWORD           dwTextureStage;
};

struct DDBLTFX {
    DWORD       dwSize;             // sizeof(DDBLTFX)
    DWORD       dwDDFX;
    DWORD       dwROP;
    DWORD       dwDDROP;
    DWORD       dwRotationAngle;
    union {
        // The same bytes as dwFillDepth, so one DDBLTFX cannot carry both a colour and a depth.
        DWORD   dwFillColor;        // DDBLT_COLORFILL, in the surface's format
        DWORD   dwFillDepth;        // DDBLT_DEPTHFILL
        DWORD   dwFillPixel;
    };
    DDCOLORKEY  ddckDestColorkey;
    DDCOLORKEY  ddckSrcColorkey;
};

// DirectDrawEnumerateExA: the GUID is null for the primary display driver.
using LPDDENUMCALLBACKEXA     = BOOL (*)(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
using LPDDENUMMODESCALLBACK2  = HRESULT (*)(DDSURFACEDESC2* mode, LPVOID context);

// Zero stops here too, so a display-mode callback returning S_OK ends the enumeration after one
// mode.
constexpr BOOL    DDENUMRET_CANCEL = 0;
constexpr BOOL    DDENUMRET_OK     = 1;

// DirectDrawEnumerateExA flags
constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;
constexpr DWORD DDENUM_DETACHEDSECONDARYDEVICES = 0x00000002;
constexpr DWORD DDENUM_NONDISPLAYDEVICES        = 0x00000004;

// SetCooperativeLevel
constexpr DWORD DDSCL_FULLSCREEN    = 0x00000001;
constexpr DWORD DDSCL_ALLOWREBOOT   = 0x00000002;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
constexpr DWORD DDSCL_NORMAL        = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE     = 0x00000010;
constexpr DWORD DDSCL_MULTITHREADED = 0x00000400;
constexpr DWORD DDSCL_FPUSETUP      = 0x00000800;
// Asks Direct3D to keep the caller's floating-point settings, at some cost in speed, whereas
// DDSCL_FPUSETUP promises that the caller leaves them in single precision with exceptions off.
constexpr DWORD DDSCL_FPUPRESERVE   = 0x00001000;

// DDSURFACEDESC2::dwFlags
constexpr DWORD DDSD_CAPS            = 0x00000001;
constexpr DWORD DDSD_HEIGHT          = 0x00000002;
constexpr DWORD DDSD_WIDTH           = 0x00000004;
constexpr DWORD DDSD_PITCH           = 0x00000008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
constexpr DWORD DDSD_ALPHABITDEPTH   = 0x00000080;
constexpr DWORD DDSD_LPSURFACE       = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT     = 0x00001000;
constexpr DWORD DDSD_CKDESTOVERLAY   = 0x00002000;
constexpr DWORD DDSD_CKDESTBLT       = 0x00004000;
constexpr DWORD DDSD_CKSRCOVERLAY    = 0x00008000;
constexpr DWORD DDSD_CKSRCBLT        = 0x00010000;
constexpr DWORD DDSD_MIPMAPCOUNT     = 0x00020000;
constexpr DWORD DDSD_REFRESHRATE     = 0x00040000;
// Tells that the union shared with lPitch holds a total size. Treating that as bytes per row would
// run far outside a compressed surface.
constexpr DWORD DDSD_LINEARSIZE      = 0x00080000;
constexpr DWORD DDSD_TEXTURESTAGE    = 0x00100000;
constexpr DWORD DDSD_DEPTH           = 0x00800000;

// DDSCAPS2::dwCaps
constexpr DWORD DDSCAPS_ALPHA          = 0x00000002;
constexpr DWORD DDSCAPS_BACKBUFFER     = 0x00000004;
// Marks a surface created together with attached ones, such as a flipping chain with its back
// buffers or a texture with its mip levels.
constexpr DWORD DDSCAPS_COMPLEX        = 0x00000008;
constexpr DWORD DDSCAPS_FLIP           = 0x00000010;
constexpr DWORD DDSCAPS_FRONTBUFFER    = 0x00000020;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_OVERLAY        = 0x00000080;
constexpr DWORD DDSCAPS_PALETTE        = 0x00000100;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY   = 0x00000800;
constexpr DWORD DDSCAPS_TEXTURE        = 0x00001000;
constexpr DWORD DDSCAPS_3DDEVICE       = 0x00002000;
constexpr DWORD DDSCAPS_VIDEOMEMORY    = 0x00004000;
constexpr DWORD DDSCAPS_VISIBLE        = 0x00008000;
constexpr DWORD DDSCAPS_WRITEONLY      = 0x00010000;
constexpr DWORD DDSCAPS_ZBUFFER        = 0x00020000;
constexpr DWORD DDSCAPS_OWNDC          = 0x00040000;
constexpr DWORD DDSCAPS_MIPMAP         = 0x00400000;
constexpr DWORD DDSCAPS_ALLOCONLOAD    = 0x04000000;
// Refines DDSCAPS_VIDEOMEMORY: local is the card's own memory, non-local is AGP memory.
constexpr DWORD DDSCAPS_LOCALVIDMEM    = 0x10000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

// DDSCAPS2::dwCaps2
constexpr DWORD DDSCAPS2_HINTDYNAMIC     = 0x00000004;
constexpr DWORD DDSCAPS2_HINTSTATIC      = 0x00000008;
// Lets the driver or Direct3D move the texture in and out of video memory;
// DDSCAPS2_D3DTEXTUREMANAGE leaves it to Direct3D alone.
constexpr DWORD DDSCAPS2_TEXTUREMANAGE   = 0x00000010;
constexpr DWORD DDSCAPS2_OPAQUE          = 0x00000080;
// Marks the levels below the top one, and so helps GetAttachedSurface find the next level.
constexpr DWORD DDSCAPS2_MIPMAPSUBLEVEL  = 0x00010000;
constexpr DWORD DDSCAPS2_D3DTEXTUREMANAGE = 0x00020000;

// DDPIXELFORMAT::dwFlags
constexpr DWORD DDPF_ALPHAPIXELS      = 0x00000001;
// The format is alpha alone, while DDPF_ALPHAPIXELS says that colour pixels also carry alpha.
constexpr DWORD DDPF_ALPHA            = 0x00000002;
constexpr DWORD DDPF_FOURCC           = 0x00000004;
constexpr DWORD DDPF_PALETTEINDEXED4  = 0x00000008;
constexpr DWORD DDPF_PALETTEINDEXED8  = 0x00000020;
constexpr DWORD DDPF_RGB              = 0x00000040;
constexpr DWORD DDPF_COMPRESSED       = 0x00000080;
constexpr DWORD DDPF_YUV              = 0x00000200;
constexpr DWORD DDPF_ZBUFFER          = 0x00000400;
constexpr DWORD DDPF_ZPIXELS          = 0x00002000;
constexpr DWORD DDPF_STENCILBUFFER    = 0x00004000;
constexpr DWORD DDPF_ALPHAPREMULT     = 0x00008000;
constexpr DWORD DDPF_LUMINANCE        = 0x00020000;
constexpr DWORD DDPF_BUMPLUMINANCE    = 0x00040000;
constexpr DWORD DDPF_BUMPDUDV         = 0x00080000;

// Blt
constexpr DWORD DDBLT_ASYNC           = 0x00000200;
constexpr DWORD DDBLT_COLORFILL       = 0x00000400;
constexpr DWORD DDBLT_DDFX            = 0x00000800;
constexpr DWORD DDBLT_KEYDEST         = 0x00002000;
// Takes the key from the DDBLTFX instead of the one stored on the surface; DDBLT_KEYSRCOVERRIDE
// does the same for the source.
constexpr DWORD DDBLT_KEYDESTOVERRIDE = 0x00004000;
constexpr DWORD DDBLT_KEYSRC          = 0x00008000;
constexpr DWORD DDBLT_KEYSRCOVERRIDE  = 0x00010000;
constexpr DWORD DDBLT_ROP             = 0x00020000;
constexpr DWORD DDBLT_WAIT            = 0x01000000;
constexpr DWORD DDBLT_DEPTHFILL       = 0x02000000;
constexpr DWORD DDBLT_DONOTWAIT       = 0x08000000;

// Lock; the vertex-buffer Lock takes the same flags
constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
constexpr DWORD DDLOCK_WAIT             = 0x00000001;
constexpr DWORD DDLOCK_EVENT            = 0x00000002;
constexpr DWORD DDLOCK_READONLY         = 0x00000010;
constexpr DWORD DDLOCK_WRITEONLY        = 0x00000020;
constexpr DWORD DDLOCK_NOSYSLOCK        = 0x00000800;
// A promise not to touch data already handed to a draw, so the lock need not wait for the device.
constexpr DWORD DDLOCK_NOOVERWRITE      = 0x00001000;
// Gives up the old contents, so the driver may return fresh memory instead of waiting; the caller
// must rewrite what it needs.
constexpr DWORD DDLOCK_DISCARDCONTENTS  = 0x00002000;
constexpr DWORD DDLOCK_DONOTWAIT        = 0x00004000;

// Flip
constexpr DWORD DDFLIP_WAIT    = 0x00000001;
constexpr DWORD DDFLIP_NOVSYNC = 0x00000008;

// SetColorKey
constexpr DWORD DDCKEY_COLORSPACE  = 0x00000001;
constexpr DWORD DDCKEY_DESTBLT     = 0x00000002;
constexpr DWORD DDCKEY_DESTOVERLAY = 0x00000004;
constexpr DWORD DDCKEY_SRCBLT      = 0x00000008;
constexpr DWORD DDCKEY_SRCOVERLAY  = 0x00000010;

// EnumDisplayModes
constexpr DWORD DDEDM_REFRESHRATES     = 0x00000001;
constexpr DWORD DDEDM_STANDARDVGAMODES = 0x00000002;

class IDirectDraw7 : public IUnknown {
public:
    // Comes before CreateSurface, and changing the display mode needs exclusive full-screen
    // access.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) = 0;
    // outer is for COM aggregation and is normally null.
    virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) = 0;
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context, LPDDENUMMODESCALLBACK2 callback) = 0;
};

class IDirectDrawSurface7 : public IUnknown {
public:
    // A null rectangle is the whole surface.
    virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) = 0;
    virtual HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) = 0;
    // The caps select among the attached surfaces, for example DDSCAPS_BACKBUFFER. The returned
    // surface carries a reference that the caller releases.
    virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** surface) = 0;
    virtual HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
    // Fills in the description, whose lpSurface and lPitch give access to the pixels until Unlock.
    // A blit to or from the surface has to wait for that Unlock.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
    virtual HRESULT IsLost() = 0;
    // Gives a lost surface its memory back but not its contents, which must be drawn or loaded
    // again.
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
};

class IDirectDrawClipper : public IUnknown {
public:
    // Follows the visible area of a window; SetClipList supplies a fixed region instead.
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT SetClipList(RGNDATA* region, DWORD flags) = 0;
};

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* object, REFIID iid, IUnknown* outer);

// The installed DirectX version as 0xMMmm (0x700 for 7.0) and the platform
// (2 Windows NT, 1 other Windows, 0 when the probe fails).
void    GetDXVersion(DWORD* version, DWORD* platform);

#include "Platform/DirectX/GL/GLSurface.h"

#include "Platform/DirectX/GL/GLClipper.h"
#include "Platform/DirectX/GL/GLContext.h"
#include "Platform/DirectX/GL/GLDirectDraw.h"
#include "Platform/DirectX/PixelFormats.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

// How a pixel format travels to and from GL, bit for bit.
struct GLTransfer {
    GLint           internalFormat;
    GLenum          format;
    GLenum          type;
};

GLTransfer TransferFor(const DDPIXELFORMAT& format)
{
    const bool alpha = (format.dwFlags & DDPF_ALPHAPIXELS) && format.dwRGBAlphaBitMask;
    if (DxIsCompressed(format))
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
    switch (format.dwRGBBitCount) {
    case 16:
        if (format.dwRBitMask == 0xF800)
            return {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        if (format.dwRBitMask == 0x0F00)
            return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return {alpha ? GL_RGB5_A1 : GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case 24:
        return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
    default:
        return {alpha ? GL_RGBA8 : GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
    }
}

bool IsBgra32(const DDPIXELFORMAT& format)
{
    return !DxIsCompressed(format) && format.dwRGBBitCount == 32 && format.dwRBitMask == 0x00FF0000 &&
           format.dwGBitMask == 0x0000FF00 && format.dwBBitMask == 0x000000FF;
}

bool Intersect(const RECT& a, const RECT& b, RECT& out)
{
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

bool IsEmpty(const RECT& rect)
{
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

bool Inside(const RECT& rect, DWORD width, DWORD height)
{
    return rect.left >= 0 && rect.top >= 0 && rect.right <= LONG(width) && rect.bottom <= LONG(height);
}

DWORD BitMask(DWORD bytes)
{
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1;
}

DWORD ReadValue(const u8* at, DWORD bytes)
{
    DWORD value = 0;
    for (DWORD i = 0; i < bytes; ++i)
        value |= DWORD(at[i]) << (8 * i);
    return value;
}

void WriteValue(u8* at, DWORD bytes, DWORD value)
{
    for (DWORD i = 0; i < bytes; ++i)
        at[i] = u8(value >> (8 * i));
}

bool SameLayout(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b)
{
    return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
           a.dwBBitMask == b.dwBBitMask && (a.dwFlags & DDPF_ZBUFFER) == (b.dwFlags & DDPF_ZBUFFER);
}

// Blits take the context over: the device sets its whole state again afterwards.
u32 changes = 0;

void TakeContext()
{
    CGLContext::Get()->SetStateOwner(nullptr);
}

// A textured quad from pixel rectangle source (of a sourceWidth x sourceHeight
// texture) onto pixel rectangle dest of the bound framebuffer, cut to clips.
// A framebuffer object is stored top row first; the window's own is not.
void DrawQuad(GLuint texture, DWORD sourceWidth, DWORD sourceHeight, const RECT& source, const RECT& dest,
              int targetWidth, int targetHeight, bool windowFramebuffer, bool keyed, const std::vector<RECT>& clips)
{
    TakeContext();
    glViewport(0, 0, targetWidth, targetHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_COLOR_SUM);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (keyed) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    for (GLint unit = CGLContext::Get()->Caps().textureUnits - 1; unit >= 0; --unit) {
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (windowFramebuffer)
        glOrtho(0, targetWidth, targetHeight, 0, -1, 1);
    else
        glOrtho(0, targetWidth, 0, targetHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float u0 = float(source.left) / float(sourceWidth), u1 = float(source.right) / float(sourceWidth);
    const float v0 = float(source.top) / float(sourceHeight), v1 = float(source.bottom) / float(sourceHeight);
    glEnable(GL_SCISSOR_TEST);
    for (const RECT& clip : clips) {
        const LONG y = windowFramebuffer ? targetHeight - clip.bottom : clip.top;
        glScissor(clip.left, y, clip.right - clip.left, clip.bottom - clip.top);
        glBegin(GL_QUADS);
        glTexCoord2f(u0, v0); glVertex2f(float(dest.left), float(dest.top));
        glTexCoord2f(u1, v0); glVertex2f(float(dest.right), float(dest.top));
        glTexCoord2f(u1, v1); glVertex2f(float(dest.right), float(dest.bottom));
        glTexCoord2f(u0, v1); glVertex2f(float(dest.left), float(dest.bottom));
        glEnd();
    }
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

CGLSurface::CGLSurface(CGLDirectDraw& owner, DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps,
                       DWORD caps2, CGLSurface* topLevel, DWORD level)
    : owner(&owner), topLevel(topLevel), level(level), width(width), height(height), format(format), caps(caps),
      caps2(caps2), bytesPerPixel(DxBytesPerPixel(format))
{
    if (DxIsCompressed(format)) {
        pitch = LONG(DxBlockRowBytes(format, width));
        pixels.assign(size_t(pitch) * ((height + 3) / 4), 0);
    } else {
        pitch = LONG((width * bytesPerPixel + 3) & ~3u);
        pixels.assign(size_t(pitch) * height, 0);
    }
    owner.Backend().SurfaceCreated(this);
}

CGLSurface::~CGLSurface()
{
    Owner().Backend().SurfaceDestroyed(this);
    attached.clear();
    clipper = {};
    TakeContext();
    if (framebuffer)
        gl.DeleteFramebuffers(1, &framebuffer);
    if (renderbuffer)
        gl.DeleteRenderbuffers(1, &renderbuffer);
    GLuint textures[] = {texture, blitTexture};
    glDeleteTextures(2, textures);
    if (caps & DDSCAPS_PRIMARYSURFACE)
        owner->PrimaryDestroyed();
}

CGLSurface* AsGL(IDirectDrawSurface7* surface)
{
    return dynamic_cast<CGLSurface*>(surface);
}

HRESULT CGLSurface::QueryInterface(REFIID iid, void** object)
{
    return DxQueryInterface(object, [&] {
        return iid == IID_IDirectDrawSurface7 ? DxHandOut<IDirectDrawSurface7>(this, object) : E_NOINTERFACE;
    });
}

CGLSurface* CGLSurface::FindAttached(DWORD wanted) const
{
    for (const CDxRef<CGLSurface>& surface : attached)
        if ((surface->caps & wanted) == wanted)
            return surface.Get();
    return nullptr;
}

bool CGLSurface::HasStencil() const
{
    const CGLSurface* zBuffer = ZBuffer();
    return zBuffer && (zBuffer->format.dwFlags & DDPF_STENCILBUFFER);
}

void CGLSurface::AttachImplicit(CGLSurface* surface)
{
    attached.emplace_back(surface);
    surface->Release();     // the attachment now holds the reference it was made with
}

void CGLSurface::FillDesc(DDSURFACEDESC2& desc) const
{
    const DWORD size = desc.dwSize;
    desc = {};
    desc.dwSize = size;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    if (DxIsCompressed(format)) {
        desc.dwFlags |= DDSD_LINEARSIZE;
        desc.dwLinearSize = DWORD(pixels.size());
    } else {
        desc.dwFlags |= DDSD_PITCH;
        desc.lPitch = pitch;
    }
    if (backBufferCount) {
        desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = backBufferCount;
    }
    if (mipMapCount > 1) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = mipMapCount;
    }
    if (hasSourceKey) {
        desc.dwFlags |= DDSD_CKSRCBLT;
        desc.ddckCKSrcBlt = sourceKey;
    }
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = caps;
    desc.ddsCaps.dwCaps2 = caps2;
}

// ---- the two copies of the picture ----

void CGLSurface::EnsureMemory()
{
    if (cpuValid)
        return;
    ReadBack();
    cpuValid = true;
}

u32 CGLSurface::ChangeCount()
{
    return changes;
}

void CGLSurface::MemoryWritten()
{
    ++changes;
    gpuValid = false;
    blitValid = false;
    if (IsRenderTarget() && texture)
        Upload();           // drawing goes on into the GL side at once
}

void CGLSurface::ReadBack()
{
    TakeContext();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (DxIsCompressed(format)) {
        glBindTexture(GL_TEXTURE_2D, TopLevel().texture);
        gl.GetCompressedTexImage(GL_TEXTURE_2D, GLint(level), pixels.data());
        return;
    }
    if (!IsRenderTarget() || !framebuffer)
        return;
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (IsBgra32(format)) {
        glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return;
    }
    // Other layouts go through 8-bit channels, truncated to the format's widths.
    scratch.resize(size_t(width) * height * 4);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE, scratch.data());
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x)
            WriteValue(pixels.data() + size_t(y) * pitch + x * bytesPerPixel, bytesPerPixel,
                       DxPackArgb(format, ReadValue(scratch.data() + (size_t(y) * width + x) * 4, 4)));
}

void CGLSurface::EnsureColorTexture()
{
    if (texture)
        return;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(MipLevels()) - 1);
    gpuValid = false;
}

void CGLSurface::Upload()
{
    CGLSurface& top = TopLevel();
    top.EnsureColorTexture();
    glBindTexture(GL_TEXTURE_2D, top.texture);
    const GLTransfer transfer = TransferFor(format);
    if (DxIsCompressed(format)) {
        gl.CompressedTexImage2D(GL_TEXTURE_2D, GLint(level), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GLsizei(width),
                                GLsizei(height), 0, GLsizei(pixels.size()), pixels.data());
    } else if (IsRenderTarget()) {
        // Render targets draw in 8-bit channels; other layouts are widened on the way.
        const bool alpha = (format.dwFlags & DDPF_ALPHAPIXELS) && format.dwRGBAlphaBitMask;
        const u8* rows = pixels.data();
        GLint rowLength = pitch / 4;
        if (!IsBgra32(format)) {
            scratch.resize(size_t(width) * height * 4);
            for (DWORD y = 0; y < height; ++y)
                for (DWORD x = 0; x < width; ++x)
                    WriteValue(scratch.data() + (size_t(y) * width + x) * 4, 4,
                               DxUnpackArgb(format, ReadValue(pixels.data() + size_t(y) * pitch + x * bytesPerPixel,
                                                              bytesPerPixel)));
            rows = scratch.data();
            rowLength = GLint(width);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA8 : GL_RGB8, GLsizei(width), GLsizei(height), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, rows);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / GLint(bytesPerPixel));
        glTexImage2D(GL_TEXTURE_2D, GLint(level), transfer.internalFormat, GLsizei(width), GLsizei(height), 0,
                     transfer.format, transfer.type, pixels.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    gpuValid = true;
}

bool CGLSurface::TextureReady() const
{
    for (const CGLSurface* surface = &TopLevel(); surface; surface = surface->FindAttached(DDSCAPS_MIPMAP))
        if (!surface->gpuValid)
            return false;
    return true;
}

GLuint CGLSurface::BindTexture()
{
    CGLSurface& top = TopLevel();
    top.EnsureColorTexture();
    for (CGLSurface* surface = &top; surface; surface = surface->FindAttached(DDSCAPS_MIPMAP))
        if (!surface->gpuValid)
            surface->Upload();
    glBindTexture(GL_TEXTURE_2D, top.texture);
    return top.texture;
}

GLuint CGLSurface::Renderbuffer()
{
    if (renderbuffer)
        return renderbuffer;
    gl.GenRenderbuffers(1, &renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    const GLenum storage = (format.dwFlags & DDPF_STENCILBUFFER) ? GL_DEPTH24_STENCIL8
                           : format.dwZBufferBitDepth == 16     ? GL_DEPTH_COMPONENT16
                                                                : GL_DEPTH_COMPONENT24;
    gl.RenderbufferStorage(GL_RENDERBUFFER, storage, GLsizei(width), GLsizei(height));
    return renderbuffer;
}

bool CGLSurface::BindFramebuffer()
{
    if (!IsRenderTarget())
        return false;
    CGLSurface* zBuffer = ZBuffer();
    const GLuint depth = zBuffer ? zBuffer->Renderbuffer() : 0;
    if (framebuffer && depth == framebufferDepth) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return true;
    }
    EnsureColorTexture();
    if (!gpuValid)
        Upload();
    if (!framebuffer)
        gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool stencil = HasStencil();
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? depth : 0);
    framebufferDepth = depth;
    if (depth) {
        // A new depth buffer starts cleared, as DirectDraw's fresh z-buffers are.
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFF);
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0));
        TakeContext();
    }
    return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

GLuint CGLSurface::BlitTexture(bool keyed)
{
    if (!blitTexture) {
        glGenTextures(1, &blitTexture);
        glBindTexture(GL_TEXTURE_2D, blitTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    glBindTexture(GL_TEXTURE_2D, blitTexture);
    if (blitValid && blitKeyed == keyed)
        return blitTexture;
    EnsureMemory();
    const DWORD low = sourceKey.dwColorSpaceLowValue & BitMask(bytesPerPixel);
    const DWORD high = sourceKey.dwColorSpaceHighValue & BitMask(bytesPerPixel);
    scratch.resize(size_t(width) * height * 4);
    for (DWORD y = 0; y < height; ++y) {
        for (DWORD x = 0; x < width; ++x) {
            const DWORD value = ReadValue(pixels.data() + size_t(y) * pitch + x * bytesPerPixel, bytesPerPixel);
            DWORD argb = DxUnpackArgb(format, value) | 0xFF000000;
            if (keyed && value >= low && value <= high)
                argb &= 0x00FFFFFF;
            WriteValue(scratch.data() + (size_t(y) * width + x) * 4, 4, argb);
        }
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 scratch.data());
    blitValid = true;
    blitKeyed = keyed;
    return blitTexture;
}

// ---- blits ----

bool CGLSurface::ClipDestination(const RECT& dest, std::vector<RECT>& clips) const
{
    const RECT bounds = {0, 0, LONG(width), LONG(height)};
    clips.clear();
    RECT part;
    if (!clipper) {
        if (!Inside(dest, width, height))
            return false;
        clips.push_back(dest);
        return true;
    }
    if (clipper->ClipList().empty()) {
        if (Intersect(dest, bounds, part))
            clips.push_back(part);
        return true;
    }
    for (const RECT& rect : clipper->ClipList()) {
        RECT inBounds;
        if (Intersect(rect, bounds, inBounds) && Intersect(dest, inBounds, part))
            clips.push_back(part);
    }
    return true;
}

HRESULT CGLSurface::Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx)
{
    if (lost)
        return DDERR_SURFACELOST;
    if (locked)
        return DDERR_SURFACEBUSY;
    if (!Owner().MakeCurrent())
        return DDERR_GENERIC;
    const bool windowed = (caps & DDSCAPS_PRIMARYSURFACE) && !(caps & DDSCAPS_FLIP);
    RECT dest = destRect ? *destRect : RECT{0, 0, LONG(width), LONG(height)};
    std::vector<RECT> clips;
    if (windowed) {
        // The window's rectangle in screen coordinates; the window shows what falls inside it.
        clips.push_back(dest);
    } else if (IsEmpty(dest) || !ClipDestination(dest, clips)) {
        return DDERR_INVALIDRECT;
    }
    if (IsEmpty(dest))
        return DDERR_INVALIDRECT;

    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if (!fx || fx->dwSize != sizeof(DDBLTFX))
            return DDERR_INVALIDPARAMS;
        const bool depth = flags & DDBLT_DEPTHFILL;
        if (DxIsCompressed(format) || depth != bool(caps & DDSCAPS_ZBUFFER) || windowed)
            return DDERR_UNSUPPORTED;
        return FillColor(clips, (depth ? fx->dwFillDepth : fx->dwFillColor) & BitMask(bytesPerPixel));
    }

    CGLSurface* from = AsGL(source);
    if (!from)
        return DDERR_INVALIDPARAMS;
    if (from->lost)
        return DDERR_SURFACELOST;
    if (from->locked)
        return DDERR_SURFACEBUSY;
    const RECT sourceArea = sourceRect ? *sourceRect : RECT{0, 0, LONG(from->width), LONG(from->height)};
    if (IsEmpty(sourceArea) || !Inside(sourceArea, from->width, from->height))
        return DDERR_INVALIDRECT;
    const bool keyed = flags & DDBLT_KEYSRC;
    if (keyed && !from->hasSourceKey)
        return DDERR_NOCOLORKEY;
    if (DxIsCompressed(from->format) || (from->format.dwFlags & DDPF_ZBUFFER))
        return DDERR_UNSUPPORTED;
    if (caps & DDSCAPS_PRIMARYSURFACE)
        return Present(*from, sourceArea, dest, windowed);
    return CopyFrom(*from, sourceArea, dest, clips, keyed);
}

HRESULT CGLSurface::FillColor(const std::vector<RECT>& clips, DWORD value)
{
    if (IsRenderTarget() && BindFramebuffer()) {
        TakeContext();
        const DWORD argb = DxUnpackArgb(format, value);
        glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_SCISSOR_TEST);
        for (const RECT& clip : clips) {
            glScissor(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        cpuValid = false;
        return DD_OK;
    }
    EnsureMemory();
    for (const RECT& clip : clips)
        for (LONG y = clip.top; y < clip.bottom; ++y)
            for (LONG x = clip.left; x < clip.right; ++x)
                WriteValue(pixels.data() + size_t(y) * pitch + size_t(x) * bytesPerPixel, bytesPerPixel, value);
    MemoryWritten();
    return DD_OK;
}

HRESULT CGLSurface::CopyFrom(CGLSurface& source, const RECT& sourceRect, const RECT& destRect,
                             const std::vector<RECT>& clips, bool keyed)
{
    if (DxIsCompressed(format))
        return CompressFrom(source, sourceRect, destRect);
    if (!IsRenderTarget() || !BindFramebuffer())
        return CopyInMemory(source, sourceRect, destRect, clips, keyed);
    if (source.IsRenderTarget() && !keyed && source.framebuffer) {
        TakeContext();
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
        glEnable(GL_SCISSOR_TEST);
        for (const RECT& clip : clips) {
            glScissor(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
            gl.BlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, destRect.left,
                               destRect.top, destRect.right, destRect.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glDisable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    } else {
        const GLuint picture = source.BlitTexture(keyed);
        BindFramebuffer();
        DrawQuad(picture, source.width, source.height, sourceRect, destRect, int(width), int(height), false, keyed, clips);
    }
    cpuValid = false;
    return DD_OK;
}

HRESULT CGLSurface::CopyInMemory(CGLSurface& source, const RECT& sourceRect, const RECT& destRect,
                                 const std::vector<RECT>& clips, bool keyed)
{
    source.EnsureMemory();
    EnsureMemory();
    const std::vector<u8> sourcePixels = source.pixels;   // a blit within one surface reads the old pixels
    const DWORD sourceBytes = source.bytesPerPixel;
    const bool sameLayout = SameLayout(source.format, format);
    const i64 sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    const i64 dw = destRect.right - destRect.left, dh = destRect.bottom - destRect.top;
    const DWORD keyLow = source.sourceKey.dwColorSpaceLowValue & BitMask(sourceBytes);
    const DWORD keyHigh = source.sourceKey.dwColorSpaceHighValue & BitMask(sourceBytes);
    for (const RECT& clip : clips) {
        for (LONG y = clip.top; y < clip.bottom; ++y) {
            const i64 sy = sourceRect.top + (y - destRect.top) * sh / dh;
            for (LONG x = clip.left; x < clip.right; ++x) {
                const i64 sx = sourceRect.left + (x - destRect.left) * sw / dw;
                const DWORD value = ReadValue(sourcePixels.data() + sy * source.pitch + sx * sourceBytes, sourceBytes);
                if (keyed && value >= keyLow && value <= keyHigh)
                    continue;
                WriteValue(pixels.data() + size_t(y) * pitch + size_t(x) * bytesPerPixel, bytesPerPixel,
                           sameLayout ? value : DxPackArgb(format, DxUnpackArgb(source.format, value)));
            }
        }
    }
    MemoryWritten();
    return DD_OK;
}

HRESULT CGLSurface::CompressFrom(CGLSurface& source, const RECT& sourceRect, const RECT& destRect)
{
    // The driver compresses an uncompressed picture given for a DXT5 texture.
    const bool whole = sourceRect.left == 0 && sourceRect.top == 0 && sourceRect.right == LONG(source.width) &&
                       sourceRect.bottom == LONG(source.height) && destRect.left == 0 && destRect.top == 0 &&
                       destRect.right == LONG(width) && destRect.bottom == LONG(height);
    if (!whole || source.width != width || source.height != height)
        return DDERR_UNSUPPORTED;
    source.EnsureMemory();
    TakeContext();
    CGLSurface& top = TopLevel();
    top.EnsureColorTexture();
    glBindTexture(GL_TEXTURE_2D, top.texture);
    const GLTransfer transfer = TransferFor(source.format);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, source.pitch / GLint(source.bytesPerPixel));
    glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GLsizei(width), GLsizei(height), 0,
                 transfer.format, transfer.type, source.pixels.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gpuValid = true;
    cpuValid = false;
    blitValid = false;
    ++changes;
    return DD_OK;
}

HRESULT CGLSurface::Present(CGLSurface& source, const RECT& sourceRect, const RECT& destRect, bool windowed)
{
    SDL_Window* window = Owner().Window();
    if (!window)
        return DD_OK;       // no window to show it in
    RECT dest = destRect;
    if (windowed) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        dest = {dest.left - x, dest.top - y, dest.right - x, dest.bottom - y};
    }
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    TakeContext();
    if (source.IsRenderTarget() && source.BindFramebuffer()) {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The window's framebuffer stores its bottom row first.
        gl.BlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, dest.left,
                           drawableHeight - dest.top, dest.right, drawableHeight - dest.bottom, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    } else {
        const GLuint picture = source.BlitTexture(false);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        RECT all = {0, 0, drawableWidth, drawableHeight};
        DrawQuad(picture, source.width, source.height, sourceRect, dest, drawableWidth, drawableHeight, true, false, {all});
    }
    SDL_GL_SwapWindow(window);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return DD_OK;
}

HRESULT CGLSurface::Flip(IDirectDrawSurface7* target, DWORD flags)
{
    if (!(caps & DDSCAPS_FLIP) || !(caps & DDSCAPS_FRONTBUFFER))
        return DDERR_NOTFLIPPABLE;
    CGLSurface* back = FindAttached(DDSCAPS_BACKBUFFER);
    if (!back || (target && AsGL(target) != back))
        return DDERR_INVALIDPARAMS;
    if (lost || back->lost)
        return DDERR_SURFACELOST;
    if (locked || back->locked)
        return DDERR_SURFACEBUSY;
    if (!Owner().MakeCurrent())
        return DDERR_GENERIC;
    SDL_GL_SetSwapInterval((flags & DDFLIP_NOVSYNC) ? 0 : 1);
    const RECT all = {0, 0, LONG(width), LONG(height)};
    return Present(*back, {0, 0, LONG(back->width), LONG(back->height)}, all, false);
}

// ---- the rest of the surface interface ----

HRESULT CGLSurface::GetAttachedSurface(DDSCAPS2* wanted, IDirectDrawSurface7** surface)
{
    if (surface)
        *surface = nullptr;
    if (!wanted || !surface)
        return DDERR_INVALIDPARAMS;
    CGLSurface* found = FindAttached(wanted->dwCaps);
    if (!found)
        return DDERR_NOTFOUND;
    found->AddRef();
    *surface = found;
    return DD_OK;
}

HRESULT CGLSurface::AddAttachedSurface(IDirectDrawSurface7* surface)
{
    CGLSurface* added = AsGL(surface);
    if (!added || added == this)
        return DDERR_INVALIDPARAMS;
    for (const CDxRef<CGLSurface>& present : attached)
        if (present.Get() == added)
            return DDERR_SURFACEALREADYATTACHED;
    if (!(added->caps & DDSCAPS_ZBUFFER) || (caps & DDSCAPS_ZBUFFER) || FindAttached(DDSCAPS_ZBUFFER) ||
        added->width != width || added->height != height)
        return DDERR_CANNOTATTACHSURFACE;
    attached.emplace_back(added);
    return DD_OK;
}

HRESULT CGLSurface::SetClipper(IDirectDrawClipper* newClipper)
{
    CGLClipper* glClipper = dynamic_cast<CGLClipper*>(newClipper);
    if (newClipper && !glClipper)
        return DDERR_INVALIDPARAMS;
    clipper = CDxRef<CGLClipper>(glClipper);
    return DD_OK;
}

HRESULT CGLSurface::GetPixelFormat(DDPIXELFORMAT* out)
{
    if (!out || out->dwSize != sizeof(DDPIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    *out = format;
    return DD_OK;
}

HRESULT CGLSurface::GetSurfaceDesc(DDSURFACEDESC2* desc)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    FillDesc(*desc);
    return DD_OK;
}

HRESULT CGLSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    if (lost)
        return DDERR_SURFACELOST;
    if (locked)
        return DDERR_SURFACEBUSY;
    size_t offset = 0;
    if (rect) {
        if (DxIsCompressed(format) || IsEmpty(*rect) || !Inside(*rect, width, height))
            return DDERR_INVALIDRECT;
        offset = size_t(rect->top) * pitch + size_t(rect->left) * bytesPerPixel;
    }
    if (!cpuValid && !Owner().MakeCurrent())
        return DDERR_GENERIC;
    EnsureMemory();
    FillDesc(*desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = pixels.data() + offset;
    locked = true;
    lockedReadOnly = flags & DDLOCK_READONLY;
    return DD_OK;
}

HRESULT CGLSurface::Unlock(RECT* rect)
{
    if (!locked)
        return DDERR_NOTLOCKED;
    locked = false;
    if (lockedReadOnly) {
        // Writes through a read-only lock are lost: the GL side still holds the picture.
        if (IsRenderTarget() && gpuValid)
            cpuValid = false;
        return DD_OK;
    }
    if (!Owner().MakeCurrent())
        return DDERR_GENERIC;
    if (IsRenderTarget())
        TakeContext();
    MemoryWritten();
    return DD_OK;
}

HRESULT CGLSurface::IsLost()
{
    return lost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT CGLSurface::Restore()
{
    lost = false;
    return DD_OK;
}

HRESULT CGLSurface::SetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (flags != DDCKEY_SRCBLT && flags != DDCKEY_DESTBLT)
        return DDERR_INVALIDPARAMS;
    if (flags == DDCKEY_SRCBLT) {
        hasSourceKey = key != nullptr;
        sourceKey = key ? *key : DDCOLORKEY{};
        blitValid = false;
    }
    return DD_OK;
}

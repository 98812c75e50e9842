/*
 * Keeps each DirectDraw surface as up to two copies, pixels in memory and a texture or
 * renderbuffer in GL, and carries the picture across when the side about to be used is stale.
 * Drawing and GL blits clear cpuValid, so the next lock or memory copy reads back; writes to
 * memory end in MemoryWritten, which sends render targets and z-buffers to GL at once and leaves
 * plain textures until BindTexture. Blits choose between a framebuffer blit, a textured quad and a
 * copy in memory, and a blit to the primary surface is shown in the window. The code needs a
 * current GL context, and it gives up the device's hold on the GL state before changing that
 * state.
 */
#include "Platform/DirectX/GL/GLSurface.h"

#include "Platform/DirectX/Common/DxRects.h"
#include "Platform/DirectX/GL/GLClipper.h"
#include "Platform/DirectX/GL/GLContext.h"
#include "Platform/DirectX/GL/GLDirectDraw.h"
#include "Platform/DirectX/PixelFormats.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// How a pixel format travels to and from GL, bit for bit.
struct GLTransfer {
    // internalFormat is what GL is asked to store; format and type describe the pixels in memory.
    // Compressed pictures have no per-pixel layout, so theirs are 0.
    GLint           internalFormat;
    GLenum          format;
    GLenum          type;
};

// The red mask alone tells the 16-bit layouts apart: 0xF800 is 5-6-5, 0x0F00 is 4-4-4-4, and what
// remains is taken as 1-5-5-5.
GLTransfer TransferFor(const DDPIXELFORMAT& format)
{
    // A format without alpha gets an internal format without it, so GL samples alpha as 1 whatever
    // the unused bits hold.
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

// True for the layout GL_BGRA bytes already have, so rows can move without conversion. The alpha
// mask is not tested: a format with eight unused bits passes too.
bool IsBgra32(const DDPIXELFORMAT& format)
{
    return !DxIsCompressed(format) && format.dwRGBBitCount == 32 && format.dwRBitMask == 0x00FF0000 &&
           format.dwGBitMask == 0x0000FF00 && format.dwBBitMask == 0x000000FF;
}

// A z-buffer's values as GL reads and draws them: depths in 32-bit fixed
// point (GL rounds them to and from its renderbuffer's own width) and
// stencils in bytes.
struct DepthPlanes {
    DepthPlanes(const DDPIXELFORMAT& format, DWORD width, DWORD height)
        : depthMask(DxDepthMask(format)), stencilMask(DxStencilMask(format)), depths(size_t(width) * height),
          stencils(stencilMask ? depths.size() : 0)
    {
    }
    // Keeps the top bits of the 32-bit depth and moves them to the mask's place. With mask 0xFFFF,
    // depth 0x80008000 gives 0x8000; with 0xFFFFFF00, depth 0xFFFFFFFF gives 0xFFFFFF00.
    DWORD Value(size_t i) const
    {
        const int width = std::popcount(depthMask);
        const DWORD depth = (width >= 32 ? depths[i] : depths[i] >> (32 - width)) << std::countr_zero(depthMask);
        return depth | (stencilMask ? (DWORD(stencils[i]) << std::countr_zero(stencilMask)) & stencilMask : 0);
    }
    // Scales the depth so that the format's largest value becomes 0xFFFFFFFF, rounding to nearest:
    // with mask 0xFFFF, 0x8000 becomes 0x80008000, which Value turns back into 0x8000. The product
    // needs 64 bits, and depthMask must not be 0 because top is the divisor.
    void Set(size_t i, DWORD value)
    {
        const int shift = std::countr_zero(depthMask);
        const ULONGLONG top = depthMask >> shift;
        depths[i] = GLuint((((value & depthMask) >> shift) * ULONGLONG(0xFFFFFFFF) + top / 2) / top);
        if (stencilMask)
            stencils[i] = GLubyte((value & stencilMask) >> std::countr_zero(stencilMask));
    }

    // The constructor depends on this order: members are initialised as declared, and the size of
    // stencils is taken from stencilMask and depths.
    DWORD                depthMask;
    DWORD                stencilMask;
    std::vector<GLuint>  depths;
    std::vector<GLubyte> stencils;
};

// Blits take the context over: the device sets its whole state again afterwards.
DWORD changes = 0;

// Call this before touching bindings, matrices or masks. Without it the device would go on
// trusting states that GL no longer holds.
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
    // Everything a device may have left on that would alter a plain copy goes off. With the depth
    // test off no depth is written either, so an attached z-buffer keeps its values.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_COLOR_SUM);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // BlitTexture gives pixels that match the key alpha 0 and the others full alpha, so the test
    // drops exactly the keyed ones.
    if (keyed) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    // Counting down leaves unit 0 active, and the enable, bind and environment calls after the
    // loop apply to that unit.
    for (GLint unit = CGLContext::Get()->Caps().textureUnits - 1; unit >= 0; --unit) {
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Replacing keeps the current vertex colour, left over from some earlier draw, from tinting
    // the picture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Both projections take pixel coordinates with y growing from the first row. In the window
    // that row is at GL's top; in a framebuffer object it is GL's row 0, so y is not turned over.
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
    // The whole quad is drawn for each clip and the scissor cuts it, so the texture mapping stays
    // the same however dest is clipped.
    for (const RECT& clip : clips) {
        // The scissor counts from GL's bottom row: in a window 480 high, a clip whose bottom is
        // 100 starts at 380.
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
    : CDxSurface(width, height, format, caps, caps2, 0, 4), owner(&owner), topLevel(topLevel), level(level)
{
    owner.Backend().SurfaceCreated(this);
    // A new z-buffer holds the far plane, as its GL side will when it is made.
    if (IsZBuffer())
        Fill(DxWholeRect(width, height), DxDepthMask(format));
}

// Leaves the backend's list first, while the surface is still whole, then lets go of its attached
// surfaces and clipper.
CGLSurface::~CGLSurface()
{
    Owner().Backend().SurfaceDestroyed(this);
    attached.clear();
    clipper = {};
    // The device may have this surface's GL objects bound, so it must not carry on from its
    // remembered states.
    TakeContext();
    if (caps & DDSCAPS_PRIMARYSURFACE)
        owner->PrimaryDestroyed();
}

// Gives null for null and for a surface of another implementation, so callers can test the result
// instead of the type.
CGLSurface* AsGL(IDirectDrawSurface7* surface)
{
    return dynamic_cast<CGLSurface*>(surface);
}

CDxSurface* CGLSurface::Peer(IDirectDrawSurface7* surface) const
{
    return AsGL(surface);
}

CDxClipper* CGLSurface::PeerClipper(IDirectDrawClipper* newClipper) const
{
    return dynamic_cast<CGLClipper*>(newClipper);
}

// Drawing changes the target and its z-buffer in GL only. Marking both memory copies stale costs
// nothing until somebody locks or copies them.
void CGLSurface::DrawnByDevice()
{
    cpuValid = false;
    if (CGLSurface* zBuffer = ZBuffer())
        zBuffer->cpuValid = false;
}

bool CGLSurface::HasStencil() const
{
    const CGLSurface* zBuffer = ZBuffer();
    return zBuffer && (zBuffer->format.dwFlags & DDPF_STENCILBUFFER);
}

// ---- the two copies of the picture ----

bool CGLSurface::EnsureMemory()
{
    // A failed read leaves cpuValid false, so the next call tries again instead of handing out old
    // pixels.
    if (cpuValid)
        return true;
    cpuValid = ReadBack();
    return cpuValid;
}

// One counter serves all surfaces: a caller that keeps the last value can skip looking at its
// textures while the number stands still.
DWORD CGLSurface::ChangeCount()
{
    return changes;
}

// Expects the memory to hold the whole picture, since all of it may be uploaded. A render target
// cannot wait for its next use: BindFramebuffer returns early for an unchanged framebuffer without
// looking at gpuValid.
void CGLSurface::MemoryWritten()
{
    ++changes;
    gpuValid = false;
    blitValid = false;
    if (IsRenderTarget() && texture)
        Upload();           // drawing goes on into the GL side at once
    else if (IsZBuffer() && renderbuffer)
        WriteDepth();
}

// Returns true also where GL has nothing newer, as for a plain texture or a target that never got
// a framebuffer; the memory then counts as current. Only a z-buffer can fail.
bool CGLSurface::ReadBack()
{
    TakeContext();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Compressed blocks cannot come through glReadPixels. They are fetched from the top level's
    // texture, which holds the whole mip chain, at this surface's own level.
    if (DxIsCompressed(format)) {
        glBindTexture(GL_TEXTURE_2D, TopLevel().texture);
        gl.GetCompressedTexImage(GL_TEXTURE_2D, GLint(level), pixels.data());
        return true;
    }
    if (IsZBuffer())
        return ReadDepth();
    if (!IsRenderTarget() || !framebuffer)
        return true;
    ReadColor(DxWholeRect(width, height));
    return true;
}

// A framebuffer object is stored top row first: rect's rows are GL's rows.
void CGLSurface::ReadColor(const RECT& rect)
{
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const GLsizei w = rect.right - rect.left, h = rect.bottom - rect.top;
    BYTE* at = pixels.data() + size_t(rect.top) * pitch + size_t(rect.left) * bytesPerPixel;
    if (IsBgra32(format)) {
        // GL steps by the surface's full row even when rect is narrower; the length is in pixels,
        // so a pitch of 2560 bytes gives 640. It goes back to 0 because the setting would hold for
        // later reads too.
        glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
        glReadPixels(rect.left, rect.top, w, h, GL_BGRA, GL_UNSIGNED_BYTE, at);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return;
    }
    // Other layouts go through 8-bit channels, truncated to the format's widths.
    scratch.resize(size_t(w) * h * 4);
    glReadPixels(rect.left, rect.top, w, h, GL_BGRA, GL_UNSIGNED_BYTE, scratch.data());
    for (GLsizei y = 0; y < h; ++y)
        for (GLsizei x = 0; x < w; ++x)
            DxWriteValue(at + size_t(y) * pitch + size_t(x) * bytesPerPixel, bytesPerPixel,
                         DxPackArgb(format, DxReadValue(scratch.data() + (size_t(y) * w + x) * 4, 4)));
}

void CGLSurface::EnsureColorTexture()
{
    if (texture)
        return;
    texture.Make();
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL expects a full mip chain by default; without this limit a mipmapped texture with fewer
    // levels would be incomplete and not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(MipLevels()) - 1);
    // The new texture has no picture yet, so the memory must be uploaded before it is used.
    gpuValid = false;
}

// A mip level has no texture of its own here: it goes into the top level's texture at its own
// level number.
void CGLSurface::Upload()
{
    CGLSurface& top = TopLevel();
    top.EnsureColorTexture();
    // EnsureColorTexture binds only a texture it has just made, so an existing one has to be bound
    // here.
    glBindTexture(GL_TEXTURE_2D, top.texture);
    const GLTransfer transfer = TransferFor(format);
    if (DxIsCompressed(format)) {
        gl.CompressedTexImage2D(GL_TEXTURE_2D, GLint(level), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GLsizei(width),
                                GLsizei(height), 0, GLsizei(pixels.size()), pixels.data());
    } else if (IsRenderTarget()) {
        UploadColor(DxWholeRect(width, height));
    } else {
        // The row length is in pixels, not bytes: a 16-bit surface with a pitch of 512 gives 256.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / GLint(bytesPerPixel));
        glTexImage2D(GL_TEXTURE_2D, GLint(level), transfer.internalFormat, GLsizei(width), GLsizei(height), 0,
                     transfer.format, transfer.type, pixels.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    gpuValid = true;
}

// Render targets draw in 8-bit channels; other layouts are widened on the way.
// The whole picture defines the texture; a part of it goes into the one there.
void CGLSurface::UploadColor(const RECT& rect)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLsizei w = rect.right - rect.left, h = rect.bottom - rect.top;
    const BYTE* rows = pixels.data() + size_t(rect.top) * pitch + size_t(rect.left) * bytesPerPixel;
    GLint rowLength = pitch / 4;
    if (!IsBgra32(format)) {
        scratch.resize(size_t(w) * h * 4);
        for (GLsizei y = 0; y < h; ++y)
            for (GLsizei x = 0; x < w; ++x)
                DxWriteValue(scratch.data() + (size_t(y) * w + x) * 4, 4,
                             DxUnpackArgb(format, DxReadValue(rows + size_t(y) * pitch + size_t(x) * bytesPerPixel,
                                                              bytesPerPixel)));
        rows = scratch.data();
        // The widened copy holds nothing but rect, so its rows are w pixels long and no longer
        // follow the surface's pitch.
        rowLength = w;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    // Giving the whole picture also creates the texture's storage. A smaller rect needs storage
    // that exists already, which Unlocked makes sure of through PartsInGL.
    if (w == GLsizei(width) && h == GLsizei(height)) {
        const bool alpha = (format.dwFlags & DDPF_ALPHAPIXELS) && format.dwRGBAlphaBitMask;
        glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA8 : GL_RGB8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, rows);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, rect.left, rect.top, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// A single stale level is enough for false. The walk goes from each level to the mipmap attached
// to it.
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
    // When no level was stale and the texture already existed, nothing above has bound it.
    glBindTexture(GL_TEXTURE_2D, top.texture);
    return top.texture;
}

// Made on first use, so a z-buffer that is never drawn with stays in memory alone.
GLuint CGLSurface::Renderbuffer()
{
    if (renderbuffer)
        return renderbuffer;
    renderbuffer.Make();
    gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    const bool stencil = format.dwFlags & DDPF_STENCILBUFFER;
    // Stencil decides first, because depth and stencil must share one packed buffer; without it
    // 16-bit depths stay 16-bit and wider ones get 24 bits.
    const GLenum storage = stencil ? GL_DEPTH24_STENCIL8 : format.dwZBufferBitDepth == 16 ? GL_DEPTH_COMPONENT16
                                                                                          : GL_DEPTH_COMPONENT24;
    gl.RenderbufferStorage(GL_RENDERBUFFER, storage, GLsizei(width), GLsizei(height));
    // A framebuffer of the depth alone, through which locks and fills reach it.
    TakeContext();
    depthFramebuffer.Make();
    gl.BindFramebuffer(GL_FRAMEBUFFER, depthFramebuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? GLuint(renderbuffer) : 0);
    // With no colour attachment, GL of this kind counts the framebuffer as complete only if it
    // neither draws nor reads colour.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    WriteDepth();       // what the memory holds: the far plane for a new z-buffer
    return renderbuffer;
}

// On success the depth framebuffer stays bound and the caller has to unbind it; on failure
// framebuffer 0 is bound again.
bool CGLSurface::BindDepthFramebuffer()
{
    TakeContext();
    gl.BindFramebuffer(GL_FRAMEBUFFER, depthFramebuffer);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        return true;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
}

bool CGLSurface::ReadDepth()
{
    if (!renderbuffer)
        return true;        // never drawn into: the memory holds the depths
    if (!BindDepthFramebuffer())
        return false;
    DepthPlanes planes(format, width, height);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, planes.depths.data());
    if (planes.stencilMask)
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, planes.stencils.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Rows are not turned over: GL's row 0 is the surface's top row, as with colour.
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x)
            WritePixel(x, y, planes.Value(size_t(y) * width + x));
    return true;
}

bool CGLSurface::WriteDepth()
{
    if (!BindDepthFramebuffer())
        return false;
    DepthPlanes planes(format, width, height);
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x)
            planes.Set(size_t(y) * width + x, ReadPixel(x, y));
    // Drawn as pixels: depth writes need the depth test, which always passes.
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    glDisable(GL_SCISSOR_TEST);
    // The drawn pixels carry the current colour, so an alpha test left on could drop them and
    // their depths.
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    // Stencil pixels bypass the stencil test but obey this mask; a narrower one would keep old
    // bits.
    glStencilMask(0xFFFFFFFF);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With both matrices at identity, this is the viewport's lower left corner, so the first row
    // in memory lands on GL's row 0.
    glRasterPos2f(-1.0f, -1.0f);
    glDrawPixels(GLsizei(width), GLsizei(height), GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, planes.depths.data());
    if (planes.stencilMask)
        glDrawPixels(GLsizei(width), GLsizei(height), GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, planes.stencils.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool CGLSurface::BindFramebuffer()
{
    if (!IsRenderTarget())
        return false;
    CGLSurface* zBuffer = ZBuffer();
    // This comes before any binding: making the renderbuffer binds the depth framebuffer and
    // leaves 0 bound.
    const GLuint depth = zBuffer ? zBuffer->Renderbuffer() : 0;
    // Same z-buffer as last time, or none both times: the attachments still stand and binding is
    // enough.
    if (framebuffer && depth == framebufferDepth) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return true;
    }
    EnsureColorTexture();
    // The attachment needs a texture with storage, and drawing must start from what the memory
    // holds.
    if (!gpuValid)
        Upload();
    if (!framebuffer)
        framebuffer.Make();
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool stencil = HasStencil();
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // The stencil attachment uses the same renderbuffer as the depth; 0 takes off one left by an
    // earlier z-buffer.
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? depth : 0);
    framebufferDepth = depth;
    return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

GLuint CGLSurface::BlitTexture(bool keyed)
{
    if (!blitTexture) {
        blitTexture.Make();
        glBindTexture(GL_TEXTURE_2D, blitTexture);
        // Nearest sampling keeps scaled blits from mixing in neighbours, which would smear the key
        // colour along keyed edges.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    glBindTexture(GL_TEXTURE_2D, blitTexture);
    // The keying must match as well, since a keyed picture has transparent pixels where a plain
    // one is opaque.
    if (blitValid && blitKeyed == keyed)
        return blitTexture;
    EnsureMemory();
    scratch.resize(size_t(width) * height * 4);
    for (DWORD y = 0; y < height; ++y) {
        for (DWORD x = 0; x < width; ++x) {
            const DWORD value = DxReadValue(pixels.data() + size_t(y) * pitch + x * bytesPerPixel, bytesPerPixel);
            // Every pixel starts opaque, whatever alpha the format stores, so only the key can
            // make one transparent. The key is compared with the raw value, before it is widened
            // to 8-bit channels.
            DWORD argb = DxUnpackArgb(format, value) | 0xFF000000;
            if (keyed && DxMatchesKey(format, sourceKey, value))
                argb &= 0x00FFFFFF;
            DxWriteValue(scratch.data() + (size_t(y) * width + x) * 4, 4, argb);
        }
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 scratch.data());
    blitValid = true;
    blitKeyed = keyed;
    return blitTexture;
}

// ---- blits ----

bool CGLSurface::MakeReady()
{
    return Owner().MakeCurrent();
}

// A primary surface without a flip chain stands for the desktop: its rectangles are in screen
// coordinates and it keeps no picture to fill.
bool CGLSurface::IsWindowed() const
{
    return (caps & DDSCAPS_PRIMARYSURFACE) && !(caps & DDSCAPS_FLIP);
}

bool CGLSurface::ClipDestination(const RECT& dest, std::vector<RECT>& clips) const
{
    if (!IsWindowed())
        return CDxSurface::ClipDestination(dest, clips);
    // The window's rectangle in screen coordinates; the window shows what falls inside it.
    clips.assign(1, dest);
    return true;
}

HRESULT CGLSurface::CopyClips(CDxSurface& source, const RECT& sourceRect, const RECT& destRect,
                              const std::vector<RECT>& clips, bool keyed)
{
    // The cast is unchecked: source must be a surface that Peer would accept.
    CGLSurface& from = static_cast<CGLSurface&>(source);
    if (from.format.dwFlags & DDPF_ZBUFFER)
        return DDERR_UNSUPPORTED;
    // A copy to the primary surface is not stored in it but goes straight to the window.
    if (caps & DDSCAPS_PRIMARYSURFACE)
        return Present(from, sourceRect, destRect, IsWindowed());
    return CopyFrom(from, sourceRect, destRect, clips, keyed);
}

HRESULT CGLSurface::FillClips(const std::vector<RECT>& clips, DWORD value)
{
    if (IsWindowed())
        return DDERR_UNSUPPORTED;
    if (IsRenderTarget() && BindFramebuffer()) {
        TakeContext();
        const DWORD argb = DxUnpackArgb(format, value);
        glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
        // glClear obeys the colour mask and the scissor, so the mask is opened and the scissor
        // confines each clear to one clip.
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
    // The clips may cover only a part, and the rest must be current before the whole picture
    // counts as written. Z-buffers come this way, and MemoryWritten passes their depths on.
    EnsureMemory();
    CDxSurface::FillClips(clips, value);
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
    // A framebuffer blit has no colour key, so keyed copies take the quad. So does a source
    // without a framebuffer, whose picture may be in memory only.
    if (source.IsRenderTarget() && !keyed && source.framebuffer) {
        TakeContext();
        // Only the read side changes: this surface is still bound for drawing by the test above.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
        glEnable(GL_SCISSOR_TEST);
        // The scissor limits the blit's writes, so the full rectangles are passed each time and
        // the scaling does not depend on the clip.
        for (const RECT& clip : clips) {
            glScissor(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
            gl.BlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, destRect.left,
                               destRect.top, destRect.right, destRect.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glDisable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    } else {
        const GLuint picture = source.BlitTexture(keyed);
        // BlitTexture may have read the source back, which leaves framebuffer 0 bound.
        BindFramebuffer();
        DrawQuad(picture, source.width, source.height, sourceRect, destRect, int(width), int(height), false, keyed, clips);
    }
    cpuValid = false;
    return DD_OK;
}

HRESULT CGLSurface::CopyInMemory(CGLSurface& source, const RECT& sourceRect, const RECT& destRect,
                                 const std::vector<RECT>& clips, bool keyed)
{
    // The destination is fetched too, because clips or the key may leave some of its pixels
    // untouched and all of it is uploaded afterwards.
    source.EnsureMemory();
    EnsureMemory();
    CopyPixels(source, sourceRect, destRect, clips, keyed);
    MemoryWritten();
    return DD_OK;
}

HRESULT CGLSurface::CompressFrom(CGLSurface& source, const RECT& sourceRect, const RECT& destRect)
{
    // The driver compresses an uncompressed picture given for a DXT5 texture.
    const bool whole = sourceRect.left == 0 && sourceRect.top == 0 && sourceRect.right == LONG(source.width) &&
                       sourceRect.bottom == LONG(source.height) && destRect.left == 0 && destRect.top == 0 &&
                       destRect.right == LONG(width) && destRect.bottom == LONG(height);
    // The upload replaces a complete level and cannot scale, so parts and differing sizes are
    // refused.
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
    // The compressed blocks now exist in GL alone; a later lock fetches them through ReadBack.
    // MemoryWritten is not called here, so the change is counted by hand.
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
    // Screen coordinates become window coordinates: with the window at x = 200, a left edge of 300
    // becomes 100.
    if (windowed) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        dest = {dest.left - x, dest.top - y, dest.right - x, dest.bottom - y};
    }
    int drawableWidth = 0, drawableHeight = 0;
    // The size in pixels, which on high-density displays can exceed the window's own size; turning
    // rows over needs this one.
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    TakeContext();
    if (source.IsRenderTarget() && source.BindFramebuffer()) {
        // The source stays bound for reading. With a drawable 600 high, a dest from 0 to 480
        // becomes 600 to 120, and the reversed order makes the blit turn the picture over.
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The window's framebuffer stores its bottom row first.
        gl.BlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, dest.left,
                           drawableHeight - dest.top, dest.right, drawableHeight - dest.bottom, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    } else {
        const GLuint picture = source.BlitTexture(false);
        // Bound after BlitTexture, and for drawing in place of whatever framebuffer came before.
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
    // One back buffer is supported, so a target may only name that one.
    CGLSurface* back = FindAttached(DDSCAPS_BACKBUFFER);
    if (!back || (target && AsGL(target) != back))
        return DDERR_INVALIDPARAMS;
    if (lost || back->lost)
        return DDERR_SURFACELOST;
    if (locked || back->locked)
        return DDERR_SURFACEBUSY;
    if (!Owner().MakeCurrent())
        return DDERR_GENERIC;
    // Set at each flip, because the flag can differ from one call to the next.
    SDL_GL_SetSwapInterval((flags & DDFLIP_NOVSYNC) ? 0 : 1);
    const RECT all = {0, 0, LONG(width), LONG(height)};
    // The back buffer is copied to the window, not exchanged with the front: both surfaces keep
    // their own GL objects and the back buffer keeps its picture.
    return Present(*back, {0, 0, LONG(back->width), LONG(back->height)}, all, false);
}

// ---- the rest of the surface interface ----

bool CGLSurface::PartsInGL() const
{
    // Part of a picture can be exchanged only if GL has all of it up to date; otherwise the
    // remainder would be lost or old.
    return IsRenderTarget() && !DxIsCompressed(format) && framebuffer && gpuValid;
}

HRESULT CGLSurface::Locking(const RECT* rect, DWORD flags)
{
    // A context is needed only to read back; locking a current picture does without one.
    if (!cpuValid && !Owner().MakeCurrent())
        return DDERR_GENERIC;
    // Only the locked part of a stale picture is read back; the rest stays stale.
    if (rect && !cpuValid && PartsInGL()) {
        TakeContext();
        // cpuValid stays false, so a later lock of another part reads that part for itself.
        ReadColor(*rect);
        return DD_OK;
    }
    return EnsureMemory() ? DD_OK : DDERR_UNSUPPORTED;
}

HRESULT CGLSurface::Unlocked(const RECT* rect, bool readOnly)
{
    if (readOnly) {
        // Writes through a read-only lock are lost: the GL side still holds the picture.
        if ((IsRenderTarget() && gpuValid) || (IsZBuffer() && renderbuffer))
            cpuValid = false;
        return DD_OK;
    }
    if (!Owner().MakeCurrent())
        return DDERR_GENERIC;
    if (IsRenderTarget())
        TakeContext();
    // The memory outside rect may be stale, so uploading all of it would overwrite newer pixels in
    // GL. gpuValid remains true.
    if (rect && PartsInGL()) {
        // The GL side holds the rest of the picture: only the locked part goes back.
        ++changes;
        blitValid = false;
        UploadColor(*rect);
        return DD_OK;
    }
    // Here Locking has made the whole memory current, so all of it may count as the new picture.
    MemoryWritten();
    return DD_OK;
}

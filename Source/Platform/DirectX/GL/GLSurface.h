#pragma once
// A surface: a copy in memory in its exact pixel format and pitch, and its
// OpenGL side. Render targets (3D-device surfaces) keep their picture in a
// texture behind a framebuffer object, stored top row first like DirectDraw's
// memory, and are read back on Lock and written back on Unlock (a lock of a
// rectangle moves that rectangle alone); z-buffers keep their depths in a
// renderbuffer the same way, always whole. Textures keep theirs in
// memory and upload a changed level before it is drawn with. Blits
// onto render targets and onto the window are drawn as quads; blits between
// surfaces in memory are done in memory.
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxSurface.h"
#include "Platform/DirectX/GL/GLFunctions.h"
#include "Platform/DirectX/GL/GLObjects.h"

class CGLDirectDraw;

// Filters and addressing last set on a GL texture, so that draws change only what differs.
struct GLSampler {
    GLint           minFilter = -1;
    GLint           magFilter = -1;
    GLfloat         anisotropy = -1.0f;
    GLint           wrapS = -1;
    GLint           wrapT = -1;
};

class CGLSurface : public CDxSurface, public CDxObject {
public:
                    CGLSurface(CGLDirectDraw& owner, DWORD width, DWORD height, const DDPIXELFORMAT& format,
                               DWORD caps, DWORD caps2, CGLSurface* topLevel = nullptr, DWORD level = 0);
                    ~CGLSurface() override;

    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

    HRESULT         Flip(IDirectDrawSurface7* target, DWORD flags) override;

    bool            IsRenderTarget() const { return (caps & DDSCAPS_3DDEVICE) != 0; }
    bool            IsZBuffer() const { return (caps & DDSCAPS_ZBUFFER) != 0; }
    CGLSurface*     FindAttached(DWORD caps) const { return static_cast<CGLSurface*>(Attached(caps)); }
    CGLSurface*     ZBuffer() const { return FindAttached(DDSCAPS_ZBUFFER); }
    bool            HasStencil() const;                 // an attached z-buffer with stencil bits
    CGLDirectDraw&  Owner() const { return *owner.Get(); }
    CDxSurface*     Peer(IDirectDrawSurface7* surface) const override;

    // For the device. A texture binds to the active unit with every changed level uploaded.
    GLuint          BindTexture();
    bool            TextureReady() const;               // nothing to upload before drawing with it
    GLSampler&      Sampler() { return TopLevel().sampler; }
    DWORD           MipLevels() const { return TopLevel().mipMapCount ? TopLevel().mipMapCount : 1; }
    bool            BindFramebuffer();                  // a render target as the target of drawing
    void            DrawnByDevice();                    // the picture (and the depths) on the GL side are newer
    static DWORD      ChangeCount();                      // grows whenever a picture in memory changes

private:
    CDxClipper*     PeerClipper(IDirectDrawClipper* clipper) const override;
    bool            MakeReady() override;
    bool            ClipDestination(const RECT& dest, std::vector<RECT>& clips) const override;
    HRESULT         FillClips(const std::vector<RECT>& clips, DWORD value) override;
    HRESULT         CopyClips(CDxSurface& source, const RECT& sourceRect, const RECT& destRect,
                              const std::vector<RECT>& clips, bool keyed) override;
    HRESULT         Locking(const RECT* rect, DWORD flags) override;
    HRESULT         Unlocked(const RECT* rect, bool readOnly) override;
    void            SourceKeyChanged() override { blitValid = false; }

    bool            IsWindowed() const;                 // the window's own picture, not a flipping chain
    CGLSurface&     TopLevel() { return topLevel ? *topLevel : *this; }
    const CGLSurface& TopLevel() const { return topLevel ? *topLevel : *this; }
    bool            EnsureMemory();                     // the memory copy up to date; false when it cannot be read
    void            MemoryWritten();                    // the memory copy is newer than the GL side
    bool            ReadBack();
    void            Upload();
    bool            PartsInGL() const;                  // a part can be read from and written to the GL side alone
    void            ReadColor(const RECT& rect);        // a render target's pixels into memory
    void            UploadColor(const RECT& rect);      // and back
    void            EnsureColorTexture();
    GLuint          Renderbuffer();                     // a z-buffer's depth (and stencil) storage
    bool            BindDepthFramebuffer();
    bool            ReadDepth();                        // the renderbuffer's values into memory, in the format
    bool            WriteDepth();                       // the memory's values into the renderbuffer
    GLuint          BlitTexture(bool keyed);            // the picture as RGBA, black-keyed pixels clear
    HRESULT         CopyFrom(CGLSurface& source, const RECT& sourceRect, const RECT& destRect,
                             const std::vector<RECT>& clips, bool keyed);
    HRESULT         CopyInMemory(CGLSurface& source, const RECT& sourceRect, const RECT& destRect,
                                 const std::vector<RECT>& clips, bool keyed);
    HRESULT         CompressFrom(CGLSurface& source, const RECT& sourceRect, const RECT& destRect);
    HRESULT         Present(CGLSurface& source, const RECT& sourceRect, const RECT& destRect, bool windowed);

    CDxRef<CGLDirectDraw> owner;
    CGLSurface*     topLevel;           // the first level of a mip chain; null for the first level itself
    DWORD           level;
    std::vector<BYTE> scratch;            // RGBA rows for conversions
    bool            cpuValid = true;    // the memory copy holds the picture
    bool            gpuValid = false;   // the GL side holds the picture
    bool            blitValid = false;  // the blit texture matches the memory copy
    bool            blitKeyed = false;
    CGLTexture      texture;            // textures and render targets (first level only)
    CGLFramebuffer  framebuffer;        // render targets
    GLuint          framebufferDepth = 0;   // the renderbuffer attached to the framebuffer
    CGLRenderbuffer renderbuffer;       // z-buffers
    CGLFramebuffer  depthFramebuffer;   // z-buffers: the renderbuffer alone
    CGLTexture      blitTexture;
    GLSampler       sampler;
};

CGLSurface* AsGL(IDirectDrawSurface7* surface);

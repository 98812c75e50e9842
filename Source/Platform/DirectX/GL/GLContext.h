#pragma once
// The one OpenGL context of the process, made on a hidden SDL window the
// first time anything needs OpenGL, and moved onto the program's window when
// DirectDraw is given one. It knows what the context can do, keeps the white
// texture bound to a stage without a texture (GL runs a unit's combiner only
// with one), and remembers which device's state is in GL at the moment
// (blits take the context over).
#include "Platform/DirectX/GL/GLFunctions.h"

#include <string>

struct SDL_Window;

struct GLCaps {
    GLint           maxTextureSize = 0;
    GLfloat         maxAnisotropy = 1.0f;   // 1 without EXT_texture_filter_anisotropic
    GLint           textureUnits = 1;
    bool            s3tc = false;           // DXT5 textures
    bool            provokingVertex = false;
    bool            depthClamp = false;     // ARB_depth_clamp
    std::string     renderer;
};

class CGLContext {
public:
    // Null when no OpenGL 2.1 context can be had (no video driver, no GL).
    static CGLContext* Get();

    bool            MakeCurrent(SDL_Window* window);    // null: the hidden window
    void            EnsureCurrent();                    // current on some window: where it is, else the hidden one
    const GLCaps&   Caps() const { return caps; }
    GLuint          WhiteTexture() const { return white; }

    const void*     StateOwner() const { return stateOwner; }
    void            SetStateOwner(const void* owner) { stateOwner = owner; }

private:
                    CGLContext() = default;
    bool            Create();

    SDL_Window*     hidden = nullptr;
    void*           context = nullptr;
    GLCaps          caps;
    GLuint          white = 0;                  // 1x1 opaque white, kept for the process
    const void*     stateOwner = nullptr;       // the device whose state GL holds; null after a blit
};

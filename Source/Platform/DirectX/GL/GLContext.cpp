#include "Platform/DirectX/GL/GLContext.h"

#include <SDL.h>

#include <cstring>

CGLContext* CGLContext::Get()
{
    // Kept for the whole process: GL objects of live surfaces may outlast any owner.
    static CGLContext* context = [] {
        auto made = new CGLContext;
        if (made->Create())
            return made;
        delete made;
        return static_cast<CGLContext*>(nullptr);
    }();
    return context;
}

bool CGLContext::Create()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Drawing goes to framebuffer objects; the window only shows the result.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    hidden = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!hidden)
        return false;
    context = SDL_GL_CreateContext(hidden);
    if (!context || SDL_GL_MakeCurrent(hidden, context) != 0 || !gl.Load()) {
        if (context)
            SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(hidden);
        return false;
    }

    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    auto has = [&](const char* name) { return extensions && std::strstr(extensions, name) != nullptr; };
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &caps.textureUnits);
    caps.s3tc = has("GL_EXT_texture_compression_s3tc");
    caps.provokingVertex = gl.ProvokingVertex != nullptr;
    caps.depthClamp = has("GL_ARB_depth_clamp");
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
        caps.renderer = reinterpret_cast<const char*>(renderer);
    // Mesa's software rasteriser takes seconds over one textured triangle
    // seen nearly edge-on once anisotropic filtering is on (a spinning quad
    // stalls the show): it is offered none.
    const bool software = caps.renderer.find("llvmpipe") != std::string::npos ||
                          caps.renderer.find("softpipe") != std::string::npos;
    if (has("GL_EXT_texture_filter_anisotropic") && !software)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &caps.maxAnisotropy);

    const GLubyte pixel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
}

bool CGLContext::MakeCurrent(SDL_Window* target)
{
    SDL_Window* wanted = target ? target : hidden;
    // SDL's record, not a copy of it: destroying the window the context is
    // current on leaves none current, and a new window may get its address.
    if (SDL_GL_GetCurrentContext() == context && SDL_GL_GetCurrentWindow() == wanted)
        return true;
    return SDL_GL_MakeCurrent(wanted, context) == 0;
}

void CGLContext::EnsureCurrent()
{
    if (SDL_GL_GetCurrentContext() != context)
        MakeCurrent(nullptr);
}

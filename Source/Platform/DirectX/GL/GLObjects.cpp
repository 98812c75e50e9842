/*
 * Makes and deletes OpenGL names of four kinds through one template, choosing the GL call at
 * compile time. Make and Reset both make the context current first, and together they keep a
 * process-wide atomic count of live names.
 */
#include "Platform/DirectX/GL/GLObjects.h"

#include "Platform/DirectX/GL/GLContext.h"

#include <atomic>

namespace {

std::atomic<std::size_t> g_live{0};

template <GLObjectKind Kind> void Generate(GLuint* name)
{
    if constexpr (Kind == GLObjectKind::Texture)
        glGenTextures(1, name);
    else if constexpr (Kind == GLObjectKind::Framebuffer)
        gl.GenFramebuffers(1, name);
    else if constexpr (Kind == GLObjectKind::Renderbuffer)
        gl.GenRenderbuffers(1, name);
    else
        gl.GenBuffers(1, name);
}

template <GLObjectKind Kind> void Delete(const GLuint* name)
{
    if constexpr (Kind == GLObjectKind::Texture)
        glDeleteTextures(1, name);
    else if constexpr (Kind == GLObjectKind::Framebuffer)
        gl.DeleteFramebuffers(1, name);
    else if constexpr (Kind == GLObjectKind::Renderbuffer)
        gl.DeleteRenderbuffers(1, name);
    else
        gl.DeleteBuffers(1, name);
}

} // namespace

template <GLObjectKind Kind> GLuint CGLObject<Kind>::Make()
{
    Reset();
    CGLContext::Get()->EnsureCurrent();
    Generate<Kind>(&name);
    // A failed generation leaves 0, which is not counted; Reset skips 0 too, so the count stays
    // balanced.
    if (name)
        ++g_live;
    return name;
}

template <GLObjectKind Kind> void CGLObject<Kind>::Reset()
{
    if (!name)
        return;
    CGLContext::Get()->EnsureCurrent();
    Delete<Kind>(&name);
    // Cleared so that a second Reset, or the destructor after it, does nothing.
    name = 0;
    --g_live;
}

// The member bodies are visible only here, so each kind must be instantiated here to link.
template class CGLObject<GLObjectKind::Texture>;
template class CGLObject<GLObjectKind::Framebuffer>;
template class CGLObject<GLObjectKind::Renderbuffer>;
template class CGLObject<GLObjectKind::Buffer>;

std::size_t GLLiveObjectCount()
{
    return g_live;
}

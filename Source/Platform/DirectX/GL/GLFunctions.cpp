/*
 * Fills the global table of OpenGL entry points by asking SDL for each name, falling back to the
 * ARB or EXT spelling where the core one is not found. Load runs after a context exists, because
 * the addresses come from the driver behind it, and before any call through gl. Its result covers
 * the required entries; the two optional ones may stay null without making it fail.
 */
#include "Platform/DirectX/GL/GLFunctions.h"

#include <SDL.h>

GLFunctions gl;

namespace {

// Writes the entry even when both lookups fail, so a missing function reads as null. The fallback
// is tried only after the first name gave nothing.
template <class T> bool Find(T& entry, const char* name, const char* fallback = nullptr)
{
    entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (!entry && fallback)
        entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(fallback));
    return entry != nullptr;
}

} // namespace

bool GLFunctions::Load()
{
    // &= does not short-circuit, so one missing function does not keep the later ones from being
    // looked up.
    bool ok = Find(ActiveTexture, "glActiveTexture", "glActiveTextureARB");
    ok &= Find(ClientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB");
    ok &= Find(CompressedTexImage2D, "glCompressedTexImage2D", "glCompressedTexImage2DARB");
    ok &= Find(GetCompressedTexImage, "glGetCompressedTexImage", "glGetCompressedTexImageARB");
    ok &= Find(SecondaryColorPointer, "glSecondaryColorPointer", "glSecondaryColorPointerEXT");
    ok &= Find(GenBuffers, "glGenBuffers", "glGenBuffersARB");
    ok &= Find(DeleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB");
    ok &= Find(BindBuffer, "glBindBuffer", "glBindBufferARB");
    ok &= Find(BufferData, "glBufferData", "glBufferDataARB");
    ok &= Find(GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
    ok &= Find(DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    ok &= Find(BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
    ok &= Find(FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT");
    ok &= Find(FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
    ok &= Find(CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    ok &= Find(BlitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT");
    ok &= Find(GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
    ok &= Find(DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
    ok &= Find(BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
    ok &= Find(RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
    // The results of these two are dropped on purpose. Callers test for them before use: ApplyFog
    // checks FogCoordPointer itself, ApplyRaster a capability flag.
    Find(ProvokingVertex, "glProvokingVertex", "glProvokingVertexEXT");
    Find(FogCoordPointer, "glFogCoordPointer", "glFogCoordPointerEXT");
    return ok;
}

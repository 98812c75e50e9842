/*
 * Declares one table of function pointers, shared by the backend as the global gl, so that a call
 * reads gl.BindBuffer(...) much like a plain OpenGL call. Every pointer is null until Load has
 * run, and calling through one before that is a crash. A new entry needs both a field here and a
 * lookup in Load, which also decides whether it is required.
 */
#pragma once
// The OpenGL entry points above 1.1 that the backend calls, looked up through
// SDL once a context exists. Everything else is plain OpenGL 1.1.
#include <GL/gl.h>
#include <GL/glext.h>

struct GLFunctions {
    PFNGLACTIVETEXTUREPROC              ActiveTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC      ClientActiveTexture = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC       CompressedTexImage2D = nullptr;
    PFNGLGETCOMPRESSEDTEXIMAGEPROC      GetCompressedTexImage = nullptr;
    PFNGLSECONDARYCOLORPOINTERPROC      SecondaryColorPointer = nullptr;
    // Null when the driver has neither spelling; fog taken from the vertices' specular alpha is
    // then left off.
    PFNGLFOGCOORDPOINTERPROC            FogCoordPointer = nullptr;    // optional
    PFNGLGENBUFFERSPROC                 GenBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC              DeleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC                 BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC                 BufferData = nullptr;
    PFNGLGENFRAMEBUFFERSPROC            GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC         DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC            BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC       FramebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC    FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC     CheckFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC            BlitFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC           GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC        DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC           BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC        RenderbufferStorage = nullptr;
    // Needed only to make flat shading take its colour from the first vertex of a primitive.
    PFNGLPROVOKINGVERTEXPROC            ProvokingVertex = nullptr;    // optional

    bool            Load();             // false when a required entry point is missing
};

extern GLFunctions gl;

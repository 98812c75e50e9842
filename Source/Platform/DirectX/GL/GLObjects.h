#pragma once
// Owners of OpenGL object names. Each name goes back to GL once, with the
// context current (a surface may outlive the window it was drawn in), and
// the names alive in the process are counted, so that a device started and
// shut down again and again can be seen to give back all it made.
#include "Platform/DirectX/GL/GLFunctions.h"

#include <cstddef>

enum class GLObjectKind { Texture, Framebuffer, Renderbuffer, Buffer };

template <GLObjectKind Kind> class CGLObject {
public:
                    CGLObject() = default;
                    ~CGLObject() { Reset(); }
                    CGLObject(const CGLObject&) = delete;   // one owner gives the name back
    CGLObject&      operator=(const CGLObject&) = delete;

    operator        GLuint() const { return name; }     // 0 until made
    GLuint          Make();                             // a new name; the one held before is given back
    void            Reset();

private:
    GLuint          name = 0;
};

using CGLTexture      = CGLObject<GLObjectKind::Texture>;
using CGLFramebuffer  = CGLObject<GLObjectKind::Framebuffer>;
using CGLRenderbuffer = CGLObject<GLObjectKind::Renderbuffer>;
using CGLBuffer       = CGLObject<GLObjectKind::Buffer>;

std::size_t         GLLiveObjectCount();                // names of every kind not given back yet

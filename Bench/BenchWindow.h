#pragma once
// A hidden window for the OpenGL backend of the DirectX stand-in, on SDL's
// offscreen driver when there is no display. Null where no OpenGL context
// can be had.
#include "Foundation/Types.h"
#include "Platform/DirectX/GL/GLBackend.h"

#include <SDL.h>

#include <cstdlib>

inline SDL_Window* OpenBenchWindow(u32 width, u32 height)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!UseOpenGLBackend())
        return nullptr;
    return SDL_CreateWindow("bench", 0, 0, int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

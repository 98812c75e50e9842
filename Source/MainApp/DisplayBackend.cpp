#include "MainApp/DisplayBackend.h"

#include "Platform/DirectX/GL/GLBackend.h"
#include "Platform/Window/Window.h"

#include <SDL.h>

bool UseOpenGLDisplay()
{
    if (!UseOpenGLBackend())
        return false;
    // The window layer's handles are its own objects, not SDL windows.
    SetGLWindowResolver(WindowSystem::GetSdlWindow);
    return true;
}

void PrepareDisplayWindow()
{
    WindowSystem::SetNextWindowFlags(SDL_WINDOW_OPENGL);
}

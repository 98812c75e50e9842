#pragma once
// A hidden window for the OpenGL backend of the DirectX stand-in, on SDL's
// offscreen driver when there is no display, and the engine's device on it.
// Null where no OpenGL context can be had.
#include "Foundation/Types.h"
#include "Platform/DirectX/GL/GLBackend.h"
#include "Render/Direct3D7Device.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

inline SDL_Window* OpenBenchWindow(u32 width, u32 height)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!UseOpenGLBackend())
        return nullptr;
    return SDL_CreateWindow("bench", 0, 0, int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

// The engine's device on the window's T&L HAL device, at 32 bits unless
// asked otherwise; false where it cannot be had.
inline bool InitBenchDevice(CDirect3D7Device& device, SDL_Window* window, u32 width, u32 height, u32 depth = 32)
{
    CDisplayDriver* driver = device.GetDriver(0);
    if (!driver)
        return false;
    device.SelectDriver(driver);
    for (u32 i = 0; i < driver->GetDeviceCount(); ++i)
        if (std::strcmp(driver->GetDevice(i)->GetName(), "Direct3D T&L HAL") == 0)
            device.SelectDevice(driver->GetDevice(i));
    return device.GetSelectedDevice() && device.Init(reinterpret_cast<HWND>(window), false, width, height, depth);
}

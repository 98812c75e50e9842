#pragma once
// The Direct3D 7 render device the program opens, on the OpenGL backend of
// the DirectX stand-in, drawing into a hidden window: SDL's offscreen driver
// when there is no display. Open is false where no OpenGL context can be had.
#include "BenchWindow.h"
#include "Platform/DirectX/DxBackend.h"
#include "Render/Direct3D7Device.h"

#include <memory>

class COpenGLDevice {
public:
    bool Open(u32 width, u32 height, u32 depth = 32)
    {
        window = OpenBenchWindow(width, height);
        if (!window)
            return false;
        device = std::make_unique<CDirect3D7Device>();
        device->SetVSync(false);
        if (!InitBenchDevice(*device, window, width, height, depth))
            return false;
        const RECT all{0, 0, LONG(width), LONG(height)};
        device->SetWindowRect(&all);
        return true;
    }

    ~COpenGLDevice()
    {
        device.reset();
        if (window)
            SDL_DestroyWindow(window);
        SetDxBackend(nullptr);
    }

    CDirect3D7Device& Get() { return *device; }

private:
    SDL_Window*     window = nullptr;
    std::unique_ptr<CDirect3D7Device> device;
};

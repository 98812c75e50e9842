#pragma once
// Owners for the objects a caller asks the render device to make: each gives
// its object back to the device that made it exactly once, when reset, when
// another object takes its place or when the owner goes, so a Release and a
// destructor cannot leak it or free it twice. An empty owner gives back
// nothing. The device must outlive its owners.
#include "Render/RenderDevice.h"

#include <utility>

class CSurfaceTexture;
class CTexture;
class CVertexBuffer;

template <class Object, void (CRenderDevice::*GiveBack)(Object*)>
class TDeviceOwner {
public:
                    TDeviceOwner() = default;
                    TDeviceOwner(CRenderDevice* device, Object* object) : device(device), object(object) {}
                    ~TDeviceOwner() { Reset(); }

                    TDeviceOwner(TDeviceOwner&& other) noexcept
                        : device(other.device), object(std::exchange(other.object, nullptr)) {}
    TDeviceOwner&   operator=(TDeviceOwner&& other) noexcept
    {
        if (this != &other) {
            Reset();
            device = other.device;
            object = std::exchange(other.object, nullptr);
        }
        return *this;
    }
                    TDeviceOwner(const TDeviceOwner&) = delete;   // two owners would give it back twice
    TDeviceOwner&   operator=(const TDeviceOwner&) = delete;

    void            Reset()
    {
        if (Object* held = std::exchange(object, nullptr))
            (device->*GiveBack)(held);
    }
    void            Reset(CRenderDevice* newDevice, Object* newObject)
    {
        Reset();
        device = newDevice;
        object = newObject;
    }

    Object*         Get() const { return object; }
    Object*         operator->() const { return object; }
    explicit        operator bool() const { return object != nullptr; }

private:
    CRenderDevice*  device = nullptr;            // not owned
    Object*         object = nullptr;
};

// Textures, render targets included (a render target is a texture).
using CTextureOwner = TDeviceOwner<CTexture, &CRenderDevice::DeleteTexture>;
using CVertexBufferOwner = TDeviceOwner<CVertexBuffer, &CRenderDevice::DeleteVertexBuffer>;
using CSurfaceTextureOwner = TDeviceOwner<CSurfaceTexture, &CRenderDevice::DeleteSurfaceTexture>;

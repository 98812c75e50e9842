#pragma once
// World, view and projection pushed when the scope is made and popped when
// it goes, whichever way the code between leaves.
#include "Render/RenderDevice.h"

class CTransformScope {
public:
    explicit        CTransformScope(CRenderDevice* device) : device(device) { device->PushTransforms(); }
                    ~CTransformScope() { device->PopTransforms(); }

                    CTransformScope(const CTransformScope&) = delete;   // one pop per push
    CTransformScope& operator=(const CTransformScope&) = delete;

private:
    CRenderDevice*  device;                      // not owned
};

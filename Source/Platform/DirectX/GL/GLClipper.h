#pragma once
// A clipper of the OpenGL backend: the shared clipper with its reference count.
#include "Platform/DirectX/Common/DxClipper.h"
#include "Platform/DirectX/Common/DxObject.h"

class CGLClipper : public CDxClipper, public CDxObject {
public:
    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }
};

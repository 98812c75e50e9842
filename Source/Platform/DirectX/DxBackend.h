#pragma once
// The implementation behind DirectDrawEnumerateExA, DirectDrawCreateEx and
// GetDXVersion. The recording backend answers until a program selects
// another one (the OpenGL backend) with SetDxBackend.
#include "Platform/DirectX/DDraw.h"

class CDxBackend {
public:
    virtual         ~CDxBackend() = default;

    virtual HRESULT EnumerateDrivers(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags) = 0;
    // Null or an all-zero GUID opens the primary display driver.
    virtual HRESULT CreateDirectDraw(GUID* guid, LPVOID* object, REFIID iid, IUnknown* outer) = 0;
    virtual void    GetVersion(DWORD* version, DWORD* platform) = 0;
};

void        SetDxBackend(CDxBackend* backend);   // null selects the recording backend again
CDxBackend& GetDxBackend();

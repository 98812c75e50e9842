#pragma once
// The Windows base types, the GUID and the COM root that the DirectX
// interfaces are written in. HWND is opaque here: each backend decides what
// a window is (the GL backend passes its SDL_Window*).
#include "Platform/Kernel/Kernel.h"

#include <cstdint>
#include <cstring>

using ULONGLONG = std::uint64_t;
using LONGLONG  = std::int64_t;

// A GDI region as region data: the header, then nCount RECTs in Buffer.
struct RGNDATAHEADER {
    DWORD dwSize;       // sizeof(RGNDATAHEADER)
    DWORD iType;        // RDH_RECTANGLES
    DWORD nCount;       // rectangles in Buffer
    DWORD nRgnSize;     // bytes of Buffer
    RECT  rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    char          Buffer[1];
};
constexpr DWORD RDH_RECTANGLES = 1;

using REFIID = const IID&;
using REFCLSID = const CLSID&;

// The COM root: objects live until Release returns 0; AddRef and Release
// return the new count.
class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG   AddRef() = 0;
    virtual ULONG   Release() = 0;

protected:
    virtual         ~IUnknown() = default;
};

#pragma once
// The Windows base types, the GUID and the COM root that the DirectX
// interfaces are written in. HWND is opaque here: each backend decides what
// a window is (the GL backend passes its SDL_Window*).
#include <cstdint>
#include <cstring>

using BOOL     = int;
using BYTE     = std::uint8_t;
using WORD     = std::uint16_t;
using DWORD    = std::uint32_t;
using LONG     = std::int32_t;
using ULONG    = std::uint32_t;
using HRESULT  = std::int32_t;
using HANDLE   = void*;
using LPVOID   = void*;
using LPSTR    = char*;
using COLORREF = DWORD;                 // 0x00BBGGRR
using HWND     = struct HWND__*;
using HMONITOR = struct HMONITOR__*;

constexpr BOOL TRUE  = 1;
constexpr BOOL FALSE = 0;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr)    { return hr < 0; }

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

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

struct GUID {
    DWORD Data1;
    WORD  Data2;
    WORD  Data3;
    BYTE  Data4[8];
};
using IID    = GUID;
using CLSID  = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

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

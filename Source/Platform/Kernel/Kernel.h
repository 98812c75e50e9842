#pragma once
// The few kernel calls the engine foundation makes, in their Windows shapes,
// over POSIX. Tests replace the counter, the processor count and the affinity
// call through KernelHooks.
#include <cstdint>
#include <cstring>

using BOOL      = int;
using BYTE      = std::uint8_t;
using WORD      = std::uint16_t;
using DWORD     = std::uint32_t;
using LONG      = std::int32_t;
using ULONG     = std::uint32_t;
using HRESULT   = std::int32_t;
using HANDLE    = void*;
using LPVOID    = void*;
using LPSTR     = char*;
using COLORREF  = DWORD;                 // 0x00BBGGRR
using DWORD_PTR = std::uintptr_t;

constexpr BOOL TRUE  = 1;
constexpr BOOL FALSE = 0;

// Window, monitor and instance handles are opaque; each stand-in gives them meaning.
struct HWND__;
using HWND = HWND__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct POINT {
    LONG x;
    LONG y;
};

struct GUID {
    DWORD Data1;
    WORD  Data2;
    WORD  Data3;
    BYTE  Data4[8];
};

using IID   = GUID;
using CLSID = GUID;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr)    { return hr < 0; }

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

union LARGE_INTEGER {
    struct {
        DWORD         LowPart;
        std::int32_t  HighPart;
    } u;
    std::int64_t QuadPart;
};

struct SYSTEM_INFO {
    DWORD dwNumberOfProcessors;
    DWORD dwPageSize;
};

BOOL   QueryPerformanceCounter(LARGE_INTEGER* value);     // CLOCK_MONOTONIC in nanoseconds
BOOL   QueryPerformanceFrequency(LARGE_INTEGER* value);   // always 1e9
void   GetSystemInfo(SYSTEM_INFO* info);
HANDLE GetCurrentProcess();
// Pins nothing here: the monotonic clock agrees between processors, and pinning
// would crowd the software renderer's and the mixer's threads onto one core.
BOOL   SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);
void   OutputDebugStringA(const char* text);              // to standard error under a debugger only

// Replacements for tests; a null member keeps the real call.
struct KernelHooks {
    BOOL  (*queryCounter)(LARGE_INTEGER*)      = nullptr;
    BOOL  (*queryFrequency)(LARGE_INTEGER*)    = nullptr;
    DWORD (*processorCount)()                  = nullptr;
    BOOL  (*setAffinity)(HANDLE, DWORD_PTR)    = nullptr;
};
void SetKernelHooks(const KernelHooks* hooks);            // null restores the real calls

#pragma once
// The DirectX stand-in for tests: scripted drivers, devices, modes and
// formats; surfaces with real memory; every call recorded with its arguments;
// any result injectable by method name. It draws nothing but colour fills,
// blits and transformed points, so tests look at memory and at the record.
#include "Platform/DirectX/Common/DxEnumeration.h"
#include "Platform/DirectX/D3D.h"
#include "Platform/DirectX/DxBackend.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CRecordingSurface;

// One call as it reached the stand-in.
struct DxCall {
    std::string                  interfaceName;  // "IDirect3DDevice7"; empty for the free functions
    std::string                  method;         // "SetRenderState"
    std::vector<ULONGLONG>             args;           // integers as given, pointers as addresses, floats as their bits
    std::vector<std::vector<BYTE>> data;           // copies of the structures and arrays passed, in argument order
    HRESULT                      result = 0;

    std::string                  Text() const;   // "IDirect3DDevice7::SetRenderState(7, 1) = D3D_OK"
    bool                         Is(std::string_view name) const;   // "Lock" or "IDirectDrawSurface7::Lock"

    template <class T> T         DataAs(size_t index) const;        // data[index] as one T (zeros if short)
    template <class T> std::vector<T> DataArray(size_t index) const;
};

inline ULONGLONG DxArg(const void* pointer) { return ULONGLONG(reinterpret_cast<std::uintptr_t>(pointer)); }
inline ULONGLONG DxArg(float value)         { DWORD bits; std::memcpy(&bits, &value, 4); return bits; }

using DxScriptedDevice = DxDeviceEntry;
using DxScriptedMode = DxDisplayMode;

struct DxScriptedDriver {
    bool            primary = true; // enumerated with a null GUID; opened with null or the zero GUID
    GUID            guid{};
    std::string     name;
    std::string     description;
    std::vector<DxScriptedDevice> devices;
};

// What the stand-in reports; every list may be replaced by a test.
struct DxScript {
    DWORD           dxVersion = 0x700;
    DWORD           dxPlatform = 2;
    std::vector<DxScriptedDriver>  drivers;
    std::vector<DxScriptedMode>    modes;           // in enumeration order (not sorted)
    std::vector<DDPIXELFORMAT>     zBufferFormats;
    std::vector<DDPIXELFORMAT>     textureFormats;  // in the order EnumTextureFormats offers them
    DxScriptedMode                 desktop = {1024, 768, 32};   // the window-mode primary surface
    DDPIXELFORMAT                  format16{};      // the 16-bit display layout (R5G6B5 by default)
    DWORD                          pitchPadding = 16;   // bytes added to each row of an uncompressed surface
};

// One "T&L HAL" and one "HAL" device on the primary driver, modes of 640x480
// to 1024x768 at 16 and 32 bits, z formats 16, 24+8 stencil (as 32) and 32,
// texture formats 565, 555, 1555, 4444, 8888, X8R8G8B8 and DXT5.
DxScript DefaultDxScript();
D3DDEVICEDESC7 DefaultDxDeviceCaps(const GUID& deviceGuid, bool transformAndLight);

class CRecordingBackend : public CDxBackend {
public:
                    CRecordingBackend();
                    ~CRecordingBackend() override;

    HRESULT         EnumerateDrivers(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags) override;
    HRESULT         CreateDirectDraw(GUID* guid, LPVOID* object, REFIID iid, IUnknown* outer) override;
    void            GetVersion(DWORD* version, DWORD* platform) override;

    DxScript&       Script() { return script; }
    void            Reset();                    // default script, empty record, no injections

    const std::vector<DxCall>& Calls() const { return calls; }
    std::vector<DxCall> CallsOf(std::string_view name) const;   // "Lock" or "IDirectDrawSurface7::Lock"
    size_t          CountOf(std::string_view name) const;
    void            ClearCalls() { calls.clear(); }
    void            SetRecording(bool on) { recording = on; }

    // The nth matching call from now returns result and does nothing (nth 0:
    // every matching call until cleared). The name is a method or Interface::Method.
    void            InjectResult(std::string name, HRESULT result, DWORD nth = 0);
    void            ClearInjections() { injections.clear(); }

    void            LoseSurfaces();             // every live surface is lost until restored
    DWORD             LiveObjectCount() const { return liveObjects; }
    DWORD             LiveSurfaceCount() const { return DWORD(surfaces.size()); }

    // Used by the stand-in's objects.
    size_t          BeginCall(const char* interfaceName, const char* method, std::vector<ULONGLONG> args);
    void            AddCallData(size_t call, const void* data, size_t size);
    bool            TakeInjection(size_t call, HRESULT* result);
    HRESULT         EndCall(size_t call, HRESULT result);
    void            ObjectCreated() { ++liveObjects; }
    void            ObjectDestroyed() { --liveObjects; }
    void            SurfaceCreated(CRecordingSurface* surface) { surfaces.insert(surface); }
    void            SurfaceDestroyed(CRecordingSurface* surface) { surfaces.erase(surface); }

private:
    struct Injection {
        std::string name;
        HRESULT     result;
        DWORD         nth;
        DWORD         seen = 0;
    };

    DxScript        script;
    std::vector<DxCall> calls;
    std::vector<Injection> injections;
    std::set<CRecordingSurface*> surfaces;
    DWORD             liveObjects = 0;
    bool            recording = true;
    DxCall          scratch;                    // the call in progress while not recording
};

// The process's recording backend, the default behind the free functions.
CRecordingBackend& RecordingBackend();

template <class T> T DxCall::DataAs(size_t index) const
{
    T value{};
    if (index < data.size() && !data[index].empty())
        std::memcpy(&value, data[index].data(), std::min(sizeof(T), data[index].size()));
    return value;
}

template <class T> std::vector<T> DxCall::DataArray(size_t index) const
{
    std::vector<T> values;
    if (index < data.size()) {
        values.resize(data[index].size() / sizeof(T));
        std::memcpy(values.data(), data[index].data(), values.size() * sizeof(T));
    }
    return values;
}

/*
 * Answers the DirectX entry points from a script and keeps a record of the calls made. A call is
 * opened with BeginCall, may gain copies of its data, is checked against the injected results, and
 * is closed with EndCall, which stores its result. The index from BeginCall ties these steps
 * together. The objects created here share this backend, so their calls land in the same record
 * and meet the same injections.
 */
#include "Platform/DirectX/Recording/RecordingBackend.h"

#include "Platform/DirectX/PixelFormats.h"
#include "Platform/DirectX/Recording/RecordingDirectDraw.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"

#include <cstdio>

std::string DxCall::Text() const
{
    std::string text = interfaceName.empty() ? method : interfaceName + "::" + method;
    text += '(';
    for (size_t i = 0; i < args.size(); ++i) {
        char number[32];
        // Small values such as states and counts print in decimal, larger ones such as addresses
        // and float bits in hex: 7 stays 7, 65536 becomes 0x10000.
        std::snprintf(number, sizeof(number), args[i] < 0x10000 ? "%llu" : "0x%llX", (unsigned long long)args[i]);
        text += (i ? ", " : "") + std::string(number);
    }
    text += ") = ";
    const char* name = DxResultName(result);
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", unsigned(result));
    return text + (name ? name : code);
}

bool DxCall::Is(std::string_view name) const
{
    if (name == method)
        return true;
    // The length test comes first, so the interface, the "::" and the method must fill the name
    // exactly without overlapping. "IDirectDrawSurface7::Lock" passes with 19 + 2 + 4 = 25
    // characters.
    return name.size() == interfaceName.size() + 2 + method.size() && name.starts_with(interfaceName) &&
           name.substr(interfaceName.size(), 2) == "::" && name.ends_with(method);
}

D3DDEVICEDESC7 DefaultDxDeviceCaps(const GUID& deviceGuid, bool transformAndLight)
{
    D3DDEVICEDESC7 caps{};
    // Transform and lighting adds one capability flag; apart from the GUID, all else is the same
    // for both kinds of device.
    caps.dwDevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                     D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                     (transformAndLight ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0);
    D3DPRIMCAPS prim{};
    prim.dwSize = sizeof(D3DPRIMCAPS);
    prim.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                        D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGRANGE;
    prim.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA;
    prim.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_LINEARMIPLINEAR |
                               D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                               D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.dpcLineCaps = prim;
    caps.dpcTriCaps = prim;
    caps.dwDeviceRenderBitDepth = 0x00000500;   // DDBD_16 | DDBD_32
    caps.dwDeviceZBufferBitDepth = 0x00000D00;  // DDBD_16 | DDBD_24 | DDBD_32
    caps.dwMinTextureWidth = caps.dwMinTextureHeight = 1;
    caps.dwMaxTextureWidth = caps.dwMaxTextureHeight = 2048;
    caps.dwMaxTextureRepeat = 2048;
    caps.dwMaxTextureAspectRatio = 2048;
    caps.dwMaxAnisotropy = 1;
    caps.wMaxTextureBlendStages = 8;
    caps.wMaxSimultaneousTextures = 2;
    caps.dwMaxActiveLights = 8;
    caps.dvMaxVertexW = 1.0e10f;
    caps.deviceGUID = deviceGuid;
    return caps;
}

DxScript DefaultDxScript()
{
    DxScript script;
    DxScriptedDriver driver;
    driver.primary = true;
    driver.name = "display";
    driver.description = "Primary Display Driver";
    driver.devices.push_back({"Direct3D T&L HAL", "Microsoft Direct3D Hardware Transform and Lighting acceleration capable device",
                              DefaultDxDeviceCaps(IID_IDirect3DTnLHalDevice, true)});
    driver.devices.push_back({"Direct3D HAL", "Microsoft Direct3D Hardware acceleration through Direct3D HAL",
                              DefaultDxDeviceCaps(IID_IDirect3DHALDevice, false)});
    script.drivers.push_back(driver);
    script.modes = {{1024, 768, 16}, {640, 480, 16}, {800, 600, 16}, {1024, 768, 32}, {640, 480, 32}, {800, 600, 32}};
    // The second format keeps its depth in the low 24 bits and its stencil in the top 8 of a
    // 32-bit value.
    script.zBufferFormats = {DxZBufferFormat(16, 0xFFFF), DxZBufferFormat(32, 0x00FFFFFF, 8, 0xFF000000),
                             DxZBufferFormat(32, 0xFFFFFFFF)};
    script.textureFormats = {DxFormatR5G6B5(),   DxFormatX1R5G5B5(), DxFormatA1R5G5B5(), DxFormatA4R4G4B4(),
                             DxFormatA8R8G8B8(), DxFormatX8R8G8B8(), DxFourCCFormat(FOURCC_DXT5)};
    script.format16 = DxFormatR5G6B5();
    return script;
}

CRecordingBackend::CRecordingBackend()
    : script(DefaultDxScript())
{
}

CRecordingBackend::~CRecordingBackend() = default;

void CRecordingBackend::Reset()
{
    // Live surfaces and the object count are left alone, because objects made before the reset
    // still take themselves off when they are destroyed.
    script = DefaultDxScript();
    calls.clear();
    injections.clear();
    recording = true;
}

HRESULT CRecordingBackend::EnumerateDrivers(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags)
{
    CRecordedCall call(*this, "DirectDrawEnumerateExA", {DxArg(context), flags});
    // An injected result comes before the argument checks, so it is returned even for a null
    // callback, and no driver is enumerated.
    if (call.Injected())
        return call.Result();
    if (!callback)
        return call.Return(DDERR_INVALIDPARAMS);
    const std::vector<DxScriptedDriver> drivers = script.drivers;   // the callback may change the script
    for (const DxScriptedDriver& driver : drivers) {
        if (!driver.primary && !(flags & DDENUM_ATTACHEDSECONDARYDEVICES))
            continue;
        // The callback takes writable pointers, so each driver is handed over in local copies.
        // Cancelling ends the loop but still counts as success.
        GUID guid = driver.guid;
        std::string description = driver.description, name = driver.name;
        if (callback(driver.primary ? nullptr : &guid, description.data(), name.data(), context, nullptr) == DDENUMRET_CANCEL)
            break;
    }
    return call.Return(DD_OK);
}

HRESULT CRecordingBackend::CreateDirectDraw(GUID* guid, LPVOID* object, REFIID iid, IUnknown* outer)
{
    CRecordedCall call(*this, "DirectDrawCreateEx", {DxArg(guid), DxArg(object), DxArg(outer)});
    call.Data(guid).Data(&iid);
    // Cleared ahead of the injection and the checks, so that every failing path leaves the caller
    // with null.
    if (object)
        *object = nullptr;
    if (call.Injected())
        return call.Result();
    if (!object || outer || iid != IID_IDirectDraw7)
        return call.Return(DDERR_INVALIDPARAMS);
    // When this is false, guid is known not to be null, which lets the loop dereference it. A
    // primary driver is found only through a null or zero GUID, not through its own.
    const bool primary = !guid || *guid == GUID{};
    for (const DxScriptedDriver& driver : script.drivers) {
        if (primary ? driver.primary : (!driver.primary && driver.guid == *guid)) {
            *object = static_cast<IDirectDraw7*>(new CRecordingDirectDraw(*this, driver));
            return call.Return(DD_OK);
        }
    }
    return call.Return(DDERR_INVALIDDIRECTDRAWGUID);
}

void CRecordingBackend::GetVersion(DWORD* version, DWORD* platform)
{
    CRecordedCall call(*this, "GetDXVersion");
    if (version)
        *version = script.dxVersion;
    if (platform)
        *platform = script.dxPlatform;
    call.Return(DD_OK);
}

// The matches are copies, so they stay usable after the record grows or is cleared.
std::vector<DxCall> CRecordingBackend::CallsOf(std::string_view name) const
{
    std::vector<DxCall> found;
    for (const DxCall& call : calls)
        if (call.Is(name))
            found.push_back(call);
    return found;
}

size_t CRecordingBackend::CountOf(std::string_view name) const
{
    return size_t(std::count_if(calls.begin(), calls.end(), [&](const DxCall& call) { return call.Is(name); }));
}

void CRecordingBackend::InjectResult(std::string name, HRESULT result, DWORD nth)
{
    injections.push_back({std::move(name), result, nth});
}

void CRecordingBackend::LoseSurfaces()
{
    for (CRecordingSurface* surface : surfaces)
        surface->SetLost(true);
}

// Hands out an index rather than a pointer, since further calls may move the vector's elements
// while this one is open. With recording off, the call goes into the one scratch slot, which the
// next call overwrites, and SIZE_MAX stands for it.
size_t CRecordingBackend::BeginCall(const char* interfaceName, const char* method, std::vector<ULONGLONG> args)
{
    DxCall& call = recording ? calls.emplace_back() : scratch;
    call = DxCall{interfaceName, method, std::move(args), {}, 0};
    return recording ? calls.size() - 1 : SIZE_MAX;
}

void CRecordingBackend::AddCallData(size_t call, const void* data, size_t size)
{
    if (call == SIZE_MAX)
        return;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    calls[call].data.emplace_back(bytes, bytes + size);
}

// Looks for an injection matching the call, in the order they were added. With nth 3, two calls
// pass and are counted, and the third takes the result and removes the entry. The search stops at
// the entry that fires, so later entries don't count that call: with nth 1 and then nth 2 for one
// name, the first and third calls are hit. When nothing fires, result is left untouched.
bool CRecordingBackend::TakeInjection(size_t call, HRESULT* result)
{
    const DxCall& made = call == SIZE_MAX ? scratch : calls[call];
    for (auto it = injections.begin(); it != injections.end(); ++it) {
        if (!made.Is(it->name))
            continue;
        ++it->seen;
        if (it->nth == 0) {
            *result = it->result;
            return true;
        }
        if (it->seen == it->nth) {
            *result = it->result;
            injections.erase(it);
            return true;
        }
    }
    return false;
}

HRESULT CRecordingBackend::EndCall(size_t call, HRESULT result)
{
    if (call != SIZE_MAX)
        calls[call].result = result;
    // The result is passed through even when nothing is recorded, so a method can return it
    // directly.
    return result;
}

CRecordingBackend& RecordingBackend()
{
    static CRecordingBackend* backend = new CRecordingBackend;   // outlives every static object that may hold DirectX objects
    return *backend;
}

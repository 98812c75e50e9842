/*
 * Runs driver, device, mode and format enumeration, object creation and the version probe through
 * the DirectX entry points, and compares the results with what the installed backend should
 * supply. The callbacks append to a Listed, or to a plain vector of pixel formats, that arrives
 * through the untyped context pointer, so each callback must be given the type it casts to. The
 * first test uses the backend's default lists, the second edits the script before enumerating, and
 * the last installs another backend and then puts the recording one back.
 */
#include "DxFixture.h"

#include <string>
#include <vector>

namespace {

// Entries at the same index belong together: drivers with nullGuid, and devices with hardware. The
// callbacks only append, so an object used for a second enumeration of the same kind has to be
// emptied first.
struct Listed {
    std::vector<std::string> drivers;
    std::vector<bool>        nullGuid;
    std::vector<std::string> devices;
    std::vector<bool>        hardware;
    std::vector<std::string> modes;
};

BOOL OnDriver(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR)
{
    auto listed = static_cast<Listed*>(context);
    // The description arrives before the name but is stored after it, giving for example
    // "display/Primary Display Driver".
    listed->drivers.push_back(std::string(name) + "/" + description);
    listed->nullGuid.push_back(guid == nullptr);
    return DDENUMRET_OK;
}

HRESULT OnDevice(LPSTR, LPSTR name, D3DDEVICEDESC7* desc, LPVOID context)
{
    auto listed = static_cast<Listed*>(context);
    listed->devices.push_back(name);
    // Only the rasterization bit is kept, so the T&L device and the plain HAL device both come out
    // as true.
    listed->hardware.push_back((desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0);
    return D3DENUMRET_OK;
}

HRESULT OnMode(DDSURFACEDESC2* mode, LPVOID context)
{
    // Width, height and bit count are joined in that order, so a 640 by 480 mode of 16 bits reads
    // "640x480x16".
    static_cast<Listed*>(context)->modes.push_back(std::to_string(mode->dwWidth) + "x" + std::to_string(mode->dwHeight) +
                                                  "x" + std::to_string(mode->ddpfPixelFormat.dwRGBBitCount));
    return DDENUMRET_OK;
}

HRESULT CollectFormat(DDPIXELFORMAT* format, LPVOID context)
{
    // The format is stored by value, so the list stays usable after the enumeration has ended.
    static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*format);
    return D3DENUMRET_OK;
}

HRESULT StopAtFirst(DDPIXELFORMAT* format, LPVOID context)
{
    // The format is recorded before the cancel is returned, so a stopped enumeration leaves one
    // entry and not none.
    static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*format);
    return D3DENUMRET_CANCEL;
}

class DxEnumerationTest : public DxTest {};

} // namespace

TEST_F(DxEnumerationTest, ListsThePrimaryDriverItsDevicesAndModesThroughTheCallbacks)
{
    Listed listed;
    // All three kinds of extra driver are asked for, so the single entry expected below comes from
    // the default list and not from the flags.
    const DWORD flags = DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES;
    ASSERT_EQ(DirectDrawEnumerateExA(OnDriver, &listed, flags), DD_OK);
    EXPECT_EQ(listed.drivers, std::vector<std::string>{"display/Primary Display Driver"});
    EXPECT_EQ(listed.nullGuid, std::vector<bool>{true});

    // The primary driver opens with a pointer to the zero GUID as well as with null.
    GUID zero{};
    void* object = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(&zero, &object, IID_IDirectDraw7, nullptr), DD_OK);
    auto directDraw = static_cast<IDirectDraw7*>(object);
    const DxCall create = RecordingBackend().CallsOf("DirectDrawCreateEx").back();
    // The recorded argument is the pointer itself, while DataAs reads the GUID recorded from
    // behind it. Together they tell a pointer to a zero GUID from a null pointer.
    EXPECT_NE(create.args[0], 0u);
    EXPECT_EQ(create.DataAs<GUID>(0), zero);

    IDirect3D7* direct3D = nullptr;
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)), S_OK);
    ASSERT_EQ(direct3D->EnumDevices(OnDevice, &listed), D3D_OK);
    EXPECT_EQ(listed.devices, (std::vector<std::string>{"Direct3D T&L HAL", "Direct3D HAL"}));
    EXPECT_EQ(listed.hardware, (std::vector<bool>{true, true}));

    ASSERT_EQ(directDraw->EnumDisplayModes(0, nullptr, &listed, OnMode), DD_OK);
    // The comparison is ordered: the 16-bit modes come first, and within a bit depth the modes are
    // not sorted by size.
    EXPECT_EQ(listed.modes, (std::vector<std::string>{"1024x768x16", "640x480x16", "800x600x16", "1024x768x32",
                                                      "640x480x32", "800x600x32"}));

    std::vector<DDPIXELFORMAT> zFormats;
    ASSERT_EQ(direct3D->EnumZBufferFormats(IID_IDirect3DHALDevice, CollectFormat, &zFormats), D3D_OK);
    ASSERT_EQ(zFormats.size(), 3u);
    EXPECT_EQ(zFormats[0].dwZBufferBitDepth, 16u);
    EXPECT_FALSE(zFormats[0].dwFlags & DDPF_STENCILBUFFER);
    EXPECT_EQ(zFormats[1].dwZBufferBitDepth, 32u);
    EXPECT_TRUE(zFormats[1].dwFlags & DDPF_STENCILBUFFER);
    EXPECT_EQ(direct3D->EnumZBufferFormats(IID_IDirect3DRGBDevice, CollectFormat, &zFormats), DDERR_INVALIDPARAMS);

    // Direct3D is given back first, and the DirectDraw release after it is expected to bring the
    // count to 0.
    direct3D->Release();
    EXPECT_EQ(directDraw->Release(), 0u);
}

TEST_F(DxEnumerationTest, ScriptedListsReplaceTheDefaultsAndCancelStops)
{
    // This is a reference to the backend's own script, so the edits below act at once and have to
    // come before the calls that read them.
    DxScript& script = RecordingBackend().Script();
    DxScriptedDriver second;
    second.primary = false;
    second.guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    second.name = "second";
    second.description = "Second Display";
    // The driver is added behind the default primary one, whereas the modes and texture formats
    // below replace their lists entirely.
    script.drivers.push_back(second);
    script.modes = {{320, 200, 8}};
    script.textureFormats = {DxFormatA4R4G4B4(), DxFourCCFormat(FOURCC_DXT5)};

    Listed listed;
    ASSERT_EQ(DirectDrawEnumerateExA(OnDriver, &listed, 0), DD_OK);
    EXPECT_EQ(listed.drivers.size(), 1u);       // secondary drivers only with DDENUM_ATTACHEDSECONDARYDEVICES
    // Without this reset the next call would append to the first result, and nullGuid would hold
    // true, true, false.
    listed = {};
    ASSERT_EQ(DirectDrawEnumerateExA(OnDriver, &listed, DDENUM_ATTACHEDSECONDARYDEVICES), DD_OK);
    EXPECT_EQ(listed.nullGuid, (std::vector<bool>{true, false}));

    void* object = nullptr;
    // The script holds a copy of this driver, so it is found by the value of the GUID and not by
    // its address.
    ASSERT_EQ(DirectDrawCreateEx(&second.guid, &object, IID_IDirectDraw7, nullptr), DD_OK);
    auto directDraw = static_cast<IDirectDraw7*>(object);
    ASSERT_EQ(directDraw->EnumDisplayModes(0, nullptr, &listed, OnMode), DD_OK);
    EXPECT_EQ(listed.modes, std::vector<std::string>{"320x200x8"});
    IDirect3D7* direct3D = nullptr;
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)), S_OK);
    ASSERT_EQ(direct3D->EnumDevices(OnDevice, &listed), D3D_OK);
    EXPECT_TRUE(listed.devices.empty());        // the second driver offers no 3D device
    direct3D->Release();
    directDraw->Release();

    GUID unknown{9, 9, 9, {}};
    EXPECT_EQ(DirectDrawCreateEx(&unknown, &object, IID_IDirectDraw7, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
    // The variable still held the pointer released above, so null here shows that the failed call
    // overwrote it.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirect3D7, nullptr), DDERR_INVALIDPARAMS);

    // Texture formats in the scripted order; cancelling stops the enumeration.
    directDraw = OpenDirectDraw(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)), S_OK);
    DDSURFACEDESC2 desc = Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, 8, 8);
    IDirectDrawSurface7* target = Create(directDraw, desc);
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, target, &device), D3D_OK);
    std::vector<DDPIXELFORMAT> formats;
    ASSERT_EQ(device->EnumTextureFormats(CollectFormat, &formats), D3D_OK);
    ASSERT_EQ(formats.size(), 2u);
    // In A4R4G4B4 alpha takes the top four of the 16 bits, which is 0xF000.
    EXPECT_EQ(formats[0].dwRGBAlphaBitMask, 0xF000u);
    EXPECT_EQ(formats[1].dwFourCC, FOURCC_DXT5);
    // Emptied so that the count after the cancelled run is 1 and not 3. The cancelled enumeration
    // itself still returns D3D_OK.
    formats.clear();
    ASSERT_EQ(device->EnumTextureFormats(StopAtFirst, &formats), D3D_OK);
    EXPECT_EQ(formats.size(), 1u);
    device->Release();
    target->Release();
    direct3D->Release();
    directDraw->Release();
}

TEST_F(DxEnumerationTest, VersionProbeReportsTheScriptedVersion)
{
    DWORD version = 0, platform = 0;
    GetDXVersion(&version, &platform);
    EXPECT_EQ(version, 0x700u);
    EXPECT_EQ(platform, 2u);
    // The version is taken from the script at the time of the call, so the change shows without
    // installing the backend again.
    RecordingBackend().Script().dxVersion = 0x600;
    GetDXVersion(&version, &platform);
    EXPECT_EQ(version, 0x600u);
}

TEST_F(DxEnumerationTest, AnotherBackendTakesTheFreeFunctions)
{
    // This object is local to the test, so it must be uninstalled before the test returns.
    struct Refusing : CDxBackend {
        HRESULT EnumerateDrivers(LPDDENUMCALLBACKEXA, LPVOID, DWORD) override { return DDERR_NODIRECTDRAWHW; }
        HRESULT CreateDirectDraw(GUID*, LPVOID*, REFIID, IUnknown*) override { return DDERR_NODIRECTDRAWHW; }
        void GetVersion(DWORD* version, DWORD* platform) override { *version = 0x300; *platform = 1; }
    } refusing;
    SetDxBackend(&refusing);
    DWORD version = 0, platform = 0;
    GetDXVersion(&version, &platform);
    EXPECT_EQ(version, 0x300u);
    // The null context is acceptable only because this backend returns without calling OnDriver,
    // which would write through it.
    EXPECT_EQ(DirectDrawEnumerateExA(OnDriver, nullptr, 0), DDERR_NODIRECTDRAWHW);
    // Null selects the recording backend again, which the comparison of addresses confirms.
    SetDxBackend(nullptr);
    EXPECT_EQ(&GetDxBackend(), &RecordingBackend());
}

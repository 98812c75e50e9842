/*
 * Takes the device through DirectDraw start-up, presenting, back buffer locking and error texts on
 * the recording backend. Start-up needs a driver, device and mode selected first; Init then
 * creates the surfaces, attaches a z-buffer and only then creates the Direct3D device. Windowed
 * and full-screen modes take different routes to the back buffer, so many tests run both. Failures
 * are injected by method name and occurrence, and show up as error text, log lines or Restore
 * calls.
 */
#include "DeviceFixture.h"

namespace {

using DirectDrawDeviceTest = DeviceTest;

// Removes calls whose number is incidental to the order being tested, such as state defaults and
// reference counting.
std::vector<std::string> Without(std::vector<std::string> names, const std::vector<std::string>& dropped)
{
    std::erase_if(names, [&](const std::string& n) { return std::find(dropped.begin(), dropped.end(), n) != dropped.end(); });
    return names;
}

TEST_F(DirectDrawDeviceTest, WindowInitOpensSurfacesInOrder)
{
    Make();
    Select(0, 640, 480, 32);
    // Enumeration and selection make calls of their own; dropping them leaves the sequence of Init
    // alone.
    RecordingBackend().ClearCalls();
    ASSERT_TRUE(device->Init(Window(), false, 0, 0, 0));
    // The first surface is the visible one with a clipper tied to the window, the second the back
    // buffer with a clip list. The z-buffer is attached before CreateDevice, since Direct3D 7
    // expects it on the target by then.
    const std::vector<std::string> expected = {
        "DirectDrawCreateEx", "SetCooperativeLevel", "CreateSurface", "CreateClipper", "SetHWnd", "SetClipper",
        "CreateSurface", "CreateClipper", "SetClipList", "SetClipper", "GetPixelFormat", "QueryInterface",
        "EnumZBufferFormats", "CreateSurface", "AddAttachedSurface", "CreateDevice", "SetViewport"};
    std::vector<std::string> methods = Without(Methods(), {"SetRenderState", "SetTextureStageState", "GetCaps", "AddRef", "Release"});
    EXPECT_EQ(methods, expected);
    EXPECT_EQ(RecordingBackend().CallsOf("SetCooperativeLevel")[0].args[1], DDSCL_NORMAL | DDSCL_FPUSETUP);
    EXPECT_EQ(Back()->Width(), 640u);
    // Comparing against both bits makes sure both are set; testing for non-zero would accept
    // either one.
    EXPECT_EQ(Back()->Caps() & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    EXPECT_TRUE(Logged("Using 640x480x32 video mode."));
    EXPECT_EQ(device->redMask, 0x00FF0000u);
    EXPECT_TRUE(device->initialised);
    EXPECT_EQ(device->backBufferRect.right, 640);
    EXPECT_EQ(device->backBufferRect.bottom, 480);
}

TEST_F(DirectDrawDeviceTest, FullScreenInitSetsTheModeAndTakesTheFlipChainsBackBuffer)
{
    Script().desktop.bitsPerPixel = 16;     // no desktop-depth rule in full screen
    Make();
    Select(0, 800, 600, 32);
    RecordingBackend().ClearCalls();
    ASSERT_TRUE(device->Init(Window(), true, 0, 0, 0));
    EXPECT_EQ(RecordingBackend().CallsOf("SetCooperativeLevel")[0].args[1],
              DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP);
    const DxCall mode = RecordingBackend().CallsOf("SetDisplayMode")[0];
    EXPECT_EQ(mode.args, (std::vector<u64>{800, 600, 32, 0, 0}));
    const auto chain = RecordingBackend().CallsOf("CreateSurface")[0].DataAs<DDSURFACEDESC2>(0);
    EXPECT_EQ(chain.dwBackBufferCount, 1u);
    // One complex surface holds the whole flip chain, so the back buffer is fetched with
    // GetAttachedSurface and not created separately.
    EXPECT_EQ(chain.ddsCaps.dwCaps, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY |
                                        DDSCAPS_3DDEVICE);
    EXPECT_EQ(RecordingBackend().CountOf("GetAttachedSurface"), 1u);
    EXPECT_TRUE(Back()->Caps() & DDSCAPS_BACKBUFFER);
    EXPECT_EQ(device->width, 800u);
}

TEST_F(DirectDrawDeviceTest, SecondInitChangesNothing)
{
    Open();
    // InitDirectDraw answers false when already initialised, while Init treats the same situation
    // as success. Neither reaches the backend.
    EXPECT_FALSE(device->InitDirectDraw(Window(), false, 0, 0, 0));
    EXPECT_TRUE(device->Init(Window(), false, 0, 0, 0));
    EXPECT_EQ(RecordingBackend().Calls().size(), 0u);
}

TEST_F(DirectDrawDeviceTest, InitWithoutSelectionFails)
{
    Make();
    // The checks run in the order driver, device, mode, so each selection moves the failure on to
    // the next message.
    EXPECT_EQ(ErrorOf([&] { device->Init(Window(), false, 0, 0, 0); }), "No driver selected.");
    device->SelectDriver(device->GetDriver(0));
    EXPECT_EQ(ErrorOf([&] { device->Init(Window(), false, 0, 0, 0); }), "No device selected.");
    device->SelectDevice(device->GetDriver(0)->GetDevice(0));
    EXPECT_EQ(ErrorOf([&] { device->Init(Window(), false, 0, 0, 0); }), "No video mode selected.");
}

TEST_F(DirectDrawDeviceTest, ExplicitSizeBecomesTheSelectedMode)
{
    Make();
    Select(0, 640, 480, 32);
    // Non-zero sizes override the selected 640 by 480. The resulting mode matches no enumerated
    // entry, which is why its info is null.
    device->Init(Window(), false, 320, 200, 32);
    ASSERT_NE(device->GetSelectedMode(), nullptr);
    EXPECT_EQ(device->GetSelectedMode()->width, 320u);
    EXPECT_EQ(device->GetSelectedMode()->info, nullptr);
    EXPECT_EQ(Back()->Height(), 200u);
}

TEST_F(DirectDrawDeviceTest, WindowOnADesktopOfAnotherDepthFails)
{
    Script().desktop.bitsPerPixel = 16;
    Make();
    // The mode asks for 32 bits while the desktop has 16; a window can't change the desktop, so
    // Init stops.
    Select(0, 640, 480, 32);
    EXPECT_EQ(ErrorOf([&] { device->Init(Window(), false, 0, 0, 0); }),
              "Please set your desktop Color depth to 32 bits per pixel.");
}

// Each failing step ends Init with its own message; what was made is given back.
TEST_F(DirectDrawDeviceTest, InitFailuresNameTheirStep)
{
    struct Case {
        bool        fullScreen;
        const char* method;
        // Which matching call fails, counted from the injection. In a window CreateSurface 1, 2
        // and 3 are the front buffer, back buffer and z-buffer.
        u32         nth;
        std::string message;
    };
    const std::string dd = CDirectDrawDevice::DDErrorText(DDERR_GENERIC);
    // The same code gives different texts: the Direct3D table doesn't know DDERR_GENERIC and
    // returns its fallback.
    const std::string d3d = CDirectDrawDevice::D3DErrorText(DDERR_GENERIC);
    // CreateClipper 2 in a window and 1 in full screen reach the same step, the back buffer's
    // clipper, because only a window needs one for the visible surface.
    const Case cases[] = {
        {false, "DirectDrawCreateEx", 1, "DirectDraw Init Failed : DirectDrawCreate\nDescription : " + dd},
        {false, "SetCooperativeLevel", 1, "DirectDraw Init Failed : SetCooperativeLevel\nDescription : " + dd},
        {true, "SetCooperativeLevel", 1, "DirectDraw Init Failed : SetCooperativeLevel\nDescription : " + dd},
        {true, "SetDisplayMode", 1, "DirectDraw Init Failed : SetDisplayMode\nDescription : " + dd},
        {false, "CreateSurface", 1, "DirectDraw Init Failed : CreateSurface (FrontBuffer)\nDescription : " + dd},
        {false, "CreateSurface", 2, "DirectDraw Init Failed : CreateSurface (BackBuffer)\nDescription : " + dd},
        {true, "CreateSurface", 1, "DirectDraw Init Failed : CreateSurface\nDescription : " + dd},
        {true, "GetAttachedSurface", 1, "DirectDraw Init Failed : GetAttachedSurface\nDescription : " + dd},
        {false, "CreateClipper", 2, "DirectDraw Init Failed -> CreateClipper\nDescription : " + dd},
        {true, "CreateClipper", 1, "DirectDraw Init Failed -> CreateClipper\nDescription : " + dd},
        {false, "SetClipper", 2, "DirectDraw Init Failed -> SetClipper\nDescription : " + dd},
        {false, "IDirectDraw7::QueryInterface", 1, "Can't create Query Direct3D.\n[" + d3d + "]"},
        {false, "CreateSurface", 3, "Can't initialise ZBuffer. [" + dd + "]"},
        {false, "AddAttachedSurface", 1, "Can't attach ZBuffer to Backbuffer. [" + dd + "]"},
        {false, "CreateDevice", 1, "Can't create Direct3D Device.\n[" + d3d + "]\n[" + dd + "]"},
        {false, "SetViewport", 1, "Can't set view port.\n[" + d3d + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.nth));
        Make();
        Select(0, 640, 480, 32);
        // Injected after selection, so calls made while enumerating don't shift the count.
        RecordingBackend().InjectResult(c.method, DDERR_GENERIC, c.nth);
        EXPECT_EQ(ErrorOf([&] { device->Init(Window(), c.fullScreen, 0, 0, 0); }), c.message);
        device.reset();
        RecordingBackend().ClearInjections();
        // Once the device is gone nothing may be left alive, however far Init got before failing.
        EXPECT_EQ(RecordingBackend().LiveObjectCount(), 0u);
    }
}

TEST_F(DirectDrawDeviceTest, ColourFillUsesTruncatedClampedComponents)
{
    Open();
    struct Case { f32 r, g, b; u32 expected; };
    // Components are clamped to 0..1 and then truncated: 0.5 * 255 = 127.5 becomes 0x7F, 2 becomes
    // 0xFF and -1 becomes 0.
    const Case cases[] = {{0, 0, 0, 0x000000}, {1, 0.5f, 0, 0xFF7F00}, {2, -1, 0.5f, 0xFF007F}};
    for (const Case& c : cases) {
        // The qualified name bypasses virtual dispatch, so this runs the DirectDraw colour fill
        // and not the Direct3D clear. With flags 1 it still fills, where the Direct3D version
        // would leave colour alone.
        device->CDirectDrawDevice::SetClearColor(c.r, c.g, c.b, 0.3f);
        EXPECT_TRUE(device->CDirectDrawDevice::Clear(1));
        EXPECT_EQ(Back()->ReadPixel(5, 7) & 0x00FFFFFF, c.expected);
        EXPECT_EQ(RecordingBackend().Calls().back().args[3], DDBLT_COLORFILL | DDBLT_ASYNC);
        // The fill colour has its top byte set, while the pixel check above masks that byte out.
        EXPECT_EQ(RecordingBackend().Calls().back().DataAs<DDBLTFX>(2).dwFillColor, 0xFF000000u | c.expected);
    }
}

TEST_F(DirectDrawDeviceTest, PresentBlitsOrFlipsAndRestoresLostSurfaces)
{
    struct Case {
        bool fullScreen;
        bool vsync;
        bool lost;
    };
    const Case cases[] = {{false, true, false}, {false, true, true}, {true, true, false}, {true, false, false},
                          {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fullScreen) + std::to_string(c.vsync) + std::to_string(c.lost));
        Open(c.fullScreen);
        device->SetVSync(c.vsync);
        const RECT client = {10, 20, 330, 260};
        // The window rectangle is the destination of the blit; the source stays the whole 640-wide
        // back buffer.
        device->SetWindowRect(&client);
        if (c.lost)
            RecordingBackend().LoseSurfaces();
        EXPECT_TRUE(device->Flip(0));
        if (!c.fullScreen) {
            const DxCall blit = RecordingBackend().CallsOf("Blt")[0];
            EXPECT_EQ(blit.args[3], DDBLT_WAIT);
            EXPECT_EQ(blit.DataAs<RECT>(0).left, 10);
            EXPECT_EQ(blit.DataAs<RECT>(1).right, 640);
        } else {
            // Full screen flips, and only drops the wait for the vertical blank when vsync is off.
            EXPECT_EQ(RecordingBackend().CallsOf("Flip")[0].args[1], c.vsync ? 0u : DDFLIP_NOVSYNC);
        }
        // Lost surfaces make the full-screen path log a failed flip, while the windowed path
        // recovers silently. Both still return true after two Restore calls.
        EXPECT_EQ(Logged("Flip Failed"), c.fullScreen && c.lost);
        EXPECT_EQ(RecordingBackend().CountOf("Restore"), c.lost ? 2u : 0u);
        EXPECT_FALSE(Back()->Lost());
        device.reset();
    }
}

TEST_F(DirectDrawDeviceTest, LockBackBufferGivesPixelsAndPitch)
{
    Open();
    i32 pitch = 0;
    void* pixels = device->LockBackBuffer(&pitch);
    // The caller gets the surface's own memory, to be walked by the pitch and not by the width,
    // until UnlockBackBuffer.
    EXPECT_EQ(pixels, Back()->Pixels());
    EXPECT_EQ(pitch, Back()->Pitch());
    device->UnlockBackBuffer();
    EXPECT_FALSE(Back()->IsLocked());

    RecordingBackend().InjectResult("Lock", DDERR_SURFACELOST, 1);
    // A lost surface isn't restored here: locking raises the error text and the caller has to
    // handle it.
    EXPECT_EQ(ErrorOf([&] { device->LockBackBuffer(&pitch); }), CDirectDrawDevice::DDErrorText(DDERR_SURFACELOST));
}

TEST(DxErrorTextTest, TablesGiveTheirTextsAndAFallback)
{
    EXPECT_STREQ(CDirectDrawDevice::DDErrorText(DD_OK), "The request completed successfully.");
    EXPECT_STREQ(CDirectDrawDevice::D3DErrorText(D3D_OK), "No error occurred. ");
    EXPECT_STREQ(CDirectDrawDevice::DDErrorText(DDERR_GENERIC), "There is an undefined error condition. ");
    EXPECT_STREQ(CDirectDrawDevice::DDErrorText(DDERR_SURFACELOST),
                 "Access to the surface is refused because the surface memory is gone. The DirectDrawSurface object "
                 "representing this surface should have the IDirectDrawSurface3::Restore method called on it. ");
    EXPECT_STREQ(CDirectDrawDevice::D3DErrorText(D3DERR_INBEGINSTATEBLOCK),
                 "The operation cannot be completed while recording states for a state block. Complete recording by "
                 "calling the IDirect3DDevice7::EndStateBlock method, and try again. ");
    EXPECT_STREQ(CDirectDrawDevice::DDErrorText(HRESULT(0x88760001)), "Unknown error.");
    // The tables are separate, so a Direct3D code is unknown to the DirectDraw lookup, and the
    // reverse holds on the next line.
    EXPECT_STREQ(CDirectDrawDevice::DDErrorText(D3DERR_INBEGIN), "Unknown error.");
    EXPECT_STREQ(CDirectDrawDevice::D3DErrorText(DDERR_GENERIC), "D3D : Unknown Error.");
}

TEST(DxErrorTextTest, EveryCodeHasItsOwnText)
{
    std::vector<std::string> dd, d3d;
// The result lists call the given macro once per code; only the name is used, so a code added to a
// list is tested automatically.
#define DD_TEXT(name, value) dd.push_back(CDirectDrawDevice::DDErrorText(name));
#define D3D_TEXT(name, value) d3d.push_back(CDirectDrawDevice::D3DErrorText(name));
    DX_DIRECTDRAW_RESULTS(DD_TEXT)
    DX_DIRECT3D_RESULTS(D3D_TEXT)
#undef DD_TEXT
#undef D3D_TEXT
    ASSERT_EQ(dd.size(), 108u);
    // The counts guard against codes dropped from a list, which the checks below couldn't notice.
    ASSERT_EQ(d3d.size(), 79u);
    for (const auto* table : {&dd, &d3d}) {
        std::vector<std::string> sorted = *table;
        std::sort(sorted.begin(), sorted.end());
        // Sorting puts equal texts side by side, so adjacent_find reaching the end means no two
        // codes share one.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        // A single code missing from its table would return the fallback once and pass the
        // duplicate check, so both fallbacks are ruled out separately.
        EXPECT_EQ(std::count(sorted.begin(), sorted.end(), "Unknown error."), 0);
        EXPECT_EQ(std::count(sorted.begin(), sorted.end(), "D3D : Unknown Error."), 0);
    }
}

} // namespace

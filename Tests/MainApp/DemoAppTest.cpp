/*
 * Tests the application from its command line to its single frames. The first part checks the pure
 * choices: switches, device and display mode. The second runs the whole Init on a recording
 * DirectX backend, with recorded audio and scripted dialog answers, and looks at the window, the
 * device and the calls made. The third leaves Init out and puts a recording device and a demo
 * straight into the application, so that the calls of one Frame can be compared in order. Windows,
 * clock, backend and dialog script are state of the whole process, which the fixtures reset around
 * every test.
 */
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Foundation/TimeBase.h"
#include "MainApp/DemoApp.h"
#include "MainApp/Failure.h"
#include "Platform/DirectX/Recording/RecordingBackend.h"
#include "Platform/Dialog/DialogBox.h"
#include "Platform/Kernel/Times.h"
#include "Render/RenderDevice.h"
#include "Script/Demo.h"
#include "Support/RecordingAudio.h"
#include "Support/RecordingFont.h"
#include "Support/RecordingRenderDevice.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// ---- the switches ----

struct SwitchCase {
    const char*         line;
    CommandLineSwitches expected;
};

// The arguments go into the structure by position, so their order has to follow its fields.
CommandLineSwitches Switches(u8 videoOut, u8 noSplash, u8 logWindow, u8 classic, u8 noVSync, u8 dxtc, u8 stats,
                             u8 logFile)
{
    return {videoOut, noSplash, logWindow, classic, noVSync, dxtc, stats, logFile};
}

class SwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, EachSwitchIsACaseSensitiveSubstring)
{
    // The fields are compared one by one, so a failure names the switch that differs.
    const CommandLineSwitches s = ReadSwitches(GetParam().line), e = GetParam().expected;
    EXPECT_EQ(s.videoOut, e.videoOut);
    EXPECT_EQ(s.noSplash, e.noSplash);
    EXPECT_EQ(s.logWindow, e.logWindow);
    EXPECT_EQ(s.classicDialog, e.classicDialog);
    EXPECT_EQ(s.noVSync, e.noVSync);
    EXPECT_EQ(s.dxtc, e.dxtc);
    EXPECT_EQ(s.stats, e.stats);
    EXPECT_EQ(s.logFile, e.logFile);
}

// Switches need no separator, as in "NoSplashVideoOut", and may sit inside another word: "status"
// turns the statistics on. The lower-case line turns on nothing.
INSTANTIATE_TEST_SUITE_P(Lines, SwitchTest, testing::Values(
    SwitchCase{"", Switches(0, 0, 0, 0, 0, 0, 0, 0)},
    SwitchCase{"NoSplashVideoOut", Switches(1, 1, 0, 0, 0, 0, 0, 0)},
    SwitchCase{"status", Switches(0, 0, 0, 0, 0, 0, 1, 0)},
    SwitchCase{"novsync nosplash videoout", Switches(0, 0, 0, 0, 0, 0, 0, 0)},
    SwitchCase{"ClassicDlg LogWindow LogFile DXTC NoVSync", Switches(0, 0, 1, 1, 1, 1, 0, 1)}));

// A plain test can share the suite name, because the parameterized ones run under their prefix, as
// Lines/SwitchTest.
TEST(SwitchTest, TheLaterSwitchesAreFoundAnywhereToo)
{
    EXPECT_TRUE(HasSwitch("xLQx", "LQ"));
    EXPECT_TRUE(HasSwitch("NoSplash gfl", "gfl"));
    EXPECT_FALSE(HasSwitch("traceex", "TraceEx"));
}

// ---- the device and mode choice ----

struct DeviceChoiceCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char*  name;
    // Device names in the order in which the driver lists them.
    Texts        devices;
    const char*  chosen;    // null: none
};

class DeviceChoiceTest : public testing::TestWithParam<DeviceChoiceCase> {};

// "Direct3D T&L HAL" and "HAL" win wherever they stand in the list; "Direct3D HAL" is taken only
// when neither is there. Names must match in full and in case, so "hal" and "HAL Emulation" do not
// count.
TEST_P(DeviceChoiceTest, TransformAndLightOrHalFirstThenDirect3DHal)
{
    CDisplayDriver driver("display", "Display", nullptr);
    for (const std::string& name : GetParam().devices)
        driver.AddDevice(CDisplayDevice(name.c_str(), name.c_str(), nullptr));
    CDisplayDevice* chosen = FindHardwareDevice(&driver);
    if (!GetParam().chosen)
        EXPECT_EQ(chosen, nullptr);
    else
        ASSERT_NE(chosen, nullptr) << GetParam().chosen;
    // A wrong null or non-null result has been reported above; the test for both keeps a null from
    // being read here.
    if (chosen && GetParam().chosen)
        EXPECT_STREQ(chosen->GetName(), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DeviceChoiceTest, testing::Values(
    DeviceChoiceCase{"TnLAfterHal", {"RGB Emulation", "Direct3D HAL", "Direct3D T&L HAL"}, "Direct3D T&L HAL"},
    DeviceChoiceCase{"EmulatorAndHal", {"RGB Emulation", "Direct3D HAL"}, "Direct3D HAL"},
    DeviceChoiceCase{"PlainHalBeforeDirect3DHal", {"Direct3D HAL", "HAL"}, "HAL"},
    DeviceChoiceCase{"HalMustBeExact", {"hal", "HAL Emulation"}, nullptr},
    DeviceChoiceCase{"Neither", {"RGB Emulation", "Ramp Emulation"}, nullptr},
    DeviceChoiceCase{"NoDevices", {}, nullptr}),
    [](const testing::TestParamInfo<DeviceChoiceCase>& info) { return std::string(info.param.name); });

TEST(DeviceChoiceTest, NoDriverChoosesNothing)
{
    EXPECT_EQ(FindHardwareDevice(nullptr), nullptr);
}

struct ModeChoiceCase {
    u32          width, depth;
    std::vector<DisplayMode> modes;
    int          chosen;    // index into modes; -1 for none
};

class ModeChoiceTest : public testing::TestWithParam<ModeChoiceCase> {};

TEST_P(ModeChoiceTest, TheFirst4To3ModeOfTheChosenSizeAndDepth)
{
    CDisplayDevice device("HAL", "HAL", nullptr);
    for (const DisplayMode& m : GetParam().modes)
        device.AddMode(m);
    const u32 width = GetParam().width;
    DisplayMode* mode = FindDisplayMode(&device, width, HeightForWidth(width), GetParam().depth);
    // Pointers are compared, not sizes, so of two equal modes the first must be the one returned.
    EXPECT_EQ(mode, GetParam().chosen < 0 ? nullptr : device.GetMode(u32(GetParam().chosen)));
}

// The second case lists 800 x 600 x 16 twice and expects index 1. In the fourth, 640 x 400 has the
// right width and depth but is passed over for its height. Width 1280 finds nothing, even with
// 1280 x 960 in the list.
INSTANTIATE_TEST_SUITE_P(Modes, ModeChoiceTest, testing::Values(
    ModeChoiceCase{800, 32, {{800, 600, 16}}, -1},
    ModeChoiceCase{800, 16, {{640, 480, 16}, {800, 600, 16}, {800, 600, 16}}, 1},
    ModeChoiceCase{1024, 32, {{1024, 768, 16}, {1024, 768, 32}}, 1},
    ModeChoiceCase{640, 32, {{640, 400, 32}, {640, 480, 32}}, 1},
    ModeChoiceCase{1280, 32, {{1280, 1024, 32}, {1280, 960, 32}}, -1}));

// ---- Init and tear-down on the recording backend ----

const char* const ShortScript = "PART {\r\n"
                                "\tTIME 1 {\r\n"
                                "\t\tEND;\r\n"
                                "\t}\r\n"
                                "}\r\n";

// The application with the test's audio table and access to what it holds.
class CTestApp : public CDemoApp {
public:
    // The audio recorder stays the test's own and has to outlive the application.
    CTestApp(const char* line, CRecordingAudio* audio) : CDemoApp(nullptr, line, 0), audio(audio) {}

    // Init asks for its sound table here, so its sound calls are recorded and reach no sound card.
    CSound* CreateSound() override { return audio->Table(); }

    using CDemoApp::demo;
    using CDemoApp::font;
    using CDemoApp::renderDevice;
    using CDemoApp::switches;
    using CDemoApp::aviWriter;
    using CDemoApp::frameBuffer;
    using CDemoApp::windowed;

    CRecordingAudio* audio;
};

class AppFixture : public testing::Test {
protected:
    // Clears what an earlier test may have left in the process: windows, DirectX record, clock and
    // frame rate windows. With no other backend set, devices are made on the recording one. Tests
    // that need another script write over Script.txt before they load it.
    void SetUp() override
    {
        WindowSystem::ResetForTest();
        SetDxBackend(nullptr);
        RecordingBackend().Reset();
        ResetClockStateForTest();
        ResetFrameRateWindowsForTest();
        AddSearchPath(SHOW_BUILD_DIR);     // the show's font and libraries
        dir.WriteFile("Script.txt", ShortScript);
    }
    void TearDown() override
    {
        // The dialog script and the clock function belong to the test that set them, so they are
        // removed before the next one can run into them.
        DialogInput::SetScript(nullptr);
        SetMillisecondClockForTest(nullptr);
        SetLogCallback(nullptr);
        WindowSystem::ResetForTest();
        RecordingBackend().Reset();
        ClearErrorForTest();
    }

    // The classic dialog answered with key.
    void AnswerSetup(WPARAM key)
    {
        // The key is captured by value, because the dialog opens later, during Init, when this
        // call has long returned.
        DialogInput::SetScript([key](HWND d) {
            DialogInput::PressKey(d, key);
            return true;
        });
    }

    CShowDir        dir;
    // A member of the fixture, so it outlives the applications, which are locals of the test
    // bodies and keep a pointer to it.
    CRecordingAudio audio;
};

using DemoAppTest = AppFixture;

TEST_F(DemoAppTest, InitStartsSoundDeviceCameraAndShowThenTheDestructorTakesThemDown)
{
    // Only the flag value 8 is accepted, so the first BASS_Init succeeds and no second attempt
    // shows up in the calls below.
    audio.initAccepts = 0x8;
    AnswerSetup(VK_RETURN);
    // Held by pointer so that the destructor can run in the middle of the test and its effects be
    // checked.
    auto app = std::make_unique<CTestApp>("ClassicDlg NoSplash DXTC LQ", &audio);
    ASSERT_TRUE(app->Init());
    EXPECT_TRUE(app->IsCreated());
    CRenderDevice* device = app->GetRenderDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->sound, audio.Table());
    EXPECT_EQ(audio.Calls(), (Texts{"BASS_Init(-1,44100,8)", "BASS_Start()"}));
    EXPECT_TRUE(device->initialised);
    EXPECT_FALSE(device->fullScreen);
    EXPECT_EQ(device->width, 640u);
    EXPECT_EQ(device->height, 480u);
    EXPECT_TRUE(device->colorClear);
    EXPECT_TRUE(device->compressedTextures);
    EXPECT_TRUE(device->lowQuality);
    EXPECT_EQ(device->cameraPosition.z, -5.0f);
    EXPECT_EQ(device->cameraTarget.z, 0.0f);
    // A quarter of pi, 45 degrees in radians.
    EXPECT_FLOAT_EQ(device->fov, 0.7853982f);
    EXPECT_EQ(device->nearPlane, 1.0f);
    EXPECT_EQ(device->farPlane, 4000.0f);
    EXPECT_EQ(device->roll, 0.0f);
    ASSERT_NE(app->GetDemo(), nullptr);
    EXPECT_EQ(app->GetDemo()->GetPartNumber(), 1u);
    EXPECT_NE(app->font, nullptr);

    // The window's client area is the mode, and the device draws into it.
    RECT client{};
    GetClientRect(app->GetWindowHandle(), &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    POINT origin{0, 0};
    ClientToScreen(app->GetWindowHandle(), &origin);
    // The device's rectangle is in screen coordinates, hence the client area's origin is converted
    // before comparing.
    EXPECT_EQ(device->windowRect.left, origin.x);
    EXPECT_EQ(device->windowRect.right, origin.x + 640);

    // The handle is kept, since the application can no longer be asked for it after the reset.
    const HWND window = app->GetWindowHandle();
    app.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(RecordingBackend().LiveObjectCount(), 0u) << "the device let go of every DirectX object";
}

// A windowed show of any size has its picture in the middle of the screen,
// not a 640 x 480 window's place grown from its corner.
class WindowPlaceTest : public AppFixture, public testing::WithParamInterface<DxDisplayMode> {};

TEST_P(WindowPlaceTest, TheWindowedShowIsCentredForItsMode)
{
    const DxDisplayMode mode = GetParam();
    // The display offers this one mode, so accepting the dialog can lead to no other.
    RecordingBackend().Script().modes = {mode};
    AnswerSetup(VK_RETURN);
    CTestApp app("ClassicDlg NoSplash", &audio);
    ASSERT_TRUE(app.Init());
    ASSERT_TRUE(app.windowed);
    RECT client{};
    GetClientRect(app.GetWindowHandle(), &client);
    POINT origin{0, 0};
    ClientToScreen(app.GetWindowHandle(), &origin);
    EXPECT_EQ(client.right, LONG(mode.width));
    EXPECT_EQ(client.bottom, LONG(mode.height));
    // The client area is centred, not the outer frame with its border and title. On a screen 1600
    // wide, an 800 wide picture would start at 400.
    EXPECT_EQ(origin.x, (GetSystemMetrics(SM_CXSCREEN) - int(mode.width)) / 2);
    EXPECT_EQ(origin.y, (GetSystemMetrics(SM_CYSCREEN) - int(mode.height)) / 2);
    EXPECT_EQ(app.GetRenderDevice()->windowRect.left, origin.x) << "the device draws where the picture is";
    EXPECT_EQ(app.GetRenderDevice()->windowRect.top, origin.y);
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowPlaceTest,
                         testing::Values(DxDisplayMode{640, 480, 32}, DxDisplayMode{800, 600, 32},
                                         DxDisplayMode{1024, 768, 32}),
                         [](const testing::TestParamInfo<DxDisplayMode>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

struct SoundCase {
    // The flag value with which BASS_Init succeeds; zero refuses both attempts that carry a flag.
    u32         accepts;
    // Whether the last attempt, the one without flags, succeeds.
    bool        acceptsNone;
    Texts       inits;
    const char* logged;     // null: no line
};

class SoundRetryTest : public AppFixture, public testing::WithParamInterface<SoundCase> {};

// Init tries flag 8, then 4, then none, and stops at the first success. When all three fail it
// throws, and no demo is made.
TEST_P(SoundRetryTest, A3DThen3DThenPlainSound)
{
    audio.initAccepts = GetParam().accepts;
    audio.initAcceptsNoFlags = GetParam().acceptsNone;
    AnswerSetup(VK_RETURN);
    std::string failure;
    {
        // The application ends with this block, before the log is closed and read.
        CTestApp app("ClassicDlg NoSplash LogFile", &audio);
        // The error is caught inside the block, so the application is still there to show whether
        // a demo was made.
        try {
            app.Init();
        } catch (const char* text) {
            failure = text;
        }
        const bool noneWorks = !GetParam().accepts && !GetParam().acceptsNone;
        EXPECT_EQ(failure, noneWorks ? "Can't initialize digital sound system" : "");
        EXPECT_EQ(app.GetDemo() != nullptr, !noneWorks) << "a failed sound start stops before the show";
    }
    CloseLogFileForTest();
    Texts calls = audio.Calls();
    // rfind from position 0 gives 0 when the text starts with "BASS_Init" and a non-zero value
    // otherwise, so this removes every other call.
    calls.erase(std::remove_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("BASS_Init", 0); }),
                calls.end());
    EXPECT_EQ(calls, GetParam().inits);
    const std::string log = dir.ReadFile("Logging.txt");
    if (GetParam().logged)
        EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
    else
        EXPECT_EQ(log.find("Sound"), std::string::npos) << log;
}

// The last two cases make the same three calls and differ only in whether the third succeeds:
// plain sound without a log line, or the error.
INSTANTIATE_TEST_SUITE_P(Flags, SoundRetryTest, testing::Values(
    SoundCase{0x8, true, {"BASS_Init(-1,44100,8)"}, "Using A3D Sound"},
    SoundCase{0x4, true, {"BASS_Init(-1,44100,8)", "BASS_Init(-1,44100,4)"}, "Using 3D Sound"},
    SoundCase{0x0, true, {"BASS_Init(-1,44100,8)", "BASS_Init(-1,44100,4)", "BASS_Init(-1,44100,0)"}, nullptr},
    SoundCase{0x0, false, {"BASS_Init(-1,44100,8)", "BASS_Init(-1,44100,4)", "BASS_Init(-1,44100,0)"}, nullptr}));

TEST_F(DemoAppTest, ACancelledSetupEndsTheRunAtOnceAlsoWithAMessageWaiting)
{
    AnswerSetup(VK_ESCAPE);
    CTestApp app("ClassicDlg NoSplash", &audio);
    EXPECT_FALSE(app.Init());
    EXPECT_TRUE(app.IsQuit());
    EXPECT_EQ(app.GetDemo(), nullptr);
    EXPECT_EQ(app.GetRenderDevice()->GetSelectedMode(), nullptr);
    // A message is waiting when Run starts, so Run has to take it and still end without drawing a
    // frame.
    PostMessageA(nullptr, WM_USER, 0, 0);
    // The record is emptied first, so the count below covers Run alone.
    RecordingBackend().ClearCalls();
    EXPECT_FALSE(app.Run());
    EXPECT_EQ(RecordingBackend().CountOf("BeginScene"), 0u) << "no frame before the show";
    MSG left{};
    EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) << "the waiting message was taken";
    EXPECT_TRUE(audio.Calls().empty()) << "no sound was started";
}

TEST_F(DemoAppTest, AStartWithoutAModeIsReportedNotDrawn)
{
    // The only mode on offer is one the setup cannot match, so Init has to raise its error before
    // a window or device is used.
    RecordingBackend().Script().modes = {{1280, 1024, 32}};
    AnswerSetup(VK_RETURN);
    CTestApp app("ClassicDlg NoSplash", &audio);
    EXPECT_EQ(ErrorText([&] { app.Init(); }), "Cound not find any matching VideoMode... Try a lower Resolution/Depth.");
    EXPECT_FALSE(app.IsCreated());
}

TEST_F(DemoAppTest, ShutdownDisplayStopsTheSoundDropsTheDeviceAndHidesTheWindow)
{
    AnswerSetup(VK_RETURN);
    CTestApp app("ClassicDlg NoSplash", &audio);
    ASSERT_TRUE(app.Init());
    // With Init's calls gone, the first one recorded is the first of the shutdown: the sound stops
    // before anything else is done to it.
    audio.ClearCalls();
    app.ShutdownDisplay();
    ASSERT_FALSE(audio.Calls().empty());
    EXPECT_EQ(audio.Calls().front(), "BASS_Stop()");
    EXPECT_EQ(app.GetRenderDevice(), nullptr);
    EXPECT_FALSE(IsWindowVisible(app.GetWindowHandle()));
    RecordingBackend().ClearCalls();
    // A frame may still be asked for after the shutdown, and has to cope with the missing device.
    app.Frame();
    EXPECT_TRUE(RecordingBackend().Calls().empty()) << "no frame after the device is gone";
}

// Global, because the counter hook is a plain function pointer and its lambda can capture nothing.
std::int64_t g_counter = 0;

// F2 doubles the speed and F6 halves the normal one. With stretching allowed, the four seconds add
// 1 + 2 + 2 + 0.5 = 5.5; without it they add up to 4. Escape quits in both cases.
TEST_F(DemoAppTest, TheFunctionKeysStretchTimeOnlyWhenTheScriptAllowsIt)
{
    KernelHooks hooks;
    hooks.queryCounter = [](LARGE_INTEGER* value) {
        value->QuadPart = g_counter;
        return BOOL(1);
    };
    SetKernelHooks(&hooks);
    for (bool allowed : {false, true}) {
        // Each pass starts its clock anew at the counter value set below, so neither speed nor
        // elapsed time carries over.
        ResetClockStateForTest();
        g_counter = 1000000000;
        dir.WriteFile("Script.txt", std::string(allowed ? "TIMESTRETCH Yes;\r\n" : "") + ShortScript);
        AnswerSetup(VK_RETURN);
        auto app = std::make_unique<CTestApp>("ClassicDlg NoSplash", &audio);
        ASSERT_TRUE(app->Init());
        const double start = GetTime();
        // One second of counter time, here still at normal speed.
        g_counter += 1000000000;
        app->OnKeyDown(VK_F2, 0);
        g_counter += 1000000000;
        EXPECT_DOUBLE_EQ(GetTime() - start, allowed ? 3.0 : 2.0);
        app->OnKeyDown(VK_F10, 0);
        g_counter += 1000000000;
        EXPECT_DOUBLE_EQ(GetTime() - start, allowed ? 5.0 : 3.0) << "F10 changes nothing";
        app->OnKeyDown(VK_F6, 0);
        g_counter += 1000000000;
        EXPECT_DOUBLE_EQ(GetTime() - start, allowed ? 5.5 : 4.0);
        EXPECT_FALSE(app->IsQuit());
        app->OnKeyDown(VK_ESCAPE, 0);
        EXPECT_TRUE(app->IsQuit());
        // The application goes before the window system and the backend are reset, since its
        // destructor still uses both.
        app.reset();
        WindowSystem::ResetForTest();
        RecordingBackend().Reset();
    }
    // The fixture's TearDown does not touch the kernel hooks, so they are put back here and the
    // clock is restarted from the real counter.
    SetKernelHooks(nullptr);
    ResetClockStateForTest();
}

// ---- the frame step on a recording device ----

class CFrameApp : public CDemoApp {
public:
    explicit CFrameApp(const char* line) : CDemoApp(nullptr, line, 0) {}
    ~CFrameApp() override
    {
        // The demo was built on the device, so it goes first. The device is a member of the
        // fixture and not on the heap; releasing it keeps the base class from deleting it.
        demo.reset();
        renderDevice.release();    // the test's
    }
    // Takes the place of Init: no dialog, window or sound, only what Frame needs. The script has
    // to be loaded before the demo starts.
    void Start(CRecordingRenderDevice* device, CFont* textFont)
    {
        renderDevice.reset(device);
        font = textFont;
        demo = std::make_unique<CDemo>(device);
        demo->LoadScript("Script.txt");
        demo->Start();
    }
    using CDemoApp::aviWriter;
    using CDemoApp::frameBuffer;
};

class FrameTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A tiny back buffer of 4 x 2 pixels with eight bits for each colour, enough for a
        // recorded frame to be converted to 24 bits.
        device.width = 4;
        device.height = 2;
        device.bitsPerPixel = 32;
        device.redMask = 0xFF0000;
        device.greenMask = 0xFF00;
        device.blueMask = 0xFF;
    }
    // Keeps the calls that make up the frame step and drops the rest, so the tests fix the order
    // without depending on what else the show does.
    Texts FrameCalls()
    {
        Texts kept;
        for (const std::string& c : device.calls)
            if (c.rfind("BeginScene", 0) == 0 || c.rfind("EndScene", 0) == 0 || c.rfind("Flip", 0) == 0 ||
                c.rfind("Clear", 0) == 0 || c.rfind("LockBackBuffer", 0) == 0 ||
                c.rfind("UnlockBackBuffer", 0) == 0 || c.rfind("Printf", 0) == 0)
                kept.push_back(c);
        return kept;
    }

    // Declared before the font, which takes its address when it is constructed.
    CRecordingRenderDevice device;
    CRecordingFont         font{&device, 8};
};

TEST_F(FrameTest, SceneTextsPresentAndClearInOrder)
{
    dir.WriteFile("Script.txt", std::string("SHOWTIME Yes;\r\n") + ShortScript);
    // Fixed steps tie the time to the frame number, so the text shows 0.00 however long the test
    // takes.
    SetFixedStep(1, 10.0f);
    CFrameApp app("");
    app.Start(&device, &font);
    device.ClearCalls();
    app.Frame();
    // The part and time text is printed after EndScene and before Flip, so it belongs to the
    // picture shown but not to the scene itself.
    EXPECT_EQ(FrameCalls(), (Texts{"BeginScene()", "Printf(10,10, )", "EndScene()", "Printf(10,25,Part 1, 0.00)",
                                   "Flip()", "Clear(0)"}));
}

TEST_F(FrameTest, RecordingGrabsAfterTheSceneAndStepsTheClockFromTheSecondFrame)
{
    SetFixedStep(1, 25.0f);
    CFrameApp app("VideoOut");
    app.Start(&device, &font);
    // Init would open the writer and size the buffer; here both are done by hand, for 4 x 2 pixels
    // of three bytes.
    ASSERT_TRUE(app.aviWriter.Open(4, 2, 25, "frames.avi"));
    app.frameBuffer.assign(4 * 2 * 3, 0);
    device.ClearCalls();
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        app.Frame();
        times.push_back(GetTime());
    }
    // The first frame stays at time zero, and each later one adds 1 / 25 = 0.04 s.
    EXPECT_EQ(times, (std::vector<double>{0.0, 0.04, 0.08}));
    EXPECT_EQ(app.aviWriter.GetFrameIndex(), 3u);
    const Texts calls = FrameCalls();
    ASSERT_GE(calls.size(), 7u);
    // The first seven calls are the first frame. The picture is grabbed between EndScene and Flip,
    // while the finished scene is still in the back buffer.
    EXPECT_EQ(Texts(calls.begin(), calls.begin() + 7),
              (Texts{"BeginScene()", "Printf(10,10, )", "EndScene()", "LockBackBuffer()", "UnlockBackBuffer()",
                     "Flip()", "Clear(0)"}));
}

TEST_F(FrameTest, TheLastStepIsNeitherPresentedNorRecorded)
{
    // The only step comes at time zero and ends the show, so the very first frame is also the
    // last.
    dir.WriteFile("Script.txt", "PART {\r\n\tTIME 0 {\r\n\t\tEND;\r\n\t}\r\n}\r\n");
    SetFixedStep(1, 25.0f);
    CFrameApp app("VideoOut");
    app.Start(&device, &font);
    ASSERT_TRUE(app.aviWriter.Open(4, 2, 25, "frames.avi"));
    app.frameBuffer.assign(4 * 2 * 3, 0);
    device.ClearCalls();
    app.Frame();
    EXPECT_EQ(FrameCalls(), (Texts{"BeginScene()", "EndScene()"}));
    EXPECT_EQ(app.aviWriter.GetFrameIndex(), 0u);
    MSG message{};
    // The end of the show is told to the message loop by a quit message left in the queue.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
}

// Global for the same reason as the counter above: the clock function captures nothing.
DWORD g_milliseconds = 0;

TEST_F(FrameTest, TheFrameRateAndItsAverageOverOneSecondWindows)
{
    dir.WriteFile("Script.txt", std::string("SHOWFPS Yes;\r\n") + ShortScript);
    SetMillisecondClockForTest([] { return g_milliseconds; });
    CFrameApp app("");
    app.Start(&device, &font);
    Texts shown;
    // The window opened at 5000 closes at 6100 with three frames: 3 / 1.1 = 2.73. The next ones
    // give 2 / 1.1 = 1.82. The average at 7200 is (2.73 + 1.82) / 1 = 4.55, and at 8300 it is
    // (2.73 + 1.82 + 1.82) / 2 = 3.18.
    for (DWORD at : {5000u, 5500u, 6100u, 6600u, 7200u, 7700u, 8300u}) {
        g_milliseconds = at;
        device.ClearCalls();
        app.ShowFps();
        shown.push_back(device.calls.back());
    }
    // Windows of 3, 2 and 2 frames over 1.1 s each; the first joins the sum uncounted.
    EXPECT_EQ(shown, (Texts{"Printf(10,10,0.00 (Avg : 0.00))", "Printf(10,10,0.00 (Avg : 0.00))",
                            "Printf(10,10,2.73 (Avg : 0.00))", "Printf(10,10,2.73 (Avg : 0.00))",
                            "Printf(10,10,1.82 (Avg : 4.55))", "Printf(10,10,1.82 (Avg : 4.55))",
                            "Printf(10,10,1.82 (Avg : 3.18))"}));
}

TEST_F(FrameTest, RecordingShowsTheVideoRateWhateverTheSpeed)
{
    dir.WriteFile("Script.txt", std::string("SHOWFPS Yes;\r\n") + ShortScript);
    SetMillisecondClockForTest([] { return g_milliseconds; });
    CFrameApp app("VideoOut");
    app.Start(&device, &font);
    // The gaps of 100 and 1900 ms would give a far lower rate if it were measured; while
    // recording, the video's 25 frames a second are shown instead.
    for (DWORD at : {1000u, 1100u, 3000u}) {
        g_milliseconds = at;
        device.ClearCalls();
        app.ShowFps();
    }
    EXPECT_EQ(device.calls.back(), "Printf(10,10,25.00 (Avg : 0.00))");
}

} // namespace

/*
 * Takes the show from its command line to its last picture. The constructor reads the switches and
 * detects the render modules; Init makes the device, runs one of two set-up screens, creates the
 * window and then starts sound, display and script. Frame steps the demo, draws the rate and,
 * while recording, saves the picture before the flip. The steps share renderDevice, window, width
 * and height, so their order matters. EndShow ends it by dropping the demo and then the device it
 * was built on.
 */
#include "MainApp/DemoApp.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Foundation/Sound.h"
#include "Foundation/TimeBase.h"
#include "MainApp/Failure.h"
#include "MainApp/SetupDialog.h"
#include "MainApp/StartupScreens.h"
#include "MainApp/VideoGrab.h"
#include "Platform/Kernel/FileApi.h"
#include "Platform/Kernel/Times.h"
#include "Render/Font.h"
#include "Render/RenderCamera.h"
#include "Render/RenderDevice.h"
#include "Script/Demo.h"
#include "Script/LayerFactory.h"
#include "Script/ModifiersFactory.h"

#include <cstring>
#include <string>

const char* const ProductTitle = "Zinnia by Kelda Group";

namespace {

constexpr const char* ProductBanner = "Zinnia by Kelda Group - show engine";
constexpr const char* WinampClass = "Winamp v1.x";
constexpr int SetupDialogId = 104;
constexpr int VideoOutDialogId = 112;
constexpr int A3DSound = 8;
constexpr int Sound3D = 4;

// Frame-rate windows of the process: the count starts at -1, so the first
// window joins the sum without being counted.
i32 g_windowCount = -1;
f64 g_rateSum = 0;

const std::string Dashes(66, '-');

bool Contains(const char* text, const char* part)
{
    return std::strstr(text, part) != nullptr;
}

} // namespace

bool HasSwitch(const std::string& commandLine, const char* name)
{
    // A plain case-sensitive search of the whole line, so a leading '-' or '/' makes no
    // difference.
    return commandLine.find(name) != std::string::npos;
}

CommandLineSwitches ReadSwitches(const std::string& line)
{
    CommandLineSwitches s;
    s.videoOut = HasSwitch(line, "VideoOut");
    s.noSplash = HasSwitch(line, "NoSplash");
    s.logWindow = HasSwitch(line, "LogWindow");
    s.classicDialog = HasSwitch(line, "ClassicDlg");
    s.noVSync = HasSwitch(line, "NoVSync");
    s.dxtc = HasSwitch(line, "DXTC");
    s.stats = HasSwitch(line, "us");
    s.logFile = HasSwitch(line, "LogFile");
    return s;
}

// Two passes make the order of preference stronger than the order of the list: with "Direct3D HAL"
// before "Direct3D T&L HAL", the second is returned. A null driver gives null.
CDisplayDevice* FindHardwareDevice(CDisplayDriver* driver)
{
    for (u32 i = 0; driver && i < driver->GetDeviceCount(); ++i) {
        const char* name = driver->GetDevice(i)->GetName();
        if (Contains(name, "T&L") || std::strcmp(name, "HAL") == 0)
            return driver->GetDevice(i);
    }
    for (u32 i = 0; driver && i < driver->GetDeviceCount(); ++i)
        if (Contains(driver->GetDevice(i)->GetName(), "Direct3D HAL"))
            return driver->GetDevice(i);
    return nullptr;
}

DisplayMode* FindDisplayMode(CDisplayDevice* device, u32 width, u32 height, u32 bitsPerPixel)
{
    for (u32 i = 0; device && i < device->GetModeCount(); ++i) {
        DisplayMode* mode = device->GetMode(i);
        // Only 4:3 modes pass, and the casts prevent an integer division: 600 / 800 is exactly
        // 0.75, while 1024 / 1280 is 0.8 and is refused.
        if (double(mode->height) / double(mode->width) == 0.75 && mode->width == width && mode->height == height &&
            mode->bitsPerPixel == bitsPerPixel)
            return mode;
    }
    return nullptr;
}

// Any width not listed, 640 included, gets 480.
u32 HeightForWidth(u32 width)
{
    switch (width) {
    case 800:  return 600;
    case 1024: return 768;
    default:   return 480;
    }
}

void ResetFrameRateWindowsForTest()
{
    g_windowCount = -1;
    g_rateSum = 0;
}

CDemoApp::CDemoApp(HINSTANCE hInstance, const char* line, int show) : CMainWindow(hInstance, line, show)
{
    for (const char* directory : {".", "GFX", "OLDGFX", "SFX", "DATA", "IF"})
        AddSearchPath(directory);

    switches = ReadSwitches(commandLine);
    // The skinned set-up is the default; ClassicDlg turns it off.
    skinned = !switches.classicDialog;
    if (switches.stats) {
        CLayerFactory::EnableStats();
        CModifiersFactory::EnableStats();
    }
    if (switches.logFile)
        OpenLogFile("Logging.txt");
    if (switches.logWindow)
        logWindow.Start(instance, nullptr);
    // Set even without a log window; the callback is then null.
    SetLogCallback(switches.logWindow ? LogWindowCallback : nullptr);

    logWindow.Print("%s", ProductBanner);
    logWindow.Print("Build date : Dec 31 2000 (14:59:33)");
    logWindow.Print("%s", "");
    logWindow.Print("*** THIS SOFTWARE IS PRE BETA ***");
    logWindow.Print("******* DO NOT SPREAD !!! *********");
    logWindow.Print("%s", "");
    logWindow.Print("%s", Dashes.c_str());
    logWindow.Print("Detecting 3D modules...");
    // Fills the list from which Init creates the device; an empty list makes Init throw.
    moduleList.Detect(".\\drv");

    char directory[1024] = {};
    GetCurrentDirectoryA(sizeof directory, directory);
    logWindow.Print("%s", Dashes.c_str());
    logWindow.Print("Search path : [%s]", directory);
    if (switches.videoOut)
        logWindow.Print("Output to VideoStream.");

    framesCounted = 0;
    frameRate = 0;
    title = ProductTitle;
}

// Ends the show while the other members still exist, then restores the player window that
// StartDevice minimised, if one is found.
CDemoApp::~CDemoApp()
{
    EndShow();
    if (HWND winamp = FindWindowA(WinampClass, nullptr))
        ShowWindow(winamp, SW_RESTORE);
    // The members go in the reverse of their order: the module list, the frame
    // buffer, the AVI writer, the video-out settings and the log window.
}

CSound* CDemoApp::CreateSound()
{
    // Made once and kept for the whole process: a part's sample thread may
    // still call it while the process ends.
    static CSound* const binding = new CSound();
    return binding;
}

// Returns false only when the set-up was left without starting. Sound and script are then
// untouched and demo is still null, which Frame checks for.
bool CDemoApp::Init()
{
    sound = CreateSound();

    logWindow.Print("Please wait during devices enumeration...");
    if (moduleList.GetModuleCount() == 0)
        ThrowError(this, "Could not find any Hardware module");
    renderDevice.reset(moduleList.CreateDevice(0, switches.logWindow ? LogWindowCallback : nullptr));
    if (!renderDevice)
        ThrowError(this, "Could not find any Hardware module");
    logWindow.Print("Finished enumerating devices.");

    if (!switches.noSplash)
        RunStartupSplash();

    // Either set-up selects a device and a mode, sets windowed, width and height, and creates the
    // window. The steps below need all of these.
    const bool started = skinned ? RunSkinnedSetupScreen() : RunClassicSetup();
    if (!started) {
        quit = 1;
        PostQuitMessage(0);
        return false;
    }

    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    // Widens the window beyond the picture by both borders and 10 pixels: with a border of 3,
    // width 640 becomes 656. SWP_NOMOVE makes the position 0, 0 ignored.
    SetWindowPos(window, HWND_TOP, 0, 0, int(width) + 2 * frame + 10,
                 int(height) + 2 * frame + GetSystemMetrics(SM_CYCAPTION) + 10, SWP_NOMOVE);

    if (switches.videoOut) {
        // Comes before the writer is opened, because the frame rate and file name are taken from
        // this dialog.
        videoOut.DoModal(instance, window, VideoOutDialogId, "Video Out session settings");
        aviWriter.Open(width, height, u32(videoOut.GetFrameRate()), videoOut.GetFileName().c_str());
        // Three bytes per pixel, 921600 for 640 x 480; GrabVideoFrame compares the device's size
        // with this.
        frameBuffer.assign(size_t(width) * height * 3, 0);
    }
    if (!windowed)
        logWindow.Close();

    // Sound must be ready before StartDevice, which ends by starting the script.
    InitSound();
    StartDevice();

    // StartDevice has already given the device its first window rectangle; from here on, moving or
    // resizing the window updates it.
    AddMessageHandler(WM_MOVE, static_cast<Handler>(&CDemoApp::OnMove));
    AddMessageHandler(WM_SIZE, static_cast<Handler>(&CDemoApp::OnSize));
    return true;
}

// The screen returns only wishes, so driver, device and mode are looked up here and selected in
// that order. False means that the user did not start the show.
bool CDemoApp::RunSkinnedSetupScreen()
{
    SetupChoice choice;
    RunSkinnedSetup(instance, title.c_str(), &choice);
    if (!choice.start)
        return false;

    CDisplayDriver* driver = renderDevice->GetDriver(0);
    renderDevice->SelectDriver(driver);
    CDisplayDevice* device = FindHardwareDevice(driver);
    if (!device)
        Error("Cannot find any 3D Hardware accelerator.");
    renderDevice->SelectDevice(device);

    // The choice has no height, so it is derived: width 1024 looks for 1024 x 768 at the chosen
    // depth.
    DisplayMode* mode = FindDisplayMode(device, choice.width, HeightForWidth(choice.width), choice.depth);
    if (!mode)
        Error("Cound not find any matching VideoMode... Try a lower Resolution/Depth.");
    renderDevice->SelectMode(mode);

    windowed = !choice.fullScreen;
    TakeSizeOfSelectedMode();
    CMainWindow::Init();
    return true;
}

// The dialog works on the render device itself, so its selections are read back from there, not
// from the dialog.
bool CDemoApp::RunClassicSetup()
{
    CSetupDialog dialog(renderDevice.get());
    if (!dialog.DoModal(instance, nullptr, SetupDialogId, title.c_str()))
        return false;
    // A list left empty selected nothing.
    if (!renderDevice->GetSelectedDevice())
        Error("Cannot find any 3D Hardware accelerator.");
    if (!renderDevice->GetSelectedMode())
        Error("Cound not find any matching VideoMode... Try a lower Resolution/Depth.");

    windowed = !dialog.IsFullScreen();
    TakeSizeOfSelectedMode();
    CMainWindow::Init();
    return true;
}

// Before the window is made, so that it is centred for the size it will have.
void CDemoApp::TakeSizeOfSelectedMode()
{
    width = renderDevice->GetSelectedMode()->width;
    height = renderDevice->GetSelectedMode()->height;
}

// Tries A3D, then ordinary 3D, then plain output, and stops at the first that starts; it throws
// only if all three fail. The window must exist, as each attempt is given its handle.
void CDemoApp::InitSound()
{
    renderDevice->sound = sound;
    if (sound->BASS_Init(-1, 44100, A3DSound, window))
        Log("Using A3D Sound");
    else if (sound->BASS_Init(-1, 44100, Sound3D, window))
        Log("Using 3D Sound");
    else if (!sound->BASS_Init(-1, 44100, 0, window))
        ThrowError(this, "Can't initialize digital sound system");
    sound->BASS_Start();
}

// The device is initialised with the window first, then gets its camera and screen rectangle, so
// that the script starts on a complete display.
void CDemoApp::StartDevice()
{
    if (HWND winamp = FindWindowA(WinampClass, nullptr))
        ShowWindow(winamp, SW_MINIMIZE);
    renderDevice->SetVSync(!switches.noVSync);
    renderDevice->Init(window, !windowed, 0, 0, 0);
    renderDevice->EnableColorClear(true);
    renderDevice->SetClearColor(0, 0, 0, 0);
    renderDevice->compressedTextures = switches.dxtc;
    renderDevice->lowQuality = HasSwitch(commandLine, "LQ");

    SetCamera(renderDevice.get(), {Vector4(0, 0, -5, 0), Vector4(0, 0, 0, 0), 0.7853982f, 1.0f, 4000.0f, 0.0f});

    SetWindowRectOfDevice();
    ShowWindow(window, SW_SHOWNORMAL);
    StartScript();
}

void CDemoApp::StartScript()
{
    font = renderDevice->GetFont("font1.png");
    // Set before the script is loaded and started, so that a recording runs on counted frames from
    // the beginning and not on real time.
    SetFixedStep(switches.videoOut, videoOut.GetFrameRate());
    videoFrameCounter = 0;
    demo = std::make_unique<CDemo>(renderDevice.get());
    demo->LoadScript("Script.txt");
    renderDevice->Clear(0);
    demo->Start();
}

// Client coordinates start at 0, 0, so both corners are moved to the screen: a 640 x 480 client
// area at 100, 50 becomes 100, 50, 740, 530.
void CDemoApp::SetWindowRectOfDevice()
{
    RECT client{};
    GetClientRect(window, &client);
    POINT topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
    ClientToScreen(window, &topLeft);
    ClientToScreen(window, &bottomRight);
    const RECT screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    renderDevice->SetWindowRect(&screen);
}

bool CDemoApp::OnKeyDown(WPARAM wParam, LPARAM lParam)
{
    // The speed keys work only while the demo allows time stretching. F1 returns to normal speed;
    // the key goes on to the base class in either case.
    if (demo && demo->GetTimeStretch()) {
        struct Stretch {
            WPARAM key;
            f32    speed;
        };
        static constexpr Stretch stretches[] = {
            {VK_F1, 1.0f}, {VK_F2, 2.0f}, {VK_F3, 3.0f}, {VK_F4, 4.0f}, {VK_F5, 10.0f}, {VK_F6, 0.5f},
            {VK_F7, 0.25f}, {VK_F8, 0.1f}, {VK_F9, 0.05f}, {VK_F12, 10.0f},
        };
        for (const Stretch& s : stretches)
            if (s.key == wParam)
                SetTimeSpeed(s.speed);
    }
    return CMainWindow::OnKeyDown(wParam, lParam);
}

bool CDemoApp::OnMove(WPARAM, LPARAM)
{
    if (renderDevice)
        SetWindowRectOfDevice();
    return false;
}

bool CDemoApp::OnSize(WPARAM wParam, LPARAM lParam)
{
    return OnMove(wParam, lParam);
}

void CDemoApp::Frame()
{
    // Nothing to show before the show started (a set-up left without Start
    // with messages still waiting) or after a failure took the device.
    if (!renderDevice || !demo)
        return;
    renderDevice->BeginScene();
    // When the demo is over, the scene is still closed to match BeginScene, but nothing more is
    // recorded or flipped.
    if (!demo->Step()) {
        PostQuitMessage(0);
        renderDevice->EndScene();
        return;
    }
    ShowFps();
    renderDevice->EndScene();
    // The picture is taken from the back buffer after EndScene and before Flip. The part number
    // and time are printed later and so stay out of the recording.
    if (switches.videoOut) {
        GrabVideoFrame();
        // Moves the fixed-step clock to the number just used: after the third picture it is 2,
        // which is 0.08 seconds at 25 frames a second.
        SetFrame(i32(videoFrameCounter));
        ++videoFrameCounter;
    }
    if (demo->GetShowTime() && font)
        font->Printf(0, 10, 25, "Part %d, %.2f", int(demo->GetPartNumber()), demo->GetPartTime());
    renderDevice->Flip(0);
    renderDevice->Clear(0);
}

void CDemoApp::ShowFps()
{
    const f32 now = f32(timeGetTime()) * 0.001f;
    ++framesCounted;
    // A negative start means that no window is open yet.
    if (windowStart < 0)
        windowStart = now;
    // A window closes at the first frame more than a second after its start and divides by the
    // real length: 60 frames in 1.2 seconds give 50.
    if (now - windowStart > 1.0f) {
        frameRate = f32(framesCounted) / (now - windowStart);
        framesCounted = 0;
        windowStart = now;
        ++g_windowCount;
        g_rateSum += frameRate;
    }
    // A recording shows its chosen rate, since the measured one depends on how fast pictures are
    // saved.
    const f32 shown = switches.videoOut ? videoOut.GetFrameRate() : frameRate;
    if (!font)
        return;
    if (demo && demo->GetShowFps()) {
        // Before the first window closes the count is -1: that shows 0.00 too.
        const f64 average = g_windowCount > 0 ? g_rateSum / g_windowCount : 0.0;
        font->Printf(0, 10, 10, "%.2f (Avg : %.2f)", shown, average);
    } else {
        font->Printf(0, 10, 10, " ");
    }
}

void CDemoApp::GrabVideoFrame()
{
    // The buffer is allocated only for a recording, so it is empty otherwise; it must also hold
    // the device's whole picture before anything is copied into it.
    if (!renderDevice || frameBuffer.size() < size_t(renderDevice->width) * renderDevice->height * 3)
        return;
    if (GrabBackBuffer(renderDevice.get(), frameBuffer.data()))
        aviWriter.WriteFrame(frameBuffer.data());
}

// Tests each object before use, so it also works when start-up stopped halfway. Sound is stopped
// first, because it is reached through the device that EndShow destroys.
void CDemoApp::ShutdownDisplay()
{
    if (renderDevice && renderDevice->sound && renderDevice->sound->BASS_Stop)
        renderDevice->sound->BASS_Stop();
    EndShow();
    // The recording so far stays a readable file.
    aviWriter.Close();
    if (window)
        ShowWindow(window, SW_HIDE);
}

// The demo holds a plain pointer to the device and must go first. Resetting an empty pointer does
// nothing, so ShutdownDisplay and the destructor can both call this.
void CDemoApp::EndShow()
{
    demo.reset();
    renderDevice.reset();
}

#pragma once
// The show's application: the main window that owns everything the shell
// starts (log window, video-out settings, AVI writer and frame buffer, the
// render-module list) and holds the render device, the on-screen font, the
// audio binding and the show. It reads the command line, runs the set-up,
// starts the device and the show, and steps the show once per frame.
#include "Foundation/Types.h"
#include "MainApp/AviWriter.h"
#include "MainApp/LogWindow.h"
#include "MainApp/MainWindow.h"
#include "MainApp/VideoOutDialog.h"
#include "Render/ModuleList.h"

#include <memory>
#include <string>
#include <vector>

class CDemo;
class CDisplayDevice;
class CDisplayDriver;
class CFont;
class CRenderDevice;
class CSound;
struct DisplayMode;

// The product title: the main window's title, the set-up screen's title and
// every dialog's caption.
extern const char* const ProductTitle;

// The switches the constructor reads: each is found anywhere in the command
// line, case-sensitively, also where other letters touch it.
struct CommandLineSwitches {
    u8              videoOut = 0;           // "VideoOut": record into an AVI file
    u8              noSplash = 0;           // "NoSplash"
    u8              logWindow = 0;          // "LogWindow"
    u8              classicDialog = 0;      // "ClassicDlg"
    u8              noVSync = 0;            // "NoVSync"
    u8              dxtc = 0;               // "DXTC": compressed textures
    u8              stats = 0;              // "us": the factories' statistics files
    u8              logFile = 0;            // "LogFile": "Logging.txt"
};
CommandLineSwitches ReadSwitches(const std::string& commandLine);
bool            HasSwitch(const std::string& commandLine, const char* name);

// The device choice after the skinned set-up: the first device whose name
// holds "T&L" or is "HAL", else the first holding "Direct3D HAL"; null for none.
CDisplayDevice* FindHardwareDevice(CDisplayDriver* driver);
// The first mode of a 4:3 shape with exactly this size and depth; null for none.
DisplayMode*    FindDisplayMode(CDisplayDevice* device, u32 width, u32 height, u32 bitsPerPixel);
u32             HeightForWidth(u32 width);  // 640, 800, 1024 -> 480, 600, 768

class CDemoApp : public CMainWindow {
public:
                    CDemoApp(HINSTANCE instance, const char* commandLine, int showCommand);
                    ~CDemoApp() override;

    bool            Init() override;        // false when the set-up was left without Start
    void            Frame() override;
    bool            OnKeyDown(WPARAM wParam, LPARAM lParam) override;
    virtual bool    OnMove(WPARAM wParam, LPARAM lParam);
    virtual bool    OnSize(WPARAM wParam, LPARAM lParam);

    void            InitSound();
    void            StartDevice();          // ends with StartScript
    void            StartScript();
    void            ShowFps();
    void            GrabVideoFrame();
    void            ShutdownDisplay();      // before a failure's dialog

    const std::string& GetTitle() const { return title; }
    const CommandLineSwitches& GetSwitches() const { return switches; }
    CRenderDevice*  GetRenderDevice() const { return renderDevice.get(); }
    CDemo*          GetDemo() const { return demo.get(); }

protected:
    virtual CSound* CreateSound();          // the audio library's binding; lives until the process ends
    bool            RunClassicSetup();      // false when cancelled
    bool            RunSkinnedSetupScreen();
    void            TakeSizeOfSelectedMode();
    void            SetWindowRectOfDevice();
    void            EndShow();              // the show first: its layers give back to the device

    CLogWindow      logWindow;              // used only with "LogWindow"
    CVideoOutDialog videoOut;               // the AVI file's name and the frame rate
    CommandLineSwitches switches;
    u8              skinned = 1;            // 0 with "ClassicDlg"
    u32             framesCounted = 0;      // since the current frame-rate window began
    f32             frameRate = 0;          // last measured frames per second
    f32             windowStart = -1;       // seconds; below 0 until the first frame
    CAviWriter      aviWriter;
    std::vector<u8> frameBuffer;            // width x height x 3 while recording
    u32             videoFrameCounter = 0;  // frames recorded so far
    CInternalModuleList moduleList;
    std::unique_ptr<CRenderDevice> renderDevice;   // made by the module list, whose library outlives it
    CFont*          font = nullptr;         // the device's "font1.png"; not owned
    CSound*         sound = nullptr;        // never deleted
    std::unique_ptr<CDemo> demo;            // goes before the device
};

// The frame-rate windows of the process, for tests that start over.
void            ResetFrameRateWindowsForTest();

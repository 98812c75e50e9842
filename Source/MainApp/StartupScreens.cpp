#include "MainApp/StartupScreens.h"

#include "MainApp/SetupWindow.h"
#include "MainApp/Splash.h"

#include <cstdio>

namespace {

constexpr u16 SetupIcon = 113;   // the program's icon, as the main window's

} // namespace

void RunSkinnedSetup(HINSTANCE instance, const char* title, SetupChoice* choice)
{
    CSetupWindow screen(instance);
    // The size given is not used: the screen takes the size of its skin.
    screen.Create("KeldaStartup", title, 0, 0, SetupIcon);
    // No one can see it: it starts with the stored choices, as Return would.
    if (!WindowSystem::HasDisplay()) {
        std::fprintf(stderr, "(no display: the set-up screen starts with the stored choices)\n");
        PostMessageA(screen.GetWindowHandle(), WM_KEYDOWN, VK_RETURN, 0);
    }
    screen.RunModal(false);
    choice->width = screen.GetWidth();
    choice->depth = screen.GetDepth();
    choice->fullScreen = screen.IsFullScreen();
    choice->start = screen.IsStart();
}

void RunStartupSplash()
{
    CSplash splash;
    splash.Run();
}

// Shows the start-up screens from the pictures in the working directory, as
// the program does before the show, so the tests can look at them on an X
// server: "splash" runs the splash, "setup" the set-up screen, whose choices
// go to standard output once it is left.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "MainApp/SetupWindow.h"
#include "MainApp/Splash.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    AddSearchPath(".");
    try {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "splash") == 0) {
                CSplash().Run();
                std::printf("splash done\n");
            } else if (std::strcmp(argv[i], "setup") == 0) {
                CSetupWindow screen(nullptr);
                screen.Create("KeldaStartup", "Zinnia Setup", 0, 0, 0);
                screen.RunModal(false);
                std::printf("start=%d width=%u depth=%u fullscreen=%d\n", screen.IsStart() ? 1 : 0,
                            screen.GetWidth(), screen.GetDepth(), screen.IsFullScreen() ? 1 : 0);
            }
            std::fflush(stdout);
        }
    } catch (const char* text) {
        std::fprintf(stderr, "%s\n", text);
        return 1;
    } catch (const CUserException& e) {
        std::fprintf(stderr, "%s\n", e.text);
        return 1;
    }
    return 0;
}

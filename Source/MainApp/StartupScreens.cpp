#include "MainApp/StartupScreens.h"

#include "MainApp/Failure.h"

// The skinned set-up screen and the splash come with their own windows; until
// they are part of the program the classic dialog is the way in.
void RunSkinnedSetup(HINSTANCE, const char*, SetupChoice*)
{
    ThrowError(nullptr, "The skinned set-up screen is not part of this build: start with ClassicDlg.");
}

void RunStartupSplash()
{
}

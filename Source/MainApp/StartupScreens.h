#pragma once
// The skinned set-up screen and the start-up splash, as the application runs
// them before the show.
#include "Foundation/Types.h"
#include "Platform/Window/Window.h"

// The choices of the skinned set-up screen.
struct SetupChoice {
    u32             width = 640;            // 640, 800 or 1024
    u32             depth = 16;             // 16 or 32 bits per pixel
    bool            fullScreen = true;
    bool            start = false;          // left with Start
};

// Runs the set-up screen (window class "KeldaStartup", the application title)
// until it is left; the choices are then in choice. Without a display it
// starts at once with the stored choices.
void            RunSkinnedSetup(HINSTANCE instance, const char* title, SetupChoice* choice);
// Shows the splash to its end.
void            RunStartupSplash();

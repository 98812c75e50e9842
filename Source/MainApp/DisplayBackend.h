#pragma once
// The one place of the shell that knows the display is OpenGL in SDL windows:
// the program draws with OpenGL into the windows of its window layer.

// False when no OpenGL context can be made.
bool UseOpenGLDisplay();

// The next top-level window made is one the render device can draw into.
void PrepareDisplayWindow();

#pragma once
// The program draws with OpenGL into the windows of its window layer.
// False when no OpenGL context can be made.
bool UseOpenGLDisplay();

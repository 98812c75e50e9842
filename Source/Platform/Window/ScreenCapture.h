#pragma once
// What the screen shows, for the screen's device context; private to the
// window stand-in.
#include <cstdint>

// Fills width x height pixels (bytes B, G, R, 0; rows pitch bytes apart) from
// the X server's root window at (x, y); what lies off the screen, and
// everything without an X server under SDL's video, is black.
void ReadScreen(int x, int y, int width, int height, std::uint8_t* pixels, int pitch);

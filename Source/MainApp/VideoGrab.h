#pragma once
// The back buffer as a recorded frame: 24-bit BGR rows, the lowest screen row
// first, each row width x 3 bytes without padding.
#include "Foundation/Types.h"

class CRenderDevice;

// Fills device->width x device->height x 3 bytes; false when the back buffer
// could not be locked (nothing written then).
bool GrabBackBuffer(CRenderDevice* device, u8* bgrRows);

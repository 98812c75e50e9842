#pragma once
// Pixel formats by their masks: what a backend needs to size surfaces and to
// turn colours into a format's own values and back.
#include "Platform/DirectX/DDraw.h"

DDPIXELFORMAT DxRgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha = 0);
DDPIXELFORMAT DxFourCCFormat(DWORD fourCC);
DDPIXELFORMAT DxZBufferFormat(DWORD depth, DWORD zMask, DWORD stencilBits = 0, DWORD stencilMask = 0);

DDPIXELFORMAT DxFormatR5G6B5();
DDPIXELFORMAT DxFormatX1R5G5B5();
DDPIXELFORMAT DxFormatA1R5G5B5();
DDPIXELFORMAT DxFormatA4R4G4B4();
DDPIXELFORMAT DxFormatA8R8G8B8();
DDPIXELFORMAT DxFormatX8R8G8B8();
DDPIXELFORMAT DxFormatPalette8();

bool  DxIsCompressed(const DDPIXELFORMAT& format);    // a FourCC block format
DWORD DxBytesPerPixel(const DDPIXELFORMAT& format);   // 0 for block formats
// Bytes of one row of 4x4 blocks of a block format (16 per DXT5 block).
DWORD DxBlockRowBytes(const DDPIXELFORMAT& format, DWORD width);

// The depth bits of a z format (a format without a mask uses its whole
// depth), and its stencil bits (0 without stencil).
DWORD DxDepthMask(const DDPIXELFORMAT& format);
DWORD DxStencilMask(const DDPIXELFORMAT& format);

// 0xAARRGGBB to the format's value; channels are truncated to the mask's
// width, a format without alpha drops it.
DWORD DxPackArgb(const DDPIXELFORMAT& format, DWORD argb);
// The format's value to 0xAARRGGBB, channels widened to 8 bits; alpha 0xFF
// for a format without alpha.
DWORD DxUnpackArgb(const DDPIXELFORMAT& format, DWORD value);

// The bits a source colour key compares: an RGB format's colour masks (and
// its alpha mask where it has alpha), never its unused bits; the whole value
// of a palette or any other format.
DWORD DxKeyMask(const DDPIXELFORMAT& format);
// A value inside the key's range, compared on the key mask's bits only.
bool  DxMatchesKey(const DDPIXELFORMAT& format, const DDCOLORKEY& key, DWORD value);

// A pixel value of 1 to 4 bytes, lowest byte first as memory holds it.
DWORD DxReadValue(const BYTE* at, DWORD bytes);
void  DxWriteValue(BYTE* at, DWORD bytes, DWORD value);
DWORD DxValueMask(DWORD bytes);                       // the bits a value of that many bytes keeps

#pragma once
// The JPEG library's interface as the picture reader uses it: one record of
// core properties per decoding, which ijlRead fills in two steps (the
// stream's parameters, then the whole picture into the caller's rows). The
// library is a shared object of its own, "ijl10.dll", loaded from the pack.
#include <cstddef>
#include <cstdint>

#define IJLAPI              // the library's calling convention; this platform has only one

enum IJLIOTYPE : std::int32_t {
    IJL_JBUFF_READPARAMS     = 1,     // JPGWidth, JPGHeight, JPGChannels from the stream
    IJL_JBUFF_READWHOLEIMAGE = 3,     // every row into DIBBytes
};

enum IJL_COLOR : std::int32_t {
    IJL_RGB = 1,
    IJL_BGR = 2,
};

enum IJLERR : std::int32_t {
    IJL_OK               = 0,
    IJL_INVALID_POINTER  = -1,        // no record, no stream, no output rows
    IJL_NOT_INITIALIZED  = -2,        // the record did not go through ijlInit
    IJL_UNSUPPORTED_MODE = -3,
    IJL_INVALID_DIB      = -4,        // output sides, channels or colour the stream cannot fill
    IJL_DECODE_ERROR     = -5,        // damaged or truncated stream
};

// Zero-filled by the caller before ijlInit. The output rows run from the top;
// each is DIBWidth * DIBChannels bytes followed by DIBPadBytes.
struct JPEG_CORE_PROPERTIES {
    const std::uint8_t* JPGBytes;     // the whole compressed stream
    std::uint32_t       JPGSizeBytes;
    std::uint32_t       JPGWidth;
    std::uint32_t       JPGHeight;
    std::uint32_t       JPGChannels;  // 1 grey, 3 colour
    std::uint8_t*       DIBBytes;
    std::uint32_t       DIBWidth;     // must equal JPGWidth
    std::int32_t        DIBHeight;    // must equal JPGHeight
    std::uint32_t       DIBPadBytes;
    std::uint32_t       DIBChannels;  // 3
    std::int32_t        DIBColor;     // IJL_COLOR
    std::uint32_t       state;        // the library's own
    std::uint8_t        reserved[20032 - 56];
};

static_assert(sizeof(JPEG_CORE_PROPERTIES) == 20032);
static_assert(offsetof(JPEG_CORE_PROPERTIES, JPGBytes) == 0);
static_assert(offsetof(JPEG_CORE_PROPERTIES, JPGSizeBytes) == 8);
static_assert(offsetof(JPEG_CORE_PROPERTIES, JPGWidth) == 12);
static_assert(offsetof(JPEG_CORE_PROPERTIES, JPGHeight) == 16);
static_assert(offsetof(JPEG_CORE_PROPERTIES, JPGChannels) == 20);
static_assert(offsetof(JPEG_CORE_PROPERTIES, DIBBytes) == 24);
static_assert(offsetof(JPEG_CORE_PROPERTIES, DIBWidth) == 32);
static_assert(offsetof(JPEG_CORE_PROPERTIES, DIBHeight) == 36);
static_assert(offsetof(JPEG_CORE_PROPERTIES, DIBPadBytes) == 40);
static_assert(offsetof(JPEG_CORE_PROPERTIES, DIBChannels) == 44);
static_assert(offsetof(JPEG_CORE_PROPERTIES, DIBColor) == 48);
static_assert(offsetof(JPEG_CORE_PROPERTIES, state) == 52);

extern "C" {
IJLERR IJLAPI ijlInit(JPEG_CORE_PROPERTIES* properties);
IJLERR IJLAPI ijlFree(JPEG_CORE_PROPERTIES* properties);
IJLERR IJLAPI ijlRead(JPEG_CORE_PROPERTIES* properties, IJLIOTYPE mode);
IJLERR IJLAPI ijlWrite(JPEG_CORE_PROPERTIES* properties, IJLIOTYPE mode);   // no mode is offered
}

// The entries as looked up by name in the loaded library.
using IjlInitProc  = IJLERR (IJLAPI*)(JPEG_CORE_PROPERTIES*);
using IjlFreeProc  = IJLERR (IJLAPI*)(JPEG_CORE_PROPERTIES*);
using IjlReadProc  = IJLERR (IJLAPI*)(JPEG_CORE_PROPERTIES*, IJLIOTYPE);
using IjlWriteProc = IJLERR (IJLAPI*)(JPEG_CORE_PROPERTIES*, IJLIOTYPE);

// The JPEG library over libjpeg-turbo. Every ijlRead decodes from scratch, so
// a record holds no decoder between calls and ijlFree has nothing to release.
#include "Platform/Jpeg/Ijl.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

constexpr std::uint32_t RECORD_READY = 0x494A4C31;   // "IJL1"

// The manager must stay the first member: libjpeg hands back only info->err, which points at it,
// and the handlers cast that to the whole ErrorTrap to reach the jump buffer.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf   jump;
};

// libjpeg requires that error_exit does not return; its default handler ends the process.
[[noreturn]] void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

// libjpeg warns and goes on with grey filler for a truncated or damaged
// stream; here that is a failed decode.
void OnMessage(j_common_ptr info, int level)
{
    // Negative levels are warnings; zero and above are trace messages, which are dropped.
    if (level < 0)
        std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

IJLERR CheckOutput(const JPEG_CORE_PROPERTIES& properties, const jpeg_decompress_struct& info)
{
    if (!properties.DIBBytes)
        return IJL_INVALID_POINTER;
    // The sides must match exactly, as nothing is scaled. The sign of DIBHeight is tested before
    // the cast, which would turn -1 into 4294967295.
    if (properties.DIBChannels != 3 || properties.DIBWidth != info.image_width || properties.DIBHeight <= 0
        || std::uint32_t(properties.DIBHeight) != info.image_height
        || (properties.DIBColor != IJL_RGB && properties.DIBColor != IJL_BGR))
        return IJL_INVALID_DIB;
    return IJL_OK;
}

// Only trivially destructible locals here: libjpeg leaves through longjmp.
IJLERR Decode(JPEG_CORE_PROPERTIES* properties, IJLIOTYPE mode)
{
    // Zeroed so that jpeg_destroy_decompress finds no memory manager and does nothing if the
    // create call itself fails.
    jpeg_decompress_struct info{};
    ErrorTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    trap.manager.emit_message = OnMessage;
    // Returns 0 when set and 1 when a handler jumps back, so it must come before the first libjpeg
    // call that can fail.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return IJL_DECODE_ERROR;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, properties->JPGBytes, properties->JPGSizeBytes);
    jpeg_read_header(&info, TRUE);
    // Stored before the output is checked, so the caller learns the real sides even when the call
    // ends in IJL_INVALID_DIB.
    properties->JPGWidth = info.image_width;
    properties->JPGHeight = info.image_height;
    properties->JPGChannels = std::uint32_t(info.num_components);
    // This mode stops at the header and looks at no DIB field.
    if (mode == IJL_JBUFF_READPARAMS) {
        jpeg_destroy_decompress(&info);
        return IJL_OK;
    }

    const IJLERR output = CheckOutput(*properties, info);
    if (output != IJL_OK) {
        jpeg_destroy_decompress(&info);
        return output;
    }
    // Grey streams are expanded to three bytes a pixel too, which is why DIBChannels is 3 even
    // where JPGChannels is 1.
    info.out_color_space = properties->DIBColor == IJL_RGB ? JCS_RGB : JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    // A width of 5 with 1 pad byte gives 5 * 3 + 1 = 16 bytes from row to row; the pad bytes are
    // not written.
    const std::size_t stride = std::size_t(properties->DIBWidth) * 3 + properties->DIBPadBytes;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = properties->DIBBytes + std::size_t(info.output_scanline) * stride;
        // Each call advances output_scanline, which both ends the loop and places the next row.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return IJL_OK;
}

}  // namespace

extern "C" {

IJLERR IJLAPI ijlInit(JPEG_CORE_PROPERTIES* properties)
{
    if (!properties)
        return IJL_INVALID_POINTER;
    properties->state = RECORD_READY;
    return IJL_OK;
}

IJLERR IJLAPI ijlFree(JPEG_CORE_PROPERTIES* properties)
{
    if (!properties)
        return IJL_INVALID_POINTER;
    if (properties->state != RECORD_READY)
        return IJL_NOT_INITIALIZED;
    // A second ijlFree, or an ijlRead after this, now gets IJL_NOT_INITIALIZED.
    properties->state = 0;
    return IJL_OK;
}

IJLERR IJLAPI ijlRead(JPEG_CORE_PROPERTIES* properties, IJLIOTYPE mode)
{
    if (!properties)
        return IJL_INVALID_POINTER;
    if (properties->state != RECORD_READY)
        return IJL_NOT_INITIALIZED;
    if (mode != IJL_JBUFF_READPARAMS && mode != IJL_JBUFF_READWHOLEIMAGE)
        return IJL_UNSUPPORTED_MODE;
    if (!properties->JPGBytes || properties->JPGSizeBytes == 0)
        return IJL_INVALID_POINTER;
    return Decode(properties, mode);
}

IJLERR IJLAPI ijlWrite(JPEG_CORE_PROPERTIES* properties, IJLIOTYPE mode)
{
    return properties ? IJL_UNSUPPORTED_MODE : IJL_INVALID_POINTER;
}

}

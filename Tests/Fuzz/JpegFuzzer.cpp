// The JPEG library stand-in over arbitrary streams, called as the picture
// reader calls it: the stream's parameters, then the whole picture into rows
// of the size read, padded as the first byte says. Every stream either
// decodes or gives an error code.
#include "Platform/Jpeg/Ijl.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    auto properties = std::make_unique<JPEG_CORE_PROPERTIES>();
    if (ijlInit(properties.get()) != IJL_OK)
        return 0;
    properties->JPGBytes = data;
    properties->JPGSizeBytes = std::uint32_t(size);
    if (ijlRead(properties.get(), IJL_JBUFF_READPARAMS) == IJL_OK) {
        const std::size_t width = properties->JPGWidth, height = properties->JPGHeight, pad = data[0] & 3;
        if (width * height <= (1u << 22)) {
            std::vector<std::uint8_t> rows((width * 3 + pad) * height + 1);
            properties->DIBBytes = rows.data();
            properties->DIBWidth = properties->JPGWidth;
            properties->DIBHeight = std::int32_t(height);
            properties->DIBPadBytes = std::uint32_t(pad);
            properties->DIBChannels = 3;
            properties->DIBColor = data[0] & 4 ? IJL_RGB : IJL_BGR;
            ijlRead(properties.get(), IJL_JBUFF_READWHOLEIMAGE);
        }
    }
    ijlFree(properties.get());
    return 0;
}

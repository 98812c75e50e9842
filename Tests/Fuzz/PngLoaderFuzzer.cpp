// The PNG reader over arbitrary file contents: every picture either decodes
// into its rows or raises Error.
#include "Foundation/Log.h"
#include "Foundation/PngLoader.h"
#include "Fuzz/FuzzSupport.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SearchOnlyScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WriteScratchFile("fuzz.png", data, size);
    CPngLoader loader;
    try {
        u32 width = 0, height = 0;
        loader.PngLoad("fuzz.png", &width, &height);
        if (std::size_t(width) * height <= (1u << 22)) {
            std::vector<u8> pixels(std::size_t(width) * height * 3);
            loader.PngLoad("fuzz.png", pixels.data());
        }
    } catch (const CUserException&) {
        ClearErrorForTest();
    }
    return 0;
}

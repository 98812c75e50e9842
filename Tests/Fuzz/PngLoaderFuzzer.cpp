// The PNG reader over arbitrary file contents: every picture either decodes
// into its rows or raises Error.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Foundation/PngLoader.h"
#include "Platform/Resources/Resources.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

const ResourceTable g_noResources{nullptr, 0};
std::string g_path;

// The picture is written to a directory of its own; the working directory
// stays, since libFuzzer keeps its corpus relative to it.
bool Prepare()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pngfuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    g_path = pattern + "/fuzz.png";
    ResetFileLayerForTest();
    SetResourceTableForTest(&g_noResources);
    GetPakList().Clear();
    AddSearchPath(pattern.c_str());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool prepared = Prepare();
    (void)prepared;
    {
        std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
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

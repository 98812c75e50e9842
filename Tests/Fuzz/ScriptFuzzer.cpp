// Arbitrary bytes as a script: "Script.txt" up to the first 0xFF byte, the rest
// as "Part.txt" for it to include. Loading may end in Error, never in a fault.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Platform/Resources/Resources.h"
#include "Script/Demo.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path g_directory;
std::filesystem::path g_home;
const ResourceTable   g_noResources{nullptr, 0};

void WriteBytes(const char* name, const uint8_t* data, size_t size)
{
    std::ofstream out(g_directory / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "scriptfuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    g_directory = pattern;
    g_home = std::filesystem::current_path();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_directory, ignored);
    });
    SetResourceTableForTest(&g_noResources);
    GetPakList().Clear();
    ResetFileLayerForTest();
    AddSearchPath(".");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t split = 0;
    while (split < size && data[split] != 0xFF)
        ++split;
    WriteBytes("Script.txt", data, split);
    WriteBytes("Part.txt", data + std::min(split + 1, size), size - std::min(split + 1, size));

    // The script log lands in the working directory: keep it out of the tree.
    std::filesystem::current_path(g_directory);
    try {
        CDemo demo(nullptr);
        demo.LoadScript("Script.txt");
    } catch (const CUserException&) {
    }
    ClearErrorForTest();
    SetSearchPakFirst(0);
    std::filesystem::current_path(g_home);
    return 0;
}

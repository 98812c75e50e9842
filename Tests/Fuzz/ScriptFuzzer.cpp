// Arbitrary bytes as a script: "Script.txt" up to the first 0xFF byte, the rest
// as "Part.txt" for it to include. Loading may end in Error, never in a fault.
#include "Foundation/Log.h"
#include "Fuzz/FuzzSupport.h"
#include "Script/Demo.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SearchOnlyScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t split = 0;
    while (split < size && data[split] != 0xFF)
        ++split;
    const size_t rest = std::min(split + 1, size);
    WriteScratchFile("Script.txt", data, split);
    WriteScratchFile("Part.txt", data + rest, size - rest);

    // The script log lands in the working directory: keep it out of the tree.
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(ScratchDirectory());
    try {
        CDemo demo(nullptr);
        demo.LoadScript("Script.txt");
    } catch (const CUserException&) {
    }
    ClearErrorForTest();
    SetSearchPakFirst(0);
    std::filesystem::current_path(home);
    return 0;
}

// Arbitrary bytes as the settings file: the set-up's choices read from it come
// back or take their defaults, and a choice written reads back afterwards.
#include "Fuzz/FuzzSupport.h"
#include "MainApp/RegistryKey.h"
#include "MainApp/WebAddress.h"

#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::filesystem::create_directories(ScratchDirectory() / "zinnia");
    setenv("XDG_CONFIG_HOME", ScratchDirectory().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WriteScratchFile("zinnia/HKEY_CURRENT_USER.ini", data, size);
    const CRegistryKey key(SETUP_KEY_NAME, 0);
    const u32 resolution = key.ReadDword("Resolution", 0);
    key.ReadDword("PixelDepth", 0);
    key.ReadDword("Fullscreen", 1);
    char address[256];
    key.ReadString("WebAddress", address, "about:blank", sizeof(address));
    if (key.WriteDword("Resolution", resolution + 1) == ERROR_SUCCESS && key.ReadDword("Resolution", 0) != resolution + 1)
        __builtin_trap();
    return 0;
}

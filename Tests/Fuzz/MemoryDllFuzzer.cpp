// The PE loader over arbitrary bytes: every load either fails or gives an
// image whose exports can be looked up and which frees cleanly.
#include "Foundation/MemoryDll.h"
#include "Platform/Loader/Loader.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

// Stands for an entry point that succeeds, so loads go on to the protections.
bool SucceedingEntry(DWORD, DWORD, DWORD, BOOL* result)
{
    *result = 1;
    return true;
}

const ModuleExport KERNEL32[] = {
    {"GetTickCount", 0, reinterpret_cast<FARPROC>(std::uintptr_t(0x11110000))},
    {"Sleep", 0, reinterpret_cast<FARPROC>(std::uintptr_t(0x22220000))},
    {nullptr, 1, reinterpret_cast<FARPROC>(std::uintptr_t(0x33330000))},
};

bool Prepare()
{
    RegisterModule("KERNEL32.dll", KERNEL32, std::size(KERNEL32));
    SetEntry32Caller(SucceedingEntry);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool prepared = Prepare();
    (void)prepared;
    if (size > (1u << 20))
        return 0;
    void* base = ImgLoaderLoadImage(data, u32(size), nullptr, IMG_LOAD_BIND_ALL);
    if (base) {
        ImgLoaderGetExport(base, "GetTickCount");
        ImgLoaderGetExport(base, reinterpret_cast<const char*>(1));
        ImgLoaderFree(base);
    }
    return 0;
}

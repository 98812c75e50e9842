/*
 * Walks the frame-pointer chain of the last recorded fault and names the addresses found.
 * StackWalk reads stack words only through ReadFaultMemory, so it ends where the copied stack
 * ends, while the symbol calls ask the dynamic loader about the running process.
 */
#include "Platform/Crash/ImageHelp.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>

namespace {

bool ReadWord(DWORD64 address, DWORD64* value)
{
    return ReadFaultMemory(address, value, sizeof *value);
}

} // namespace

BOOL SymInitialize(HANDLE, const char*, BOOL)
{
    return TRUE;
}

BOOL SymCleanup(HANDLE)
{
    return TRUE;
}

// The caller seeds AddrPC and AddrFrame from the recorded registers and zeroes Reserved before the
// first call.
BOOL StackWalk(DWORD machine, HANDLE, HANDLE, STACKFRAME* frame, void*, PREAD_PROCESS_MEMORY_ROUTINE,
               PFUNCTION_TABLE_ACCESS_ROUTINE, PGET_MODULE_BASE_ROUTINE, PTRANSLATE_ADDRESS_ROUTINE)
{
    if (!frame || machine != IMAGE_FILE_MACHINE_AMD64)
        return FALSE;
    DWORD64 savedFrame = 0, returnAddress = 0;
    const DWORD64 at = frame->AddrFrame.Offset;
    // A frame pointer addresses the caller's saved frame pointer, with the return address 8 bytes
    // above it.
    const bool linked = at && ReadWord(at, &savedFrame) && ReadWord(at + 8, &returnAddress);
    if (frame->Reserved[0]++ == 0) {
        frame->AddrReturn.Offset = linked ? returnAddress : 0;
        return TRUE;
    }
    // Frames lie ever higher on the stack; anything else is a broken chain.
    if (!linked || savedFrame <= at)
        return FALSE;
    // If frame 0x1000 holds 0x1040 and return address 0x401234, the next frame has PC 0x401234,
    // stack 0x1010 and frame 0x1040, and its own return address is read from 0x1048.
    frame->AddrPC.Offset = returnAddress;
    frame->AddrStack.Offset = at + 16;
    frame->AddrFrame.Offset = savedFrame;
    DWORD64 nextReturn = 0;
    frame->AddrReturn.Offset = ReadWord(savedFrame + 8, &nextReturn) ? nextReturn : 0;
    return TRUE;
}

void* SymFunctionTableAccess(HANDLE, DWORD64)
{
    return nullptr;
}

DWORD64 SymGetModuleBase(HANDLE, DWORD64 address)
{
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(address), &info) ? DWORD64(info.dli_fbase) : 0;
}

BOOL SymGetSymFromAddr(HANDLE, DWORD64 address, DWORD64* displacement, IMAGEHLP_SYMBOL* symbol)
{
    Dl_info info{};
    if (!symbol || !dladdr(reinterpret_cast<void*>(address), &info) || !info.dli_sname)
        return FALSE;
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    // Names that do not demangle, such as those of C functions, are used as they are.
    const char* name = status == 0 && demangled ? demangled : info.dli_sname;
    const size_t room = symbol->MaxNameLength;
    if (room > 0) {
        std::strncpy(symbol->Name, name, room - 1);
        // strncpy writes no terminator when it cuts a name, so a MaxNameLength of 8 keeps 7
        // characters.
        symbol->Name[room - 1] = 0;
    }
    std::free(demangled);
    symbol->Address = DWORD64(info.dli_saddr);
    if (displacement)
        *displacement = address - DWORD64(info.dli_saddr);
    return TRUE;
}


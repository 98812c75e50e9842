#pragma once
// What an in-memory loader of 32-bit PE images asks of the system, in the
// Windows shapes: image memory with page protections, the system loader's
// module and export look-ups, and the call into an image's entry point.
//
// Differences here: image memory is private (VirtualAlloc over mmap; nothing
// is ever made executable, since no 32-bit code can run in this 64-bit
// process); the system loader knows only the modules the program registers;
// and an entry point is never run: CallEntry32 says so unless a caller is
// installed (tests install one that records what would have run).
#include "Platform/Kernel/FileApi.h"

#include <cstddef>

using HMODULE = void*;
using FARPROC = void*;

constexpr DWORD MEM_COMMIT             = 0x1000;
constexpr DWORD MEM_RESERVE            = 0x2000;
constexpr DWORD MEM_RELEASE            = 0x8000;

constexpr DWORD PAGE_NOACCESS          = 0x01;
constexpr DWORD PAGE_READWRITE         = 0x04;
constexpr DWORD PAGE_WRITECOPY         = 0x08;
constexpr DWORD PAGE_EXECUTE           = 0x10;
constexpr DWORD PAGE_EXECUTE_READ      = 0x20;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
constexpr DWORD PAGE_EXECUTE_WRITECOPY = 0x80;
constexpr DWORD PAGE_NOCACHE           = 0x200;

constexpr DWORD DLL_PROCESS_DETACH     = 0;
constexpr DWORD DLL_PROCESS_ATTACH     = 1;

// Zero-filled memory. With an address, exactly there or null; without, below
// 4 GiB, so that a 32-bit image's addresses still fit its 32-bit fields.
void*   VirtualAlloc(void* address, std::size_t size, DWORD type, DWORD protect);
BOOL    VirtualFree(void* address, std::size_t size, DWORD type);   // MEM_RELEASE of a whole allocation
// Every page touched by the range; the execute bits only ever grant reading.
BOOL    VirtualProtect(void* address, std::size_t size, DWORD protect, DWORD* oldProtect);

// A module the program offers to the images it loads: its exports by name
// (compared exactly) and by ordinal (0: none).
struct ModuleExport {
    const char* name;
    DWORD       ordinal;
    FARPROC     address;
};
HMODULE RegisterModule(const char* name, const ModuleExport* exports, std::size_t count);
void    UnregisterModulesForTest();

HMODULE GetModuleHandleA(const char* name);        // registered modules, name without case
HMODULE LoadLibraryA(const char* name);            // the same: nothing else can be loaded here
FARPROC GetProcAddress(HMODULE module, const char* nameOrOrdinal);   // upper 16 bits 0: an ordinal
BOOL    FreeLibrary(HMODULE module);               // a registered module stays registered

// Runs the entry point at the 32-bit address entry as entry(base, reason, 0).
// False when it did not run; result is set only when it did.
using Entry32Caller = bool (*)(DWORD entry, DWORD base, DWORD reason, BOOL* result);
bool    CallEntry32(DWORD entry, DWORD base, DWORD reason, BOOL* result);
void    SetEntry32Caller(Entry32Caller caller);    // null: nothing runs

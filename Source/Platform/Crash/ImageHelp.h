#pragma once
// The image-help calls of the crash report: a walk of the faulting thread's
// frame chain over the copy of its stack that the fault handler kept, and
// symbol names from the dynamic symbol tables (dladdr), demangled. Programs
// link with exported symbols so their own functions have names.
#include "Platform/Crash/Crash.h"
#include "Platform/Kernel/Times.h"      // GetCurrentThread

constexpr DWORD IMAGE_FILE_MACHINE_AMD64 = 0x8664;

enum ADDRESS_MODE { AddrMode1616, AddrMode1632, AddrModeReal, AddrModeFlat };

struct ADDRESS {
    DWORD64      Offset;
    WORD         Segment;
    ADDRESS_MODE Mode;
};

struct STACKFRAME {
    ADDRESS  AddrPC;
    ADDRESS  AddrReturn;
    ADDRESS  AddrFrame;
    ADDRESS  AddrStack;
    void*    FuncTableEntry;
    DWORD64  Params[4];
    BOOL     Far;
    BOOL     Virtual;
    DWORD64  Reserved[3];     // [0]: frames walked so far
};

struct IMAGEHLP_SYMBOL {
    DWORD   SizeOfStruct;
    DWORD64 Address;
    DWORD   Size;
    DWORD   Flags;
    DWORD   MaxNameLength;
    char    Name[1];          // MaxNameLength characters follow in the caller's record
};

using PREAD_PROCESS_MEMORY_ROUTINE   = BOOL (*)(HANDLE, DWORD64, void*, DWORD, DWORD*);
using PFUNCTION_TABLE_ACCESS_ROUTINE = void* (*)(HANDLE, DWORD64);
using PGET_MODULE_BASE_ROUTINE       = DWORD64 (*)(HANDLE, DWORD64);
using PTRANSLATE_ADDRESS_ROUTINE     = DWORD64 (*)(HANDLE, HANDLE, ADDRESS*);

BOOL    SymInitialize(HANDLE process, const char* searchPath, BOOL invadeProcess);
BOOL    SymCleanup(HANDLE process);
// One frame per call: the first call gives the frame of the context itself.
BOOL    StackWalk(DWORD machine, HANDLE process, HANDLE thread, STACKFRAME* frame, void* context,
                  PREAD_PROCESS_MEMORY_ROUTINE readMemory, PFUNCTION_TABLE_ACCESS_ROUTINE functionTableAccess,
                  PGET_MODULE_BASE_ROUTINE getModuleBase, PTRANSLATE_ADDRESS_ROUTINE translateAddress);
void*   SymFunctionTableAccess(HANDLE process, DWORD64 address);
DWORD64 SymGetModuleBase(HANDLE process, DWORD64 address);
BOOL    SymGetSymFromAddr(HANDLE process, DWORD64 address, DWORD64* displacement, IMAGEHLP_SYMBOL* symbol);

#pragma once
// Machine faults in the shapes of structured exceptions. A translator set with
// _set_se_translator catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP on the
// thread that set it. The signal handler only records: the exception record,
// the registers and a copy of the faulting stack go into memory prepared
// beforehand. It then jumps back to the innermost RunWithFaultRecovery on that
// thread, which calls the translator there, outside the handler, so the
// translator may throw as on the target. A fault on another thread, or outside
// any RunWithFaultRecovery, takes the signal's previous action.
#include "Platform/Kernel/Kernel.h"

#include <cstdint>
#include <functional>

using ULONG_PTR = std::uintptr_t;
using DWORD64   = std::uint64_t;

constexpr DWORD EXCEPTION_GUARD_PAGE               = 0x80000001;
constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT    = 0x80000002;
constexpr DWORD EXCEPTION_BREAKPOINT               = 0x80000003;
constexpr DWORD EXCEPTION_SINGLE_STEP              = 0x80000004;
constexpr DWORD EXCEPTION_ACCESS_VIOLATION         = 0xC0000005;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR            = 0xC0000006;
constexpr DWORD EXCEPTION_INVALID_HANDLE           = 0xC0000008;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION      = 0xC000001D;
constexpr DWORD EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025;
constexpr DWORD EXCEPTION_INVALID_DISPOSITION      = 0xC0000026;
constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED    = 0xC000008C;
constexpr DWORD EXCEPTION_FLT_DENORMAL_OPERAND     = 0xC000008D;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO       = 0xC000008E;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT       = 0xC000008F;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION    = 0xC0000090;
constexpr DWORD EXCEPTION_FLT_OVERFLOW             = 0xC0000091;
constexpr DWORD EXCEPTION_FLT_STACK_CHECK          = 0xC0000092;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW            = 0xC0000093;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO       = 0xC0000094;
constexpr DWORD EXCEPTION_INT_OVERFLOW             = 0xC0000095;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION         = 0xC0000096;
constexpr DWORD EXCEPTION_STACK_OVERFLOW           = 0xC00000FD;

constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;
constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD {
    DWORD             ExceptionCode;
    DWORD             ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void*             ExceptionAddress;
    DWORD             NumberParameters;
    ULONG_PTR         ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];   // access violations: 0 read / 1 write, then the address
};

// The registers of this machine (x86-64) at the fault.
struct CONTEXT {
    DWORD64 Rax, Rbx, Rcx, Rdx, Rsi, Rdi, Rbp, Rsp;
    DWORD64 R8, R9, R10, R11, R12, R13, R14, R15;
    DWORD64 Rip;
    DWORD   EFlags;
    WORD    SegCs, SegDs, SegEs, SegFs, SegGs, SegSs;
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT*          ContextRecord;
};

using _se_translator_function = void (*)(unsigned int code, EXCEPTION_POINTERS* pointers);

// Installs the fault handlers (once per process) and makes the calling thread
// the one whose faults are translated; returns the previous translator.
_se_translator_function _set_se_translator(_se_translator_function translator);

// Runs body; a fault on the translator's thread inside it comes back here as a
// call of the translator, whose exception leaves RunWithFaultRecovery.
// Objects on the stack between the fault and this point are not destroyed.
void    RunWithFaultRecovery(const std::function<void()>& body);

// Reads the faulting thread's stack as it was at the last fault (a copy taken
// by the handler): false where the copy does not reach, as reading an
// unmapped page fails on the target.
bool    ReadFaultMemory(DWORD64 address, void* buffer, size_t size);

// Tests put a made-up stack in place of the copy.
void    SetFaultMemoryForTest(DWORD64 address, const void* bytes, size_t size);

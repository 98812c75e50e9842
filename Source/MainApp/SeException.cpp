/*
 * Turns a machine fault into a C++ exception and describes it as text. SeTranslator receives the
 * fault, gives way to an error that is already pending, and otherwise builds the exception object,
 * records the frame chain and throws. The text methods format the fault's own records on demand,
 * adding piece by piece through Append, which holds each text to a fixed size. The traceback walks
 * the stack afresh with the symbol library and does not use the recorded return addresses.
 */
#include "MainApp/SeException.h"

#include "Foundation/Log.h"
#include "Platform/Crash/ImageHelp.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace {

struct CodeName {
    u32         code;
    const char* name;
};

// Access violations are not listed, because DescriptionText handles them before it searches here.
constexpr CodeName CodeNames[] = {
    {EXCEPTION_GUARD_PAGE, "GUARD_PAGE"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "DATATYPE_MISALIGNMENT"},
    {EXCEPTION_BREAKPOINT, "BREAKPOINT"},
    {EXCEPTION_SINGLE_STEP, "SINGLE_STEP"},
    {EXCEPTION_IN_PAGE_ERROR, "IN_PAGE_ERROR"},
    {EXCEPTION_INVALID_HANDLE, "INVALID_HANDLE"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "ILLEGAL_INSTRUCTION"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "NONCONTINUABLE_EXCEPTION"},
    {EXCEPTION_INVALID_DISPOSITION, "INVALID_DISPOSITION"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "ARRAY_BOUNDS_EXCEEDED"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "FLT_DENORMAL_OPERAND"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "FLT_DIVIDE_BY_ZERO"},
    {EXCEPTION_FLT_INEXACT_RESULT, "FLT_INEXACT_RESULT"},
    {EXCEPTION_FLT_INVALID_OPERATION, "FLT_INVALID_OPERATION"},
    {EXCEPTION_FLT_OVERFLOW, "FLT_OVERFLOW"},
    {EXCEPTION_FLT_STACK_CHECK, "FLT_STACK_CHECK"},
    {EXCEPTION_FLT_UNDERFLOW, "FLT_UNDERFLOW"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "INT_DIVIDE_BY_ZERO"},
    {EXCEPTION_INT_OVERFLOW, "INT_OVERFLOW"},
    {EXCEPTION_PRIV_INSTRUCTION, "PRIV_INSTRUCTION"},
    {EXCEPTION_STACK_OVERFLOW, "STACK_OVERFLOW"},
};

constexpr size_t DescriptionSize = 1024;
constexpr size_t TracebackSize = 4096;

// Appends within a fixed budget, as the texts' buffers have; the rest is cut.
void Append(std::string& text, size_t budget, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(std::string& text, size_t budget, const char* format, ...)
{
    // One call adds at most 1023 characters whatever the budget; the whole text is then held to
    // budget - 1.
    char line[DescriptionSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
    if (text.size() > budget - 1)
        text.resize(budget - 1);
}

using ull = unsigned long long;

// The exception object is made where no allocation can fail: the heap may be
// what broke.
alignas(CSeException) unsigned char exceptionStorage[sizeof(CSeException)];

} // namespace

// Keeps the pointer and copies nothing, so the text methods may run only while the fault's records
// still exist.
CSeException::CSeException(u32 exceptionCode, EXCEPTION_POINTERS* exceptionPointers)
    : code(exceptionCode), pointers(exceptionPointers)
{
}

// Follows the saved frame pointers, each stored just below its return address. Where a read fails
// or the saved pointer is 0, the frame no longer advances, so the remaining entries come out 0 as
// well. With frame A pointing to B, and B holding 0, only the return address in A is recorded. The
// fixed array also ends a chain that loops.
void CSeException::WalkFrameChain(u64 frame)
{
    for (u64& entry : returnAddresses) {
        u64 words[2] = {};   // saved frame pointer, return address
        if (ReadFaultMemory(frame, words, sizeof words) && words[0] != 0) {
            entry = words[1];
            frame = words[0];
        } else {
            entry = 0;
        }
    }
}

std::string CSeException::DescriptionText() const
{
    const EXCEPTION_RECORD& r = *pointers->ExceptionRecord;
    const ull address = ull(std::uintptr_t(r.ExceptionAddress));
    std::string text;
    if (code == EXCEPTION_ACCESS_VIOLATION) {
        // For this code the record carries two extra words: the kind of access, zero for a read,
        // and the address it touched. The precision of 8 is a minimum, so longer 64-bit addresses
        // are printed in full.
        Append(text, DescriptionSize, "Exception %s (0x%.8X) at address 0x%.8llX.\r\nTrying to %s address 0x%.8llX.\r\n",
               "ACCESS_VIOLATION", code, address, r.ExceptionInformation[0] ? "write" : "read",
               ull(r.ExceptionInformation[1]));
        return text;
    }
    for (const CodeName& c : CodeNames) {
        if (c.code == code) {
            Append(text, DescriptionSize, "Exception %s at address 0x%.8llX.", c.name, address);
            return text;
        }
    }
    Append(text, DescriptionSize, "Unknown exception (0x%.8x.", code);
    return text;
}

std::string CSeException::RegistersText() const
{
    const CONTEXT& c = *pointers->ContextRecord;
    std::string text;
    // The arguments must stay in the order of the fields, row by row. The six rows take 528
    // characters, well within the budget.
    Append(text, DescriptionSize,
           "Registers      : RAX=%.16llx CS=%.4x RIP=%.16llx EFLGS=%.8x\r\n"
           "               : RBX=%.16llx SS=%.4x RSP=%.16llx RBP=%.16llx\r\n"
           "               : RCX=%.16llx DS=%.4x RSI=%.16llx FS=%.4x\r\n"
           "               : RDX=%.16llx ES=%.4x RDI=%.16llx GS=%.4x\r\n"
           "               : R8 =%.16llx R9 =%.16llx R10=%.16llx R11=%.16llx\r\n"
           "               : R12=%.16llx R13=%.16llx R14=%.16llx R15=%.16llx\r\n",
           ull(c.Rax), c.SegCs, ull(c.Rip), c.EFlags, ull(c.Rbx), c.SegSs, ull(c.Rsp), ull(c.Rbp),
           ull(c.Rcx), c.SegDs, ull(c.Rsi), c.SegFs, ull(c.Rdx), c.SegEs, ull(c.Rdi), c.SegGs,
           ull(c.R8), ull(c.R9), ull(c.R10), ull(c.R11), ull(c.R12), ull(c.R13), ull(c.R14), ull(c.R15));
    return text;
}

std::string CSeException::TracebackText() const
{
    std::string text = "Traceback :\r\n\r\n";
    if (!LoadImageHelp())
        return text;
    // StackWalk changes the context as it goes, so it works on a copy and the fault's record stays
    // intact for RegistersText.
    CONTEXT context = *pointers->ContextRecord;
    STACKFRAME frame{};
    frame.AddrPC = {context.Rip, 0, AddrModeFlat};
    frame.AddrStack = {context.Rsp, 0, AddrModeFlat};
    frame.AddrFrame = {context.Rbp, 0, AddrModeFlat};
    // A symbol's name runs on past the end of IMAGEHLP_SYMBOL, so the space for it must follow
    // directly.
    struct {
        IMAGEHLP_SYMBOL symbol;
        char            room[512];
    } record{};
    // Ends when no further frame is found, at a zero frame pointer, or once the text holds 4095
    // characters, the most Append lets it reach.
    while (StackWalk(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), GetCurrentThread(), &frame, &context, nullptr,
                     SymFunctionTableAccess, SymGetModuleBase, nullptr) &&
           frame.AddrFrame.Offset != 0 && text.size() < TracebackSize - 1) {
        record.symbol.SizeOfStruct = sizeof record.symbol;
        record.symbol.MaxNameLength = sizeof record.room;
        DWORD64 displacement = 0;
        if (SymGetSymFromAddr(GetCurrentProcess(), frame.AddrPC.Offset, &displacement, &record.symbol))
            Append(text, TracebackSize, "\t%s + %llX\r\n", record.symbol.Name, ull(displacement));
        else
            Append(text, TracebackSize, "\t0x%08llX (Unknown symbol)\r\n", ull(frame.AddrPC.Offset));
    }
    // Pairs with the SymInitialize in LoadImageHelp; the early return above needs no cleanup,
    // since nothing was set up.
    SymCleanup(GetCurrentProcess());
    return text;
}

bool LoadImageHelp()
{
    return SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
}

void SeTranslator(unsigned int code, EXCEPTION_POINTERS* pointers)
{
    if (IsErrorPending())
        throw CUserException{GetErrorText()};
    // What is thrown is a pointer to static storage, so a handler must catch CSeException* and
    // must not delete it. Another fault reuses the same bytes.
    CSeException* exception = new (exceptionStorage) CSeException(code, pointers);
    // Read before the throw, while the faulting frames are still on the stack.
    exception->WalkFrameChain(pointers->ContextRecord->Rbp);
    throw exception;
}

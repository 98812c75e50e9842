/*
 * Turns a machine fault on one chosen thread into a C++ exception. _set_se_translator names the
 * thread and installs OnFault, and RunWithFaultRecovery sets the point to return to. OnFault fills
 * the single static report and jumps to that point, where RaiseRecordedFault calls the translator
 * or throws by itself. The report keeps its contents until the next fault, so ReadFaultMemory can
 * serve a stack walk from within the translator. Signals that do not qualify go to PassOn.
 */
#include "Platform/Crash/Crash.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr size_t StackCopySize = 64 * 1024;
// The handler runs on this separate stack, since after a stack overflow the thread's own stack has
// no room for it.
constexpr size_t AltStackSize = 256 * 1024;

// Everything the handler writes exists before any fault: it allocates nothing.
struct FaultReport {
    EXCEPTION_RECORD    record;
    CONTEXT             context;
    EXCEPTION_POINTERS  pointers;
    DWORD64             stackAddress;      // where the copy begins
    size_t              stackSize;         // bytes copied
    unsigned char       stack[StackCopySize];
};

FaultReport report;
alignas(16) unsigned char altStack[AltStackSize];
struct sigaction previousActions[std::size(FaultSignals)];
bool installed = false;
std::atomic<bool> haveThread = false;
pthread_t translatorThread;
_se_translator_function translator = nullptr;
// Innermost active recovery point of each thread; null means a fault there is passed on.
thread_local sigjmp_buf* recoveryPoint = nullptr;

// A translator that returns leaves the fault untranslated: it reaches the
// catch-all clause, as on the target.
struct UntranslatedFault {};

int SignalIndex(int signo)
{
    for (size_t i = 0; i < std::size(FaultSignals); ++i)
        if (FaultSignals[i] == signo)
            return int(i);
    return -1;
}

// Maps a signal and its si_code to an exception code. sp is the stack pointer at the fault and
// matters only for SIGSEGV.
DWORD CodeOf(int signo, const siginfo_t& info, DWORD64 sp)
{
    switch (signo) {
    case SIGSEGV: {
        // The window runs from 64 KB below sp to 4 KB above it: with sp at 0x200000, addresses
        // 0x1F0000 to 0x201000 count as overflow. Address 0 is left out so that a null access
        // stays an access violation.
        const DWORD64 address = DWORD64(info.si_addr);
        // A fault just below the stack pointer is the stack running out.
        if (address + 65536 >= sp && address <= sp + 4096 && address != 0)
            return EXCEPTION_STACK_OVERFLOW;
        return EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS:
        return info.si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGFPE:
        switch (info.si_code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default:         return EXCEPTION_FLT_INVALID_OPERATION;
        }
    case SIGILL:
        return info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                        : EXCEPTION_ILLEGAL_INSTRUCTION;
    // SIGTRAP is the only handled signal left for this case.
    default:
        return info.si_code == TRAP_TRACE ? EXCEPTION_SINGLE_STEP : EXCEPTION_BREAKPOINT;
    }
}

void RecordContext(const ucontext_t& uc)
{
    const greg_t* g = uc.uc_mcontext.gregs;
    CONTEXT& c = report.context;
    c.Rax = DWORD64(g[REG_RAX]); c.Rbx = DWORD64(g[REG_RBX]); c.Rcx = DWORD64(g[REG_RCX]); c.Rdx = DWORD64(g[REG_RDX]);
    c.Rsi = DWORD64(g[REG_RSI]); c.Rdi = DWORD64(g[REG_RDI]); c.Rbp = DWORD64(g[REG_RBP]); c.Rsp = DWORD64(g[REG_RSP]);
    c.R8 = DWORD64(g[REG_R8]);   c.R9 = DWORD64(g[REG_R9]);   c.R10 = DWORD64(g[REG_R10]); c.R11 = DWORD64(g[REG_R11]);
    c.R12 = DWORD64(g[REG_R12]); c.R13 = DWORD64(g[REG_R13]); c.R14 = DWORD64(g[REG_R14]); c.R15 = DWORD64(g[REG_R15]);
    c.Rip = DWORD64(g[REG_RIP]);
    c.EFlags = DWORD(g[REG_EFL]);
    const DWORD64 segments = DWORD64(g[REG_CSGSFS]);   // cs, gs, fs, ss: 16 bits each
    c.SegCs = WORD(segments);
    c.SegGs = WORD(segments >> 16);
    c.SegFs = WORD(segments >> 32);
    c.SegSs = WORD(segments >> 48);
    WORD ds = 0, es = 0;
    // The saved register set has no slot for ds and es, so they are read from the processor here.
    asm volatile("mov %%ds, %0" : "=r"(ds));
    asm volatile("mov %%es, %0" : "=r"(es));
    c.SegDs = ds;
    c.SegEs = es;
}

// Copies the stack from just below the stack pointer upwards, page by page,
// through the kernel so that an unmapped page ends the copy instead of
// faulting again.
void CopyStack(DWORD64 sp)
{
    // With sp at 0x7018 the copy begins at 0x6F90, rounded down to 16 bytes. The first chunk is
    // then 112 bytes, up to the page boundary, and whole pages follow.
    const DWORD64 begin = (sp - 128) & ~DWORD64(15);   // the red zone belongs to the faulting frame
    const DWORD64 page = 4096;
    size_t copied = 0;
    while (copied < StackCopySize) {
        const DWORD64 at = begin + copied;
        const size_t chunk = std::min<size_t>(StackCopySize - copied, size_t(page - (at % page)));
        iovec local{report.stack + copied, chunk};
        iovec remote{reinterpret_cast<void*>(at), chunk};
        // Reading the process's own memory this way reports an unmapped address as an error return
        // instead of a signal.
        const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (n <= 0)
            break;
        copied += size_t(n);
        if (size_t(n) < chunk)
            break;
    }
    report.stackAddress = begin;
    report.stackSize = copied;
}

// Puts back the action the signal had before Install, so that the repeated or raised signal is
// taken by it and not by OnFault.
void PassOn(int signo, const siginfo_t& info)
{
    // Only the fault signals reach the handler; any other goes back to its default.
    const int index = SignalIndex(signo);
    if (index >= 0)
        sigaction(signo, &previousActions[index], nullptr);
    else
        signal(signo, SIG_DFL);
    // A fault repeats when the handler returns; a trap or a sent signal does not.
    if (signo == SIGTRAP || info.si_code <= 0)
        raise(signo);
}

void OnFault(int signo, siginfo_t* info, void* context)
{
    // A positive si_code means the kernel raised the signal for a real fault; one sent by kill or
    // raise has zero or less. Because a single thread can pass this test, the report needs no
    // lock.
    const bool ours = haveThread && pthread_equal(pthread_self(), translatorThread) && recoveryPoint &&
                      info->si_code > 0;
    if (!ours) {
        PassOn(signo, *info);
        return;
    }
    const ucontext_t& uc = *static_cast<const ucontext_t*>(context);
    // The registers come first: the exception code, the fault address and the stack copy all
    // derive from them.
    RecordContext(uc);
    EXCEPTION_RECORD& r = report.record;
    // Clears parameters left from an earlier fault, since only two of the codes below set any.
    std::memset(&r, 0, sizeof r);
    r.ExceptionCode = CodeOf(signo, *info, report.context.Rsp);
    r.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    r.ExceptionAddress = reinterpret_cast<void*>(report.context.Rip);
    if (r.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || r.ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
        // Bit 1 of the x86 page-fault error code is set when the access was a write.
        const bool write = (uc.uc_mcontext.gregs[REG_ERR] & 2) != 0;
        r.NumberParameters = 2;
        r.ExceptionInformation[0] = write ? 1 : 0;
        r.ExceptionInformation[1] = ULONG_PTR(info->si_addr);
    }
    report.pointers = {&report.record, &report.context};
    CopyStack(report.context.Rsp);
    // Does not return. The signal mask saved by sigsetjmp is restored with the jump; otherwise
    // this signal would stay blocked after the handler.
    siglongjmp(*recoveryPoint, 1);
}

void Install()
{
    // A second pass would store OnFault itself as the previous action, and PassOn would then hand
    // faults back to it.
    if (installed)
        return;
    installed = true;
    struct sigaction action{};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(FaultSignals); ++i)
        sigaction(FaultSignals[i], &action, &previousActions[i]);
}

void UseAltStack()
{
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    sigaltstack(&stack, nullptr);
}

// Runs on the normal stack after the jump. It leaves by an exception in either case: the
// translator's own, or UntranslatedFault if the translator is unset or returns.
[[noreturn]] void RaiseRecordedFault()
{
    if (translator)
        translator(report.record.ExceptionCode, &report.pointers);
    throw UntranslatedFault{};
}

} // namespace

_se_translator_function _set_se_translator(_se_translator_function function)
{
    _se_translator_function previous = translator;
    translator = function;
    // The thread is stored before haveThread, so a handler that sees the flag also finds a thread
    // to compare with.
    translatorThread = pthread_self();
    haveThread = true;
    UseAltStack();
    Install();
    return previous;
}

void RunWithFaultRecovery(const std::function<void()>& body)
{
    sigjmp_buf point;
    // Kept so that calls can nest. It is not changed after sigsetjmp, so its value still holds
    // after the jump back.
    sigjmp_buf* const outer = recoveryPoint;
    if (sigsetjmp(point, 1) != 0) {
        // The outer point is restored before the translator runs, so a fault inside the translator
        // goes outward instead of returning here again.
        recoveryPoint = outer;
        RaiseRecordedFault();
    }
    recoveryPoint = &point;
    try {
        body();
    } catch (...) {
        // An ordinary exception must also restore the outer point, or recoveryPoint would refer to
        // a frame that no longer exists.
        recoveryPoint = outer;
        throw;
    }
    recoveryPoint = outer;
}

bool ReadFaultMemory(DWORD64 address, void* buffer, size_t size)
{
    // Testing size first keeps the subtraction from wrapping. With a copy of 0x100 bytes at
    // 0x1000, 8 bytes at 0x10F8 can be read and 8 bytes at 0x10F9 cannot.
    if (address < report.stackAddress || size > report.stackSize ||
        address - report.stackAddress > report.stackSize - size)
        return false;
    std::memcpy(buffer, report.stack + (address - report.stackAddress), size);
    return true;
}

void SetFaultMemoryForTest(DWORD64 address, const void* bytes, size_t size)
{
    // Input longer than the 64 KB buffer is cut; the recorded registers and exception stay as they
    // were.
    size = std::min(size, StackCopySize);
    std::memcpy(report.stack, bytes, size);
    report.stackAddress = address;
    report.stackSize = size;
}

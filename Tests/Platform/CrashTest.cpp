/*
 * Checks that hardware faults raised inside RunWithFaultRecovery reach the thread's translator as
 * Windows exception codes, and that the stack walk, memory reads and symbol lookup give known
 * answers. RunFault ties the fault tests together: the fault goes to ThrowingTranslator, which
 * throws a Caught that RunFault returns for checking. A test must install the translator before it
 * calls RunFault. The stack test walks a made-up memory image instead of a real fault.
 */
#include "Platform/Crash/Crash.h"
#include "Platform/Crash/ImageHelp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>

namespace {

struct Caught {
    unsigned code;
    DWORD64  address;
    ULONG_PTR kind;     // access violations: 0 read, 1 write
    ULONG_PTR target;
};

[[noreturn]] void ThrowingTranslator(unsigned code, EXCEPTION_POINTERS* p)
{
    // Both information words are copied for any code, but they mean something only for access
    // violations.
    throw Caught{code, DWORD64(p->ExceptionRecord->ExceptionAddress), p->ExceptionRecord->ExceptionInformation[0],
                 p->ExceptionRecord->ExceptionInformation[1]};
}

__attribute__((noinline, no_sanitize_address, no_sanitize("undefined"))) int ReadNull()
{
    // The volatile pointer is loaded at run time, so the compiler can't see the null and drop or
    // replace the faulting read.
    int* volatile pointer = nullptr;
    return *pointer;
}

__attribute__((noinline, no_sanitize_address, no_sanitize("undefined"))) void WriteTo(std::uintptr_t address)
{
    *reinterpret_cast<volatile int*>(address) = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) int DivideBy(int divisor)
{
    volatile int d = divisor;
    return 100 / d;
}

Caught RunFault(const std::function<void()>& fault)
{
    try {
        RunWithFaultRecovery(fault);
    } catch (const Caught& c) {
        return c;
    }
    // Reached only when the fault returned normally; the zeroed Caught then has code 0, which also
    // fails the callers' code checks.
    ADD_FAILURE() << "no fault reached the translator";
    return {};
}

TEST(CrashTest, FaultsComeBackAsTheirExceptionCodes)
{
    _set_se_translator(ThrowingTranslator);
    const Caught nullRead = RunFault([] { ReadNull(); });
    EXPECT_EQ(nullRead.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(nullRead.kind, 0u);
    EXPECT_EQ(nullRead.target, 0u);
    EXPECT_NE(nullRead.address, 0u);

    const Caught write = RunFault([] { WriteTo(16); });
    EXPECT_EQ(write.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(write.kind, 1u);
    EXPECT_EQ(write.target, 16u);

    EXPECT_EQ(RunFault([] { DivideBy(0); }).code, EXCEPTION_INT_DIVIDE_BY_ZERO);
    EXPECT_EQ(RunFault([] { asm volatile("int3"); }).code, EXCEPTION_BREAKPOINT);
    EXPECT_EQ(RunFault([] { __builtin_trap(); }).code, EXCEPTION_ILLEGAL_INSTRUCTION);
    // The same thread goes on working after a fault.
    EXPECT_EQ(DivideBy(4), 25);
}

TEST(CrashTest, RecoveryNestsAndOrdinaryExceptionsPassThrough)
{
    _set_se_translator(ThrowingTranslator);
    bool innerCaught = false;
    const Caught outer = RunFault([&innerCaught] {
        try {
            RunWithFaultRecovery([] { DivideBy(0); });
        } catch (const Caught&) {
            innerCaught = true;
        }
        // Runs after the inner recovery has ended, so this fault must find the outer one still in
        // force.
        ReadNull();
    });
    EXPECT_TRUE(innerCaught);
    EXPECT_EQ(outer.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_THROW(RunWithFaultRecovery([] { throw 5; }), int);
}

TEST(CrashTest, StackWalkFollowsTheKeptFrameChain)
{
    // Five frames at 0x1000, 0x1040, ...: each holds the next frame and a return address.
    DWORD64 stack[64] = {};
    const DWORD64 base = 0x1000;
    for (int i = 0; i < 5; ++i) {
        const int slot = i * 8;
        // Slots are 8 words apart, 0x40 bytes: frame 0 points to 0x1000 + 8 * 8 = 0x1040, and
        // frame 4 stores 0 to end the chain.
        stack[slot] = i < 4 ? base + DWORD64(slot + 8) * 8 : 0;
        stack[slot + 1] = 0xA000 + DWORD64(i);
    }
    SetFaultMemoryForTest(base, stack, sizeof stack);
    STACKFRAME frame{};
    frame.AddrPC.Offset = 0x9999;
    frame.AddrFrame.Offset = base;
    std::vector<DWORD64> pcs;
    while (StackWalk(IMAGE_FILE_MACHINE_AMD64, nullptr, nullptr, &frame, nullptr, nullptr, nullptr, nullptr,
                     nullptr) && frame.AddrFrame.Offset != 0 && pcs.size() < 40)
        pcs.push_back(frame.AddrPC.Offset);
    // The walk first gives the starting 0x9999, then one return address per link. 0xA004 is
    // missing because its step has frame 0, which stops the loop.
    const std::vector<DWORD64> expected = {0x9999, 0xA000, 0xA001, 0xA002, 0xA003};
    EXPECT_EQ(pcs, expected);

    DWORD64 word = 0;
    EXPECT_TRUE(ReadFaultMemory(base + 8, &word, sizeof word));
    EXPECT_EQ(word, 0xA000u);
    // Only 4 of the 8 bytes lie inside the image, and a partial read counts as a failure.
    EXPECT_FALSE(ReadFaultMemory(base + sizeof stack - 4, &word, sizeof word)) << "past the copy";
    EXPECT_FALSE(ReadFaultMemory(base - 8, &word, sizeof word));
}

TEST(CrashTest, SymbolsHaveDemangledNames)
{
    // The name runs on past the end of the struct, so the buffer adds the 512 bytes promised in
    // MaxNameLength.
    char room[sizeof(IMAGEHLP_SYMBOL) + 512] = {};
    auto* symbol = reinterpret_cast<IMAGEHLP_SYMBOL*>(room);
    symbol->MaxNameLength = 512;
    DWORD64 displacement = 0;
    ASSERT_TRUE(SymGetSymFromAddr(nullptr, DWORD64(&_set_se_translator) + 4, &displacement, symbol));
    EXPECT_NE(std::string(symbol->Name).find("_set_se_translator"), std::string::npos) << symbol->Name;
    EXPECT_EQ(displacement, 4u);
    EXPECT_FALSE(SymGetSymFromAddr(nullptr, 16, &displacement, symbol));
}

} // namespace

/*
 * Runs the clock on a fake kernel whose counter moves only when a test moves it, so expected times
 * are exact sums. Each test starts from a forgotten clock state; the first CTimedObject then reads
 * the frequency and the start counter, and GetTime counts from there. The fakes are static because
 * the hooks are plain function pointers, so SetUp has to put their shared values back before every
 * test.
 */
#include "Foundation/TimeBase.h"
#include "Platform/Kernel/Kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A counter the test moves by hand, with call counts.
struct FakeKernel {
    static inline i64 counter = 0;
    static inline i64 frequency = 1000;
    static inline int frequencyReads = 0;
    static inline int counterReads = 0;
    // How many of the next counter reads answer zero before the real value comes through again.
    static inline int zeroReadsLeft = 0;
    static inline DWORD processors = 1;
    static inline int affinityCalls = 0;

    static BOOL Counter(LARGE_INTEGER* value)
    {
        ++counterReads;
        if (zeroReadsLeft > 0) {
            --zeroReadsLeft;
            value->QuadPart = 0;
            return 1;
        }
        value->QuadPart = counter;
        return 1;
    }
    static BOOL Frequency(LARGE_INTEGER* value)
    {
        ++frequencyReads;
        value->QuadPart = frequency;
        return 1;
    }
    static DWORD Processors() { return processors; }
    static BOOL Affinity(HANDLE, DWORD_PTR) { ++affinityCalls; return 1; }
};

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A start other than zero, since a zero reading is taken as no reading and repeated.
        FakeKernel::counter = 5000;
        FakeKernel::frequency = 1000;
        FakeKernel::frequencyReads = FakeKernel::counterReads = 0;
        FakeKernel::zeroReadsLeft = 0;
        FakeKernel::processors = 1;
        FakeKernel::affinityCalls = 0;
        KernelHooks hooks;
        hooks.queryCounter = &FakeKernel::Counter;
        hooks.queryFrequency = &FakeKernel::Frequency;
        hooks.processorCount = &FakeKernel::Processors;
        hooks.setAffinity = &FakeKernel::Affinity;
        SetKernelHooks(&hooks);
        ResetClockStateForTest();
    }
    void TearDown() override
    {
        // The state is forgotten and the real kernel put back before the new object is made;
        // otherwise it would start the clock from the fake counter.
        ResetClockStateForTest();
        SetKernelHooks(nullptr);
        CTimedObject restart;   // later tests find a running real clock
    }
    // At 1000 ticks a second, Advance(4.0) adds 4000 ticks.
    static void Advance(double seconds) { FakeKernel::counter += i64(seconds * 1000); }
};

TEST_F(ClockTest, FixedStepIgnoresSpeedAndCounter)
{
    CTimedObject start;
    struct Case { i32 frame; f32 fps; f32 speed; double expected; };
    const Case cases[] = {
        {0, 25.0f, 1.0f, 0.0},
        {250, 25.0f, 1.0f, 10.0},
        {250, 25.0f, 2.0f, 10.0},
        {250, 25.0f, 0.5f, 10.0},
        {3, 30.0f, 1.0f, 0.1},
    };
    for (const Case& c : cases) {
        // Fixed steps are off while the speed changes, so each case sets its speed on the running
        // clock and only then freezes it to frames.
        SetFixedStep(0, 0.0f);
        SetTimeSpeed(c.speed);
        SetFixedStep(1, c.fps);
        SetFrame(c.frame);
        // An unchanged read count shows that the time is frame / fps alone: 250 / 25 = 10 at every
        // speed, and 3 / 30 = 0.1.
        const int reads = FakeKernel::counterReads;
        EXPECT_NEAR(GetTime(), c.expected, 1e-9) << c.frame << " at " << c.fps;
        EXPECT_EQ(FakeKernel::counterReads, reads);
    }
}

TEST_F(ClockTest, SpeedChangeKeepsTimeContinuous)
{
    CTimedObject start;
    Advance(4.0);
    EXPECT_NEAR(GetTime(), 4.0, 1e-6);
    SetTimeSpeed(2.0f);
    EXPECT_NEAR(GetTime(), 4.0, 1e-6);
    // One counter second at double speed adds two: 4 + 2 = 6. Had the new speed applied to the
    // time already past, the result would be 10.
    Advance(1.0);
    EXPECT_NEAR(GetTime(), 6.0, 1e-6);
    SetTimeSpeed(1.0f);
    EXPECT_NEAR(GetTime(), 6.0, 1e-6);
    Advance(1.0);
    EXPECT_NEAR(GetTime(), 7.0, 1e-6);
}

TEST_F(ClockTest, ManyObjectsStartTheClockOnce)
{
    std::vector<std::unique_ptr<CTimedObject>> objects;
    for (int i = 0; i < 1000; ++i)
        objects.push_back(std::make_unique<CTimedObject>());
    EXPECT_EQ(FakeKernel::frequencyReads, 1);
    EXPECT_EQ(GetStartCounter(), 5000.0);
}

TEST_F(ClockTest, ZeroCounterReadingIsReadAgain)
{
    // The start uses up the three zeros and takes the fourth reading, 5000.
    FakeKernel::zeroReadsLeft = 3;
    CTimedObject start;
    EXPECT_EQ(GetStartCounter(), 5000.0);
    EXPECT_EQ(ReadClockCounter(), 5000);
}

TEST_F(ClockTest, AffinityOnlyWithSeveralProcessors)
{
    {
        CTimedObject start;
        EXPECT_EQ(FakeKernel::affinityCalls, 0);
    }
    // Without this the clock would count as started, and the second object would not reach the
    // affinity call.
    ResetClockStateForTest();
    FakeKernel::processors = 4;
    CTimedObject start;
    EXPECT_EQ(FakeKernel::affinityCalls, 1);
}

TEST_F(ClockTest, FailedStartIsTriedAgain)
{
    KernelHooks failing;
    failing.queryFrequency = [](LARGE_INTEGER*) -> BOOL { return 0; };
    failing.queryCounter = &FakeKernel::Counter;
    SetKernelHooks(&failing);
    try {
        CTimedObject start;
        FAIL() << "no throw";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Error during QueryPerformanceFrequency");
    }
    KernelHooks working;
    working.queryCounter = &FakeKernel::Counter;
    working.queryFrequency = &FakeKernel::Frequency;
    SetKernelHooks(&working);
    // The failed start must leave the clock unstarted, so this object tries again. The failing
    // hook does not count its calls, hence one read.
    CTimedObject start;
    EXPECT_EQ(FakeKernel::frequencyReads, 1);
}

TEST_F(ClockTest, FailingCounterThrowsItsText)
{
    CTimedObject start;
    KernelHooks failing;
    failing.queryCounter = [](LARGE_INTEGER*) -> BOOL { return 0; };
    SetKernelHooks(&failing);
    try {
        ReadClockCounter();
        FAIL() << "no throw";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Error with QueryPerformanceCounter");
    }
}

} // namespace

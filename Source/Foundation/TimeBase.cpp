/*
 * Turns performance-counter ticks into engine seconds through one shared clock state. The first
 * CTimeBase seeds the random numbers, reads the frequency and takes the start count, which GetTime
 * needs because it divides by the frequency. Under a fixed step GetTime ignores the counter and
 * uses the rate from SetFixedStep and the number from SetFrame.
 */
#include "Foundation/TimeBase.h"

#include "Foundation/Random.h"
#include "Platform/Kernel/Kernel.h"

#include <ctime>

namespace {

struct ClockState {
    u8  initialised = 0;
    i64 startCount  = 0;
    i64 frequency   = 0;
    f32 speed       = 1.0f;
    f32 base        = 0.0f;
    f32 offset      = 0.0f;   // unscaled seconds at the last speed change
    u8  fixedStep   = 0;
    f32 frameRate   = 0.0f;
    i32 frame       = 0;
};

ClockState g_clock;

void ReadFrequency()
{
    LARGE_INTEGER value{};
    if (!QueryPerformanceFrequency(&value))
        throw "Error during QueryPerformanceFrequency";
    // A zero frequency would divide by zero in every reading: treat it as a failed start.
    if (value.QuadPart == 0)
        throw "Error during QueryPerformanceFrequency";
    g_clock.frequency = value.QuadPart;
}

void ReadStartCount()
{
    g_clock.startCount = ReadClockCounter();
}

double UnscaledSeconds()
{
    const i64 ticks = ReadClockCounter() - g_clock.startCount;
    return double(ticks) / double(g_clock.frequency);
}

void StartClock()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // Counters of different processors may disagree, so the process is kept on the first one.
    if (info.dwNumberOfProcessors > 1)
        SetProcessAffinityMask(GetCurrentProcess(), 1);
    SRand(u32(std::time(nullptr)));
    ReadFrequency();
    ReadStartCount();
    g_clock.initialised = 1;
}

} // namespace

CTimeBase::CTimeBase()
{
    if (!g_clock.initialised)
        StartClock();
}

CTimeBase::~CTimeBase() = default;

CTimedObject::CTimedObject() = default;

CTimedObject::~CTimedObject() = default;

i64 ReadClockCounter()
{
    LARGE_INTEGER value{};
    // A zero reading is tried again, so callers get a non-zero count.
    do {
        if (!QueryPerformanceCounter(&value))
            throw "Error with QueryPerformanceCounter";
    } while (value.QuadPart == 0);
    return value.QuadPart;
}

double GetTime()
{
    if (g_clock.fixedStep) {
        // Frame 50 at 25 frames a second is 2.0 seconds; the rate must not be zero.
        const double period = 1.0 / double(g_clock.frameRate);
        return period * double(g_clock.frame);
    }
    const double seconds = UnscaledSeconds();
    // With speed 2 and both offset and base 10, 13 unscaled seconds give (13 - 10) * 2 + 10 = 16.
    return (seconds - double(g_clock.offset)) * double(g_clock.speed) + double(g_clock.base);
}

void SetFixedStep(u8 on, f32 framesPerSecond)
{
    g_clock.fixedStep = on;
    g_clock.frameRate = framesPerSecond;
}

void SetFrame(i32 frame)
{
    g_clock.frame = frame;
}

void SetTimeSpeed(f32 speed)
{
    // base must be taken first, while GetTime still uses the old offset and speed; otherwise the
    // time would jump at the change.
    g_clock.base = f32(GetTime());
    g_clock.offset = f32(UnscaledSeconds());
    g_clock.speed = speed;
}

double GetStartCounter()
{
    return double(g_clock.startCount);
}

void ResetClock()
{
    SRand(u32(std::time(nullptr)));
    ReadFrequency();
    ReadStartCount();
}

void ResetClockStateForTest()
{
    g_clock = ClockState{};
}

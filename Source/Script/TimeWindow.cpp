/*
 * Turns clock readings into time local to a window, and that time into a rise, hold and fall
 * intensity. While a CWindowClock lives, the window tests share its one frozen reading instead of
 * asking the clock each time.
 */
#include "Script/TimeWindow.h"

#include "Foundation/TimeBase.h"

namespace {

const double* g_windowTime = nullptr;    // the reading of the innermost window clock; main thread only

double WindowNow()
{
    return g_windowTime ? *g_windowTime : GetTime();
}

f32 ElapsedSince(f32 startTime)
{
    return f32(WindowNow() - double(startTime));
}

bool IsBeforeWindowEnd(f32 elapsed, f32 startAt, f32 lifeTime)
{
    return IsMinusOne(lifeTime) || !(elapsed > startAt + lifeTime);
}

} // namespace

// A nested clock takes over the outer reading, so clocks must be destroyed in reverse order of
// creation.
CWindowClock::CWindowClock() : now(WindowNow()), outer(g_windowTime)
{
    g_windowTime = &now;
}

CWindowClock::~CWindowClock()
{
    g_windowTime = outer;
}

f32 StartTimeFor(f32 t)
{
    // Reads the live clock even while a window clock is active.
    return IsMinusOne(t) ? f32(GetTime()) : t;
}

bool EnterWindow(f32 startTime, f32 startAt, f32 lifeTime, f32& localTime)
{
    localTime = ElapsedSince(startTime);
    // On false, localTime still holds the time since startTime, without startAt taken off.
    if (localTime < startAt || !IsBeforeWindowEnd(localTime, startAt, lifeTime))
        return false;
    localTime = ElapsedSince(startTime) - startAt;     // the clock is read again
    return true;
}

bool IsWindowLeft(f32 startTime, f32 startAt, f32 lifeTime, f32& localTime)
{
    localTime = ElapsedSince(startTime);
    // Also false before the window opens.
    return !IsBeforeWindowEnd(localTime, startAt, lifeTime);
}

namespace {

// A phase of no length has no slope: its factor is 0, never 1 / 0.
f32 PhaseFactor(f32 length)
{
    return length != 0.0f ? 1.0f / length : 0.0f;
}

} // namespace

Envelope ComputeEnvelope(f32 risingTime, f32 stableTime, f32 fallingTime)
{
    Envelope envelope;
    envelope.riseEnd = risingTime;
    envelope.stableEnd = risingTime + stableTime;
    envelope.fallEnd = risingTime + stableTime + fallingTime;
    envelope.riseFactor = PhaseFactor(risingTime);
    envelope.fallFactor = PhaseFactor(fallingTime);
    return envelope;
}

EnvelopePhase EnvelopeAt(const Envelope& envelope, f32 localTime, f32& intensity)
{
    if (localTime < envelope.riseEnd) {
        intensity = localTime * envelope.riseFactor;
        return EnvelopePhase::Rising;
    }
    if (localTime < envelope.stableEnd) {
        intensity = 1.0f;
        return EnvelopePhase::Stable;
    }
    // Phases of 2, 3 and 4 end at 2, 5 and 9; at 7 this gives 9 * 0.25 - 7 * 0.25 = 0.5. Past
    // fallEnd it goes negative, as nothing clamps it.
    intensity = envelope.fallEnd * envelope.fallFactor - localTime * envelope.fallFactor;
    return EnvelopePhase::Falling;
}

#pragma once
// The time window and the envelope that layers and modifiers share, as free
// functions so both class families keep their own field layout.
#include "Foundation/Types.h"

#include <bit>

// Exactly -1.0, compared bit for bit: "no end" for a LifeTime, "now" for a
// start time. Any other negative value is an ordinary number.
inline bool IsMinusOne(f32 value)
{
    return std::bit_cast<u32>(value) == std::bit_cast<u32>(-1.0f);
}

// The start time a SetStartTime(t) stands for.
f32     StartTimeFor(f32 t);

// The window, closed at both ends: startAt <= elapsed <= startAt + lifeTime,
// elapsed counted from the clock's startTime. Both set localTime to the
// elapsed time; EnterWindow, inside the window, to the seconds since it opened.
bool    EnterWindow(f32 startTime, f32 startAt, f32 lifeTime, f32& localTime);
bool    IsWindowLeft(f32 startTime, f32 startAt, f32 lifeTime, f32& localTime);

// While one lives, the window tests read the clock once: the time at which it
// was made. A model layer holds one over its frame, so that each of its
// modifiers sees one window and one local time in every call of that frame.
class CWindowClock {
public:
                    CWindowClock();
                    ~CWindowClock();

                    CWindowClock(const CWindowClock&) = delete;   // the previous one comes back once
    CWindowClock&   operator=(const CWindowClock&) = delete;

private:
    double          now;
    const double*   outer;                       // the enclosing clock's reading, or null
};

enum class EnvelopePhase : u32 { Rising, Stable, Falling };

struct Envelope {
    f32     riseEnd = 0.0f;
    f32     stableEnd = 0.0f;
    f32     fallEnd = 0.0f;
    f32     riseFactor = 0.0f;      // 1 / RisingTime; 0 for a phase of no length
    f32     fallFactor = 0.0f;      // 1 / FallingTime; likewise
};

// The phase ends and factors for rising, stable and falling times; the
// envelope's whole length is fallEnd.
Envelope      ComputeEnvelope(f32 risingTime, f32 stableTime, f32 fallingTime);

// The phase at a local time inside the window and its intensity 0..1.
EnvelopePhase EnvelopeAt(const Envelope& envelope, f32 localTime, f32& intensity);

#pragma once
// The root of every engine object and the one process-wide engine clock.
#include "Foundation/Types.h"

// Its first construction in the process starts the clock.
class CTimeBase {
public:
                    CTimeBase();
    virtual         ~CTimeBase();
};

class CTimedObject : public CTimeBase {
public:
                    CTimedObject();
    virtual         ~CTimedObject();
};

double  GetTime();                                 // engine seconds
void    SetFixedStep(u8 on, f32 framesPerSecond);
void    SetFrame(i32 frame);
void    SetTimeSpeed(f32 speed);                   // keeps the time continuous
double  GetStartCounter();
void    ResetClock();
i64     ReadClockCounter();

// For tests: forget the start-up so that the next CTimeBase runs it again, and
// put speed, base, offset and the fixed step back to their initial values.
void    ResetClockStateForTest();

#pragma once
// A machine fault turned into an exception: the fault's code, its record and
// registers, and the return addresses of the frame chain at the fault.
#include "Foundation/Types.h"
#include "Platform/Crash/Crash.h"

#include <string>

class CSeException {
public:
    static constexpr int ReturnAddressCount = 32;

                    CSeException(u32 code, EXCEPTION_POINTERS* pointers);

    std::string     DescriptionText() const;   // what happened where
    std::string     RegistersText() const;
    std::string     TracebackText() const;     // one line per frame, with symbol names where known
    // From the frame at framePointer outwards: each frame's saved frame
    // pointer and return address; 0 from where the chain ends.
    void            WalkFrameChain(u64 framePointer);

    u32             GetCode() const { return code; }
    u64             GetReturnAddress(int index) const { return returnAddresses[index]; }

private:
    u64             returnAddresses[ReturnAddressCount] = {};
    u32             code;
    EXCEPTION_POINTERS* pointers;
};

// The translator of machine faults on the main thread: an Error already
// pending wins over the fault. Never returns.
[[noreturn]] void SeTranslator(unsigned int code, EXCEPTION_POINTERS* pointers);
bool            LoadImageHelp();

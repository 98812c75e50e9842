#pragma once
// The C++ allocations of the whole program so far. A benchmark that links the
// allocation_count objects has the global operator new replaced by one that
// counts, so it can report what a frame allocates.
#include "Foundation/Types.h"

u64     AllocationCount();

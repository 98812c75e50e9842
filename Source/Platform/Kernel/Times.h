#pragma once
// Run times of the main thread and the process, their conversion to calendar
// fields, and winmm's millisecond timer, in their Windows shapes over POSIX.
#include "Platform/Kernel/FileApi.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

HANDLE GetCurrentThread();
// Creation time as wall-clock time (100 ns units since 1601), the exit time
// 0, the kernel and user times as 100 ns counts. The creation time of the
// process and of its threads is the time the program started.
BOOL   GetThreadTimes(HANDLE thread, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);
BOOL   GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);
BOOL   FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* fields);   // counted from 1 January 1601

// Milliseconds since the program started; wraps after 49.7 days as on the target.
DWORD  timeGetTime();
using MillisecondClock = DWORD (*)();
void   SetMillisecondClockForTest(MillisecondClock clock);   // null restores the real one

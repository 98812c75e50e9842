/*
 * Answers time queries from getrusage and the standard clocks. The thread and process calls share
 * TimesOf, which packs 100 ns counts into the two halves of a FILETIME; their handle argument is
 * ignored. FileTimeToSystemTime is pure arithmetic on such a count. timeGetTime reads the steady
 * clock against a start point taken at static initialization, unless a test clock is set.
 */
#include "Platform/Kernel/Times.h"

#include <chrono>
#include <cstdint>
#include <sys/resource.h>

namespace {

// 100 ns units between 1 January 1601 and 1 January 1970.
constexpr std::int64_t UnixEpochIn1601 = 116444736000000000LL;

const auto g_programStart = std::chrono::steady_clock::now();
const std::int64_t g_programStartWall =
    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count() /
        100 + UnixEpochIn1601;

MillisecondClock g_clock = nullptr;

FILETIME ToFileTime(std::int64_t count)
{
    return {DWORD(std::uint64_t(count) & 0xFFFFFFFFu), DWORD(std::uint64_t(count) >> 32)};
}

std::int64_t Count(const timeval& t)
{
    return std::int64_t(t.tv_sec) * 10000000LL + std::int64_t(t.tv_usec) * 10;
}

// A null output pointer is skipped. When getrusage fails nothing is written.
BOOL TimesOf(int who, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user)
{
    rusage usage{};
    if (getrusage(who, &usage) != 0)
        return FALSE;
    if (creation)
        *creation = ToFileTime(g_programStartWall);
    if (exit)
        *exit = ToFileTime(0);
    if (kernel)
        *kernel = ToFileTime(Count(usage.ru_stime));
    if (user)
        *user = ToFileTime(Count(usage.ru_utime));
    return TRUE;
}

} // namespace

HANDLE GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(std::intptr_t(-2));
}

BOOL GetThreadTimes(HANDLE, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user)
{
    // RUSAGE_THREAD means the calling thread, whatever handle is passed.
    return TimesOf(RUSAGE_THREAD, creation, exit, kernel, user);
}

BOOL GetProcessTimes(HANDLE, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user)
{
    return TimesOf(RUSAGE_SELF, creation, exit, kernel, user);
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* fields)
{
    if (!time || !fields)
        return FALSE;
    const std::uint64_t count = std::uint64_t(time->dwHighDateTime) << 32 | time->dwLowDateTime;
    // A count with the top bit set would be negative as a signed 64-bit time, so it is refused.
    if (count >> 63)
        return FALSE;
    const std::uint64_t milliseconds = count / 10000;
    const std::uint64_t days = milliseconds / 86400000;
    const std::uint64_t inDay = milliseconds % 86400000;
    fields->wHour = WORD(inDay / 3600000);
    fields->wMinute = WORD(inDay / 60000 % 60);
    fields->wSecond = WORD(inDay / 1000 % 60);
    fields->wMilliseconds = WORD(inDay % 1000);
    fields->wDayOfWeek = WORD((days + 1) % 7);   // 1 January 1601 was a Monday
    // Civil date from the day count, shifted to the proleptic epoch of 1 March 0000.
    const std::int64_t z = std::int64_t(days) + 584694;
    // 400 Gregorian years have 146097 days. Day 0 gives z = 584694, era 4 and dayOfEra 306, which
    // ends below as 1 January 1601.
    const std::int64_t era = z / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    // The corrections take out the leap days, so that dividing by 365 gives a year from 0 to 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counting months from March puts the leap day last. dayOfYear 306 gives monthIndex 10:
    // January, of the next civil year.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    fields->wYear = WORD(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    fields->wMonth = WORD(month);
    fields->wDay = WORD(day);
    return TRUE;
}

DWORD timeGetTime()
{
    if (g_clock)
        return g_clock();
    return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       g_programStart).count());
}

void SetMillisecondClockForTest(MillisecondClock clock)
{
    g_clock = clock;
}

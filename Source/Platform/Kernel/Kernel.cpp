/*
 * Answers timing, processor and debug-output calls from Linux, with hooks that can replace the
 * counter, its frequency, the processor count and the affinity call one by one. The hooks are one
 * shared record read without a lock, so set them before other threads make these calls.
 */
#include "Platform/Kernel/Kernel.h"

#include <cstdio>
#include <ctime>
#include <sched.h>
#include <unistd.h>

namespace {
KernelHooks g_hooks;
}

void SetKernelHooks(const KernelHooks* hooks)
{
    // Null puts back the built-in answers for all hooks.
    g_hooks = hooks ? *hooks : KernelHooks{};
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* value)
{
    if (g_hooks.queryCounter)
        return g_hooks.queryCounter(value);
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    // Nanoseconds, in step with the 1000000000 from QueryPerformanceFrequency: 2 s and 5 ns give
    // 2000000005. Hooking only one of the two breaks that match.
    value->QuadPart = std::int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return 1;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* value)
{
    if (g_hooks.queryFrequency)
        return g_hooks.queryFrequency(value);
    value->QuadPart = 1000000000LL;
    return 1;
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (g_hooks.processorCount) {
        info->dwNumberOfProcessors = g_hooks.processorCount();
    } else {
        cpu_set_t set;
        CPU_ZERO(&set);
        int count = 1;
        // Counts the processors this process may run on, not those installed; if the call fails,
        // count stays 1.
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            count = CPU_COUNT(&set);
        info->dwNumberOfProcessors = DWORD(count > 0 ? count : 1);
    }
    long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = DWORD(page > 0 ? page : 4096);
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(std::intptr_t(-1));
}

BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask)
{
    if (g_hooks.setAffinity)
        return g_hooks.setAffinity(process, mask);
    // Without a hook the mask is ignored and success reported.
    return 1;
}

namespace {

// As on the target, only a debugger sees its output: a program that reports
// a failure itself would otherwise show the text twice.
bool UnderDebugger()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1)
            break;
    std::fclose(status);
    return tracer != 0;
}

} // namespace

void OutputDebugStringA(const char* text)
{
    if (!UnderDebugger())
        return;
    std::fputs(text ? text : "", stderr);
    std::fputc('\n', stderr);
}

// The program entry: makes the one application, runs it and tears it down,
// under the handler clauses that report every failure.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "MainApp/CompressorChoice.h"
#include "MainApp/DemoApp.h"
#include "MainApp/DisplayBackend.h"
#include "MainApp/Failure.h"
#include "Platform/Kernel/Times.h"

#include <cinttypes>
#include <string>

namespace {

// Joins the two halves of a FILETIME into one count of 100-nanosecond units: high 1 and low 0 give
// 4294967296.
i64 Count(const FILETIME& time)
{
    return i64(u64(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

void LogRunTimes()
{
    FILETIME created{}, exited{}, kernel{}, user{};
    FILETIME processCreated{}, processExited{}, processKernel{}, processUser{};
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    GetProcessTimes(GetCurrentProcess(), &processCreated, &processExited, &processKernel, &processUser);
    Log("Thread : %" PRId64 " %" PRId64 " %" PRId64, Count(created), Count(kernel), Count(user));
    Log("Process : %" PRId64 " %" PRId64 " %" PRId64, Count(processCreated), Count(processKernel), Count(processUser));

    // User time of the whole process less that of this thread, which leaves the time spent in the
    // other threads.
    const i64 difference = Count(processUser) - Count(user);
    const FILETIME diff{DWORD(u64(difference) & 0xFFFFFFFFu), DWORD(u64(difference) >> 32)};
    SYSTEMTIME fields{};
    // The duration is read as a date counted from 1601, so its minute, second and millisecond
    // fields are those of the duration. Hours are not logged: 3725 seconds show as 2:5:0.
    FileTimeToSystemTime(&diff, &fields);
    Log("Diff : %d:%d:%d", fields.wMinute, fields.wSecond, fields.wMilliseconds);
    FileTimeToSystemTime(&processUser, &fields);
    Log("For a total : %d:%d:%d", fields.wMinute, fields.wSecond, fields.wMilliseconds);
}

} // namespace

// Mask 1 has just bit 0 set, which keeps the threads of the process on the first processor.
void PinToFirstCpu()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    if (info.dwNumberOfProcessors > 1)
        SetProcessAffinityMask(GetCurrentProcess(), 1);
}

int WinMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int showCommand)
{
    WindowSystem::CatchInterrupts();
    PinToFirstCpu();
    CDemoApp* application = nullptr;
    GuardedRun run;
    run.instance = instance;
    run.caption = ProductTitle;
    run.commandLine = commandLine ? commandLine : "";
    // The address is passed because the object is made later, inside the guarded call; the pointer
    // is null until the constructor has succeeded.
    run.application = &application;
    run.shutdownDisplay = [](CDemoApp* app) { app->ShutdownDisplay(); };
    return RunGuarded(run, [&] {
        if (!UseOpenGLDisplay())
            ThrowError(nullptr, "Can't make an OpenGL context: the show cannot be drawn.");
        if (WindowSystem::HasDisplay())
            UseCompressorDialog();

        application = new CDemoApp(instance, run.commandLine.c_str(), showCommand);
        application->Init();
        application->Run();
        // Logged before the teardown, so the times cover Init and Run but not the destructor.
        LogRunTimes();
        delete application;
        // run still holds the address of this pointer, so it must not go on naming the deleted
        // object.
        application = nullptr;
        if (HasSwitch(run.commandLine, "gfl"))
            WriteFileList("FileList.txt");
    });
}

// Joins the arguments after the program name with single spaces, as WinMain takes one command
// line: "-a" and "b" become "-a b".
int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += std::string(i > 1 ? " " : "") + argv[i];
    return WinMain(nullptr, nullptr, commandLine.c_str(), SW_SHOWNORMAL);
}

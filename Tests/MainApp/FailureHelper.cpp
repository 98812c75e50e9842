// A small program that fails in the way its first argument names, under the
// program entry's handler clauses, so the tests can watch a whole failure:
// the dialog's text on standard error, "Logging.txt" and the exit status.
#include "Foundation/Log.h"
#include "MainApp/Failure.h"
#include "MainApp/MainWindow.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile int sink;   // keeps the faulting results alive

__attribute__((noinline, no_sanitize_address, no_sanitize("undefined"))) int ReadNull()
{
    int* volatile pointer = nullptr;
    return *pointer;
}

__attribute__((noinline, no_sanitize("undefined"))) int DivideByZero()
{
    volatile int zero = 0;
    return 100 / zero;   // 1 / x is folded into a comparison and never divides
}

void Fail(const std::string& mode)
{
    if (mode == "ThrowError") {
        errno = ENOENT;
        ThrowError(nullptr, "Could not find any Hardware module");
    } else if (mode == "Error") {
        Error("PngLoad : Cannot open File [%s].", "missing.png");
    } else if (mode == "PlainText") {
        throw "Error";
    } else if (mode == "Other") {
        throw 42;
    } else if (mode == "NullRead") {
        sink = ReadNull();
    } else if (mode == "DivideByZero") {
        sink = DivideByZero();
    } else if (mode == "FaultAfterError") {
        try {
            Error("The first failure [%d].", 1);
        } catch (const CUserException&) {
        }
        sink = ReadNull();
    } else if (mode == "WorkerFault") {
        std::thread([] { sink = ReadNull(); }).join();
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += std::string(i > 1 ? " " : "") + argv[i];
    const std::string mode = argc > 1 ? argv[1] : "";
    OpenLogFile("Logging.txt");
    Log("Helper started");
    CMainWindow* window = nullptr;
    GuardedRun run;
    run.caption = "Zinnia";
    run.commandLine = commandLine;
    const int status = RunGuarded(run, [&] {
        window = new CMainWindow(nullptr, commandLine.c_str(), 0);
        Fail(mode);
        Log("Normal end");
    });
    delete window;
    return status;
}

/*
 * Turns whatever escapes the program's body into a report and exit status 1. ThrowError records
 * errno and throws a pointer to a static text; RunGuarded catches by type and chooses the text and
 * the dialog; Report then tears the display down, writes the text out, shows the dialog and posts
 * the quit, in that order. The recorded error is shared with the error dialog, which reads it
 * through GetFailureError.
 */
#include "MainApp/Failure.h"

#include "Foundation/Log.h"
#include "MainApp/ErrorDialog.h"
#include "MainApp/SeException.h"
#include "MainApp/UserExceptionDialog.h"
#include "Platform/Crash/Crash.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Static because the thrown pointer must outlive ThrowError's frame. Report gets a string copy, so
// a ThrowError during the shutdown cannot change the text being reported.
char throwErrorText[LOG_TEXT_SIZE];
int failureError = 0;
// Tells a recorded error of 0 from no record at all.
bool failureErrorKept = false;

constexpr int ErrorDialogId = 103;
constexpr int UserExceptionDialogId = 115;

// Standard error and the log get every line of the dialog's text. Without a
// display the dialog prints its own texts: standard error gets them once.
void ReportText(const std::string& text)
{
    std::string plain;
    for (char c : text)
        if (c != '\r')
            plain += c;
    if (WindowSystem::HasDisplay()) {
        std::fprintf(stderr, "%s\n", plain.c_str());
        std::fflush(stderr);
    }
    size_t start = 0;
    // Empty lines are skipped: "a\n\nb" logs "a" and "b". The last piece ends at size(), which
    // puts start one past it and ends the loop.
    while (start <= plain.size()) {
        size_t end = plain.find('\n', start);
        if (end == std::string::npos)
            end = plain.size();
        if (end > start)
            Log("%s", plain.substr(start, end - start).c_str());
        start = end + 1;
    }
}

void ShutDown(const GuardedRun& run)
{
    // Read through the entry's pointer at the time of the failure, so it is null if the
    // application was not yet made.
    CDemoApp* app = run.application ? *run.application : nullptr;
    if (!app || !run.shutdownDisplay)
        return;
    try {
        // A failure inside the shutdown is caught here, so the original one still gets its report
        // and dialog.
        RunWithFaultRecovery([&] { run.shutdownDisplay(app); });
    } catch (...) {
        Log("The display could not be shut down after the failure.");
    }
}

void Report(const GuardedRun& run, int dialogId, const std::string& text)
{
    ShutDown(run);
    ReportText(text);
    if (dialogId == ErrorDialogId && GetFailureError())
        ReportText(std::string("GetLastError (Informative) : ") + std::strerror(GetFailureError()));
    CDemoApp* app = run.application ? *run.application : nullptr;
    if (dialogId == ErrorDialogId) {
        CErrorDialog dialog;
        dialog.Show(run.instance, nullptr, dialogId, app, run.caption.c_str(), text.c_str());
    } else {
        CUserExceptionDialog dialog;
        dialog.Show(run.instance, nullptr, dialogId, app, run.caption.c_str(), text.c_str());
    }
    PostQuitMessage(0);
}

// A text thrown past ThrowError (the clock, the pack reader) has no error of
// its own kept: the one current now is the best there is.
void KeepCurrentError(int current)
{
    if (!failureErrorKept) {
        failureError = current;
        failureErrorKept = true;
    }
}

} // namespace

void ThrowError(const void*, const char* format, ...)
{
    // Taken first, because the formatting below may change errno.
    const int current = errno;
    va_list args;
    va_start(args, format);
    std::vsnprintf(throwErrorText, sizeof throwErrorText, format, args);
    va_end(args);
    failureError = current;
    failureErrorKept = true;
    OutputDebugStringA(throwErrorText);
    throw static_cast<const char*>(throwErrorText);
}

int GetFailureError()
{
    return failureError;
}

int RunGuarded(const GuardedRun& run, const std::function<void()>& body)
{
    try {
        RunWithFaultRecovery(body);
        return 0;
    } catch (const char* text) {
        KeepCurrentError(errno);
        Report(run, ErrorDialogId, text ? text : "");
    } catch (const CUserException& e) {
        Report(run, UserExceptionDialogId, e.text ? e.text : "");
    } catch (CSeException* e) {
        // The switch is found anywhere in the command line; without it the report holds only the
        // description.
        const std::string text = run.commandLine.find("TraceEx") != std::string::npos
            ? e->DescriptionText() + e->RegistersText() + e->TracebackText()
            : "Unhandled exception : \r\n" + e->DescriptionText();
        Report(run, UserExceptionDialogId, text);
    } catch (...) {
        KeepCurrentError(errno);
        if (IsErrorPending())
            Report(run, UserExceptionDialogId, GetErrorText());
        else
            Report(run, ErrorDialogId, "Unhandled Exception.");
    }
    return 1;
}

#pragma once
// The one place every fatal failure ends: the handler clauses around the body
// of the program entry, and ThrowError, the shell's own way to raise.
#include "Foundation/Types.h"
#include "Platform/Window/Window.h"

#include <functional>
#include <string>

class CDemoApp;

// Formats the text (at most 1023 characters), passes it to the debugger output
// and throws it as a plain text. The reporter is not used.
[[noreturn]] void ThrowError(const void* reporter, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The system error (errno) current when the failure was raised; 0 for none.
int             GetFailureError();

struct GuardedRun {
    HINSTANCE       instance = nullptr;
    std::string     caption;               // the product title: every dialog's caption
    std::string     commandLine;           // "TraceEx" asks for the long crash report
    CDemoApp**      application = nullptr; // the entry's pointer to the application; null before it exists
    std::function<void(CDemoApp*)> shutdownDisplay;   // the tear-down before a dialog, when the application exists
};

// Runs body under the four handler clauses: a text (dialog 103), a
// CUserException (115), a machine fault (115) and anything else. A clause
// tears the display down, writes the dialog's text to the log and once to
// standard error (without a display the dialog prints it), shows the dialog
// and posts WM_QUIT. Returns the program's exit status:
// 0 after a normal end, 1 after a failure.
int             RunGuarded(const GuardedRun& run, const std::function<void()>& body);

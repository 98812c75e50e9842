#pragma once
// The engine's one channel for diagnostics ("Logging.txt" and a sink) and for
// fatal failure (Error throws CUserException).
#include "Foundation/Types.h"

// Thrown by Error; points at the process-wide error text, not a copy.
struct CUserException {
    const char* text;
};

using LogSink = void (*)(const char* text);

void        OpenLogFile(const char* path);     // once per run; truncates
void        CloseLogFileForTest();             // tests reopen the log between cases
void        SetLogCallback(LogSink sink);
void        Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
u8          IsErrorPending();
const char* GetErrorText();
void        ClearErrorForTest();

constexpr int LOG_TEXT_SIZE = 1024;           // a message holds at most 1023 characters

#pragma once
// The live log of the "LogWindow" switch: every log line so far, in a small
// read-only window that a thread of its own keeps responsive while the main
// thread is busy. Without an X server the lines go to standard error instead.
#include "Foundation/Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

class CLogView;
struct LogViewMessage;

class CLogWindow {
public:
                    CLogWindow();           // becomes the current log window
    virtual         ~CLogWindow();          // ends the log thread and waits for it

    // Returns once the log thread has made its window (true) or found that it
    // cannot (false: the lines then go to standard error). The X window has no
    // owner, so the instance and the parent are not used.
    bool            Start(const void* instance, const void* parent);
    // One line; nothing before Start, after Close or once the window is gone.
    void            Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void            Close();
    std::string     GetTextForTest() const; // the text last handed to the window

private:
    void            LogThread();
    void            RunMessageLoop();
    void            WindowProc(const LogViewMessage& message);
    void            AddLine(const char* text);

    CLogView*       window = nullptr;       // null before the window exists and after Close
    std::string     className = "LogWnd";
    std::string     title = "Log Window";
    std::vector<std::string> lines;         // every line printed, in order
    u32             totalLength = 0;        // sum over the lines of (length + 2)
    std::atomic<bool> close = false;        // set by Close, Escape or F7; read by both threads
    std::thread     thread;
    std::unique_ptr<CLogView> view;         // outlives the thread
    std::binary_semaphore ready{0};         // auto-reset: the window exists, or cannot be made
    std::mutex      startLock;              // a window made after Start gave up stays unused
    bool            startOver = false;
    bool            toStandardError = false;
};

// The log sink: the text, already formatted, goes verbatim to the current log window.
void LogWindowCallback(const char* text);

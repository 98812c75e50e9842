/*
 * Shows log lines in a window run by a thread of its own. Start launches the thread and waits for
 * LogThread to create the view; startLock and startOver settle which side came first, so a window
 * made in time is published and otherwise lines go to standard error. LogWindowCallback passes
 * text to the registered object, whose Print formats it and whose AddLine resends the whole
 * accumulated text.
 */
#include "MainApp/LogWindow.h"

#include "Foundation/Log.h"
#include "Platform/LogWindow/LogView.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <system_error>

namespace {

CLogWindow* g_logWindow = nullptr;

// Long enough for any X server that answers at all.
constexpr std::chrono::seconds START_WAIT(10);

constexpr int WINDOW_WIDTH = 400;
constexpr int WINDOW_HEIGHT = 200;

} // namespace

CLogWindow::CLogWindow()
{
    g_logWindow = this;
}

CLogWindow::~CLogWindow()
{
    // Close comes before the join: it asks the view to close, which ends the message loop the join
    // waits for.
    Close();
    if (thread.joinable())
        thread.join();
    // An object constructed later has replaced the pointer, and its registration must stay.
    if (g_logWindow == this)
        g_logWindow = nullptr;
}

bool CLogWindow::Start(const void* instance, const void* parent)
{
    // A repeated call starts no second thread and just reports whether there is a window.
    if (view)
        return window != nullptr;
    view = std::make_unique<CLogView>();
    try {
        thread = std::thread(&CLogWindow::LogThread, this);
    } catch (const std::system_error&) {
        toStandardError = true;
        return false;
    }
    (void)ready.try_acquire_for(START_WAIT);

    std::lock_guard guard(startLock);
    // Set under the lock: a thread that finishes creating its view after this does not publish it,
    // and destroys it instead.
    startOver = true;
    if (!window)
        toStandardError = true;
    return window != nullptr;
}

void CLogWindow::LogThread()
{
    const bool made = view->Create(className.c_str(), title.c_str(), 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    bool run = false;
    {
        std::lock_guard guard(startLock);
        if (made && !startOver) {
            // Set before the Print calls, which drop their text while there is neither a window
            // nor the standard-error route.
            window = view.get();
            Print("Initing Control Window...");
            Print("Control Window Created.");
            view->Move(0, 0);
            run = true;
        }
    }
    // Released on failure too, so Start need not sit out the full ten seconds.
    ready.release();
    if (run) {
        RunMessageLoop();
        close = true;               // the window is going: later lines have nowhere to show
    }
    view->Destroy();
}

void CLogWindow::RunMessageLoop()
{
    LogViewMessage message;
    while (view->GetMessage(&message)) {
        WindowProc(message);
        if (close || message.kind == LogViewMessage::Close)
            break;
    }
}

void CLogWindow::WindowProc(const LogViewMessage& message)
{
    if (message.kind == LogViewMessage::Key && (message.key == LOGVIEW_KEY_ESCAPE || message.key == LOGVIEW_KEY_F7)) {
        close = true;
        view->PostClose();
    }
}

void CLogWindow::Print(const char* format, ...)
{
    if ((!window && !toStandardError) || close)
        return;
    char text[LOG_TEXT_SIZE] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AddLine(text);
}

void CLogWindow::AddLine(const char* text)
{
    if (toStandardError) {
        std::fprintf(stderr, "%s\n", text);
        return;
    }
    lines.emplace_back(text);
    // The 2 counts CR and LF: "abc" adds 5.
    totalLength += u32(lines.back().size() + 2);

    // The window always gets the whole text, each line ended by CR LF.
    std::string whole;
    whole.reserve(totalLength + 10);
    for (const std::string& line : lines) {
        whole += line;
        whole += "\r\n";
    }
    window->SetText(std::move(whole));
}

void CLogWindow::Close()
{
    close = true;
    window = nullptr;
    if (view)
        view->PostClose();      // only the log thread can take its window down
}

std::string CLogWindow::GetTextForTest() const
{
    // Asks view, not window, because Close clears window but keeps the view object.
    return view ? view->GetText() : std::string();
}

void LogWindowCallback(const char* text)
{
    if (g_logWindow)
        g_logWindow->Print("%s", text);
}

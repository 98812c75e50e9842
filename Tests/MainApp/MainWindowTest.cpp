/*
 * Drives the main window's message loop and window procedure against a window system that is reset
 * around each test. A recording subclass notes keys and frames in the order they are handled. The
 * loop tests queue their messages first and then call Run, which works through them and returns at
 * the quit, so a single thread is enough. The others call WindowProc directly or inspect the
 * window that Init made.
 */
#include "MainApp/MainWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the run loop's work: every key handled and every frame.
class CRecordingWindow : public CMainWindow {
public:
    CRecordingWindow() : CMainWindow(nullptr, "", 0) {}
    void Frame() override { events.push_back("frame"); }
    // Noted before the base class acts, so the key stands ahead of whatever it causes. The base
    // result is passed on because Escape has to keep its effect in the loop test.
    bool OnKeyDown(WPARAM wParam, LPARAM lParam) override
    {
        events.push_back("key " + std::to_string(wParam));
        return CMainWindow::OnKeyDown(wParam, lParam);
    }
    // Cast to the base class's handler type below, which is valid as long as the handler is called
    // on an object of this class.
    bool Other(WPARAM, LPARAM)
    {
        events.push_back("other");
        return true;
    }
    // Call it before Init, which creates a hidden window for the full-screen case.
    void MakeWindowed() { windowed = 1; }
    std::vector<std::string> events;
};

class MainWindowTest : public testing::Test {
protected:
    // Queued messages and windows outlive a test's objects, so leftovers would reach the next
    // test's loop.
    void SetUp() override { WindowSystem::ResetForTest(); }
    void TearDown() override { WindowSystem::ResetForTest(); }
};

TEST_F(MainWindowTest, OneMessageThenOneFrameAndWaitingMessagesBeforeTheQuit)
{
    CRecordingWindow w;
    w.MakeWindowed();
    ASSERT_TRUE(w.Init());
    HWND h = w.GetWindowHandle();
    PostMessageA(h, WM_KEYDOWN, 'A', 0);
    PostMessageA(h, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(h, WM_KEYDOWN, 'B', 0);
    EXPECT_FALSE(w.Run());
    // 'A' is 65, Escape 27 and 'B' 66. Escape asks for the quit, yet 'B' was already waiting and
    // is handled first, because WM_QUIT comes out when the queue holds no posted messages.
    const std::vector<std::string> expected = {"key 65", "frame", "key 27", "frame", "key 66", "frame"};
    EXPECT_EQ(w.events, expected) << "WM_QUIT ends the loop before a frame";
    EXPECT_TRUE(w.IsQuit());
    EXPECT_FALSE(w.IsCreated());
}

TEST_F(MainWindowTest, BeforeTheWindowExistsTheLoopWaitsForEachMessage)
{
    CRecordingWindow w;
    // A null handle posts to the thread's own queue. Two messages must give exactly two frames; a
    // loop that drew while idle would record more.
    PostMessageA(nullptr, WM_USER, 0, 0);
    PostMessageA(nullptr, WM_USER, 0, 0);
    PostQuitMessage(0);
    EXPECT_FALSE(w.Run());
    const std::vector<std::string> expected = {"frame", "frame"};
    EXPECT_EQ(w.events, expected);
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheShow)
{
    CRecordingWindow w;
    w.MakeWindowed();
    w.Init();
    PostMessageA(w.GetWindowHandle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(w.Run());
    EXPECT_TRUE(w.IsQuit());
    EXPECT_FALSE(IsWindow(w.GetWindowHandle()));
}

TEST_F(MainWindowTest, MonitorPowerIsSwallowedAndTheScreenSaverIsNot)
{
    CRecordingWindow w;
    w.MakeWindowed();
    w.Init();
    HWND h = w.GetWindowHandle();
    // The low four bits of a system command are reserved for the system, so the command must be
    // recognised with the 3 mixed in.
    EXPECT_EQ(w.WindowProc(h, WM_SYSCOMMAND, SC_MONITORPOWER | 3, 2), 1);
    EXPECT_EQ(w.WindowProc(h, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
}

TEST_F(MainWindowTest, TheFirstHandlerOfAMessageStays)
{
    CRecordingWindow w;
    w.AddMessageHandler(WM_KEYDOWN, static_cast<CMainWindow::Handler>(&CRecordingWindow::Other));
    // Cut to 16 bits, 0x10400 becomes 0x0400, which is WM_USER, so the message sent below reaches
    // this handler. The WM_KEYDOWN entry above is ignored because that message already has one.
    w.AddMessageHandler(WM_USER + 0x10000, static_cast<CMainWindow::Handler>(&CRecordingWindow::Other));
    w.WindowProc(nullptr, WM_KEYDOWN, 'K', 0);
    w.WindowProc(nullptr, WM_USER, 0, 0);
    const std::vector<std::string> expected = {"key 75", "other"};
    EXPECT_EQ(w.events, expected) << "message ids are 16-bit keys";
}

TEST_F(MainWindowTest, ThePictureIsCentredInsideItsFrameAndFullScreenHidesThePointer)
{
    {
        CRecordingWindow w;
        w.MakeWindowed();
        w.Init();
        RECT outer{}, client{};
        GetWindowRect(w.GetWindowHandle(), &outer);
        GetClientRect(w.GetWindowHandle(), &client);
        POINT origin{0, 0};
        ClientToScreen(w.GetWindowHandle(), &origin);
        const int frame = GetSystemMetrics(SM_CXDLGFRAME);
        // The client area is centred, not the outer frame: on a screen 1024 wide its left edge
        // would be at 512 - 320 = 192.
        EXPECT_EQ(origin.x, GetSystemMetrics(SM_CXSCREEN) / 2 - 320);
        EXPECT_EQ(origin.y, GetSystemMetrics(SM_CYSCREEN) / 2 - 240);
        EXPECT_EQ(outer.right - outer.left, 640 + 2 * frame);
        EXPECT_EQ(outer.bottom - outer.top, 480 + 2 * frame + GetSystemMetrics(SM_CYCAPTION));
        EXPECT_TRUE(IsWindowVisible(w.GetWindowHandle()));
        EXPECT_EQ(CMainWindow::GetCurrent(), &w);
    }
    // The block above has destroyed its window, which must also clear the current-window pointer.
    EXPECT_EQ(CMainWindow::GetCurrent(), nullptr);
    WindowSystem::ResetForTest();
    CRecordingWindow full;
    full.Init();
    EXPECT_FALSE(IsWindowVisible(full.GetWindowHandle())) << "style 0 until the device shows it";
    // SetCursor returns the cursor it replaces, so null means that the pointer was hidden already.
    EXPECT_EQ(SetCursor(nullptr), nullptr);
}

} // namespace

/*
 * Exercises a skinned window through the real Win32 calls: creation, message handlers, both modal
 * loops, and destruction of window and object in either order. A recording subclass notes the
 * messages and idle passes that reach it and can post its own close, so a modal loop run inside a
 * test comes to an end. The window system is reset around each test, because the tests register
 * the same class name again.
 */
#include "MainApp/SkinWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what reaches it; closes itself after a number of idle passes.
class CRecordingSkinWindow : public CSkinWindow {
public:
    CRecordingSkinWindow() : CSkinWindow(nullptr) {}
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Creation messages are expected not to arrive here, so a "create" entry in events means
        // the override was called too early.
        if (message == WM_CREATE)
            events.push_back("create");
        return CSkinWindow::WindowProc(hwnd, message, wParam, lParam);
    }
    void Idle() override
    {
        ++idle;
        // Equality, not >=, so the close is posted once even though idle goes on counting.
        if (idle == closeAfterIdle)
            PostMessageA(window, WM_CLOSE, 0, 0);
    }
    bool First(WPARAM, LPARAM) { events.push_back("first"); return true; }
    bool Second(WPARAM, LPARAM) { events.push_back("second"); return true; }
    bool KeepOpen(WPARAM, LPARAM) { events.push_back("close"); return false; }

    std::vector<std::string> events;
    int idle = 0;
    // Idle counts up from 0 and so does not meet -1: by default the window does not close itself.
    int closeAfterIdle = -1;
};

class SkinWindowTest : public testing::Test {
protected:
    void SetUp() override { WindowSystem::ResetForTest(); }
    void TearDown() override { WindowSystem::ResetForTest(); }
};

TEST_F(SkinWindowTest, CreateMakesAHiddenCentredWindowOfTheClientSize)
{
    CRecordingSkinWindow w;
    ASSERT_TRUE(w.Create("SkinTest", "Skin", 200, 100, 0));
    HWND h = w.GetWindowHandle();
    EXPECT_TRUE(w.IsCreated());
    EXPECT_FALSE(IsWindowVisible(h));
    RECT client{}, outer{};
    GetClientRect(h, &client);
    GetWindowRect(h, &outer);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    // 100 and 50 are half the client size of 200 x 100.
    EXPECT_EQ(outer.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 100);
    EXPECT_EQ(outer.top, GetSystemMetrics(SM_CYSCREEN) / 2 - 50);
    EXPECT_EQ(CSkinWindow::FromHandle(h), &w);
    EXPECT_TRUE(w.events.empty()) << "messages during creation get the default processing";
}

TEST_F(SkinWindowTest, ALaterHandlerReplacesTheEarlierOne)
{
    CRecordingSkinWindow w;
    w.Create("SkinTest", "Skin", 64, 64, 0);
    // The cast to the base's member pointer type is valid only while the handler is called on a
    // CRecordingSkinWindow.
    w.AddMessageHandler(WM_USER, static_cast<CSkinWindow::Handler>(&CRecordingSkinWindow::First));
    w.AddMessageHandler(WM_USER, static_cast<CSkinWindow::Handler>(&CRecordingSkinWindow::Second));
    EXPECT_EQ(SendMessageA(w.GetWindowHandle(), WM_USER, 0, 0), 1);
    EXPECT_EQ(w.events, std::vector<std::string>{"second"});
}

TEST_F(SkinWindowTest, TheWaitingLoopDropsAQuitAndEndsWithTheWindow)
{
    CRecordingSkinWindow w;
    w.Create("SkinTest", "Skin", 64, 64, 0);
    w.AddMessageHandler(WM_CLOSE, static_cast<CSkinWindow::Handler>(&CRecordingSkinWindow::KeepOpen));
    w.closeAfterIdle = 1;
    // Posted before the loop starts, so the quit is the first thing it takes; that pass raises
    // idle to 1 and posts the close.
    PostQuitMessage(0);
    EXPECT_FALSE(w.RunModal(false));
    EXPECT_EQ(w.idle, 2) << "the quit, then the close";
    EXPECT_EQ(w.events, std::vector<std::string>{"close"});
    EXPECT_TRUE(w.IsDestroyed());
    EXPECT_FALSE(w.IsCreated());
    EXPECT_FALSE(IsWindow(w.GetWindowHandle())) << "a close handler returning false lets the default destroy";
    EXPECT_EQ(CSkinWindow::FromHandle(w.GetWindowHandle()), nullptr) << "a destroyed window leaves the map";
}

TEST_F(SkinWindowTest, ThePeekingLoopIdlesWithoutMessages)
{
    CRecordingSkinWindow w;
    w.Create("SkinTest", "Skin", 64, 64, 0);
    w.closeAfterIdle = 5;
    EXPECT_FALSE(w.RunModal(true));
    // The fifth pass posts the close, and the pass that handles it still idles once more.
    EXPECT_EQ(w.idle, 6);
}

TEST_F(SkinWindowTest, ADestroyedWindowDoesNotRun)
{
    CRecordingSkinWindow w;
    w.Create("SkinTest", "Skin", 64, 64, 0);
    DestroyWindow(w.GetWindowHandle());
    EXPECT_FALSE(w.RunModal(false));
    EXPECT_EQ(w.idle, 0);
}

TEST_F(SkinWindowTest, TheSameClassTwiceFailsTheSecondCreate)
{
    CRecordingSkinWindow a, b;
    a.Create("SkinTest", "Skin", 64, 64, 0);
    std::string text;
    // Create throws a plain string; another exception type would escape this catch and fail the
    // test.
    try {
        b.Create("SkinTest", "Skin", 64, 64, 0);
    } catch (const char* thrown) {
        text = thrown;
    }
    EXPECT_EQ(text, "Unable to register Window Class");
}

TEST_F(SkinWindowTest, AWindowOutlivingItsObjectGetsTheDefaultProcessing)
{
    HWND h = nullptr;
    {
        CRecordingSkinWindow w;
        w.Create("SkinTest", "Skin", 64, 64, 0);
        w.AddMessageHandler(WM_USER, static_cast<CSkinWindow::Handler>(&CRecordingSkinWindow::First));
        h = w.GetWindowHandle();
    }
    EXPECT_EQ(CSkinWindow::FromHandle(h), nullptr);
    // First would have answered 1 and written to a destroyed object's events; 0 is the default
    // answer.
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    SendMessageA(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
}

} // namespace

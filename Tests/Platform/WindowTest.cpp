/*
 * Exercises the Win32 window and message calls as they run on top of SDL: queue order, key
 * translation, frame sizes, coordinates, ownership and destruction. The fixture resets
 * WindowSystem and registers the class "Test" before each case, so a case can create windows at
 * once. Its window procedure appends what it receives to one shared list and then lets
 * DefWindowProcA act, so a case performs its step first and asks the list afterwards. Input cases
 * push an SDL event and read the resulting message back from the queue.
 */
#include "Platform/Window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct Seen {
    HWND   window;
    UINT   message;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because a window procedure is a plain function with no access to the fixture. SetUp
// empties it, so no case sees another's messages.
std::vector<Seen> seen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    seen.push_back({window, message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset has to come before the registration: a class name can be taken only once, so a
        // "Test" left by an earlier case would make RegisterClassA return 0.
        WindowSystem::ResetForTest();
        seen.clear();
        WNDCLASSA c{};
        c.lpfnWndProc = RecordingProc;
        c.lpszClassName = "Test";
        ASSERT_NE(RegisterClassA(&c), 0);
    }
    void TearDown() override { WindowSystem::ResetForTest(); }

    // The position is fixed at (10, 20), which the SWP_NOMOVE check relies on. Width and height
    // are outer sizes, frame and caption included.
    HWND Make(DWORD style = WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, int w = 200, int h = 100)
    {
        return CreateWindowExA(0, "Test", "Title", style, 10, 20, w, h, nullptr, nullptr, nullptr, nullptr);
    }
    // Covers the messages of every window since SetUp, including those sent during creation, so
    // true does not tell which window or step caused it.
    bool Saw(UINT message) const
    {
        for (const Seen& s : seen)
            if (s.message == message)
                return true;
        return false;
    }
};

TEST_F(WindowTest, PostedMessagesComeInOrderAndQuitOnlyOnceTheQueueIsEmpty)
{
    PostMessageA(nullptr, WM_USER + 1, 0, 0);
    // Posted between two messages but expected after both: the quit waits until the queue is
    // empty, then arrives with the exit code 7 in wParam.
    PostQuitMessage(7);
    PostMessageA(nullptr, WM_USER + 2, 0, 0);
    MSG m{};
    // PM_NOREMOVE leaves the message queued, so the GetMessageA that follows must return the same
    // one.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER + 2u);
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is handed out once";
}

TEST_F(WindowTest, SdlKeysBecomeKeyDownMessagesWithVirtualKeys)
{
    HWND w = Make();
    ASSERT_NE(w, nullptr);
    SDL_Window* sdl = WindowSystem::GetSdlWindow(w);
    ASSERT_NE(sdl, nullptr) << "the offscreen driver gives top-level windows an SDL window";
    // Letters use the upper-case character as virtual key, so SDLK_a (0x61) must arrive as 'A'
    // (0x41), while digits keep their value.
    const struct { SDL_Keycode key; WPARAM vk; } cases[] = {
        {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_RETURN, VK_RETURN}, {SDLK_SPACE, VK_SPACE},
        {SDLK_F1, VK_F1}, {SDLK_F12, VK_F12}, {SDLK_a, 'A'}, {SDLK_7, '7'},
    };
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(sdl);
        e.key.keysym.sym = c.key;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        MSG m{};
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        EXPECT_EQ(m.hwnd, w);
        EXPECT_EQ(m.message, WM_KEYDOWN);
        EXPECT_EQ(m.wParam, c.vk) << c.key;
    }
}

TEST_F(WindowTest, TheCloseBoxGoesThroughTheSystemCommandToDestroy)
{
    HWND w = Make();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(WindowSystem::GetSdlWindow(w));
    SDL_PushEvent(&e);
    MSG m{};
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_SYSCOMMAND);
    // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off
    // before comparing.
    EXPECT_EQ(m.wParam & 0xFFF0, SC_CLOSE);
    // Default handling turns SC_CLOSE into WM_CLOSE and that into destruction, all inside this
    // call, so the handle is already dead when it returns.
    DispatchMessageA(&m);
    EXPECT_TRUE(Saw(WM_CLOSE));
    EXPECT_TRUE(Saw(WM_DESTROY));
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, FramesFollowTheStyleSoTheShowsSizingGivesItsClientSize)
{
    const int frame = GetSystemMetrics(SM_CXDLGFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
    HWND w = Make(WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 640 + 2 * frame, 480 + 2 * frame + caption);
    // The outer size is 10 more each way than 640x480 with dialog frames and caption, yet the
    // client must be 640x480. The sizing frame therefore takes 5 pixels more per side than
    // SM_CXDLGFRAME.
    SetWindowPos(w, HWND_TOP, 0, 0, 640 + 2 * frame + 10, 480 + 2 * frame + caption + 10, SWP_NOMOVE);
    RECT client{}, outer{};
    GetClientRect(w, &client);
    GetWindowRect(w, &outer);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(outer.left, 10) << "SWP_NOMOVE keeps the place";
    int sw = 0, sh = 0;
    SDL_GetWindowSize(WindowSystem::GetSdlWindow(w), &sw, &sh);
    EXPECT_EQ(sw, 640);
    EXPECT_EQ(sh, 480);
    EXPECT_TRUE(Saw(WM_SIZE));

    RECT r{0, 0, 640, 480};
    AdjustWindowRect(&r, WS_SYSMENU | WS_THICKFRAME, FALSE);
    EXPECT_EQ(r.right - r.left, 640 + 2 * GetSystemMetrics(SM_CXFRAME));
    RECT popup{0, 0, 50, 50};
    AdjustWindowRect(&popup, WS_POPUP, FALSE);
    EXPECT_EQ(popup.right - popup.left, 50) << "a bare pop-up has no frame";
}

TEST_F(WindowTest, ClientToScreenAndMovesReachTheWindow)
{
    HWND w = Make(WS_POPUP, 100, 50);
    // Same size as at creation, so only WM_MOVE may appear. As the list also covers creation,
    // making this window must not send WM_SIZE either.
    MoveWindow(w, 300, 200, 100, 50, TRUE);
    POINT p{5, 6};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 305);
    EXPECT_EQ(p.y, 206);
    EXPECT_TRUE(Saw(WM_MOVE));
    EXPECT_FALSE(Saw(WM_SIZE));
}

// A dialog over the main window has its own place on the screen; only a child
// sits in its parent's client area.
TEST_F(WindowTest, AnOwnedWindowIsPlacedOnTheScreenAndAChildInItsOwner)
{
    HWND owner = CreateWindowExA(0, "Test", "", WS_POPUP, 200, 150, 640, 480, nullptr, nullptr, nullptr, nullptr);
    HWND owned = CreateWindowExA(0, "Test", "", WS_POPUP, 400, 340, 100, 50, owner, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "Test", "", WS_CHILD, 10, 20, 30, 40, owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owned && child);
    POINT p{5, 6};
    ClientToScreen(owned, &p);
    EXPECT_EQ(p.x, 405);
    EXPECT_EQ(p.y, 346);
    RECT r{};
    GetWindowRect(owned, &r);
    EXPECT_EQ(r.left, 400);
    EXPECT_EQ(r.top, 340);
    GetWindowRect(child, &r);
    // The child's (10, 20) is added to the owner's (200, 150), giving (210, 170); the owned pop-up
    // above kept its own (400, 340).
    EXPECT_EQ(r.left, 210);
    EXPECT_EQ(r.top, 170);
}

TEST_F(WindowTest, ADestroyedWindowTakesItsMessagesAndChildrenWithIt)
{
    HWND w = Make();
    HWND child = CreateWindowExA(0, "Test", "", WS_CHILD, 0, 0, 10, 10, w, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // A child has no SDL window of its own, so callers of GetSdlWindow must expect null.
    EXPECT_EQ(WindowSystem::GetSdlWindow(child), nullptr);
    PostMessageA(w, WM_USER, 0, 0);
    DestroyWindow(w);
    EXPECT_FALSE(IsWindow(child));
    MSG m{};
    // The WM_USER posted before the destruction must have left the queue with its window; the null
    // filter would show any message still there.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
}

TEST_F(WindowTest, ClassNamesAreTakenOnceAndWindowsFoundByThem)
{
    WNDCLASSA c{};
    c.lpfnWndProc = RecordingProc;
    c.lpszClassName = "TEST";
    EXPECT_EQ(RegisterClassA(&c), 0) << "class names ignore case";
    EXPECT_EQ(CreateWindowExA(0, "Missing", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    HWND w = Make();
    EXPECT_EQ(FindWindowA("test", nullptr), w);
    EXPECT_EQ(FindWindowA("Winamp v1.x", nullptr), nullptr);
    EXPECT_TRUE(Saw(WM_CREATE));
}

} // namespace

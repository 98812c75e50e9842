// The one message queue: posted messages in order, SDL's events turned into
// window messages, and WM_QUIT handed out only once nothing else waits.
#include "Platform/Window/Window.h"
#include "Platform/Window/WindowObject.h"

#include <SDL.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The lock covers every field here. Quit is a flag beside the deque and not a queued message,
// which is how Take can hold it back behind waiting messages; posting it twice leaves one quit
// with the later code.
struct Queue {
    std::mutex      lock;
    std::deque<MSG> messages;
    bool            quitPosted = false;
    int             quitCode = 0;
};

Queue& TheQueue()
{
    static Queue queue;
    return queue;
}

// Milliseconds since SDL started, or 0 without video.
DWORD Now()
{
    return StartVideo() ? SDL_GetTicks() : 0;
}

// Callers have already looked at the window. The pointer position and time are those of the
// posting, not of the SDL event behind it. Takes the queue's lock, so it must not be called with
// that lock held.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Queue& q = TheQueue();
    POINT pt{};
    GetCursorPos(&pt);
    std::lock_guard guard(q.lock);
    q.messages.push_back(MSG{window, message, wParam, lParam, Now(), pt});
}

// Letters and digits use their upper-case ASCII codes: SDLK_c is two after SDLK_a and gives 'C',
// 67. A result of 0 means the key has no mapping, and Translate then drops the event.
WPARAM VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return WPARAM('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return WPARAM('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + WPARAM(key - SDLK_F1);
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:  return VK_RETURN;
    case SDLK_ESCAPE:    return VK_ESCAPE;
    case SDLK_SPACE:     return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB:       return VK_TAB;
    case SDLK_LEFT:      return VK_LEFT;
    case SDLK_UP:        return VK_UP;
    case SDLK_RIGHT:     return VK_RIGHT;
    case SDLK_DOWN:      return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:    return VK_SHIFT;
    default:             return 0;
    }
}

// Keyboard events without a window go to the window that has the focus.
HWND KeyboardWindow(Uint32 windowId)
{
    if (HWND w = WindowFromSdl(windowId))
        return w;
    // SDL may report a focused window that is not in the window table; the lookup then gives null
    // and the key is dropped.
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus ? WindowFromSdl(SDL_GetWindowID(focus)) : nullptr;
}

void TranslateWindowEvent(HWND window, const SDL_WindowEvent& e)
{
    HWND__* w = FindWindowObject(window);
    if (!w || !w->sdl)
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        int x = 0, y = 0, width = 0, height = 0;
        // Each of these events carries only half of the geometry, the position or the size. The
        // other half is read from SDL so that a whole client rectangle can be handed on.
        SDL_GetWindowPosition(w->sdl, &x, &y);
        SDL_GetWindowSize(w->sdl, &width, &height);
        if (e.event == SDL_WINDOWEVENT_MOVED) {
            x = e.data1;
            y = e.data2;
        } else {
            width = e.data1;
            height = e.data2;
        }
        bool moved = false, sized = false;
        // Compares with the stored rectangle before replacing it. SetWindowPos stores its
        // rectangle first, so SDL's echo of that change finds no difference; a user's drag from x
        // 100 to 120 does, and posts WM_MOVE.
        SetWindowClientFromSdl(window, x, y, width, height, &moved, &sized);
        // A change this layer made itself was announced when it was made.
        if (moved)
            Post(window, WM_MOVE, 0, MAKELPARAM(x, y));
        if (sized)
            Post(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        // Posted as a system command so the window's procedure sees it first; DefWindowProcA turns
        // it into WM_CLOSE.
        Post(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        Post(window, WM_PAINT, 0, 0);
        break;
    default:
        break;
    }
}

void Translate(const SDL_Event& e)
{
    // SDL_Event is a union: the window id sits in a different member for each event type and must
    // be read through the matching one.
    Uint32 windowId = 0;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:           windowId = e.key.windowID; break;
    case SDL_MOUSEMOTION:     windowId = e.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:   windowId = e.button.windowID; break;
    case SDL_WINDOWEVENT:     windowId = e.window.windowID; break;
    case SDL_TEXTINPUT:       windowId = e.text.windowID; break;
    case SDL_MOUSEWHEEL:      windowId = e.wheel.windowID; break;
    default:                  return;   // SDL_QUIT follows the close of the last window: that close is enough
    }
    HWND window = (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) ? KeyboardWindow(windowId) : WindowFromSdl(windowId);
    if (!window)
        return;
    // A sink takes the raw event in place of the queue. Nothing is posted for that window, and its
    // moves, resizes and close reach the sink too, without TranslateWindowEvent.
    if (HWND__* w = FindWindowObject(window); w && w->sink) {
        w->sink(window, e, w->sinkContext);
        return;
    }
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const WPARAM vk = VirtualKey(e.key.keysym.sym);
        if (!vk)
            return;
        // Low word: repeat count 1; bits 16 to 23: SDL's scancode, not a PC one. Bit 30 says the
        // key was already down, bit 31 that it is going up. For A, scancode 4, a first press gives
        // 0x00040001 and the release 0xC0040001.
        LPARAM flags = 1 | (LPARAM(e.key.keysym.scancode & 0xFF) << 16);
        if (e.type == SDL_KEYUP)
            flags |= LPARAM(3) << 30;
        else if (e.key.repeat)
            flags |= LPARAM(1) << 30;
        Post(window, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, flags);
        break;
    }
    case SDL_MOUSEMOTION:
        // Goes ahead of the move so that the cursor is set before the move is handled. The low
        // word must be HTCLIENT, which DefWindowProcA checks before it sets the window's cursor.
        Post(window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(int(HTCLIENT), int(WM_MOUSEMOVE)));
        Post(window, WM_MOUSEMOVE, (e.motion.state & SDL_BUTTON_LMASK) ? 1 : 0, MAKELPARAM(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Other buttons post nothing.
        if (e.button.button == SDL_BUTTON_LEFT)
            Post(window, e.type == SDL_MOUSEBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP,
                 e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0, MAKELPARAM(e.button.x, e.button.y));
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(window, e.window);
        break;
    default:
        break;
    }
}

// A null window accepts messages for any window, and a range of 0 to 0 accepts any message;
// otherwise both ends of the range are included.
bool Matches(const MSG& m, HWND window, UINT first, UINT last)
{
    if (window && m.hwnd != window)
        return false;
    return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

// Hands out the oldest message that passes the filter. Those skipped stay where they are, so a
// filtered read does not disturb the order for later reads.
bool Take(MSG* out, HWND window, UINT first, UINT last, bool remove)
{
    // Must come before the lock: pumping ends in Post, which locks the same non-recursive mutex.
    WindowSystem::PumpEvents();
    Queue& q = TheQueue();
    std::lock_guard guard(q.lock);
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
        if (!Matches(*it, window, first, last))
            continue;
        *out = *it;
        if (remove)
            q.messages.erase(it);
        return true;
    }
    // Reached only when no queued message passed the filter. The range applies to WM_QUIT but the
    // window does not, so a loop reading for one window still ends. Removing it clears the flag,
    // so one PostQuitMessage ends one loop.
    if (q.quitPosted && ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last))) {
        *out = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, Now(), {}};
        if (remove)
            q.quitPosted = false;
        return true;
    }
    return false;
}

} // namespace

// Handles are the addresses of window objects, and a later window may get the same address.
// DestroyWindow calls this before freeing the object, so old messages cannot reach the new one.
void ForgetQueuedMessages(HWND window)
{
    Queue& q = TheQueue();
    std::lock_guard guard(q.lock);
    std::erase_if(q.messages, [window](const MSG& m) { return m.hwnd == window; });
}

void ResetQueueForTest()
{
    Queue& q = TheQueue();
    // Events still inside SDL would otherwise be translated at the next pump, after the reset.
    if (StartVideo())
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    std::lock_guard guard(q.lock);
    q.messages.clear();
    q.quitPosted = false;
    q.quitCode = 0;
}

// Blocks until a message passes the filter. Each try pumps again, since WaitMessage returns on a
// timeout as well.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last)
{
    while (!Take(message, window, first, last, true))
        WaitMessage();
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    return Take(message, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage()
{
    // With a null event SDL leaves the event in its own queue for PumpEvents. The 10 ms limit
    // matters because a message posted by another thread, or an interrupt, only changes our own
    // state and does not wake SDL.
    if (StartVideo())
        SDL_WaitEventTimeout(nullptr, 10);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TRUE;
}

BOOL TranslateMessage(const MSG* message)
{
    // Nothing here reads WM_CHAR: key messages pass as they are.
    return message && (message->message == WM_KEYDOWN || message->message == WM_KEYUP) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    // Messages without a window, WM_QUIT among them, have no procedure to go to.
    if (!message || !message->hwnd)
        return 0;
    HWND__* w = FindWindowObject(message->hwnd);
    return w ? w->proc(message->hwnd, message->message, message->wParam, message->lParam) : 0;
}

void PostQuitMessage(int exitCode)
{
    Queue& q = TheQueue();
    std::lock_guard guard(q.lock);
    q.quitPosted = true;
    q.quitCode = exitCode;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsWindow(window))
        return FALSE;
    // Becomes the quit flag, whatever window was named, so it keeps its place behind the queued
    // messages.
    if (message == WM_QUIT) {
        PostQuitMessage(int(wParam));
        return TRUE;
    }
    Post(window, message, wParam, lParam);
    return TRUE;
}

// Calls the procedure directly on the caller's thread, past the queue. The procedure may destroy
// the window, so the object is not touched after the call.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND__* w = FindWindowObject(window);
    return w ? w->proc(window, message, wParam, lParam) : 0;
}

namespace WindowSystem {

void PumpEvents()
{
    if (StartVideo()) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            Translate(e);
    }
    // Runs without video too, and after the SDL events, so the close lands behind input already
    // waiting.
    DeliverInterrupt();
}

} // namespace WindowSystem

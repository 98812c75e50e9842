// SIGINT and SIGTERM as the close box: the handler only counts; the message
// queue turns a count into the close of the window in front as it pumps.
#include "Platform/Window/Window.h"
#include "Platform/Window/WindowObject.h"

#include <SDL.h>

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> g_interrupts{0};
unsigned g_closedSerial = 0;          // the last window the close was posted to

static_assert(std::atomic<int>::is_always_lock_free);

void OnInterrupt(int signo)
{
    if (g_interrupts.fetch_add(1) == 0)
        return;
    // The second one: the default action, at once.
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

} // namespace

void DeliverInterrupt()
{
    if (g_interrupts.load() == 0)
        return;
    HWND front = FrontWindow();
    HWND__* w = FindWindowObject(front);
    if (!w || w->serial == g_closedSerial)
        return;
    g_closedSerial = w->serial;
    PostMessageA(front, WM_SYSCOMMAND, SC_CLOSE, 0);
}

namespace WindowSystem {

void CatchInterrupts()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action{};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted()
{
    return g_interrupts.load() != 0;
}

} // namespace WindowSystem

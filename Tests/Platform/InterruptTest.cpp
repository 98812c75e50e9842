// SIGINT and SIGTERM in a process of their own (death tests): the first
// closes the windows in front one after the other as their close boxes
// would, a second ends the process at once.
#include "Platform/Window/Window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string g_closed;       // the titles of the windows closed, in order

LRESULT ClosingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        char title[16] = {};
        GetWindowTextA(window, title, sizeof title);
        g_closed += title;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(const char* title, DWORD style)
{
    return CreateWindowExA(0, "Closing", title, style, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
}

// Pumps until no window is left (at most a second); exits with 0 when the
// windows were closed in the order given.
[[noreturn]] void PumpAndCheck(const std::string& order)
{
    for (int i = 0; i < 100 && g_closed.size() < order.size(); ++i) {
        MSG m{};
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        usleep(10000);
    }
    std::_Exit(g_closed == order && WindowSystem::Interrupted() ? 0 : 1);
}

class InterruptTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        WNDCLASSA c{};
        c.lpfnWndProc = ClosingProc;
        c.lpszClassName = "Closing";
        RegisterClassA(&c);
    }
};

TEST_P(InterruptTest, TheFirstClosesTheWindowsInFrontOneAfterTheOther)
{
    const int signo = GetParam();
    EXPECT_EXIT(
        {
            WindowSystem::CatchInterrupts();
            MakeWindow("A", WS_VISIBLE | WS_SYSMENU);
            MakeWindow("H", WS_SYSMENU);            // hidden: not in front while a shown one is
            MakeWindow("B", WS_VISIBLE | WS_SYSMENU);
            std::raise(signo);
            PumpAndCheck("BAH");
        },
        testing::ExitedWithCode(0), "");
}

TEST_P(InterruptTest, OneBeforeAnyWindowClosesTheFirstThatComes)
{
    const int signo = GetParam();
    EXPECT_EXIT(
        {
            WindowSystem::CatchInterrupts();
            std::raise(signo);
            MSG m{};
            PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
            MakeWindow("A", WS_VISIBLE | WS_SYSMENU);
            PumpAndCheck("A");
        },
        testing::ExitedWithCode(0), "");
}

TEST_P(InterruptTest, ASecondEndsTheProcessAtOnce)
{
    const int signo = GetParam();
    EXPECT_EXIT(
        {
            WindowSystem::CatchInterrupts();
            MakeWindow("A", WS_VISIBLE | WS_SYSMENU);
            std::raise(signo);
            std::raise(signo);
            std::_Exit(0);      // not reached
        },
        testing::KilledBySignal(signo), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

} // namespace

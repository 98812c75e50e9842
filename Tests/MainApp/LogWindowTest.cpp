/*
 * Checks the log window in three states: not started, started without an X server, and started
 * under a private Xvfb. Lines enter through Print, which formats them, or through
 * LogWindowCallback, which takes finished text and no window argument. They come out in the
 * window's text or, when no display can be opened, on standard error. The X tests watch from
 * outside over a second connection, and since the window runs on its own thread they poll for its
 * appearance and disappearance.
 */
#include <gtest/gtest.h>

#include "Foundation/Log.h"
#include "MainApp/LogWindow.h"
#include "Support/XProbe.h"
#include "Support/Xvfb.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Linux keeps one directory per thread under /proc/self/task, so the result includes the caller
// and any thread a library runs. Compare two counts rather than expecting a fixed number.
size_t ThreadCount()
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// DISPLAY set to a value for the object's lifetime.
class CDisplayVariable {
public:
    explicit CDisplayVariable(const char* value)
    {
        // The old value is copied because setenv may invalidate the pointer getenv returned. The
        // flag tells an unset variable from one set to an empty text, so the destructor can remove
        // it again.
        if (const char* old = std::getenv("DISPLAY")) {
            hadOld = true;
            previous = old;
        }
        setenv("DISPLAY", value, 1);
    }
    ~CDisplayVariable()
    {
        if (hadOld)
            setenv("DISPLAY", previous.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    bool        hadOld = false;
    std::string previous;
};

TEST(LogWindowTest, WithoutStartNothingIsShownAndNoThreadRuns)
{
    // Counted before the window is constructed, so a thread started by the constructor would show
    // up too.
    const size_t threads = ThreadCount();
    CLogWindow window;
    testing::internal::CaptureStderr();
    window.Print("banner %d", 1);
    LogWindowCallback("a log line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(window.GetTextForTest(), "");
    EXPECT_EQ(ThreadCount(), threads);
}

// Without an X server Start comes back at once and the lines go to standard
// error: verbatim from the log, cut to a log line's size, none after Close.
TEST(LogWindowTest, WithoutAnXServerLinesGoToStandardError)
{
    // Declared before the window, so it is destroyed after it and DISPLAY stays changed for the
    // window's whole life.
    const CDisplayVariable nobody(":65000");
    CLogWindow window;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(window.Start(nullptr, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    testing::internal::CaptureStderr();
    window.Print("%d%% done", 50);
    // The callback gets finished text. Used as a format, it would make %s and %n read arguments
    // that were not passed.
    LogWindowCallback("100% of %s and %n");
    window.Print("%s", std::string(2000, 'a').c_str());
    // The capture runs on past Close, so a line printed afterwards would make the comparison fail.
    window.Close();
    window.Print("after close");
    LogWindowCallback("after close");
    // Of the 2000 letters LOG_TEXT_SIZE - 1 remain, one place going to the terminating zero, and
    // the line end is added after the cut.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "50% done\n100% of %s and %n\n" + std::string(LOG_TEXT_SIZE - 1, 'a') + "\n");
}

// The server member comes first, so the probe is destroyed before the server it is connected to. A
// skip or failed assertion in SetUp keeps the test body from running, which lets the tests use the
// probe unchecked.
class LogWindowXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.IsInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb.IsRunning()) << "Xvfb did not start";
        probe = std::make_unique<CXProbe>();
        ASSERT_NE(probe->Get(), nullptr);
    }
    // Runs after the test's local window has been destroyed, so that later Log calls in the
    // process do not go to the callback.
    void TearDown() override { SetLogCallback(nullptr); }

    Window FindWindow() const { return probe->FindWindow("Log Window"); }
    bool WindowGone() const
    {
        return CXProbe::WaitFor([&] { return FindWindow() == 0; });
    }

    CXvfb                    xvfb;
    std::unique_ptr<CXProbe> probe;
};

TEST_F(LogWindowXTest, StartsWithItsOwnLinesThenShowsEveryLineVerbatim)
{
    CLogWindow window;
    ASSERT_TRUE(window.Start(nullptr, nullptr));
    ASSERT_TRUE(CXProbe::WaitFor([&] { return FindWindow() != 0; }));
    EXPECT_EQ(probe->ClassOf(FindWindow()), "LogWnd");

    window.Print("*** THIS SOFTWARE IS PRE BETA ***");
    window.Print("%s", "");
    SetLogCallback(LogWindowCallback);
    // Log formats once: "%%" becomes "%" and the argument brings its own %s and %n into the text.
    // These must survive the callback unformatted.
    Log("Loading [%s] at 100%%", "50% %s %n.png");
    EXPECT_EQ(window.GetTextForTest(),
              "Initing Control Window...\r\n"
              "Control Window Created.\r\n"
              "*** THIS SOFTWARE IS PRE BETA ***\r\n"
              "\r\n"
              "Loading [50% %s %n.png] at 100%\r\n");
}

TEST_F(LogWindowXTest, CloseTakesTheWindowAwayAndDropsLaterLines)
{
    CLogWindow window;
    ASSERT_TRUE(window.Start(nullptr, nullptr));
    window.Print("before");
    // Taken before Close, because the text remains readable afterwards and is compared with this
    // copy.
    const std::string shown = window.GetTextForTest();
    window.Close();
    window.Print("after");
    LogWindowCallback("after");
    EXPECT_EQ(window.GetTextForTest(), shown);
    EXPECT_TRUE(WindowGone());
}

TEST_F(LogWindowXTest, EscapeOrF7InTheWindowClosesIt)
{
    for (const KeySym key : {XK_Escape, XK_F7}) {
        CLogWindow window;
        ASSERT_TRUE(window.Start(nullptr, nullptr));
        ASSERT_TRUE(CXProbe::WaitFor([&] { return FindWindow() != 0; }));
        probe->SendKey(FindWindow(), XK_a);
        // This wait is meant to run out, so it costs the full 200 milliseconds in each pass.
        EXPECT_FALSE(CXProbe::WaitFor([&] { return FindWindow() == 0; }, std::chrono::milliseconds(200)))
            << "other keys leave it open";
        window.Print("still open");
        probe->SendKey(FindWindow(), key);
        EXPECT_TRUE(WindowGone()) << XKeysymToString(key);
        window.Print("too late");
        EXPECT_EQ(window.GetTextForTest().find("too late"), std::string::npos);
        EXPECT_NE(window.GetTextForTest().find("still open"), std::string::npos);
    }
}

// The main thread keeps printing while the log thread closes on a key, and
// windows are destroyed while their thread is still busy. Clean under
// ThreadSanitizer and AddressSanitizer: the close flag is shared, and the
// destructor waits for the thread before the object goes.
TEST_F(LogWindowXTest, ClosingAndDestroyingRaceWithPrinting)
{
    {
        CLogWindow window;
        ASSERT_TRUE(window.Start(nullptr, nullptr));
        ASSERT_TRUE(CXProbe::WaitFor([&] { return FindWindow() != 0; }));
        probe->SendKey(FindWindow(), XK_Escape);
        // The deadline ends the loop if the key is not acted on, and the check below then fails
        // instead of hanging.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int printed = 0;
        while (FindWindow() != 0 && std::chrono::steady_clock::now() < end)
            window.Print("line %d", printed++);
        EXPECT_EQ(FindWindow(), 0u);
    }
    // Nothing waits for the window here, so the destructor may meet the thread at any stage of its
    // start.
    for (int i = 0; i < 5; ++i) {
        CLogWindow window;
        ASSERT_TRUE(window.Start(nullptr, nullptr));
        for (int line = 0; line < 50; ++line)
            window.Print("line %d", line);
    }
    CLogWindow never;       // destroyed without ever starting
    EXPECT_TRUE(WindowGone());
}

} // namespace

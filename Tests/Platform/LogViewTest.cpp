/*
 * Checks how log text is cut into its newest lines, and how a log view behaves with and without an
 * X server. The fixture runs the view on a second thread, which creates it, takes its messages and
 * destroys it, while the test thread looks at the same window through its own connection. The two
 * sides meet through atomics and polling, since drawing and key delivery finish at no fixed
 * moment. The plain list of keys is read after the join.
 */
#include "Platform/LogWindow/LogView.h"
#include "Support/XProbe.h"
#include "Support/Xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LastLinesCase {
    const char*              text;
    size_t                   count;
    std::vector<std::string> expected;
};

TEST(LastLinesTest, TakesTheNewestLinesThatFit)
{
    const LastLinesCase cases[] = {
        {"", 5, {}},
        {"one\r\n", 5, {"one"}},
        {"one\r\ntwo\r\nthree\r\n", 2, {"two", "three"}},
        {"one\r\ntwo\r\nthree\r\n", 9, {"one", "two", "three"}},
        {"one\ntwo", 1, {"two"}},                      // a last line without its end
        {"\r\n\r\nlast\r\n", 3, {"", "", "last"}},    // empty lines count
        {"a\r\n", 0, {}},
    };
    for (const LastLinesCase& c : cases) {
        // The views are turned into strings because a vector of string_view does not compare with
        // a vector of string.
        const std::vector<std::string_view> got = LastLines(c.text, c.count);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.expected) << "text [" << c.text << "]";
    }
}

TEST(LogViewTest, WithoutAnXServerCreateFails)
{
    const char* old = std::getenv("DISPLAY");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("DISPLAY", ":65000", 1);              // nobody listens there
    CLogView view;
    EXPECT_FALSE(view.Create("LogWnd", "Log Window", 0, 0, 400, 200));
    // After a failed Create the object must still take every call: GetMessage returns false, so a
    // message loop ends instead of waiting for ever.
    LogViewMessage message;
    EXPECT_FALSE(view.GetMessage(&message));
    view.SetText("still safe\r\n");
    view.PostClose();
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// The view runs on a thread of its own, as the log window's does; the test
// looks at it through its own connection.
class LogViewXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.IsInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb.IsRunning()) << "Xvfb did not start";
        probe = std::make_unique<CXProbe>();
        ASSERT_NE(probe->Get(), nullptr);
    }
    void TearDown() override
    {
        // A test stopped by a failed assertion leaves the thread running, and destroying a
        // joinable std::thread would terminate the process.
        if (loop.joinable()) {
            view.PostClose();
            loop.join();
        }
        probe.reset();
    }
    // Runs the view until it gives Close, recording the messages.
    void Run()
    {
        std::atomic<bool> made = false;
        loop = std::thread([this, &made] {
            const bool ok = view.Create("LogWnd", "Log Window", 0, 0, 400, 200);
            // Stored before made, so that whoever sees made as true also sees the result of
            // Create.
            created = ok;
            made = true;
            LogViewMessage message;
            while (ok && view.GetMessage(&message)) {
                if (message.kind == LogViewMessage::Key) {
                    keys.push_back(message.key);
                    // Counted after the push, so a count of 3 means that three keys are already in
                    // the list.
                    ++keyCount;
                }
                if (message.kind == LogViewMessage::Close)
                    break;
            }
            view.Destroy();
            done = true;
        });
        CXProbe::WaitFor([&] { return made.load(); });
        ASSERT_TRUE(created);
        // The window is created on another connection, so the probe may see it a little later than
        // Create returns.
        ASSERT_TRUE(CXProbe::WaitFor([&] { return FindWindow() != 0; }));
    }
    Window FindWindow() { return probe->FindWindow("Log Window"); }

    CXvfb                    xvfb;
    std::unique_ptr<CXProbe> probe;
    CLogView                 view;
    std::thread              loop;
    std::atomic<bool>        created = false;
    std::atomic<bool>        done = false;
    std::vector<std::uint32_t> keys;           // read after the loop ended
    std::atomic<int>         keyCount = 0;
};

TEST_F(LogViewXTest, WindowIsNamedAndClosesOnRequest)
{
    Run();
    const Window window = FindWindow();
    EXPECT_EQ(probe->ClassOf(window), "LogWnd");
    XWindowAttributes attributes{};
    XGetWindowAttributes(probe->Get(), window, &attributes);
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 200);

    probe->SendCloseRequest(window);
    ASSERT_TRUE(CXProbe::WaitFor([&] { return done.load(); }));
    loop.join();
    EXPECT_TRUE(CXProbe::WaitFor([&] { return FindWindow() == 0; })) << "the window goes with its thread";
}

TEST_F(LogViewXTest, KeysArriveAsMessages)
{
    Run();
    probe->SendKey(FindWindow(), XK_F7);
    probe->SendKey(FindWindow(), XK_Escape);
    probe->SendKey(FindWindow(), XK_a);
    // Closing waits for all three keys; otherwise the loop could end with some of them still on
    // their way.
    ASSERT_TRUE(CXProbe::WaitFor([&] { return keyCount.load() == 3; }));
    view.PostClose();
    ASSERT_TRUE(CXProbe::WaitFor([&] { return done.load(); }));
    loop.join();
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{LOGVIEW_KEY_F7, LOGVIEW_KEY_ESCAPE, XK_a}));
}

TEST_F(LogViewXTest, TextIsDrawnFromTheTopAndScrolledToTheNewest)
{
    Run();
    const Window window = FindWindow();
    EXPECT_TRUE(CXProbe::WaitFor([&] { return probe->DarkPixels(window, 0, 200) == 0; })) << "blank at first";

    view.SetText("first\r\n");
    ASSERT_TRUE(CXProbe::WaitFor([&] { return probe->DarkPixels(window, 0, 14) > 0; }));
    // Needs no waiting: the ink near the top shows that the drawing has happened, and one line
    // must leave the lower half blank.
    EXPECT_EQ(probe->DarkPixels(window, 100, 200), 0);
    EXPECT_EQ(view.GetText(), "first\r\n");

    // Far more lines than fit, only the newest with ink: it shows at the bottom.
    view.SetText(std::string(100, '\n') + "newest\r\n");
    EXPECT_TRUE(CXProbe::WaitFor([&] { return probe->DarkPixels(window, 150, 200) > 0; }));
    EXPECT_EQ(probe->DarkPixels(window, 0, 100), 0);
}

} // namespace

// The whole program under an X server of the test's own: the classic set-up
// dialog answered with Return through xdotool, a short show from the working
// directory played in a window to its end.
#include "MainApp/DemoApp.h"
#include "Support/TempDir.h"
#include "Support/XProbe.h"
#include "Support/Xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const TestShow = "SHOWFPS Yes;\r\n"
                             "SHOWTIME Yes;\r\n"
                             "PART {\r\n"
                             "\tLOADINGIMG \"loading1.jpg\";\r\n"
                             "\tMUSICSTREAM \"part1.mp3\";\r\n"
                             "\tTIME -1 {\r\n"
                             "\t\tCREATE GFXLayer {\r\n"
                             "\t\t\tNAME \"Back\";\r\n"
                             "\t\t\tTexture \"back1.jpg\";\r\n"
                             "\t\t\tRisingTime 0.5;\r\n"
                             "\t\t\tStableTime 1;\r\n"
                             "\t\t\tFallingTime 0.5;\r\n"
                             "\t\t}\r\n"
                             "\t}\r\n"
                             "\tTIME 0 {\r\n"
                             "\t\tCREATE Flash {\r\n"
                             "\t\t\tRisingTime 0;\r\n"
                             "\t\t\tStableTime 0.1;\r\n"
                             "\t\t\tFallingTime 0.5;\r\n"
                             "\t\t}\r\n"
                             "\t}\r\n"
                             "\tTIME 2 {\r\n"
                             "\t\tEND;\r\n"
                             "\t}\r\n"
                             "}\r\n";

bool OnPath(const char* program)
{
    const std::string command = std::string("command -v ") + program + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The environment of the test with SDL on the X server and sound on OpenAL's null device.
// Headless keeps SDL's offscreen driver; a failure leaves the application
// undeleted on purpose, so leaks are not looked for then.
std::vector<std::string> ProgramEnvironment(bool headless)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if ((headless || std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) && std::strncmp(*e, "ALSOFT_DRIVERS=", 15) != 0 &&
            (!headless || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0))
            env.emplace_back(*e);
    env.emplace_back("ALSOFT_DRIVERS=null");
    if (headless)
        env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& errorFile, bool headless = false)
{
    std::vector<std::string> env = ProgramEnvironment(headless), copies = args;
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process had to be killed after the limit.
int WaitFor(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

TEST(ProgramRunTest, TheClassicDialogStartsAShortShowInAWindowThatPlaysToItsEnd)
{
    CXvfb xvfb;
    if (!xvfb.IsInstalled() || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    ASSERT_TRUE(xvfb.IsRunning());
    CTempDir dir;
    dir.WriteFile("Script.txt", TestShow);
    const std::string errors = (dir.Path() / "errors.txt").string();

    const pid_t program = Spawn({ZINNIA_PATH, "ClassicDlg", "NoSplash", "LogFile", "gfl"}, errors);
    ASSERT_GT(program, 0);
    const pid_t answer = Spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name", ProductTitle,
                                "windowfocus", "--sync", "key", "Return"},
                               (dir.Path() / "xdotool.txt").string());
    ASSERT_GT(answer, 0);

    // The show's window, at the size of the mode the dialog preselects.
    std::atomic<bool> done = false, windowSeen = false;
    std::thread watcher([&] {
        CXProbe probe;
        while (!done && probe.Get()) {
            if (Window w = probe.FindWindow(ProductTitle)) {
                XWindowAttributes a{};
                if (XGetWindowAttributes(probe.Get(), w, &a) && a.width == 640 && a.height == 480)
                    windowSeen = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const int answered = WaitFor(answer, std::chrono::seconds(120));
    const int status = WaitFor(program, std::chrono::seconds(240));
    done = true;
    watcher.join();

    // xdotool may complain about the dialog vanishing under its feet once Return closed it.
    EXPECT_NE(answered, -1) << "the dialog never showed\n" << dir.ReadFile("xdotool.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself\n" << dir.ReadFile("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.ReadFile("errors.txt");
    EXPECT_TRUE(windowSeen);
    const std::string log = dir.ReadFile("Logging.txt");
    EXPECT_NE(log.find("Using 640x480x32 video mode."), std::string::npos) << log;
    EXPECT_NE(log.find("Thread : "), std::string::npos) << log;
    EXPECT_NE(log.find("For a total : "), std::string::npos) << log;
    EXPECT_NE(dir.ReadFile("FileList.txt").find("Script.txt"), std::string::npos);
}

TEST(ProgramRunTest, AFailureOfTheShowShowsItsTextAndEndsWithoutTheNormalEnd)
{
    CTempDir dir;
    dir.WriteFile("Script.txt", "PART {\r\n\tTIME 0 {\r\n\t\tCREATE NoSuchLayer {\r\n\t\t}\r\n\t}\r\n}\r\n");
    const pid_t program = Spawn({ZINNIA_PATH, "ClassicDlg", "NoSplash", "LogFile", "gfl"},
                                (dir.Path() / "errors.txt").string(), true);
    ASSERT_GT(program, 0);
    const int status = WaitFor(program, std::chrono::seconds(120));
    const std::string errors = dir.ReadFile("errors.txt");
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
    EXPECT_NE(errors.find("Could not find LayerEffect [NoSuchLayer]."), std::string::npos) << errors;
    const std::string log = dir.ReadFile("Logging.txt");
    EXPECT_NE(log.find("Could not find LayerEffect [NoSuchLayer]."), std::string::npos) << log;
    EXPECT_EQ(log.find("Thread : "), std::string::npos) << "the run times belong to the normal end";
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "FileList.txt"));
}

} // namespace

// The start-up screens from the built-in show's pictures on an X server of
// the test's own: what the screen shows, and what the viewer's keys do.
#include "Foundation/PngLoader.h"
#include "MainApp/RegistryKey.h"
#include "MainApp/SetupWindow.h"
#include "MainApp/WebAddress.h"
#include "Support/SettingsHome.h"
#include "Support/ShowDir.h"
#include "Support/XProbe.h"
#include "Support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A program started with SDL on the X server, its standard output in a file.
class CChild {
public:
    // Starts args[0], which must be a path since posix_spawn does not search PATH. A failed start
    // leaves pid at -1, which Started reports.
    CChild(const std::vector<std::string>& args, const fs::path& directory, const fs::path& output)
    {
        std::vector<std::string> env;
        // An inherited driver setting is left out, so the x11 entry added below is the only one
        // the child can find.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0)
                env.emplace_back(*e);
        env.emplace_back("SDL_VIDEODRIVER=x11");
        // These hold pointers into the strings of env and copy, so each is filled only once its
        // strings are complete: a growing vector would move them.
        std::vector<char*> envp, argv;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // The argument array wants writable char pointers, which the const args cannot give.
        std::vector<std::string> copy = args;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the order they were added, so the output is opened from within the
        // new directory.
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        // Only descriptor 1 is redirected; error messages still go to the test's own stderr.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A child still running when a test gives up is killed and then reaped, so it neither stays on
    // the X server nor remains as a zombie.
    ~CChild()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            Wait(std::chrono::seconds(5));
        }
    }
    // The exit status; -1 when it has not ended in time.
    int Wait(std::chrono::milliseconds limit)
    {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs, so it is polled until it returns
        // the pid. Without a child the wait ends at once with status 0, which is why callers check
        // Started first.
        const bool ended = CXProbe::WaitFor([&] { return pid <= 0 || waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!ended)
            return -1;
        // Once reaped, the number may be given to another process; clearing it keeps the
        // destructor from killing that one.
        pid = -1;
        // 128 stands for an end by any signal and stays distinct from the -1 of a timeout.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    bool Started() const { return pid > 0; }

private:
    pid_t pid = -1;
};

// Looks the program up in PATH and waits without a limit. A failed start and an end by signal both
// give -1.
int RunProgram(const std::vector<std::string>& args)
{
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The root window's pixels as 0x00RRGGBB.
std::vector<u32> Screenshot(Display* display, int x, int y, int width, int height)
{
    // The fill value has bits above the 24 of a colour, so after a failed capture each pixel
    // counts as different from what is expected.
    std::vector<u32> out(std::size_t(width) * height, 0xFFFFFFFF);
    // Reading the root takes in the windows shown on it. The rectangle must lie within the screen,
    // or the server answers with an error.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return out;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            out[std::size_t(row) * width + column] = u32(XGetPixel(image, column, row) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

class StartScreensTest : public testing::Test {
protected:
    // A skip or a failed assertion here leaves SetUp early, and googletest then does not run the
    // test body.
    void SetUp() override
    {
        if (!xvfb.IsInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb.IsRunning()) << "Xvfb did not start";
        probe = std::make_unique<CXProbe>();
        ASSERT_NE(probe->Get(), nullptr);
        // The pointer off every button, and a root of a known colour.
        Display* d = probe->Get();
        XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, 1, 1);
        XSetWindowBackground(d, DefaultRootWindow(d), RootColour);
        XClearWindow(d, DefaultRootWindow(d));
        // The helper uses a connection of its own, so the server must have carried out these
        // requests before it starts.
        XSync(d, False);
        for (const auto& entry : fs::directory_iterator(SHOW_ASSETS_DIR))
            if (entry.path().extension() == ".png")
                fs::copy_file(entry.path(), show.Path() / entry.path().filename());
    }

    static constexpr u32 RootColour = 0x336699;
    // Declared before the probe and so destroyed after it: the connection closes while the server
    // still runs.
    CXvfb         xvfb;
    std::unique_ptr<CXProbe> probe;
    CSettingsHome home;
    CShowDir      show;     // the built-in show's pictures, for the expected picture
};

TEST_F(StartScreensTest, TheSetupScreenShowsTheSkinAndReturnStartsWithTheChoices)
{
    // The stored 1 selects the second resolution, 800. The other choices are not stored, so the
    // screen's defaults of 16 bits and full screen are expected.
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("Resolution", 1);
    const fs::path output = home.Path() / "choices.txt";
    CChild child({SETUP_SCREEN_HELPER_PATH, "setup"}, SHOW_ASSETS_DIR, output);
    ASSERT_TRUE(child.Started());
    Window window = 0;
    ASSERT_TRUE(CXProbe::WaitFor([&] { return (window = probe->FindWindow("Zinnia Setup")) != 0; }))
        << "the set-up screen did not appear";

    // What it should show: the skin, each button's picture for its state.
    u32 width = 0, height = 0;
    CPngLoader().PngLoad("Main.png", &width, &height);
    std::vector<u32> expected = ReadSkinPixels("Main.png", width, height);
    // An untouched copy is kept because the button pictures are drawn into expected, while the
    // skin's magenta must still tell what lies outside the window.
    const std::vector<u32> skin = expected;
    const std::vector<u32> mapping = ReadSkinPixels("ButtonMapping.png", width, height);
    const char* names[] = {"Res640", "Res800", "Res1024", "Depth16", "Depth32", "FullScreen", "Start", "Quit",
                           "KeldaWS"};
    // Each button's colour in the mapping picture; names, keys and on run in the same order and
    // must be changed together.
    const u32 keys[] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x7F0000, 0x007F00, 0x00007F};
    const bool on[] = {false, true, false, true, false, true, false, false, false};
    for (int i = 0; i < 9; ++i) {
        u32 left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(FindButtonBox(mapping.data(), width, height, keys[i], &left, &top, &right, &bottom));
        // The box's edges are inclusive: 10 to 19 is 10 pixels wide.
        const u32 bw = right - left + 1, bh = bottom - top + 1;
        const std::string file = std::string(names[i]) + (on[i] ? "-Enabled.png" : "-Disabled.png");
        const std::vector<u32> picture = ReadSkinPixels(file.c_str(), bw, bh);
        for (u32 y = 0; y < bh; ++y)
            for (u32 x = 0; x < bw; ++x)
                expected[(top + y) * width + left + x] = picture[y * bw + x];
    }

    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(probe->Get(), window, &attributes));
    EXPECT_EQ(attributes.width, int(width));
    EXPECT_EQ(attributes.height, int(height));
    int mismatches = 0;
    // The window may appear before it is painted, so the comparison is repeated; the count starts
    // again each time and the message reports the last attempt.
    const bool painted = CXProbe::WaitFor([&] {
        const std::vector<u32> shown = Screenshot(probe->Get(), attributes.x, attributes.y, int(width), int(height));
        mismatches = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const bool outside = skin[i] == 0xFF00FF;
            const u32 want = outside ? RootColour : expected[i];
            // The outline leaves out the last pixel of a run that magenta closes.
            const bool edge = !outside && i + 1 < shown.size() && (i + 1) % width && skin[i + 1] == 0xFF00FF;
            // Edge pixels may show either colour. A row's last pixel is not an edge, as (i + 1) %
            // width is 0 there and the next one belongs to the row below.
            if (!edge && shown[i] != want)
                ++mismatches;
        }
        return mismatches == 0;
    });
    EXPECT_TRUE(painted) << mismatches << " pixels differ from the expected composition";
    // On request, a failure writes a PPM picture to the file named by the variable, with the
    // screen above the expected composition; hence the doubled height.
    if (!painted && std::getenv("SETUP_SCREEN_DUMP")) {
        const std::vector<u32> shown = Screenshot(probe->Get(), attributes.x, attributes.y, int(width), int(height));
        FILE* f = std::fopen(std::getenv("SETUP_SCREEN_DUMP"), "wb");
        std::fprintf(f, "P6 %u %u 255\n", width, height * 2);
        const std::vector<u32>* both[] = {&shown, &expected};
        for (const auto* v : both)
            for (u32 p : *v) {
                const u8 rgb[3] = {u8(p >> 16), u8(p >> 8), u8(p)};
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }

    // The key goes to the focused window, so --sync waits for the focus before Return is sent.
    ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "Return"}), 0);
    // The choices are read only after the helper has ended, when its output is complete.
    EXPECT_EQ(child.Wait(std::chrono::seconds(20)), 0);
    EXPECT_EQ(show.ReadFile((home.Path() / "choices.txt").string()), "start=1 width=800 depth=16 fullscreen=1\n");
    const CRegistryKey key(SETUP_KEY_NAME, 0);
    // The fallback 9 is none of the expected values, so a value that was not written fails the
    // check.
    EXPECT_EQ(key.ReadDword("Resolution", 9), 1u);
    EXPECT_EQ(key.ReadDword("Fullscreen", 9), 1u);
    EXPECT_EQ(key.ReadDword("PixelDepth", 9), 0u);
}

TEST_F(StartScreensTest, TheSplashFadesOverTheScreenAndPutsItBack)
{
    u32 width = 0, height = 0;
    CPngLoader().PngLoad("startup_fade.png", &width, &height);
    Display* d = probe->Get();
    const int screenWidth = DisplayWidth(d, DefaultScreen(d)), screenHeight = DisplayHeight(d, DefaultScreen(d));
    const int x = screenWidth / 2 - int(width) / 2, y = screenHeight / 2 - int(height) / 2;
    const std::vector<u32> picture = ReadSkinPixels("startup_fade.png", width, height);

    CChild child({SETUP_SCREEN_HELPER_PATH, "splash"}, SHOW_ASSETS_DIR, home.Path() / "splash.txt");
    ASSERT_TRUE(child.Started());
    // Watch the splash's rectangle until the program ends.
    bool sawPicture = false, keyShowedPicture = false;
    // The same -1 that Wait returns on a timeout, so the loop goes on until there is an exit
    // status or the 30 seconds are over.
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (status < 0 && std::chrono::steady_clock::now() < end) {
        const std::vector<u32> shown = Screenshot(d, x, y, int(width), int(height));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Magenta pixels must show the root colour in each capture, while for the rest one
            // changed pixel in one capture is enough.
            if (picture[i] == 0xFF00FF)
                keyShowedPicture |= shown[i] != RootColour;
            else
                sawPicture |= shown[i] != RootColour;
        }
        // Also paces the captures: up to 50 ms pass between two of them while the splash runs.
        status = child.Wait(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sawPicture) << "the picture never showed";
    EXPECT_FALSE(keyShowedPicture) << "the picture's magenta let the screen through";
    const std::vector<u32> after = Screenshot(d, x, y, int(width), int(height));
    EXPECT_EQ(std::count(after.begin(), after.end(), RootColour), std::ptrdiff_t(after.size()))
        << "the screen is as it was";
}

} // namespace

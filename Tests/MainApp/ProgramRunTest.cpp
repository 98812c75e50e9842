// The whole program under an X server of the test's own: the classic set-up
// dialog or the skinned set-up screen answered with Return through xdotool, a
// short show from the working directory played in a window to its end; the
// splash over the screen.
#include "Foundation/PngLoader.h"
#include "MainApp/DemoApp.h"
#include "MainApp/RegistryKey.h"
#include "MainApp/SkinButton.h"
#include "MainApp/WebAddress.h"
#include "Support/ProgramRun.h"
#include "Support/SettingsHome.h"
#include "Support/ShowDir.h"
#include "Support/TempDir.h"
#include "Support/XProbe.h"
#include "Support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Short enough to play through in a test. The layer made at -1 lasts 0.5 + 1 + 0.5 = 2 and is over
// at 1, the flash made at 0 is over at 0.6, and END follows at 2. The tests write just this script
// to the working directory, not the pictures and music it names.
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

// Screenshots are searched for this exact value, so a picture that contained the colour itself
// would count as uncovered screen.
constexpr u32 RootColour = 0x336699;

// A root of a known colour and the pointer off every button.
void PrepareScreen(const CXProbe& probe)
{
    Display* d = probe.Get();
    // With no source window the move is unconditional, and with the root as destination (1, 1) is
    // a position on the screen.
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, 1, 1);
    XSetWindowBackground(d, DefaultRootWindow(d), RootColour);
    // Setting the background repaints nothing by itself; the clear puts the colour on the screen.
    XClearWindow(d, DefaultRootWindow(d));
    // Waits until the server has carried the requests out. The program draws over another
    // connection, and nothing else orders the two.
    XSync(d, False);
}

// The root window's pixels as 0x00RRGGBB.
std::vector<u32> Screenshot(Display* display, int x, int y, int width, int height)
{
    // The filler cannot equal a real pixel, since those are cut to 24 bits. A failed grab
    // therefore differs from whatever it is compared with.
    std::vector<u32> out(std::size_t(width) * height, 0xFFFFFFFF);
    // The rectangle must lie within the screen, otherwise the server answers with a BadMatch
    // error.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return out;
    // The values come out as 0xRRGGBB on a visual with eight bits per channel and red highest; the
    // mask drops an unused top byte.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            out[std::size_t(row) * width + column] = u32(XGetPixel(image, column, row) & 0xFFFFFF);
    // Frees the pixel data along with the structure, so the copy has to be finished by now.
    XDestroyImage(image);
    return out;
}

// The built-in show's pictures, as the program finds them.
struct ShowPictures {
    u32              width = 0, height = 0;
    std::vector<u32> skin;          // "Main.png"
    // Same size and indexing as the skin: pixel (x, y) is at y * width + x in both.
    std::vector<u32> composition;   // the skin with each button's picture for its state
    u32              splashWidth = 0, splashHeight = 0;
    std::vector<u32> splash;
};

// Builds the expected set-up screen from the same picture files. The flags follow the order of the
// names below, so nine entries are needed.
ShowPictures ReadShowPictures(const std::vector<bool>& on)
{
    // The pictures are read by bare name, so they are first copied into this directory, which must
    // last until the final read. The result holds pixels and no paths.
    CShowDir show;
    for (const auto& entry : std::filesystem::directory_iterator(SHOW_BUILD_DIR))
        if (entry.path().extension() == ".png")
            std::filesystem::copy_file(entry.path(), show.Path() / entry.path().filename());
    ShowPictures p;
    // Fetches the size first, because ReadSkinPixels has to be told the dimensions.
    CPngLoader().PngLoad("Main.png", &p.width, &p.height);
    p.skin = ReadSkinPixels("Main.png", p.width, p.height);
    p.composition = p.skin;
    // Read at the skin's size, so that a button's box found in the mapping can be used directly as
    // a position in the skin.
    const std::vector<u32> mapping = ReadSkinPixels("ButtonMapping.png", p.width, p.height);
    // This list, the colours and the flags are parallel: index 5 is FullScreen, found by 0xFFFF00
    // and switched by on[5]. A further button needs an entry in each of them and a higher loop
    // count.
    const char* names[] = {"Res640", "Res800", "Res1024", "Depth16", "Depth32", "FullScreen", "Start", "Quit",
                           "KeldaWS"};
    const u32 keys[] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x7F0000, 0x007F00, 0x00007F};
    for (int i = 0; i < 9; ++i) {
        u32 left = 0, top = 0, right = 0, bottom = 0;
        // A button whose colour is absent from the mapping has no box, and the skin's own pixels
        // stay in its place.
        if (!FindButtonBox(mapping.data(), p.width, p.height, keys[i], &left, &top, &right, &bottom))
            continue;
        // Both corners belong to the box, hence the + 1: left 10 and right 19 make a width of 10.
        const u32 bw = right - left + 1, bh = bottom - top + 1;
        const std::string file = std::string(names[i]) + (on[i] ? "-Enabled.png" : "-Disabled.png");
        const std::vector<u32> picture = ReadSkinPixels(file.c_str(), bw, bh);
        // Copies the full rectangle, including pixels that the mapping does not give to the
        // button.
        for (u32 y = 0; y < bh; ++y)
            for (u32 x = 0; x < bw; ++x)
                p.composition[(top + y) * p.width + left + x] = picture[y * bw + x];
    }
    CPngLoader().PngLoad("startup_fade.png", &p.splashWidth, &p.splashHeight);
    p.splash = ReadSkinPixels("startup_fade.png", p.splashWidth, p.splashHeight);
    return p;
}

// Pixels of the screen's rectangle at (x, y) that differ from the set-up
// screen: its composition inside the outline, the root outside.
int SetupScreenMismatches(const CXProbe& probe, const ShowPictures& p, int x, int y)
{
    // Grabbed at the skin's size, so one index means the same pixel in the screenshot, the skin
    // and the composition.
    const std::vector<u32> shown = Screenshot(probe.Get(), x, y, int(p.width), int(p.height));
    int mismatches = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Decided by the skin and not the composition, where a button's picture may have replaced
        // the pixel.
        const bool outside = p.skin[i] == 0xFF00FF;
        // The outline leaves out the last pixel of a run that magenta closes.
        const bool edge = !outside && (i + 1) % p.width && p.skin[i + 1] == 0xFF00FF;
        // Edge pixels are not compared at all, whichever of the two colours they show.
        if (!edge && shown[i] != (outside ? RootColour : p.composition[i]))
            ++mismatches;
    }
    return mismatches;
}

// The set-up screen: the program's window of the skin's size.
Window FindSetupScreen(const CXProbe& probe, const ShowPictures& p, XWindowAttributes* attributes)
{
    // The set-up screen and the show's window carry the same title, so the size decides. The
    // attributes may have been filled in even when the result is 0.
    Window w = probe.FindWindow(ProductTitle);
    return w && XGetWindowAttributes(probe.Get(), w, attributes) && attributes->width == int(p.width) &&
                   attributes->height == int(p.height)
               ? w
               : 0;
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

    CXProbe probe;
    ASSERT_NE(probe.Get(), nullptr);
    const pid_t program = Spawn({ZINNIA_PATH, "ClassicDlg", "NoSplash", "LogFile", "gfl"}, errors);
    ASSERT_GT(program, 0);

    // The show's window, at the size of the mode the dialog preselects.
    std::atomic<bool> done = false, windowSeen = false;
    // Started before the dialog is answered, so that a show this short cannot come and go unseen.
    std::thread watcher([&] {
        // A connection of the thread's own: the main thread uses the outer probe at the same time,
        // and Xlib does not allow sharing one between threads without XInitThreads.
        CXProbe probe;
        while (!done && probe.Get()) {
            if (Window w = probe.FindWindow(ProductTitle)) {
                XWindowAttributes a{};
                // The dialog has the same title as the show, so a title match alone proves
                // nothing.
                if (XGetWindowAttributes(probe.Get(), w, &a) && a.width == 640 && a.height == 480)
                    windowSeen = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // From here to the join no fatal assertion may be used. It would return from the test with the
    // thread still joinable, and destroying such a thread ends the process. The results are kept
    // in variables and checked afterwards.
    const Window dialog = probe.WaitForWindow(ProductTitle);
    // Return is sent if the dialog was found; otherwise the test goes on to wait for the program
    // and collect its error output.
    const bool answered = dialog && probe.PressUntilGone(dialog, "Return");
    const int status = WaitFor(program, std::chrono::seconds(240));
    // Set once the program has ended, and joined before windowSeen is read, so the watcher has had
    // the whole run to look.
    done = true;
    watcher.join();

    EXPECT_NE(dialog, 0u) << "the dialog never showed\n" << dir.ReadFile("errors.txt");
    EXPECT_TRUE(answered) << "the dialog stayed after Return";
    // The exit code has a meaning just for a process that exited by itself, so this check comes
    // first and is fatal.
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself\n" << dir.ReadFile("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.ReadFile("errors.txt");
    EXPECT_TRUE(windowSeen);
    const std::string log = dir.ReadFile("Logging.txt");
    EXPECT_NE(log.find("Using 640x480x32 video mode."), std::string::npos) << log;
    EXPECT_NE(log.find("Thread : "), std::string::npos) << log;
    EXPECT_NE(log.find("For a total : "), std::string::npos) << log;
    // The list is written at the normal end; the failure test below checks that it is missing
    // after an error.
    EXPECT_NE(dir.ReadFile("FileList.txt").find("Script.txt"), std::string::npos);
}

TEST(ProgramRunTest, AFailureOfTheShowShowsItsTextAndEndsWithoutTheNormalEnd)
{
    const std::string text = "Could not find LayerEffect [NoSuchLayer].";
    // Run with and without the log file: the message must reach standard error either way, and the
    // log as well when there is one.
    for (const bool logFile : {true, false}) {
        CTempDir dir;
        // The script is well formed up to the layer's name, so the program gets as far as creating
        // the layer before it fails.
        dir.WriteFile("Script.txt", "PART {\r\n\tTIME 0 {\r\n\t\tCREATE NoSuchLayer {\r\n\t\t}\r\n\t}\r\n}\r\n");
        const pid_t program = Spawn({ZINNIA_PATH, "ClassicDlg", "NoSplash", logFile ? "LogFile" : "", "gfl"},
                                    (dir.Path() / "errors.txt").string(), true);
        ASSERT_GT(program, 0);
        const int status = WaitFor(program, std::chrono::seconds(120));
        const std::string errors = dir.ReadFile("errors.txt");
        ASSERT_TRUE(WIFEXITED(status)) << errors;
        EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
        const size_t first = errors.find(text);
        EXPECT_NE(first, std::string::npos) << errors;
        // The second search starts one character after the first hit. If there was none, npos + 1
        // wraps to 0 and this check passes, leaving the one above to report the missing text.
        EXPECT_EQ(errors.find(text, first + 1), std::string::npos) << "printed once\n" << errors;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "FileList.txt"));
        // "Logging.txt" is written with "LogFile" only, after a failure too.
        EXPECT_EQ(std::filesystem::exists(dir.Path() / "Logging.txt"), logFile);
        // Without the option there is no log to read, and its absence has been checked already.
        if (!logFile)
            continue;
        const std::string log = dir.ReadFile("Logging.txt");
        EXPECT_NE(log.find(text), std::string::npos) << log;
        EXPECT_EQ(log.find("Thread : "), std::string::npos) << "the run times belong to the normal end";
    }
}

// No OpenAL backend by that name: no sound device at all. The music plays on
// the audio library's silent output, which says so.
TEST(ProgramRunTest, WithoutASoundDeviceTheShowPlaysSilentlyToItsEnd)
{
    CTempDir dir;
    dir.WriteFile("Script.txt", TestShow);
    const pid_t program = Spawn({ZINNIA_PATH, "ClassicDlg", "NoSplash", "LogFile"},
                                (dir.Path() / "errors.txt").string(), true, "/dev/null", "no-such-driver");
    ASSERT_GT(program, 0);
    const int status = WaitFor(program, std::chrono::seconds(120));
    const std::string errors = dir.ReadFile("errors.txt");
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    // The notice goes to standard error, while the log read below must still report 3D sound and a
    // normal end.
    EXPECT_NE(errors.find("No sound device could be opened: the sound plays on a silent output."), std::string::npos)
        << errors;
    const std::string log = dir.ReadFile("Logging.txt");
    EXPECT_NE(log.find("Using 3D Sound"), std::string::npos) << log;
    EXPECT_NE(log.find("Thread : "), std::string::npos) << "the show ended normally\n" << log;
}

TEST(ProgramRunTest, TheSkinnedSetupScreenShowsItsSkinAndReturnStartsTheShowWithTheChoices)
{
    CXvfb xvfb;
    if (!xvfb.IsInstalled() || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    ASSERT_TRUE(xvfb.IsRunning());
    // Stands before the first registry access, so that the settings written here and those the
    // program stores belong to this test.
    CSettingsHome home;
    // Windowed: the X server cannot change its mode.
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("Fullscreen", 0);
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("PixelDepth", 1);
    // Index 0 is Res640, 4 is Depth32 and 5 is FullScreen, which is off as written above. The
    // resolution is left unset, so the 640 button also checks the program's default.
    const ShowPictures pictures = ReadShowPictures({true, false, false, false, true, false, false, false, false});
    CTempDir dir;
    dir.WriteFile("Script.txt", TestShow);
    CXProbe probe;
    ASSERT_NE(probe.Get(), nullptr);
    // Done before the program starts, because the comparison expects the root colour wherever the
    // skin is magenta.
    PrepareScreen(probe);

    const pid_t program = Spawn({ZINNIA_PATH, "NoSplash", "LogFile", "gfl"}, (dir.Path() / "errors.txt").string());
    ASSERT_GT(program, 0);
    XWindowAttributes at{};
    Window screen = 0;
    // The condition also assigns: when the wait succeeds, screen and at describe the window that
    // was found and are used further down.
    const bool shown = CXProbe::WaitFor([&] { return (screen = FindSetupScreen(probe, pictures, &at)) != 0; },
                                        CXProbe::Patience);
    // Stays -1 if no comparison was made, which the failure message then shows in place of a pixel
    // count.
    int mismatches = -1;
    // Repeated until nothing differs, as a window can be found before its contents are painted.
    const bool painted = shown && CXProbe::WaitFor([&] {
        return (mismatches = SetupScreenMismatches(probe, pictures, at.x, at.y)) == 0;
    }, CXProbe::Patience);
    // Comes after the comparison, since Return takes the set-up screen away.
    const bool answered = shown && probe.PressUntilGone(screen, "Return");
    const int status = WaitFor(program, std::chrono::seconds(240));

    // Checked after the program has ended, so errors.txt is complete when a message quotes it and
    // an early return leaves no process behind.
    EXPECT_TRUE(shown) << "the set-up screen never showed\n" << dir.ReadFile("errors.txt");
    EXPECT_TRUE(painted) << mismatches << " pixels differ from the skin's composition";
    EXPECT_TRUE(answered) << "the set-up screen stayed after Return";
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself\n" << dir.ReadFile("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.ReadFile("errors.txt");
    const std::string log = dir.ReadFile("Logging.txt");
    EXPECT_NE(log.find("Using 640x480x32 video mode."), std::string::npos) << log;
    const CRegistryKey key(SETUP_KEY_NAME, 0);
    // The default 9 is none of the choices and would reveal a missing value. The test did not
    // write Resolution itself, so 0 must have been stored by the program.
    EXPECT_EQ(key.ReadDword("Resolution", 9), 0u);
    EXPECT_EQ(key.ReadDword("Fullscreen", 9), 0u);
    EXPECT_EQ(key.ReadDword("PixelDepth", 9), 1u);
}

TEST(ProgramRunTest, FullScreenAtTheScreensSizeCoversTheWholeScreen)
{
    CXvfb xvfb;
    if (!xvfb.IsInstalled() || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    ASSERT_TRUE(xvfb.IsRunning());
    CSettingsHome home;
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("Resolution", 0);
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("Fullscreen", 1);
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("PixelDepth", 1);
    // Same as in the windowed test except that index 5, FullScreen, is on.
    const ShowPictures pictures = ReadShowPictures({true, false, false, false, true, true, false, false, false});
    CTempDir dir;
    dir.WriteFile("Script.txt", TestShow);
    CXProbe probe;
    ASSERT_NE(probe.Get(), nullptr);
    PrepareScreen(probe);
    Display* d = probe.Get();
    const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
    // The server cannot change its mode, so a full-screen show needs a screen that already has the
    // chosen size. A different size would make the checks below meaningless.
    ASSERT_EQ(width, 640) << "the X server's screen is the size of the chosen mode";
    ASSERT_EQ(height, 480);

    const pid_t program = Spawn({ZINNIA_PATH, "NoSplash", "LogFile"}, (dir.Path() / "errors.txt").string());
    ASSERT_GT(program, 0);
    XWindowAttributes at{};
    Window screen = 0;
    const bool shown = CXProbe::WaitFor([&] { return (screen = FindSetupScreen(probe, pictures, &at)) != 0; },
                                        CXProbe::Patience);
    const bool answered = shown && probe.PressUntilGone(screen, "Return");
    // The show's window, once the set-up screen has gone.
    const Window show = probe.WaitForWindow(ProductTitle, CXProbe::Patience, [&](Window w) {
        at = probe.AttributesOf(w);
        return at.width == width && at.height == height;
    });
    int x = -1, y = -1;
    Window child = 0;
    // A window's own x and y are relative to its parent. Translating its corner (0, 0) to the root
    // gives the true place on the screen, and the starting values of -1 cannot pass for the
    // expected 0.
    if (show)
        XTranslateCoordinates(d, show, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    // Rows and columns of the screen the picture leaves uncovered show the root.
    std::ptrdiff_t uncovered = -1;
    // Polled while the show is running, since the window may exist before its first picture. One
    // screenshot without a root-coloured pixel is enough.
    const bool covered = show && CXProbe::WaitFor([&] {
        const std::vector<u32> shot = Screenshot(d, 0, 0, width, height);
        uncovered = std::count(shot.begin(), shot.end(), RootColour);
        return uncovered == 0;
    }, CXProbe::Patience);
    // Waited for even if the window was not found, so that the process is gone before an assertion
    // can leave the test.
    const int status = WaitFor(program, std::chrono::seconds(240));

    EXPECT_TRUE(shown) << "the set-up screen never showed\n" << dir.ReadFile("errors.txt");
    EXPECT_TRUE(answered) << "the set-up screen stayed after Return";
    // Fatal, because position and coverage say nothing without a window.
    ASSERT_NE(show, Window(0)) << "the show's window never showed\n" << dir.ReadFile("errors.txt");
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0) << "the picture starts below the top of the screen";
    EXPECT_TRUE(covered) << uncovered << " pixels of the screen show no picture";
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself\n" << dir.ReadFile("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.ReadFile("errors.txt");
    EXPECT_NE(dir.ReadFile("Logging.txt").find("Using 640x480x32 video mode."), std::string::npos);
}

TEST(ProgramRunTest, TheSplashFadesOverTheScreenAndPutsItBackBeforeTheSetupScreen)
{
    CXvfb xvfb;
    if (!xvfb.IsInstalled() || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    ASSERT_TRUE(xvfb.IsRunning());
    CSettingsHome home;
    // No settings are written in this test, so these are the program's defaults: Res640 at index
    // 0, Depth16 at 3 and FullScreen at 5.
    const ShowPictures p = ReadShowPictures({true, false, false, true, false, true, false, false, false});
    CTempDir dir;
    CXProbe probe;
    ASSERT_NE(probe.Get(), nullptr);
    PrepareScreen(probe);
    Display* d = probe.Get();
    // The halves are taken separately, and with odd sizes the rounding matters: a picture 301 wide
    // on a screen of 640 starts at 320 - 150 = 170.
    const int x = DisplayWidth(d, DefaultScreen(d)) / 2 - int(p.splashWidth) / 2;
    const int y = DisplayHeight(d, DefaultScreen(d)) / 2 - int(p.splashHeight) / 2;

    // Neither NoSplash nor ClassicDlg is passed, so the splash comes first and the skinned screen
    // follows.
    const pid_t program = Spawn({ZINNIA_PATH, "LogFile"}, (dir.Path() / "errors.txt").string());
    ASSERT_GT(program, 0);
    bool sawPicture = false, keyLetPictureThrough = false;
    XWindowAttributes at{};
    Window screen = 0;
    const auto end = std::chrono::steady_clock::now() + CXProbe::Patience;
    // The splash fades in and out, so one screenshot could miss it. The area is sampled until the
    // set-up screen appears, or until the time limit if it does not.
    while (!(screen = FindSetupScreen(probe, p, &at)) && std::chrono::steady_clock::now() < end) {
        const std::vector<u32> shown = Screenshot(d, x, y, int(p.splashWidth), int(p.splashHeight));
        // The conditional picks which flag a pixel may set. A magenta pixel of the splash that
        // still shows 0x336699 changes nothing; one that shows another colour marks the key as
        // failed for good.
        for (std::size_t i = 0; i < shown.size(); ++i)
            (p.splash[i] == 0xFF00FF ? keyLetPictureThrough : sawPicture) |= shown[i] != RootColour;
    }
    // The rows of the splash above the set-up screen show the root again.
    std::vector<u32> above;
    // Taken before the key is sent. With the splash at 100 and the set-up screen at 130 this
    // compares 30 rows. If the set-up screen starts no lower, the list stays empty and the
    // assertion below fails, so the check cannot pass without having compared anything.
    if (screen && at.y > y)
        above = Screenshot(d, x, y, int(p.splashWidth), at.y - y);
    // Escape leaves without playing a show, which is why no script is written to the directory.
    const bool answered = screen && probe.PressUntilGone(screen, "Escape");
    const int status = WaitFor(program, std::chrono::seconds(120));

    EXPECT_NE(screen, Window(0)) << "the set-up screen never followed the splash\n" << dir.ReadFile("errors.txt");
    EXPECT_TRUE(sawPicture) << "the picture never showed";
    EXPECT_FALSE(keyLetPictureThrough) << "the picture's magenta covered the screen";
    ASSERT_FALSE(above.empty());
    EXPECT_EQ(std::count(above.begin(), above.end(), RootColour), std::ptrdiff_t(above.size()))
        << "the screen is as it was before the splash";
    EXPECT_TRUE(answered) << "the set-up screen stayed after Escape";
    ASSERT_TRUE(WIFEXITED(status)) << dir.ReadFile("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << "Escape on the set-up screen is a normal end\n" << dir.ReadFile("errors.txt");
    EXPECT_EQ(CRegistryKey(SETUP_KEY_NAME, 0).ReadDword("Fullscreen", 9), 1u) << "the choices are stored even so";
}

} // namespace

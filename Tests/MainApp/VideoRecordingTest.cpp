// The whole program recording its show: under an X server of the test's own,
// xdotool answers the set-up, the video-out settings and the compressor
// choice; headless, a failure of the show ends the recording. The file is
// read back with ffprobe and FFmpeg's decoders, and its frames are checked
// against what the test show draws at each frame's show time.
#include "MainApp/DemoApp.h"
#include "MainApp/RegistryKey.h"
#include "MainApp/WebAddress.h"
#include "Support/AviReader.h"
#include "Support/PictureWriter.h"
#include "Support/ProgramRun.h"
#include "Support/SettingsHome.h"
#include "Support/TempDir.h"
#include "Support/XProbe.h"
#include "Support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The video-out dialog's defaults, taken with Return.
constexpr double Rate = 25.0;
constexpr double ShowLength = 2.0;
// The show's one picture rises from black to full red over this long, holds
// until HoldEnd and is gone after.
constexpr double RiseTime = 1.0;
constexpr double HoldEnd = 1.5;
constexpr int Tolerance = 6;            // per channel: blending and MJPEG rounding

// A flat red square; the picture covers the whole frame.
std::string RedPicture()
{
    PngPicture picture;
    picture.width = picture.height = 64;
    for (u32 i = 0; i < picture.width * picture.height; ++i)
        picture.samples.insert(picture.samples.end(), {255, 0, 0});
    return EncodePng(picture);
}

// The test show, with blocks of its own before the END at its length.
std::string RampShow(double length, const std::string& moreBlocks = "")
{
    std::ostringstream s;
    s << "PART {\r\n"
         "\tTIME 0 {\r\n"
         "\t\tCREATE GFXLayer {\r\n"
         "\t\t\tTexture \"red.png\";\r\n"
         "\t\t\tRisingTime " << RiseTime << ";\r\n"
         "\t\t\tStableTime " << HoldEnd - RiseTime << ";\r\n"
         "\t\t\tFallingTime 0;\r\n"
         "\t\t}\r\n"
         "\t}\r\n"
      << moreBlocks << "\tTIME " << length << " {\r\n"
      << "\t\tEND;\r\n"
         "\t}\r\n"
         "}\r\n";
    return s.str();
}

void WriteShow(const CTempDir& dir, const std::string& script)
{
    dir.WriteFile("Script.txt", script);
    dir.WriteFile("red.png", RedPicture());
}

// The first two recorded frames both show time 0; frame k after them shows (k - 1) / rate.
double ShowTimeOfFrame(int frame)
{
    return std::max(frame - 1, 0) / Rate;
}

// The frames of a recording that ends at this show time (by END or a failure).
int FramesBefore(double endTime)
{
    int frames = 0;
    while (ShowTimeOfFrame(frames) < endTime)
        ++frames;
    return frames;
}

int RedAt(double showTime)
{
    if (showTime < RiseTime)
        return int(255.0 * showTime / RiseTime + 0.5);
    return showTime < HoldEnd ? 255 : 0;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The mean colour of the 32 x 32 pixels in the middle of a decoded frame.
Rgb MiddleOf(const std::vector<u8>& bgrRows, int width, int height)
{
    long sum[3] = {};
    for (int y = height / 2 - 16; y < height / 2 + 16; ++y)
        for (int x = width / 2 - 16; x < width / 2 + 16; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += bgrRows[(size_t(y) * width + x) * 3 + c];
    return {int(sum[2] / 1024), int(sum[1] / 1024), int(sum[0] / 1024)};
}

// Frames away from the picture's edges in time: the first two at time 0, the
// rise, the hold, and black after.
const int CheckedFrames[] = {0, 1, 2, 5, 13, 20, 26, 33, 45, 50};

void ExpectFramesFollowTheShow(const AviContents& avi)
{
    for (int frame : CheckedFrames) {
        if (size_t(frame) >= avi.frames.size())
            continue;
        const Rgb seen = MiddleOf(avi.frames[size_t(frame)], avi.width, avi.height);
        const int red = RedAt(ShowTimeOfFrame(frame));
        EXPECT_NEAR(seen.r, red, Tolerance) << "frame " << frame << " at " << ShowTimeOfFrame(frame) << " s";
        EXPECT_NEAR(seen.g, 0, Tolerance) << "frame " << frame;
        EXPECT_NEAR(seen.b, 0, Tolerance) << "frame " << frame;
    }
}

// What ffprobe reads of the file's video stream, counting the frames by
// decoding them; empty when it could not read the file.
std::map<std::string, std::string> Probe(const CTempDir& dir, const char* file)
{
    const std::string out = (dir.Path() / "ffprobe.txt").string();
    const pid_t probe = Spawn({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames", "-of",
                               "default=noprint_wrappers=1", file},
                              (dir.Path() / "ffprobe-errors.txt").string(), false, out);
    const int status = probe > 0 ? WaitFor(probe, std::chrono::seconds(60)) : -1;
    std::map<std::string, std::string> fields;
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fields;
    std::istringstream lines(dir.ReadFile("ffprobe.txt"));
    for (std::string line; std::getline(lines, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    return fields;
}

// The names in the directory, for a failure's message.
std::string FilesIn(const CTempDir& dir)
{
    std::string names = "\nfiles:";
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names += " \"" + entry.path().filename().string() + "\"";
    return names;
}

// Return on the set-up (classic dialog or skinned screen: both carry the
// product title), on the video-out settings and on the compressor choice,
// each window once the one before it has gone.
void AnswerTheDialogs(const CXProbe& probe)
{
    for (const auto& [title, what] : {std::pair{ProductTitle, "set-up"}, {"Video Out session settings", "video-out dialog"},
                                      {"Video Compression", "compressor choice"}}) {
        const Window window = probe.WaitForWindow(title);
        EXPECT_NE(window, 0u) << "no " << what;
        EXPECT_TRUE(window && probe.PressUntilGone(window, "Return")) << "the " << what << " stayed after Return";
    }
}

bool CanDrive(const CXvfb& xvfb)
{
    return xvfb.IsInstalled() && OnPath("xdotool") && OnPath("ffprobe");
}

struct SetupCase {
    const char* name;
    bool        classic;
};

void PrintTo(const SetupCase& setup, std::ostream* out)
{
    *out << setup.name;
}

class VideoRecordingTest : public testing::TestWithParam<SetupCase> {};

TEST_P(VideoRecordingTest, RecordsTheShowToItsEndFrameByFrameAtTheChosenRate)
{
    CXvfb xvfb;
    if (!CanDrive(xvfb))
        GTEST_SKIP() << "Xvfb, xdotool and ffprobe are needed";
    ASSERT_TRUE(xvfb.IsRunning());
    CSettingsHome home;
    // Windowed (the X server cannot change its mode), 32 bits.
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("Fullscreen", 0);
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("PixelDepth", 1);
    CTempDir dir;
    WriteShow(dir, RampShow(ShowLength));

    std::vector<std::string> args = {ZINNIA_PATH, "VideoOut", "NoSplash", "LogFile", "gfl"};
    if (GetParam().classic)
        args.emplace_back("ClassicDlg");
    CXProbe probe;
    ASSERT_NE(probe.Get(), nullptr);
    const pid_t program = Spawn(args, (dir.Path() / "errors.txt").string());
    ASSERT_GT(program, 0);
    AnswerTheDialogs(probe);
    const int status = WaitFor(program, std::chrono::seconds(120));

    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself\n" << dir.ReadFile("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.ReadFile("errors.txt");
    const auto probed = Probe(dir, "Video.avi");
    ASSERT_FALSE(probed.empty()) << dir.ReadFile("ffprobe-errors.txt");
    const std::string frames = std::to_string(FramesBefore(ShowLength));
    EXPECT_EQ(frames, "51");
    EXPECT_EQ(probed.at("nb_read_frames"), frames);
    EXPECT_EQ(probed.at("nb_frames"), frames);
    EXPECT_EQ(probed.at("r_frame_rate"), "25/1");
    EXPECT_EQ(probed.at("codec_name"), "mjpeg") << "the compressor choice's default";
    EXPECT_EQ(probed.at("width"), "640");
    EXPECT_EQ(probed.at("height"), "480");
    const AviContents avi = ReadAvi((dir.Path() / "Video.avi").string());
    ASSERT_EQ(avi.frames.size(), size_t(FramesBefore(ShowLength)));
    ExpectFramesFollowTheShow(avi);

    const std::string log = dir.ReadFile("Logging.txt");
    EXPECT_NE(log.find("Using 640x480x32 video mode."), std::string::npos) << log;
    EXPECT_NE(log.find("For a total : "), std::string::npos) << log;
    const std::string files = dir.ReadFile("FileList.txt");
    EXPECT_NE(files.find("Script.txt"), std::string::npos) << files;
    EXPECT_NE(files.find("red.png"), std::string::npos) << files;
}

INSTANTIATE_TEST_SUITE_P(Setup, VideoRecordingTest,
                         testing::Values(SetupCase{"ClassicDialog", true}, SetupCase{"SkinnedScreen", false}),
                         [](const testing::TestParamInfo<SetupCase>& info) { return info.param.name; });

namespace {

// Windowed at 32 bits, at the resolution of that number (0 is 640 x 480).
void StoreWindowedChoices(u32 resolution)
{
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("Resolution", resolution);
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("Fullscreen", 0);
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("PixelDepth", 1);
}

// The program recording the show of dir on SDL's offscreen driver; its wait status, -1 when it never ended.
int RecordWithoutDisplay(const CTempDir& dir, std::chrono::seconds limit)
{
    const pid_t program = Spawn({ZINNIA_PATH, "VideoOut", "LogFile"}, (dir.Path() / "errors.txt").string(), true);
    return program > 0 ? WaitFor(program, limit) : -1;
}

} // namespace

// No X server and SDL's offscreen driver: the set-up screen takes the stored
// choices as Return would and the dialogs their defaults, so the show records
// from the command line alone.
TEST(VideoRecordingHeadlessTest, TheStoredChoicesRecordTheShowWithoutADisplay)
{
    if (!OnPath("ffprobe"))
        GTEST_SKIP() << "ffprobe is needed";
    CSettingsHome home;
    StoreWindowedChoices(1);
    CTempDir dir;
    WriteShow(dir, RampShow(ShowLength));

    const int status = RecordWithoutDisplay(dir, std::chrono::seconds(120));

    const std::string errors = dir.ReadFile("errors.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself\n" << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    EXPECT_NE(errors.find("(no display: the set-up screen starts with the stored choices)"), std::string::npos)
        << errors;
    const auto probed = Probe(dir, "Video.avi");
    ASSERT_FALSE(probed.empty()) << dir.ReadFile("ffprobe-errors.txt");
    EXPECT_EQ(probed.at("nb_read_frames"), std::to_string(FramesBefore(ShowLength)));
    EXPECT_EQ(probed.at("r_frame_rate"), "25/1");
    EXPECT_EQ(probed.at("codec_name"), "mjpeg");
    EXPECT_EQ(probed.at("width"), "800");
    EXPECT_EQ(probed.at("height"), "600");
    ExpectFramesFollowTheShow(ReadAvi((dir.Path() / "Video.avi").string()));
    EXPECT_NE(dir.ReadFile("Logging.txt").find("Using 800x600x32 video mode."), std::string::npos);
    EXPECT_EQ(CRegistryKey(SETUP_KEY_NAME, 0).ReadDword("Resolution", 7), 1u) << "the choices stay stored";
}

// The built-in show's model part alone, from the program's own pack, recorded
// without a display: every second of it shows the textured scene, and the
// part's model, its modifiers and its layer come and go.
TEST(VideoRecordingHeadlessTest, TheModelPartRecordsThePictureOfItsScene)
{
    if (!OnPath("ffprobe"))
        GTEST_SKIP() << "ffprobe is needed";
    CSettingsHome home;
    StoreWindowedChoices(0);
    CTempDir dir;
    dir.WriteFile("Script.txt", "SEARCHPAK_FIRST No;\r\nDEFINE \"T_BEAT = 0\"\r\nDEFINE T_FADE=0.5\r\n"
                                "INCLUDE \"Models.txt\"\r\n");

    const int status = RecordWithoutDisplay(dir, std::chrono::seconds(500));

    const std::string errors = dir.ReadFile("errors.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself\n" << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    const AviContents avi = ReadAvi((dir.Path() / "Video.avi").string());
    // The part ends at 30 s: a frame every 1/25 s after the first two.
    ASSERT_GE(avi.frames.size(), size_t(FramesBefore(29.5)));
    EXPECT_LE(avi.frames.size(), size_t(FramesBefore(30.5)));
    for (int second = 1; second < 30; ++second) {
        const std::vector<u8>& frame = avi.frames[size_t(FramesBefore(second))];
        // The lower half is the ground: bright on average and not one flat colour.
        double sum = 0, squares = 0;
        size_t count = 0;
        for (size_t i = frame.size() / 2; i < frame.size(); ++i, ++count) {
            sum += frame[i];
            squares += double(frame[i]) * frame[i];
        }
        const double mean = sum / double(count), spread = std::sqrt(squares / double(count) - mean * mean);
        EXPECT_GT(mean, 25.0) << "at " << second << " s";
        EXPECT_GT(spread, 15.0) << "at " << second << " s";
    }
    const std::string log = dir.ReadFile("Logging.txt");
    for (const char* line : {"Statistics for [sample.keldamdl4]", "Destroying Modifier [Cut]",
                             "Destroying Modifier [Mist]", "Destroying Modifier [Beacon]", "Destroying Layer [Scene]"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// The video-out dialog sits over the show's window: a click into its file
// name must reach the field, not the window below, for the typed name to
// count.
TEST(VideoRecordingDialogTest, AFileNameClickedIntoAndTypedNamesTheRecording)
{
    CXvfb xvfb;
    if (!CanDrive(xvfb))
        GTEST_SKIP() << "Xvfb, xdotool and ffprobe are needed";
    ASSERT_TRUE(xvfb.IsRunning());
    CSettingsHome home;
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("Fullscreen", 0);
    CTempDir dir;
    WriteShow(dir, RampShow(ShowLength));

    CXProbe probe;
    ASSERT_NE(probe.Get(), nullptr);
    const pid_t program =
        Spawn({ZINNIA_PATH, "VideoOut", "NoSplash", "LogFile", "gfl", "ClassicDlg"}, (dir.Path() / "errors.txt").string());
    ASSERT_GT(program, 0);
    const Window setup = probe.WaitForWindow(ProductTitle);
    EXPECT_TRUE(setup && probe.PressUntilGone(setup, "Return")) << "no set-up";
    const Window dialog = probe.WaitForWindow("Video Out session settings");
    ASSERT_NE(dialog, 0u) << "no video-out dialog";
    // The file name field (7, 16, 131 x 12 in dialog units), blank white
    // where it is clicked once the dialog has drawn it, its text in light
    // blue once selected.
    constexpr int FieldLeft = 10, FieldTop = 26, FieldWidth = 196, FieldHeight = 19;
    const auto drawn = [&] {
        const auto pixels = probe.Pixels(dialog, 100, 35, 1, 1);
        return !pixels.empty() && pixels[0] == 0xFFFFFF;
    };
    const auto selected = [&] {
        const auto pixels = probe.Pixels(dialog, FieldLeft, FieldTop, FieldWidth, FieldHeight);
        return std::count_if(pixels.begin(), pixels.end(), [](unsigned long p) {
                   const int r = int(p >> 16), b = int(p & 0xFF);
                   return b > 230 && b - r > 30;
               }) > 100;
    };
    EXPECT_TRUE(CXProbe::WaitFor(drawn, CXProbe::Patience)) << "the dialog never drew its file name field";
    // A click into the field, then Ctrl+A held until its text shows selected;
    // clicking into the field again does no harm.
    const std::string w = std::to_string(dialog);
    bool clicked = false;
    for (int attempt = 0; attempt < 8 && !clicked; ++attempt) {
        if (attempt)
            std::fprintf(stderr, "(the file name did not show selected: clicked again)\n");
        clicked = probe.Focus(dialog) &&
                  RunProgram({"xdotool", "mousemove", "--sync", "--window", w, "100", "35", "click", "1"}) == 0 &&
                  probe.HoldUntil(dialog, "ctrl+a", selected);
    }
    EXPECT_TRUE(clicked) << "the click missed the field";
    // Typed over the selection with Return in the same quick burst: the
    // dialog takes the name with every letter typed before the key.
    EXPECT_EQ(RunProgram({"xdotool", "key", "--delay", "0", "C", "l", "i", "p", "period", "a", "v", "i", "Return"}), 0);
    EXPECT_TRUE(CXProbe::WaitFor([&] { return !probe.IsShown(dialog); }, std::chrono::seconds(2)) ||
                probe.PressUntilGone(dialog, "Return"))
        << "the video-out dialog stayed after Return";
    const Window compressor = probe.WaitForWindow("Video Compression");
    EXPECT_TRUE(compressor && probe.PressUntilGone(compressor, "Return")) << "no compressor choice";
    const int status = WaitFor(program, std::chrono::seconds(120));

    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself\n" << dir.ReadFile("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.ReadFile("errors.txt");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Video.avi")) << "the typed name did not count";
    const auto probed = Probe(dir, "Clip.avi");
    ASSERT_FALSE(probed.empty()) << dir.ReadFile("ffprobe-errors.txt") << FilesIn(dir);
    EXPECT_EQ(probed.at("nb_read_frames"), std::to_string(FramesBefore(ShowLength)));
}

// Escape in the show's window, and Ctrl+C in the terminal, which ends the run
// as the window's close box does.
struct EndCase {
    const char* name;
    bool        signal;         // SIGINT to the program; else Escape to its window
};

void PrintTo(const EndCase& end, std::ostream* out)
{
    *out << end.name;
}

class VideoRecordingEndTest : public testing::TestWithParam<EndCase> {};

TEST_P(VideoRecordingEndTest, MidShowEndsTheRunNormallyAndLeavesAPlayableFile)
{
    CXvfb xvfb;
    if (!CanDrive(xvfb))
        GTEST_SKIP() << "Xvfb, xdotool and ffprobe are needed";
    ASSERT_TRUE(xvfb.IsRunning());
    CSettingsHome home;
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("Fullscreen", 0);
    CRegistryKey(SETUP_KEY_NAME, 0).WriteDword("PixelDepth", 1);
    CTempDir dir;
    constexpr double LongShow = 3600.0;
    WriteShow(dir, RampShow(LongShow));

    CXProbe probe;
    ASSERT_NE(probe.Get(), nullptr);
    const pid_t program =
        Spawn({ZINNIA_PATH, "VideoOut", "NoSplash", "LogFile", "gfl", "ClassicDlg"}, (dir.Path() / "errors.txt").string());
    ASSERT_GT(program, 0);
    AnswerTheDialogs(probe);
    // Some frames written, far from the show's end.
    EXPECT_TRUE(CXProbe::WaitFor(
        [&] {
            std::error_code missing;
            return std::filesystem::file_size(dir.Path() / "Video.avi", missing) > 256 * 1024 && !missing;
        },
        CXProbe::Patience))
        << "the recording never started\n" << dir.ReadFile("errors.txt");
    if (GetParam().signal) {
        EXPECT_EQ(kill(program, SIGINT), 0);
    } else {
        // The show's window: the set-up and the dialogs have gone.
        const Window show = probe.WaitForWindow(ProductTitle);
        EXPECT_NE(show, 0u) << "no show window";
        EXPECT_TRUE(show && probe.PressUntilGone(show, "Escape")) << "the show went on after Escape";
    }
    const int status = WaitFor(program, std::chrono::seconds(120));

    ASSERT_TRUE(WIFEXITED(status)) << GetParam().name << " did not end the show\n" << dir.ReadFile("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.ReadFile("errors.txt");
    const auto probed = Probe(dir, "Video.avi");
    ASSERT_FALSE(probed.empty()) << dir.ReadFile("ffprobe-errors.txt");
    const int frames = std::stoi(probed.at("nb_read_frames"));
    EXPECT_GT(frames, 2);
    EXPECT_LT(frames, FramesBefore(LongShow));
    EXPECT_EQ(probed.at("nb_frames"), probed.at("nb_read_frames")) << "the header counts every frame written";
    const AviContents avi = ReadAvi((dir.Path() / "Video.avi").string());
    EXPECT_EQ(avi.frames.size(), size_t(frames));
    ExpectFramesFollowTheShow(avi);
    EXPECT_NE(dir.ReadFile("Logging.txt").find("For a total : "), std::string::npos) << "the normal end";
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "FileList.txt"));
    EXPECT_EQ(CRegistryKey(SETUP_KEY_NAME, 0).ReadDword("Fullscreen", 7), 0u) << "the settings are kept";
    EXPECT_EQ(CRegistryKey(SETUP_KEY_NAME, 0).ReadDword("PixelDepth", 7), 1u);
}

INSTANTIATE_TEST_SUITE_P(End, VideoRecordingEndTest,
                         testing::Values(EndCase{"Escape", false}, EndCase{"CtrlC", true}),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST(VideoRecordingFailureTest, AFailureOfTheShowClosesTheFileBeforeItsDialog)
{
    CXvfb xvfb;
    if (!CanDrive(xvfb))
        GTEST_SKIP() << "Xvfb, xdotool and ffprobe are needed";
    ASSERT_TRUE(xvfb.IsRunning());
    CTempDir dir;
    constexpr double FailureTime = 1.0;
    WriteShow(dir, RampShow(ShowLength, "\tTIME 1 {\r\n\t\tCREATE NoSuchLayer {\r\n\t\t}\r\n\t}\r\n"));

    CXProbe probe;
    ASSERT_NE(probe.Get(), nullptr);
    const pid_t program =
        Spawn({ZINNIA_PATH, "VideoOut", "NoSplash", "LogFile", "gfl", "ClassicDlg"}, (dir.Path() / "errors.txt").string());
    ASSERT_GT(program, 0);
    AnswerTheDialogs(probe);
    // The failure's dialog: the product title on a window other than the
    // show's, which the failure has hidden.
    Window dialog = 0;
    const bool shown = CXProbe::WaitFor(
        [&] {
            if (dir.ReadFile("errors.txt").find("Could not find LayerEffect [NoSuchLayer].") == std::string::npos)
                return false;
            dialog = probe.FindWindow(ProductTitle, [&](Window w) { return probe.AttributesOf(w).width != 640; });
            return dialog != 0;
        },
        CXProbe::Patience);
    // Read while the dialog still waits for its OK.
    const auto probed = Probe(dir, "Video.avi");
    const AviContents avi = ReadAvi((dir.Path() / "Video.avi").string());
    const bool answered = shown && probe.PressUntilGone(dialog, "Return");
    const int status = WaitFor(program, std::chrono::seconds(120));

    EXPECT_TRUE(shown) << "no failure dialog\n" << dir.ReadFile("errors.txt");
    EXPECT_TRUE(answered);
    ASSERT_TRUE(WIFEXITED(status)) << dir.ReadFile("errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 1) << dir.ReadFile("errors.txt");
    ASSERT_FALSE(probed.empty()) << dir.ReadFile("ffprobe-errors.txt");
    const std::string frames = std::to_string(FramesBefore(FailureTime));
    EXPECT_EQ(frames, "26");
    EXPECT_EQ(probed.at("nb_read_frames"), frames);
    EXPECT_EQ(probed.at("nb_frames"), frames);
    ASSERT_EQ(avi.frames.size(), size_t(FramesBefore(FailureTime)));
    ExpectFramesFollowTheShow(avi);
    EXPECT_NE(dir.ReadFile("Logging.txt").find("Could not find LayerEffect [NoSuchLayer]."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "FileList.txt")) << "written only at the normal end";
}

} // namespace

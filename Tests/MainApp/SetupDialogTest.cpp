/*
 * Runs the set-up, video-out and compressor dialogs with a script in the place of the user, and
 * checks what their lists show and what they leave behind. A test installs the script with
 * DialogInput::SetScript before the dialog opens; the script gets the dialog's handle, reads or
 * works the controls by their numeric ids and closes the dialog. What it sees goes into locals of
 * the test, which are compared after the dialog has returned. The set-up tests share the fixture's
 * recording device: AddDrivers fills it, and the selections made by the dialog are read from it
 * afterwards.
 */
#include "MainApp/CompressorDialog.h"
#include "MainApp/DemoApp.h"
#include "MainApp/SetupDialog.h"
#include "MainApp/RegistryKey.h"
#include "MainApp/VideoOutDialog.h"
#include "MainApp/WebAddress.h"
#include "Support/SettingsHome.h"
#include "Platform/Dialog/DialogView.h"
#include "Platform/DirectX/GL/GLBackend.h"
#include "Render/Direct3D7Device.h"
#include "Support/RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

struct DeviceSpec {
    const char*              description;
    std::vector<DisplayMode> modes;
};

struct DriverSpec {
    const char*             description;
    std::vector<DeviceSpec> devices;
};

// The last three are there to be left out: 1280x1024 is 5:4, and 1024x768 comes with 8 and 24 bits
// only. Because the three accepted modes stand first, an index in the dialog's list equals the
// index in the device, which the Start test relies on.
const std::vector<DisplayMode> StandardModes = {
    {640, 480, 16}, {640, 480, 32}, {800, 600, 32}, {1280, 1024, 32}, {1024, 768, 8}, {1024, 768, 24},
};

class DialogFixture : public testing::Test {
protected:
    void SetUp() override { WindowSystem::ResetForTest(); }
    void TearDown() override
    {
        // A script may capture the test's locals by reference, so none may stay installed once the
        // test body has returned.
        DialogInput::SetScript(nullptr);
        WindowSystem::ResetForTest();
    }

    // Builds from the inside out: modes into a device, devices into a driver, the driver into the
    // fixture's recording device. Records are added in the order of the specs, so positions in a
    // test's braces are the indices it later selects.
    void AddDrivers(const std::vector<DriverSpec>& drivers)
    {
        for (const DriverSpec& d : drivers) {
            CDisplayDriver driver(d.description, d.description, nullptr);
            for (const DeviceSpec& s : d.devices) {
                // Hides the fixture's member of the same name inside this loop; AddDriver after
                // the loop is called on the member again.
                CDisplayDevice device(s.description, s.description, nullptr);
                for (const DisplayMode& m : s.modes)
                    device.AddMode(m);
                driver.AddDevice(device);
            }
            device.AddDriver(driver);
        }
    }

    // Runs the set-up dialog; act gets the open dialog and returns whether to go on.
    bool RunSetup(const std::function<void(HWND)>& act)
    {
        // The dialog works on the fixture's device, so the selections can still be read after the
        // dialog object is gone.
        CSetupDialog dialog(&device);
        DialogInput::SetScript([&](HWND d) {
            act(d);
            return false;
        });
        const bool started = dialog.DoModal(nullptr, nullptr, 104, "Zinnia");
        fullScreen = dialog.IsFullScreen();
        return started;
    }

    // Reads a combo box's lines from top to bottom. A negative count such as CB_ERR gives an empty
    // list, as the loop does not run.
    static Texts Entries(HWND dialog, int id)
    {
        Texts texts;
        const LRESULT count = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // CB_GETLBTEXT takes no buffer size, so a listed text must stay below 256 characters.
            char text[256] = {};
            SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            texts.push_back(text);
        }
        return texts;
    }

    static std::string Selection(HWND dialog, int id)
    {
        // Without a selection this returns CB_ERR, which must not be used as an index for the
        // text.
        const LRESULT index = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR)
            return "(none)";
        char text[256] = {};
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, WPARAM(index), LPARAM(text));
        return text;
    }

    CRecordingRenderDevice device;
    bool fullScreen = false;
};

using SetupDialogTest = DialogFixture;

struct PreselectionCase {
    const char*     name;
    DriverSpec      driver;
    std::string     device;
    std::string     mode;
};

class SetupDialogPreselection : public DialogFixture, public testing::WithParamInterface<PreselectionCase> {};

TEST_P(SetupDialogPreselection, PicksTheLastHardwareDeviceAnd640x480x32)
{
    AddDrivers({GetParam().driver});
    std::string chosenDevice, chosenMode;
    RunSetup([&](HWND d) {
        chosenDevice = Selection(d, 1003);
        chosenMode = Selection(d, 1004);
        DialogInput::PressKey(d, VK_ESCAPE);
    });
    EXPECT_EQ(chosenDevice, GetParam().device);
    EXPECT_EQ(chosenMode, GetParam().mode);
}

// SoftwareOnly has no hardware device, and the first of the two is expected, not the last. In
// LastHardwareWins the emulation between two hardware devices is passed over and the third entry
// wins. Where 640x480x32 is not on offer, the first listed mode, 1024x768x16, stands. A driver
// without devices leaves both boxes without a selection.
INSTANTIATE_TEST_SUITE_P(Cases, SetupDialogPreselection, testing::Values(
    PreselectionCase{"SoftwareOnly", {"Display", {{"RGB Emulation", StandardModes}, {"Ramp Emulation", {}}}},
                     "RGB Emulation", "640x480x32"},
    PreselectionCase{"LastHardwareWins", {"Display", {{"Direct3D Hardware", {{800, 600, 16}}},
                                                      {"RGB Emulation", {}},
                                                      {"Direct3D T&L Hardware", StandardModes}}},
                     "Direct3D T&L Hardware", "640x480x32"},
    PreselectionCase{"No640x480x32", {"Display", {{"Hardware", {{1024, 768, 16}, {800, 600, 16}}}}},
                     "Hardware", "1024x768x16"},
    PreselectionCase{"NoDevices", {"Display", {}}, "(none)", "(none)"}),
    [](const testing::TestParamInfo<PreselectionCase>& info) { return std::string(info.param.name); });

TEST_F(SetupDialogTest, ListsOnly4To3ModesOf16And32BitsInEnumerationOrder)
{
    AddDrivers({{"Display", {{"Hardware", StandardModes}}}});
    Texts modes;
    RunSetup([&](HWND d) {
        modes = Entries(d, 1004);
        DialogInput::PressKey(d, VK_ESCAPE);
    });
    EXPECT_EQ(modes, (Texts{"640x480x16", "640x480x32", "800x600x32"}));
}

TEST_F(SetupDialogTest, AnotherDriverRefillsDevicesAndModesAnotherDeviceOnlyModes)
{
    AddDrivers({{"First", {{"Hardware A", {{640, 480, 16}}}}},
                {"Second", {{"Hardware B", {{800, 600, 16}}}, {"Emulation C", {{1024, 768, 32}}}}}});
    Texts devicesAfterDriver, modesAfterDriver, devicesAfterDevice, modesAfterDevice;
    RunSetup([&](HWND d) {
        // Selecting the second driver also preselects its hardware device, so the modes are those
        // of Hardware B before any device is chosen.
        DialogInput::Select(d, 1001, 1);
        devicesAfterDriver = Entries(d, 1003);
        modesAfterDriver = Entries(d, 1004);
        DialogInput::Select(d, 1003, 1);
        devicesAfterDevice = Entries(d, 1003);
        modesAfterDevice = Entries(d, 1004);
        DialogInput::PressKey(d, VK_ESCAPE);
    });
    EXPECT_EQ(devicesAfterDriver, (Texts{"Hardware B", "Emulation C"}));
    EXPECT_EQ(modesAfterDriver, (Texts{"800x600x16"}));
    EXPECT_EQ(devicesAfterDevice, devicesAfterDriver);
    EXPECT_EQ(modesAfterDevice, (Texts{"1024x768x32"}));
}

TEST_F(SetupDialogTest, StartSelectsDriverDeviceAndModeInOrderAndReadsFullScreen)
{
    AddDrivers({{"First", {{"Hardware A", {{640, 480, 16}}}}},
                {"Second", {{"Hardware B", StandardModes}}}});
    const bool started = RunSetup([&](HWND d) {
        DialogInput::Select(d, 1001, 1);
        // The device box is left alone, so Hardware B comes from the preselection. Index 2 of the
        // filtered list is 800x600x32.
        DialogInput::Select(d, 1004, 2);
        DialogInput::Click(d, 1002);
        DialogInput::PressKey(d, VK_RETURN);
    });
    EXPECT_TRUE(started);
    EXPECT_TRUE(fullScreen);
    ASSERT_NE(device.GetSelectedMode(), nullptr);
    EXPECT_STREQ(device.GetSelectedDriver()->GetDescription(), "Second");
    EXPECT_STREQ(device.GetSelectedDevice()->GetDescription(), "Hardware B");
    EXPECT_EQ(device.GetSelectedMode()->width, 800u);
    // Compares pointers: the selection must be the device's own record, not an equal copy. Index 2
    // fits because the filter drops only modes behind it.
    EXPECT_EQ(device.GetSelectedMode(), device.GetDriver(1)->GetDevice(0)->GetMode(2));
}

TEST_F(SetupDialogTest, QuitAndEscapeSelectNothing)
{
    AddDrivers({{"Display", {{"Hardware", StandardModes}}}});
    for (bool viaButton : {true, false}) {
        const bool started = RunSetup([&](HWND d) {
            if (viaButton)
                DialogInput::Click(d, IDCANCEL);
            else
                DialogInput::PressKey(d, VK_ESCAPE);
        });
        EXPECT_FALSE(started);
        EXPECT_EQ(device.GetSelectedDriver(), nullptr);
        EXPECT_EQ(device.GetSelectedMode(), nullptr);
    }
}

TEST_F(SetupDialogTest, StartWithAnEmptyListSelectsNoNullRecord)
{
    // 1280x1024 is not 4:3, so the device is listed and its mode list is empty. Return still
    // starts: the device is selected, and the missing mode leaves the selected mode null.
    AddDrivers({{"Display", {{"Hardware", {{1280, 1024, 32}}}}}});
    const bool started = RunSetup([](HWND d) { DialogInput::PressKey(d, VK_RETURN); });
    EXPECT_TRUE(started);
    EXPECT_NE(device.GetSelectedDevice(), nullptr);
    EXPECT_EQ(device.GetSelectedMode(), nullptr);
}

TEST_F(SetupDialogTest, TheWebAddressIsActiveOnlyUnderThePointer)
{
    AddDrivers({{"Display", {{"Hardware", StandardModes}}}});
    // Each flag starts at the opposite of its expected value, so a script that never ran fails all
    // three checks.
    bool before = true, over = false, after = true;
    RunSetup([&](HWND d) {
        HWND link = GetDlgItem(d, 1023);
        before = IsWindowEnabled(link);
        RECT r{};
        GetWindowRect(link, &r);
        // GetWindowRect gives screen coordinates; the client origin is subtracted to get the
        // dialog's own, which MoveMouse is given.
        POINT origin{0, 0};
        ClientToScreen(d, &origin);
        DialogInput::MoveMouse(d, (r.left + r.right) / 2 - origin.x, (r.top + r.bottom) / 2 - origin.y);
        over = IsWindowEnabled(link);
        DialogInput::MoveMouse(d, r.left - origin.x, r.top - origin.y);   // on the border: outside
        after = IsWindowEnabled(link);
        DialogInput::PressKey(d, VK_ESCAPE);
    });
    EXPECT_FALSE(before);
    EXPECT_TRUE(over);
    EXPECT_FALSE(after);
}

TEST_F(SetupDialogTest, TheLinkShowsTheWebAddressSetting)
{
    CSettingsHome home;
    AddDrivers({{"Display", {{"Hardware", StandardModes}}}});
    // Opens a new dialog on each call. The second comparison therefore shows that the setting is
    // read anew and not kept from the first opening.
    auto shownAddress = [&] {
        std::string shown;
        RunSetup([&](HWND d) {
            char text[256] = {};
            GetDlgItemTextA(d, 1023, text, sizeof text);
            shown = text;
            DialogInput::PressKey(d, VK_ESCAPE);
        });
        return shown;
    };
    EXPECT_EQ(shownAddress(), "about:blank");
    CRegistryKey(SETUP_KEY_NAME, 0).WriteString("WebAddress", "https://example.org/zinnia");
    EXPECT_EQ(shownAddress(), "https://example.org/zinnia");
}

struct RateCase {
    const char* text;
    f32         rate;
};

class VideoOutRate : public DialogFixture, public testing::WithParamInterface<RateCase> {};

TEST_P(VideoOutRate, OkReadsTheNameAndARateOfAtLeastOne)
{
    CVideoOutDialog dialog;
    Texts shown;
    DialogInput::SetScript([&](HWND d) {
        char text[64];
        for (int id : {1018, 1019}) {
            GetDlgItemTextA(d, id, text, sizeof text);
            shown.push_back(text);
        }
        DialogInput::Type(d, 1018, "show.avi");
        DialogInput::Type(d, 1019, GetParam().text);
        DialogInput::PressKey(d, VK_RETURN);
        return true;
    });
    EXPECT_TRUE(dialog.DoModal(nullptr, nullptr, 112, "Video Out session settings"));
    EXPECT_EQ(shown, (Texts{"Video.avi", "25.0"}));
    EXPECT_EQ(dialog.GetFileName(), "show.avi");
    EXPECT_FLOAT_EQ(dialog.GetFrameRate(), GetParam().rate);
}

// A leading number is enough: "30fps" gives 30. Text without a number, nan, inf and values below
// one fall back to 25; 0.5 is positive and still too small. 1e39 is beyond the largest float,
// about 3.4e38, and falls back as well.
INSTANTIATE_TEST_SUITE_P(Texts, VideoOutRate, testing::Values(
    RateCase{"25.0", 25.0f}, RateCase{"12.5", 12.5f}, RateCase{"30fps", 30.0f}, RateCase{"abc", 25.0f},
    RateCase{"0", 25.0f}, RateCase{"0.5", 25.0f}, RateCase{"-3", 25.0f}, RateCase{"nan", 25.0f},
    RateCase{"inf", 25.0f}, RateCase{"1e39", 25.0f}, RateCase{"", 25.0f}));

TEST_F(DialogFixture, VideoOutLeftWithoutOkKeepsNoNameAndTheDefaultRate)
{
    CVideoOutDialog dialog;
    DialogInput::SetScript([](HWND d) {
        // The typed rate must be dropped on closing, and the file name comes back empty although
        // the field offers "Video.avi": only OK takes the fields over.
        DialogInput::Type(d, 1019, "12.5");
        DialogInput::Close(d);
        return true;
    });
    EXPECT_FALSE(dialog.DoModal(nullptr, nullptr, 112, "Video Out session settings"));
    EXPECT_EQ(dialog.GetFileName(), "");
    EXPECT_FLOAT_EQ(dialog.GetFrameRate(), 25.0f);
}

// Tests choose from these by position, so the order matters. Motion JPEG leaves the key-frame
// field 1103 disabled and MPEG-4 enables it.
const std::vector<VideoCompressor> TestCompressors = {
    {comptypeDIB, "Full Frames (Uncompressed)", "rawvideo", false, false, false},
    {mmioFOURCC('M', 'J', 'P', 'G'), "Motion JPEG", "mjpeg", true, false, false},
    {mmioFOURCC('X', 'V', 'I', 'D'), "MPEG-4 part 2", "mpeg4", true, true, true},
};

TEST_F(DialogFixture, TheCompressorChoiceListsTheOfferAndReadsItsSettings)
{
    AVICOMPRESSOPTIONS options = DefaultCompressOptions();
    // The dialog finds the preselected line by this handler. The quality is a hundred times the
    // shown figure: 7500 appears as 75, and a typed 40 comes back as 4000.
    options.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
    options.dwQuality = 7500;
    Texts listed;
    std::string preselected, quality;
    bool keyFramesBefore = true, keyFramesAfter = false;
    DialogInput::SetScript([&](HWND d) {
        listed = Entries(d, 1100);
        preselected = Selection(d, 1100);
        char text[32];
        GetDlgItemTextA(d, 1101, text, sizeof text);
        quality = text;
        keyFramesBefore = IsWindowEnabled(GetDlgItem(d, 1103));
        DialogInput::Select(d, 1100, 2);
        keyFramesAfter = IsWindowEnabled(GetDlgItem(d, 1103));
        DialogInput::Type(d, 1101, "40");
        DialogInput::Click(d, 1102);
        DialogInput::Type(d, 1103, "0");      // no interval: the default stays
        DialogInput::Click(d, 1104);
        DialogInput::Type(d, 1105, "500");
        DialogInput::PressKey(d, VK_RETURN);
        return true;
    });
    EXPECT_TRUE(ChooseCompressorInDialog(nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, TestCompressors,
                                         &options));
    EXPECT_EQ(listed, (Texts{"Full Frames (Uncompressed)", "Motion JPEG", "MPEG-4 part 2"}));
    EXPECT_EQ(preselected, "Motion JPEG");
    EXPECT_EQ(quality, "75");
    EXPECT_FALSE(keyFramesBefore);
    EXPECT_TRUE(keyFramesAfter);
    EXPECT_EQ(options.fccHandler, mmioFOURCC('X', 'V', 'I', 'D'));
    EXPECT_EQ(options.dwQuality, 4000u);
    EXPECT_EQ(options.dwKeyFrameEvery, 15u);
    // The field counts in units of 1024 bytes: 500 becomes 512000.
    EXPECT_EQ(options.dwBytesPerSecond, 500u * 1024);
    EXPECT_EQ(options.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
}

TEST_F(DialogFixture, CancellingTheCompressorChoiceLeavesTheOptions)
{
    AVICOMPRESSOPTIONS options = DefaultCompressOptions();
    const AVICOMPRESSOPTIONS before = options;
    DialogInput::SetScript([](HWND d) {
        DialogInput::Select(d, 1100, 0);
        DialogInput::Click(d, IDCANCEL);
        return true;
    });
    EXPECT_FALSE(ChooseCompressorInDialog(nullptr, 0, TestCompressors, &options));
    EXPECT_EQ(options.fccHandler, before.fccHandler);
    EXPECT_EQ(options.dwQuality, before.dwQuality);
}

} // namespace

// The texts of the classic set-up dialog, with the drivers, devices and modes
// this platform's display gives, and of the video-out dialog each fit their
// control at the dialog's own size, as the templates lay them out.
TEST_F(DialogFixture, EveryTextFitsItsControl)
{
    if (!UseOpenGLBackend())
        GTEST_SKIP() << "no OpenGL context here";
    CSettingsHome home;
    std::vector<DialogTextFit> fits;
    auto measure = [&](HWND d) {
        for (const DialogTextFit& fit : MeasureDialogTexts(d))
            fits.push_back(fit);
        DialogInput::PressKey(d, VK_ESCAPE);
        return true;
    };
    {
        // The dialog refers to display, so it is declared second and destroyed first. The inner
        // braces end both before SetDxBackend(nullptr) takes the backend away.
        CDirect3D7Device display;
        CSetupDialog setup(&display);
        DialogInput::SetScript(measure);
        setup.DoModal(nullptr, nullptr, 104, ProductTitle);
    }
    CVideoOutDialog videoOut;
    DialogInput::SetScript(measure);
    videoOut.DoModal(nullptr, nullptr, 112, "Video Out session settings");
    SetDxBackend(nullptr);

    Texts measured;
    for (const DialogTextFit& fit : fits) {
        measured.push_back(fit.text);
        EXPECT_LE(fit.width, fit.boxWidth) << "[" << fit.text << "] of control " << fit.id << ": " << fit.width << " of " << fit.boxWidth;
        EXPECT_LE(fit.height, fit.boxHeight) << "[" << fit.text << "] of control " << fit.id;
    }
    // An empty or short measurement would pass the loop above unnoticed, so these texts must be
    // among those measured.
    for (const char* text : {"Start", "Quit", "Fullscreen", "Zinnia", "about:blank", "Primary Display Driver",
                             "640x480x32", "FileName", "Frame Rate", "Fps", "Video.avi", "25.0", "OK"})
        EXPECT_NE(std::find(measured.begin(), measured.end(), text), measured.end()) << text;
}

/*
 * Checks the skinned set-up screen: first the functions that turn pixels into an outline and into
 * button boxes, then a whole CSetupWindow. The fixture draws a small skin, a mapping picture and
 * three pictures per button, and writes them as PNG files into the working directory. Pictures and
 * stored choices have to be in place before Open, which creates the window from them. Tests then
 * set the cursor and send messages to the window, and read the result from its buttons, its
 * composed bitmap, its region and the stored settings.
 */
#include "MainApp/RegistryKey.h"
#include "MainApp/SetupWindow.h"
#include "MainApp/WebAddress.h"
#include "Support/PictureWriter.h"
#include "Support/SettingsHome.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Stands outside the unnamed namespace, as does the output operator, so that argument-dependent
// lookup finds both from std::vector's comparison and from gtest's printing.
bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

constexpr u32 M = 0xFF00FF;   // the outline's key colour

RECT Rect(int left, int top, int right, int bottom)
{
    return {left, top, right, bottom};
}

TEST(OutlineTest, RunsOfARow)
{
    // Right edges are exclusive. In {M, 1, 2, 3, M} the run covers columns 1 to 3, so with the
    // offset its full right edge would be 14, and the closing magenta makes it 13. In {1, M, M, 2,
    // 3, M} the lone first pixel shrinks to 10..10 but is still reported.
    struct Case {
        const char*       what;
        std::vector<u32>  row;
        std::vector<RECT> expected;   // offsets (10, 20), row 0
    };
    const Case cases[] = {
        {"a run closed by magenta loses its last pixel", {M, 1, 2, 3, M}, {Rect(11, 20, 13, 21)}},
        {"a run at the row's end keeps it", {M, 1, 2, 3}, {Rect(11, 20, 14, 21)}},
        {"two runs; the one-pixel run comes out empty", {1, M, M, 2, 3, M}, {Rect(10, 20, 10, 21), Rect(13, 20, 14, 21)}},
        {"all magenta", {M, M, M}, {}},
        {"no magenta", {1, 2, 3}, {Rect(10, 20, 13, 21)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindOutlineRects(c.row.data(), u32(c.row.size()), 1, 10, 20), c.expected) << c.what;
}

TEST(OutlineTest, EachRowGivesItsOwnRectangles)
{
    const std::vector<u32> pixels = {M, 1, 1,
                                     1, 1, 1};
    // The second row has no magenta and gives its full width; it is not joined with the run above,
    // though the two touch.
    const std::vector<RECT> expected = {Rect(1, 0, 3, 1), Rect(0, 1, 3, 2)};
    EXPECT_EQ(FindOutlineRects(pixels.data(), 3, 2, 0, 0), expected);
}

TEST(ButtonBoxTest, FoundByKeyColour)
{
    constexpr u32 K = 0x0000FF, o = 0;
    // 6 x 4; the key's leftmost column is 1, its topmost row is 0.
    const std::vector<u32> mapping = {o, o, K, K, K, o,
                                      o, K, K, K, K, o,
                                      o, K, o, o, o, o,
                                      o, o, o, o, o, K};
    // Left and right come from the topmost row with the key, top and bottom from the leftmost
    // column with it. So left is 2 although the key also appears in column 1, and the stray key
    // pixel at column 5, row 3 changes nothing. Right and bottom are inclusive.
    u32 left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(FindButtonBox(mapping.data(), 6, 4, K, &left, &top, &right, &bottom));
    // Rows from column 1 (rows 1..2), columns from row 0 (columns 2..4).
    EXPECT_EQ(left, 2u);
    EXPECT_EQ(right, 4u);
    EXPECT_EQ(top, 1u);
    EXPECT_EQ(bottom, 2u);
    EXPECT_FALSE(FindButtonBox(mapping.data(), 6, 4, 0x00FF00, &left, &top, &right, &bottom));
}

// The skin the screen tests use: 60 x 12 with magenta corners, nine 5 x 4
// button boxes side by side in row 4, each picture a solid colour.
constexpr u32 SkinW = 60, SkinH = 12, BoxW = 5, BoxH = 4, BoxTop = 4;
// The index is the button's role: it also picks the key colour, the box and the picture files, and
// is cast to CSetupWindow::Role, so the order must follow that enumeration.
const char* const Names[] = {"Res640", "Res800", "Res1024", "Depth16", "Depth32", "FullScreen", "Start", "Quit",
                             "KeldaWS"};
// The keys must differ from one another, as each marks one box. Depth32's key may equal M because
// the outline is taken from another picture, Main.png.
const u32 Keys[] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x7F0000, 0x007F00, 0x00007F};

// Boxes repeat every 6 columns, 5 wide with a gap of 1: role 0 starts at 2, and role 8 covers 50
// to 54, inside the skin's 60.
u32 BoxLeft(int role) { return 2 + 6 * u32(role); }
// Only the four corners are magenta. Elsewhere the low byte grows with x and the next with y,
// without carry at this size, so no two of these pixels are alike and a shifted picture shows.
u32 SkinPixel(u32 x, u32 y) { return (x == 0 || x == SkinW - 1) && (y == 0 || y == SkinH - 1) ? M : 0x102030 + x + (y << 8); }
// Role and state sit in separate bytes, so each picture has its own colour: Res800 (role 1) under
// the pointer is 0x400000 + 0x100 + 0x20 = 0x400120.
u32 PictureColour(int role, int state) { return 0x400000 + (u32(role) << 8) + u32(state) * 0x10; }   // 0 enabled, 1 disabled, 2 hover

std::string Png(u32 width, u32 height, const std::function<u32(u32, u32)>& pixel)
{
    PngPicture p;
    p.width = width;
    p.height = height;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const u32 c = pixel(x, y);
            p.samples.insert(p.samples.end(), {u8(c >> 16), u8(c >> 8), u8(c)});
        }
    return EncodePng(p);
}

class SetupWindowTest : public testing::Test {
public:
    // Also called again from within a test to restore pictures that a case has spoilt, so it must
    // rewrite every file.
    void SetUp() override
    {
        WindowSystem::ResetForTest();
        show.WriteFile("Main.png", Png(SkinW, SkinH, SkinPixel));
        WriteMapping(SkinW, SkinH, 9);
        const char* states[] = {"-Enabled.png", "-Disabled.png", "-Hover.png"};
        for (int role = 0; role < 9; ++role)
            for (int s = 0; s < 3; ++s)
                show.WriteFile(std::string(Names[role]) + states[s],
                               Png(BoxW, BoxH, [=](u32, u32) { return PictureColour(role, s); }));
    }
    void TearDown() override { WindowSystem::ResetForTest(); }

    // Size and number of buttons are free so that a test can write a faulty mapping: with 8 the
    // key of the last role, KeldaWS, is left out.
    void WriteMapping(u32 width, u32 height, int buttons)
    {
        show.WriteFile("ButtonMapping.png", Png(width, height, [=](u32 x, u32 y) -> u32 {
            for (int role = 0; role < buttons; ++role)
                if (x >= BoxLeft(role) && x < BoxLeft(role) + BoxW && y >= BoxTop && y < BoxTop + BoxH)
                    return Keys[role];
            return 0;
        }));
    }

    // Puts the pointer at a point of the client area.
    void Point(int x, int y)
    {
        // The mouse messages sent by the tests carry 0 as their position, so the window goes by
        // the cursor set here. The origin is asked for on each call because the window can have
        // been dragged.
        POINT origin{0, 0};
        ClientToScreen(screen->GetWindowHandle(), &origin);
        SetCursorPos(origin.x + x, origin.y + y);
    }
    void Click(int role)
    {
        // Two pixels in from the box's corner is clear of the border, which does not count as the
        // button.
        Point(int(BoxLeft(role)) + 2, int(BoxTop) + 2);
        HWND h = screen->GetWindowHandle();
        SendMessageA(h, WM_LBUTTONDOWN, 1, 0);
        SendMessageA(h, WM_LBUTTONUP, 0, 0);
    }
    std::string OnButtons() const
    {
        std::string on;
        for (int role = 0; role < 9; ++role)
            if (screen->GetButton(CSetupWindow::Role(role))->IsOn())
                on += (on.empty() ? "" : " ") + std::string(Names[role]);
        return on;
    }
    std::string Stored() const
    {
        const CRegistryKey key(SETUP_KEY_NAME, 0);
        std::ostringstream out;
        out << key.ReadDword("Resolution", 99) << " " << key.ReadDword("Fullscreen", 99) << " "
            << key.ReadDword("PixelDepth", 99);
        return out.str();
    }

    CSetupWindow& Open()
    {
        // The new window is constructed before the old one is released, so a test that opens a
        // second one calls screen.reset() first.
        screen = std::make_unique<CSetupWindow>(nullptr);
        screen->Create("KeldaStartup", "Zinnia", 0, 0, 0);
        return *screen;
    }

    CSettingsHome home;
    CShowDir      show;       // last: the working directory the pictures are read from
    // Declared last, so destroyed first, while the settings and the working directory still exist.
    std::unique_ptr<CSetupWindow> screen;
};

TEST_F(SetupWindowTest, ClicksAndKeysGiveTheChoicesAndTheStoredSettings)
{
    struct Case {
        const char*              what;
        std::map<std::string, u32> stored;      // before the screen opens
        std::vector<std::string> actions;       // a button name, or "Return", "Space", "Escape"
        const char*              on;            // buttons on at the end
        u32                      width, depth;
        bool                     fullScreen, start;
        const char*              written;       // Resolution Fullscreen PixelDepth
    };
    // The second case shows two kinds of button: a repeated press keeps Res1024 on, while
    // FullScreen switches off and on again. In the fourth a stored 3 counts as full screen and is
    // written back as 1. Escape and Quit store the choices too, and the keys switch on the Start
    // or Quit button they stand for.
    const Case cases[] = {
        {"no key: 640 x 480, 16 bits, full screen; Escape writes them and does not start", {},
         {"Escape"}, "Res640 Depth16 FullScreen Quit", 640, 16, true, false, "0 1 0"},
        {"Res1024 while Res800 is on, twice; FullScreen twice; Return starts", {{"Resolution", 1}},
         {"Res1024", "Res1024", "FullScreen", "FullScreen", "Return"}, "Res1024 Depth16 FullScreen Start", 1024, 16,
         true, true, "2 1 0"},
        {"out-of-range values show 640 and 16 bits; Space starts",
         {{"Resolution", 7}, {"PixelDepth", 5}, {"Fullscreen", 0}}, {"Space"}, "Res640 Depth16 Start", 640, 16, false,
         true, "0 0 0"},
        {"stored choices; a press on Depth16 switches Depth32 off; Start starts",
         {{"Resolution", 2}, {"PixelDepth", 1}, {"Fullscreen", 3}}, {"Depth16", "Depth32", "Res800", "Start"},
         "Res800 Depth32 FullScreen Start", 800, 32, true, true, "1 1 1"},
        {"Quit leaves without starting", {{"Fullscreen", 1}}, {"FullScreen", "Quit"}, "Res640 Depth16 Quit", 640, 16,
         false, false, "0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings written by the previous case would otherwise be read by the next one.
        std::filesystem::remove_all(home.File().parent_path());
        for (const auto& [name, value] : c.stored)
            CRegistryKey(SETUP_KEY_NAME, 0).WriteDword(name.c_str(), value);
        screen.reset();
        WindowSystem::ResetForTest();
        Open();
        for (const std::string& action : c.actions) {
            HWND h = screen->GetWindowHandle();
            if (action == "Return" || action == "Space" || action == "Escape")
                SendMessageA(h, WM_KEYDOWN, action == "Return" ? VK_RETURN : action == "Space" ? VK_SPACE : VK_ESCAPE, 0);
            else
                Click(int(std::find(std::begin(Names), std::end(Names), action) - std::begin(Names)));
        }
        EXPECT_EQ(OnButtons(), c.on);
        EXPECT_TRUE(screen->IsDestroyed()) << "every way of leaving closes the screen";
        EXPECT_EQ(screen->GetWidth(), c.width);
        EXPECT_EQ(screen->GetDepth(), c.depth);
        EXPECT_EQ(screen->IsFullScreen(), c.fullScreen);
        EXPECT_EQ(screen->IsStart(), c.start);
        EXPECT_EQ(Stored(), c.written);
    }
}

TEST_F(SetupWindowTest, TheOutlineIsTheSkinsNonMagentaPixelsWhereTheClientAreaLies)
{
    CSetupWindow& s = Open();
    HWND h = s.GetWindowHandle();
    RECT client{}, outer{};
    POINT origin{0, 0};
    GetClientRect(h, &client);
    GetWindowRect(h, &outer);
    ClientToScreen(h, &origin);
    EXPECT_EQ(client.right, LONG(SkinW)) << "the client area is the skin's size";
    EXPECT_EQ(client.bottom, LONG(SkinH));
    // Region rectangles count from the window's outer corner, skin pixels from the client area; dx
    // and dy are the difference.
    const int dx = origin.x - outer.left, dy = origin.y - outer.top;
    const std::vector<RECT> rects = WindowSystem::GetWindowRegionRects(h);
    // One rectangle per row, even for equal rows. The top row runs from column 1 to 58 and the
    // magenta corner at 59 closes it, so its exclusive right edge is 58 instead of 59.
    ASSERT_EQ(rects.size(), size_t(SkinH));
    EXPECT_EQ(rects.front(), Rect(1 + dx, dy, SkinW - 2 + dx, 1 + dy)) << "closed by the corner: one pixel short";
    EXPECT_EQ(rects[1], Rect(dx, 1 + dy, SkinW + dx, 2 + dy));
}

TEST_F(SetupWindowTest, PaintComposesTheButtonsPicturesOverTheSkin)
{
    CSetupWindow& s = Open();
    HWND h = s.GetWindowHandle();
    Point(int(BoxLeft(1)) + 2, int(BoxTop) + 1);   // over Res800, which is off
    SendMessageA(h, WM_MOUSEMOVE, 0, 0);
    const u32* composed = static_cast<const u32*>(s.GetComposition().GetBits());
    ASSERT_NE(composed, nullptr);
    auto at = [&](u32 x, u32 y) { return composed[y * SkinW + x]; };
    EXPECT_EQ(at(1, 1), SkinPixel(1, 1));
    EXPECT_EQ(at(BoxLeft(0), BoxTop), PictureColour(0, 0)) << "Res640 on";
    // The box's bottom right pixel: the picture covers the border too, although the border does
    // not react to the pointer. Hover goes before the off state.
    EXPECT_EQ(at(BoxLeft(1) + 4, BoxTop + 3), PictureColour(1, 2)) << "Res800 under the pointer";
    EXPECT_EQ(at(BoxLeft(2), BoxTop), PictureColour(2, 1)) << "Res1024 off";
    EXPECT_EQ(at(BoxLeft(2) + 5, BoxTop), SkinPixel(BoxLeft(2) + 5, BoxTop)) << "between the boxes";

    // The window shows the composition.
    if (!WindowSystem::GetSdlWindow(h))
        GTEST_SKIP() << "no video: the window has no picture";
    CDibSurface copy;
    copy.Create(h, SkinW, SkinH, 32, nullptr);
    HDC dc = GetDC(h);
    ASSERT_TRUE(BitBlt(copy.GetMemoryDC(), 0, 0, int(SkinW), int(SkinH), dc, 0, 0, SRCCOPY));
    ReleaseDC(h, dc);
    const u32* shown = static_cast<const u32*>(copy.GetBits());
    for (u32 i = 0; i < SkinW * SkinH; ++i)
        ASSERT_EQ(shown[i] & 0xFFFFFF, composed[i]) << "pixel " << i;
}

TEST_F(SetupWindowTest, TheBorderPixelsOfABoxAreNotOverTheButton)
{
    CSetupWindow& s = Open();
    HWND h = s.GetWindowHandle();
    const CSkinButton* res800 = s.GetButton(CSetupWindow::Res800);
    struct Case { int x, y; bool over; };
    // The box spans columns 8 to 12 and rows 4 to 7. Each of the first four points touches just
    // one edge; the last two are opposite corners of the reacting area.
    const int l = int(BoxLeft(1)), t = int(BoxTop), r = l + int(BoxW) - 1, b = t + int(BoxH) - 1;
    const Case cases[] = {{l, t + 1, false}, {l + 1, t, false}, {r, t + 1, false}, {l + 1, b, false},
                          {l + 1, t + 1, true}, {r - 1, b - 1, true}};
    for (const Case& c : cases) {
        Point(c.x, c.y);
        SendMessageA(h, WM_MOUSEMOVE, 0, 0);
        EXPECT_EQ(res800->IsHover(), c.over) << c.x << "," << c.y;
    }
    Point(l, t + 1);
    SendMessageA(h, WM_LBUTTONDOWN, 1, 0);
    SendMessageA(h, WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(res800->IsOn()) << "a click on the border misses";
}

TEST_F(SetupWindowTest, APressOutsideTheButtonsDragsTheWindowAndTheReleaseStillCounts)
{
    CSetupWindow& s = Open();
    HWND h = s.GetWindowHandle();
    RECT before{}, after{};
    GetWindowRect(h, &before);
    Point(30, 1);
    SendMessageA(h, WM_LBUTTONDOWN, 1, 0);
    EXPECT_EQ(GetCapture(), h);
    POINT cursor{};
    GetCursorPos(&cursor);
    SetCursorPos(cursor.x + 40, cursor.y + 25);
    SendMessageA(h, WM_MOUSEMOVE, 1, 0);
    GetWindowRect(h, &after);
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 25);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    Point(int(BoxLeft(2)) + 2, int(BoxTop) + 2);   // over Res1024 where the window is now
    // The release decides, not the press: it switches Res1024 on and Res640 off although the press
    // began a drag.
    SendMessageA(h, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(s.GetButton(CSetupWindow::Res1024)->IsOn());
    EXPECT_FALSE(s.GetButton(CSetupWindow::Res640)->IsOn());
}

TEST_F(SetupWindowTest, RunModalEndsWithTheWindowAndReturnStarts)
{
    CSetupWindow& s = Open();
    // Posted, not sent, so that the key waits in the queue until RunModal's loop fetches it; a
    // sent one would close the window before the loop starts.
    PostMessageA(s.GetWindowHandle(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(s.RunModal(false));
    EXPECT_TRUE(s.IsStart());
    EXPECT_FALSE(IsWindow(s.GetWindowHandle()));
    EXPECT_EQ(CSkinWindow::FromHandle(s.GetWindowHandle()), nullptr);
}

TEST_F(SetupWindowTest, TheSkinsFaultsEndInTheirTexts)
{
    struct Case {
        const char* what;
        std::function<void(SetupWindowTest&)> spoil;
        const char* text;
    };
    const Case cases[] = {
        {"mapping of another size", [](SetupWindowTest& t) { t.WriteMapping(SkinW - 1, SkinH, 9); },
         "Error : ButtonMapping has not a correct size (is 59x12, should be 60x12)"},
        {"a key colour missing", [](SetupWindowTest& t) { t.WriteMapping(SkinW, SkinH, 8); },
         "Could not find rectangle coordinates for button [KeldaWS]"},
        {"a picture of another size",
         [](SetupWindowTest& t) { t.show.WriteFile("Res800-Hover.png", Png(6, 4, [](u32, u32) { return 0u; })); },
         "Error : ButtonGFX [Res800-Hover.png] has not a correct size (is 6x4, should be 5x4)"},
    };
    for (const Case& c : cases) {
        // Writes all pictures anew, so each case has just its own fault.
        SetUp();
        c.spoil(*this);
        std::string text;
        try {
            Open();
        } catch (const char* thrown) {
            text = thrown;
        }
        EXPECT_EQ(text, c.text) << c.what;
        // Open has stored the window before Create throws, so it is released here.
        screen.reset();
    }
    SetUp();
    std::filesystem::remove("Quit-Disabled.png");
    EXPECT_EQ(ErrorText([&] { Open(); }), "PngLoad : Cannot open File [Quit-Disabled.png].");
}

TEST_F(SetupWindowTest, TheWebButtonOpensTheWebAddressSettingAndStaysOff)
{
    // The folder gets a script named xdg-open, which appends its first argument to the file
    // "opened". With the folder first in PATH, the script runs in place of the desktop's opener
    // and records the address.
    CTempDir tools;
    const std::string tool = (tools.Path() / "xdg-open").string();
    {
        std::ofstream script(tool);
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (tools.Path() / "opened").string() << "\"\n";
    }
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (tools.Path().string() + ":" + saved).c_str(), 1);
    std::filesystem::current_path(show.Path());

    EXPECT_EQ(GetWebAddress(), "about:blank");
    CSetupWindow& s = Open();
    Click(CSetupWindow::KeldaWS);
    // The window stays open across the change: the address is read at each click, not when the
    // window is created.
    CRegistryKey(SETUP_KEY_NAME, 0).WriteString("WebAddress", "https://example.org/zinnia");
    Click(CSetupWindow::KeldaWS);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(s.GetButton(CSetupWindow::KeldaWS)->IsOn());
    EXPECT_FALSE(s.IsDestroyed());
    EXPECT_EQ(tools.ReadFile("opened"), "about:blank\nhttps://example.org/zinnia\n");
}

} // namespace

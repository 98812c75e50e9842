/*
 * Runs dialog templates through DialogBoxParamA without a user: a script is called with the
 * dialog's handle and types, clicks or presses keys, while RecordingDialogProc notes the messages
 * that result. Run installs the script and returns the dialog's result, and the tests then compare
 * it with the record. The procedure finds the record through a global pointer, which the fixture
 * sets before and clears after each test. A separate test changes PATH to watch how a web address
 * is handed to its opener.
 */
#include "Platform/Dialog/DialogBox.h"

#include "Support/TempDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A dialog procedure that keeps what reached it and ends on IDOK and IDCANCEL.
struct Recorder {
    std::vector<std::pair<UINT, WPARAM>> messages;
    std::string fileAtOk;
};
Recorder* recorder = nullptr;

INT_PTR RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG || message == WM_COMMAND)
        recorder->messages.emplace_back(message, wParam);
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, 1018, "Video.avi");
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        char text[1024];
        GetDlgItemTextA(dialog, 1018, text, sizeof text);
        recorder->fileAtOk = text;
        // Run gives this value back, so 1 stands for OK and 0 for cancel in the tests.
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
        return TRUE;
    }
    return FALSE;
}

class DialogBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        WindowSystem::ResetForTest();
        recorder = &record;
    }
    void TearDown() override
    {
        DialogInput::SetScript(nullptr);
        WindowSystem::ResetForTest();
        recorder = nullptr;
    }
    // A script returns true to keep the dialog going and false to stop it, which cancels. A null
    // script leaves the default button to be taken.
    INT_PTR Run(WORD id, DialogInput::Script script)
    {
        DialogInput::SetScript(std::move(script));
        return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(id), nullptr, RecordingDialogProc, 0);
    }
    bool SawCommand(WORD id, WORD code) const
    {
        for (auto& [message, wParam] : record.messages)
            if (message == WM_COMMAND && LOWORD(wParam) == id && HIWORD(wParam) == code)
                return true;
        return false;
    }
    Recorder record;
};

TEST_F(DialogBoxTest, ReturnPressesTheDefaultButtonAfterTyping)
{
    const INT_PTR result = Run(112, [](HWND d) {
        EXPECT_TRUE(DialogInput::Type(d, 1018, "Show.avi"));
        DialogInput::PressKey(d, VK_RETURN);
        return true;
    });
    EXPECT_EQ(result, 1);
    ASSERT_FALSE(record.messages.empty());
    EXPECT_EQ(record.messages.front().first, WM_INITDIALOG);
    EXPECT_TRUE(SawCommand(1018, EN_CHANGE));
    EXPECT_TRUE(SawCommand(IDOK, BN_CLICKED));
    // The procedure filled the field with Video.avi at the start, so this also shows that typing
    // replaced the text.
    EXPECT_EQ(record.fileAtOk, "Show.avi");
}

TEST_F(DialogBoxTest, EscapeAndTheCloseBoxCancel)
{
    for (bool closeBox : {false, true}) {
        // Without this the second pass could find the first pass's IDCANCEL.
        record = {};
        const INT_PTR result = Run(115, [closeBox](HWND d) {
            if (closeBox)
                DialogInput::Close(d);
            else
                DialogInput::PressKey(d, VK_ESCAPE);
            return true;
        });
        EXPECT_EQ(result, 0) << closeBox;
        EXPECT_TRUE(SawCommand(IDCANCEL, BN_CLICKED)) << closeBox;
    }
}

TEST_F(DialogBoxTest, AnEscapeKeyFromTheQueueCancelsToo)
{
    int pass = 0;
    // The script is called again and again while the dialog is open. Only the first call queues
    // the key; returning false on the twentieth stops a dialog that missed it.
    const INT_PTR result = Run(103, [&pass](HWND d) {
        if (pass++ == 0) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = SDL_GetWindowID(WindowSystem::GetSdlWindow(d));
            e.key.keysym.sym = SDLK_ESCAPE;
            SDL_PushEvent(&e);
        }
        return pass < 20;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(SawCommand(IDCANCEL, BN_CLICKED));
    EXPECT_LT(pass, 20) << "the key, not the script's end, closed it";
}

TEST_F(DialogBoxTest, WithNoOneToSeeItTheDefaultButtonIsTaken)
{
    EXPECT_EQ(Run(103, nullptr), 1);
    EXPECT_TRUE(SawCommand(IDOK, BN_CLICKED));
}

TEST_F(DialogBoxTest, AScriptThatStopsEarlyCancelsAndAMissingResourceFails)
{
    EXPECT_EQ(Run(112, [](HWND) { return false; }), 0);
    EXPECT_EQ(Run(999, nullptr), -1);
    // The record still holds the first run, so a last entry of WM_INITDIALOG would mean the
    // missing dialog had reached the procedure.
    EXPECT_TRUE(record.messages.empty() || record.messages.back().first != WM_INITDIALOG);
}

TEST_F(DialogBoxTest, ControlsKeepTheirStateAndAnswerTheirMessages)
{
    // Checks in a script have to be EXPECT: an ASSERT returns without a value, which a lambda
    // returning bool can't do.
    Run(104, [this](HWND d) {
        HWND combo = GetDlgItem(d, 1001);
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, WPARAM(-1), LPARAM("first")), 0);
        EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, WPARAM(-1), LPARAM("second")), 1);
        EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 1, 0x1234), 1);
        EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 2, 0x1234), CB_ERR);
        EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), 0x1234);
        EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 5, 0), CB_ERR);
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_TRUE(DialogInput::Select(d, 1001, 1));
        EXPECT_EQ(SendDlgItemMessageA(d, 1001, CB_GETCURSEL, 0, 0), 1);
        EXPECT_TRUE(SawCommand(1001, CBN_SELCHANGE));
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);

        EXPECT_EQ(IsDlgButtonChecked(d, 1002), BST_UNCHECKED);
        EXPECT_TRUE(DialogInput::Click(d, 1002));
        EXPECT_EQ(IsDlgButtonChecked(d, 1002), BST_CHECKED) << "an auto check box checks itself";

        EXPECT_FALSE(DialogInput::Click(d, 1023)) << "the link starts disabled";
        EnableWindow(GetDlgItem(d, 1023), TRUE);
        EXPECT_TRUE(DialogInput::Click(d, 1023));
        EXPECT_TRUE(SawCommand(1023, STN_CLICKED));

        char caption[64];
        GetDlgItemTextA(d, IDOK, caption, sizeof caption);
        EXPECT_STREQ(caption, "&Start");
        // Ends the dialog; returning true alone would keep it open.
        DialogInput::PressKey(d, VK_ESCAPE);
        return true;
    });
}

TEST_F(DialogBoxTest, ControlsSitWhereTheTemplateSaysInsideTheDialog)
{
    Run(115, [](HWND d) {
        RECT button{}, client{};
        GetWindowRect(GetDlgItem(d, IDOK), &button);
        GetClientRect(d, &client);
        POINT origin{0, 0};
        ClientToScreen(d, &origin);
        // Dialog units become pixels by a base of 6 by 13: x is 2 * 6 / 4 = 3 and y is 73 * 13 / 8
        // = 118, rounded down. Subtracting the origin turns screen positions into client ones.
        EXPECT_EQ(button.left - origin.x, 2 * 6 / 4);
        EXPECT_EQ(button.top - origin.y, 73 * 13 / 8);
        EXPECT_LE(button.right - origin.x, client.right);
        EXPECT_LE(button.bottom - origin.y, client.bottom);
        DialogInput::PressKey(d, VK_RETURN);
        return true;
    });
}

TEST(OpenWebAddressTest, TheAddressReachesTheOpenerAsOneArgument)
{
    CTempDir dir;
    const std::string tool = (dir.Path() / "xdg-open").string();
    {
        std::ofstream script(tool);
        // The fake opener writes its argument count and first argument, each followed by a bar;
        // printf repeats its format for each one.
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" > \"" << (dir.Path() / "args").string() << "\"\n";
    }
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    // The temporary folder comes first, so this xdg-open is found before an installed one.
    setenv("PATH", (dir.Path().string() + ":" + saved).c_str(), 1);
    const bool opened = OpenWebAddress("https://example.org/a b;$(touch x)");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(opened);
    // The leading 1 is the argument count: the space, semicolon and $(...) did not split the
    // address. The file is read at once, so the call has to wait for the tool.
    EXPECT_EQ(dir.ReadFile("args"), "1|https://example.org/a b;$(touch x)|");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "x"));
    EXPECT_FALSE(OpenWebAddress(""));
}

} // namespace

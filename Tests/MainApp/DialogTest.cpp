/*
 * Runs modal dialogs against the window system's test state, with a script in the user's place.
 * DoModal creates the dialog, the script reads the caption and presses a key, and the key's
 * command decides the result. The fixture resets the window system around each test, since the
 * windows and the script are shared by the whole process.
 */
#include "MainApp/Dialog.h"

#include <gtest/gtest.h>

namespace {

// Counts and records before handing each call to CDialog, so the base behaviour still runs and
// still ends the dialog.
class CCountingDialog : public CDialog {
public:
    bool OnInitDialog(WPARAM wParam, LPARAM lParam) override
    {
        ++inits;
        return CDialog::OnInitDialog(wParam, lParam);
    }
    bool OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(LOWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    int inits = 0;
    std::vector<int> commands;
};

class DialogTest : public testing::Test {
protected:
    void SetUp() override { WindowSystem::ResetForTest(); }
    void TearDown() override
    {
        DialogInput::SetScript(nullptr);
        WindowSystem::ResetForTest();
    }
};

TEST_F(DialogTest, OkIsTrueAndCancelIsFalseWithTheCaptionSet)
{
    CCountingDialog dialog;
    std::string caption;
    // The same object is run twice: Return must give true and Escape false.
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        DialogInput::SetScript([&caption, key](HWND d) {
            char text[64];
            GetWindowTextA(d, text, sizeof text);
            caption = text;
            DialogInput::PressKey(d, key);
            return true;
        });
        EXPECT_EQ(dialog.DoModal(nullptr, nullptr, 112, "Video Out session settings"), key == VK_RETURN);
        EXPECT_EQ(caption, "Video Out session settings");
        // The dialog stays current after DoModal has returned; it is cleared when the object goes.
        EXPECT_EQ(CDialog::GetCurrent(), &dialog);
    }
    EXPECT_EQ(dialog.inits, 2) << "running again keeps one map entry each";
    const std::vector<int> expected = {IDOK, IDCANCEL};
    EXPECT_EQ(dialog.commands, expected);
}

TEST_F(DialogTest, ADialogThatCannotBeMadeCountsAsCancelled)
{
    CCountingDialog dialog;
    EXPECT_FALSE(dialog.DoModal(nullptr, nullptr, 4242, "x"));
    EXPECT_EQ(dialog.inits, 0);
}

TEST_F(DialogTest, TheCurrentDialogIsForgottenWithItsObject)
{
    {
        CCountingDialog dialog;
        dialog.DoModal(nullptr, nullptr, 115, "");
    }
    EXPECT_EQ(CDialog::GetCurrent(), nullptr);
}

} // namespace

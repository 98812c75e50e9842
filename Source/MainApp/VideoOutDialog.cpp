/*
 * Fills the video-out dialog with a default file name and rate when it opens and, on OK, reads
 * both back before CDialog gets the message.
 */
#include "MainApp/VideoOutDialog.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr int FileEditId = 1018;
constexpr int RateEditId = 1019;
}

f32 ReadFrameRate(const char* rateText, f32 previous)
{
    f32 rate = 0;
    // Text after the number is ignored: "30 fps" gives 30, while "0.5", "inf" and an empty field
    // keep the previous rate.
    if (!rateText || std::sscanf(rateText, "%f", &rate) != 1 || !std::isfinite(rate) || rate < 1.0f)
        return previous;
    return rate;
}

INT_PTR CVideoOutDialog::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    window = hwnd;
    if (message == WM_INITDIALOG) {
        fileEdit = GetDlgItem(window, FileEditId);
        rateEdit = GetDlgItem(window, RateEditId);
        SetWindowTextA(fileEdit, "Video.avi");
        SetWindowTextA(rateEdit, "25.0");
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        GetWindowTextA(fileEdit, text, sizeof text);
        fileName = text;
        GetWindowTextA(rateEdit, text, sizeof text);
        frameRate = ReadFrameRate(text, frameRate);
    }
    return CDialog::Dispatch(hwnd, message, wParam, lParam);
}

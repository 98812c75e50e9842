#pragma once
// The video-out settings (resource 112): the AVI file's name and the frame
// rate, read when the dialog ends with OK.
#include "Foundation/Types.h"
#include "MainApp/Dialog.h"

#include <string>

class CVideoOutDialog : public CDialog {
public:
                    CVideoOutDialog() = default;
                    ~CVideoOutDialog() override = default;

    INT_PTR         Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    const std::string& GetFileName() const { return fileName; }
    f32             GetFrameRate() const { return frameRate; }

private:
    std::string     fileName;               // empty until OK
    f32             frameRate = 25.0f;      // frames per second; a text that is no rate keeps it
    HWND            fileEdit = nullptr;     // 1018
    HWND            rateEdit = nullptr;     // 1019
    char            text[1024] = {};
};

// A rate text as the dialog reads it: a finite number of at least 1 frame a
// second, else the previous rate.
f32 ReadFrameRate(const char* text, f32 previous);

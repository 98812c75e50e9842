#pragma once
// The video compressor choice of the recording: the compressors this build
// offers, the compression quality, the key-frame interval and the data rate,
// each where the chosen compressor takes it.
#include "Foundation/Types.h"
#include "MainApp/Dialog.h"
#include "Platform/Video/Vfw.h"

#include <vector>

class CCompressorDialog : public CDialog {
public:
                    CCompressorDialog(UINT flags, const std::vector<VideoCompressor>& compressors,
                                      const AVICOMPRESSOPTIONS& offer);
                    ~CCompressorDialog() override = default;

    bool            Show(HWND parent);      // true when the dialog ended with OK
    INT_PTR         Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    const AVICOMPRESSOPTIONS& GetOptions() const { return options; }

private:
    const VideoCompressor* Selected() const;
    void            ShowSettingsOf(const VideoCompressor* compressor);
    void            ReadSettings();

    UINT            flags;                  // ICMF_CHOOSE_KEYFRAME, ICMF_CHOOSE_DATARATE
    const std::vector<VideoCompressor>& compressors;
    AVICOMPRESSOPTIONS options;             // the offer, then the choice
};

// The chooser behind AVISaveOptions while a person can see the screen.
BOOL ChooseCompressorInDialog(HWND parent, UINT flags, const std::vector<VideoCompressor>& compressors,
                              AVICOMPRESSOPTIONS* options);

/*
 * Shows the compressor choice as a modal dialog and turns its controls into AVI save options.
 * ChooseCompressorInDialog, registered by UseCompressorDialog, builds the dialog from the caller's
 * offer; Dispatch fills the controls at the start, greys them again when the selection changes and
 * reads them on OK. The dialog edits its own copy of the options, which is handed back only after
 * OK.
 */
#include "MainApp/CompressorDialog.h"
#include "MainApp/CompressorChoice.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int CompressorListId = 1100;
constexpr int QualityEditId = 1101;
constexpr int KeyFrameCheckId = 1102;
constexpr int KeyFrameEditId = 1103;
constexpr int DataRateCheckId = 1104;
constexpr int DataRateEditId = 1105;

constexpr DWORD DefaultKeyFrameEvery = 15;
constexpr DWORD DefaultKilobytesPerSecond = 2000;

// Built on the first call and kept. Positions and sizes are dialog units, which scale with the
// font; the combo box's height of 80 includes its dropped-down list.
const DialogTemplate& CompressorTemplate()
{
    constexpr DWORD Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    constexpr DWORD Edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    static const DialogTemplate dialog = {0, Style, 0, 200, 112, "MS Sans Serif", 8, "Video Compression", {
        {IDC_STATIC, "STATIC", "Compressor:", 0, 7, 7, 80, 8},
        {CompressorListId, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 7, 17, 186, 80},
        {IDC_STATIC, "STATIC", "Compression Quality (0-100):", 0, 7, 38, 100, 8},
        {QualityEditId, "EDIT", "", Edit, 120, 36, 30, 12},
        {KeyFrameCheckId, "BUTTON", "Key Frame Every", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 54, 100, 10},
        {KeyFrameEditId, "EDIT", "", Edit, 120, 52, 30, 12},
        {IDC_STATIC, "STATIC", "frames", 0, 154, 54, 39, 8},
        {DataRateCheckId, "BUTTON", "Data Rate", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 70, 100, 10},
        {DataRateEditId, "EDIT", "", Edit, 120, 68, 30, 12},
        {IDC_STATIC, "STATIC", "KB/sec", 0, 154, 70, 39, 8},
        {IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 91, 50, 14},
        {IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 143, 91, 50, 14},
    }};
    return dialog;
}

void SetNumber(HWND dialog, int id, DWORD value)
{
    SetDlgItemTextA(dialog, id, std::to_string(value).c_str());
}

// A whole number of at least minimum, else the previous value.
DWORD ReadNumber(HWND dialog, int id, DWORD previous, DWORD minimum, DWORD maximum)
{
    // The second conversion catches anything left after the number: "12" matches one item and is
    // taken, "12 x" matches two and gives previous. Too large a value is lowered instead of
    // refused, so 150 with a maximum of 100 gives 100.
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    unsigned long value = 0;
    char rest = 0;
    if (std::sscanf(text, "%lu %c", &value, &rest) != 1 || value < minimum)
        return previous;
    return DWORD(std::min<unsigned long>(value, maximum));
}

} // namespace

// The compressor list is kept by reference and must outlive the dialog; the offer is copied.
CCompressorDialog::CCompressorDialog(UINT chooseFlags, const std::vector<VideoCompressor>& offered,
                                     const AVICOMPRESSOPTIONS& offer)
    : flags(chooseFlags), compressors(offered), options(offer)
{
}

bool CCompressorDialog::Show(HWND parent)
{
    return DoModalIndirect(nullptr, parent, &CompressorTemplate(), CompressorTemplate().caption);
}

// The base class gets each message last, so on OK the controls are read before it handles the
// button.
INT_PTR CCompressorDialog::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    window = hwnd;
    if (message == WM_INITDIALOG) {
        HWND list = GetDlgItem(window, CompressorListId);
        for (size_t i = 0; i < compressors.size(); ++i) {
            // Index -1 appends, which keeps list positions equal to indexes in compressors;
            // Selected relies on that.
            SendMessageA(list, CB_INSERTSTRING, WPARAM(-1), LPARAM(compressors[i].description.c_str()));
            if (compressors[i].fccHandler == options.fccHandler)
                SendMessageA(list, CB_SETCURSEL, i, 0);
        }
        // When no entry has the offered handler, the first one is selected.
        if (SendMessageA(list, CB_GETCURSEL, 0, 0) == CB_ERR)
            SendMessageA(list, CB_SETCURSEL, 0, 0);
        // Options hold quality as 0 to 10000 and the field shows 0 to 100, so 7500 appears as 75.
        // The default marker is tested first because as an unsigned number it is huge and std::min
        // would turn it into the highest quality.
        const DWORD quality = options.dwQuality == ICQUALITY_DEFAULT ? 7500 : std::min(options.dwQuality, ICQUALITY_HIGH);
        SetNumber(window, QualityEditId, quality / 100);
        CheckDlgButton(window, KeyFrameCheckId, options.dwFlags & AVICOMPRESSF_KEYFRAMES ? BST_CHECKED : BST_UNCHECKED);
        // Zero means that no interval was given, so the field starts at 15.
        SetNumber(window, KeyFrameEditId, options.dwKeyFrameEvery ? options.dwKeyFrameEvery : DefaultKeyFrameEvery);
        CheckDlgButton(window, DataRateCheckId, options.dwFlags & AVICOMPRESSF_DATARATE ? BST_CHECKED : BST_UNCHECKED);
        // Bytes become kilobytes for display: 2048000 shows as 2000.
        SetNumber(window, DataRateEditId,
                  options.dwBytesPerSecond ? options.dwBytesPerSecond / 1024 : DefaultKilobytesPerSecond);
        // Runs after the selection is made, since it decides which controls are enabled.
        ShowSettingsOf(Selected());
    } else if (message == WM_COMMAND) {
        if (LOWORD(wParam) == CompressorListId && HIWORD(wParam) == CBN_SELCHANGE)
            ShowSettingsOf(Selected());
        else if (LOWORD(wParam) == IDOK)
            ReadSettings();
    }
    return CDialog::Dispatch(hwnd, message, wParam, lParam);
}

const VideoCompressor* CCompressorDialog::Selected() const
{
    // With nothing selected the index is CB_ERR, which is negative, and the result is null.
    const LRESULT index = SendDlgItemMessageA(window, CompressorListId, CB_GETCURSEL, 0, 0);
    return index >= 0 && size_t(index) < compressors.size() ? &compressors[size_t(index)] : nullptr;
}

// A setting the compressor does not take, or the caller did not offer, is greyed.
void CCompressorDialog::ShowSettingsOf(const VideoCompressor* compressor)
{
    // Without a compressor all three are false and every setting is greyed.
    const bool quality = compressor && compressor->quality;
    const bool keyFrames = compressor && compressor->keyFrames && (flags & ICMF_CHOOSE_KEYFRAME);
    const bool dataRate = compressor && compressor->dataRate && (flags & ICMF_CHOOSE_DATARATE);
    EnableWindow(GetDlgItem(window, QualityEditId), quality);
    EnableWindow(GetDlgItem(window, KeyFrameCheckId), keyFrames);
    EnableWindow(GetDlgItem(window, KeyFrameEditId), keyFrames);
    EnableWindow(GetDlgItem(window, DataRateCheckId), dataRate);
    EnableWindow(GetDlgItem(window, DataRateEditId), dataRate);
}

void CCompressorDialog::ReadSettings()
{
    // With nothing selected the options stay as offered.
    const VideoCompressor* compressor = Selected();
    if (!compressor)
        return;
    options.fccType = streamtypeVIDEO;
    options.fccHandler = compressor->fccHandler;
    if (compressor->quality) {
        // Brought to the 0 to 100 scale of the field, because the result is multiplied by 100
        // again: 80 is stored as 8000.
        const DWORD previous = options.dwQuality == ICQUALITY_DEFAULT ? 75 : options.dwQuality / 100;
        options.dwQuality = ReadNumber(window, QualityEditId, previous, 0, 100) * 100;
    }
    // Both flags are cleared first, so an unticked box or a setting the compressor lacks ends up
    // off. The stored interval and rate keep their old numbers.
    options.dwFlags &= ~(AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
    if (compressor->keyFrames && (flags & ICMF_CHOOSE_KEYFRAME) && IsDlgButtonChecked(window, KeyFrameCheckId)) {
        options.dwFlags |= AVICOMPRESSF_KEYFRAMES;
        // Unreadable text or 0 keeps the earlier interval, or 15 if there was none.
        options.dwKeyFrameEvery = ReadNumber(window, KeyFrameEditId,
                                             options.dwKeyFrameEvery ? options.dwKeyFrameEvery : DefaultKeyFrameEvery,
                                             1, 100000);
    }
    if (compressor->dataRate && (flags & ICMF_CHOOSE_DATARATE) && IsDlgButtonChecked(window, DataRateCheckId)) {
        options.dwFlags |= AVICOMPRESSF_DATARATE;
        const DWORD previous = options.dwBytesPerSecond ? options.dwBytesPerSecond / 1024 : DefaultKilobytesPerSecond;
        // The upper limit keeps the product within 32 bits: 4000000 * 1024 is 4096000000, below
        // 4294967296.
        options.dwBytesPerSecond = ReadNumber(window, DataRateEditId, previous, 1, 4000000) * 1024;
    }
    options.dwFlags |= AVICOMPRESSF_VALID;
}

// FALSE, whether from an empty list, null options or a dialog left without OK, leaves the caller's
// options untouched.
BOOL ChooseCompressorInDialog(HWND parent, UINT flags, const std::vector<VideoCompressor>& compressors,
                              AVICOMPRESSOPTIONS* options)
{
    if (!options || compressors.empty())
        return FALSE;
    CCompressorDialog dialog(flags, compressors, *options);
    if (!dialog.Show(parent))
        return FALSE;
    *options = dialog.GetOptions();
    return TRUE;
}

void UseCompressorDialog()
{
    SetSaveOptionsChooser(ChooseCompressorInDialog);
}

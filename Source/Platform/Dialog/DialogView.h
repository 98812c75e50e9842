#pragma once
// The picture of one open dialog: its controls drawn with Dear ImGui in the
// dialog's SDL window through an OpenGL 2.1 context. What the person does goes
// back to the dialog through DialogInput, so the dialog's logic never knows
// whether anyone saw it.
#include "Platform/Dialog/DialogBox.h"

#include <memory>
#include <string>
#include <vector>

struct ImGuiContext;

// What a control's text needs of its box in pixels, with the dialogs' font and
// the control's own parts around the text (frame, check mark, drop-down arrow).
struct DialogTextFit {
    int         id;
    std::string text;             // a combo box gives one of these per entry
    float       width, height;    // needed
    float       boxWidth, boxHeight;
};

// Every text of the dialog's controls against its box, as the view would draw
// it; multi-line edits scroll and are left out. Needs no display.
std::vector<DialogTextFit> MeasureDialogTexts(HWND dialog);

class CDialogView {
public:
    static std::unique_ptr<CDialogView> Open(HWND dialog);   // null without a display or GL
                    ~CDialogView();

    void            Frame();                                  // events, then one drawn frame

private:
                    CDialogView() = default;
    static void     OnEvent(HWND window, const SDL_Event& event, void* self);
    void            DrawControl(HWND control, int index);

    HWND            dialog = nullptr;
    SDL_Window*     window = nullptr;
    void*           gl = nullptr;             // SDL_GLContext
    ImGuiContext*   imgui = nullptr;
    WPARAM          pendingKey = 0;           // Return or Escape, for after the frame's widgets
};

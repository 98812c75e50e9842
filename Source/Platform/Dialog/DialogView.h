#pragma once
// The picture of one open dialog: its controls drawn with Dear ImGui in the
// dialog's SDL window through an OpenGL 2.1 context. What the person does goes
// back to the dialog through DialogInput, so the dialog's logic never knows
// whether anyone saw it.
#include "Platform/Dialog/DialogBox.h"

#include <memory>

struct ImGuiContext;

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
};

#pragma once
// The skinned set-up screen: a shaped window drawn from pictures. "Main.png"
// gives its look and, through its magenta pixels, its outline;
// "ButtonMapping.png" marks the nine buttons by key colour. The viewer picks
// the resolution, the colour depth and full screen, then starts or quits; the
// choices are kept in the registry between runs.
#include "Foundation/Types.h"
#include "MainApp/DibSurface.h"
#include "MainApp/SkinButton.h"
#include "MainApp/SkinWindow.h"

#include <memory>
#include <vector>

// The outline of a skin picture as one rectangle per run of non-magenta
// pixels of a row, moved by the offset of the client area in the window. A
// run closed by a magenta pixel leaves out its last pixel; a run reaching the
// row's end keeps it.
std::vector<RECT> FindOutlineRects(const u32* pixels, u32 width, u32 height, int xOffset, int yOffset);

class CSetupWindow : public CSkinWindow {
public:
    enum Role { Res640, Res800, Res1024, Depth16, Depth32, FullScreen, Start, Quit, KeldaWS, RoleCount };

    explicit        CSetupWindow(HINSTANCE instance);
                    ~CSetupWindow() override;

    // The width and height given are not used: the window takes the size of "Main.png".
    bool            Create(const char* className, const char* windowName, u32 width, u32 height, u16 iconId) override;
    virtual bool    OnPaint(WPARAM wParam, LPARAM lParam);
    virtual bool    OnLButtonDown(WPARAM wParam, LPARAM lParam);
    virtual bool    OnLButtonUp(WPARAM wParam, LPARAM lParam);
    virtual bool    OnMouseMove(WPARAM wParam, LPARAM lParam);
    virtual bool    OnSetCursor(WPARAM wParam, LPARAM lParam);
    virtual bool    OnClose(WPARAM wParam, LPARAM lParam);
    virtual bool    OnKeyDown(WPARAM wParam, LPARAM lParam);

    // The results, read after RunModal.
    u32             GetWidth() const { return width; }
    bool            IsFullScreen() const { return fullScreenChoice != 0; }
    u32             GetDepth() const { return depth; }
    bool            IsStart() const { return start != 0; }

    const CSkinButton* GetButton(Role role) const { return buttons[role]; }
    const CDibSurface& GetComposition() const { return composition; }

private:
    void            BuildRegion();
    void            CreateButtons();
    CSkinButton*    HitButton() const;    // the first button under the pointer, in list order
    void            Press(CSkinButton* button);

    u32             width = 0;             // 640, 800 or 1024
    u32             fullScreenChoice = 0;
    u32             depth = 0;             // 16 or 32
    u8              start = 0;             // left with Start
    u32             skinWidth = 0;         // "Main.png": the client size
    u32             skinHeight = 0;
    POINT           dragStartCursor{};     // screen position where the drag began
    RECT            dragStartWindow{};
    u8              dragging = 0;
    CDibSurface     background;            // the skin picture, never drawn on
    CDibSurface     composition;           // paint buffer of the same size
    std::vector<u32> mapping;              // "ButtonMapping.png" as 0x00RRGGBB
    CSkinButton*    buttons[RoleCount] = {};
    std::vector<std::unique_ptr<CSkinButton>> buttonList;   // the same, in role order: paint and hit-test order
};

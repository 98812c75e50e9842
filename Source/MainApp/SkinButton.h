#pragma once
// One button of the skinned set-up screen: its box, found by its key colour in
// the button mapping, and its three pictures (on, off, off under the pointer).
#include "Foundation/Types.h"
#include "MainApp/DibSurface.h"
#include "MainApp/GuiObject.h"

#include <string>
#include <vector>

// A skin picture decoded to 0x00RRGGBB pixels, row after row; width and height from its header.
std::vector<u32> ReadSkinPixels(const char* file, u32 width, u32 height);

// The box of a key colour: top and bottom from the leftmost column holding
// it, left and right from the topmost row holding it (inclusive). False when
// the colour is absent.
bool FindButtonBox(const u32* mapping, u32 width, u32 height, u32 keyColor, u32* left, u32* top, u32* right,
                   u32* bottom);

class CSkinButton : public CGuiObject {
public:
    // Raises when the key colour is absent or a picture does not fit the box.
                    CSkinButton(HWND parent, const char* name, u32 keyColor, const u32* mapping, u32 mappingWidth,
                                u32 mappingHeight);
                    ~CSkinButton() override = default;

    void            SetState(u32 newState) { state = newState; }
    void            SetHover(bool on) { hover = on ? 1 : 0; }
    const CDibSurface& GetSurface() const;       // the picture to draw now

    u32             GetState() const { return state; }
    bool            IsOn() const { return state == 0; }
    bool            IsHover() const { return hover != 0; }
    const std::string& GetName() const { return name; }
    u32             GetLeft() const { return left; }
    u32             GetTop() const { return top; }
    u32             GetRight() const { return right; }
    u32             GetBottom() const { return bottom; }
    // Strictly inside the box: its border pixels do not count.
    bool            Contains(i32 x, i32 y) const;

private:
    void            LoadPicture(CDibSurface& surface, const char* suffix);

    CDibSurface     enabled;
    CDibSurface     disabled;
    CDibSurface     hoverPicture;
    std::string     name;
    HWND            parent = nullptr;
    u32             keyColor = 0;            // 0x00RRGGBB
    const u32*      mapping = nullptr;       // the window's, not owned
    u32             mappingWidth = 0;
    u32             mappingHeight = 0;
    u32             boxWidth = 0;
    u32             boxHeight = 0;
    u32             left = 0, top = 0, right = 0, bottom = 0;   // inclusive, client coordinates
    u32             state = 1;               // 0 on, 1 off
    u8              hover = 0;
};

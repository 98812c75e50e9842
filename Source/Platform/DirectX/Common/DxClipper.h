#pragma once
// A clipper as both backends keep it: a window binding or a list of
// rectangles that blits onto its surface are cut to. A backend adds the
// reference count.
#include "Platform/DirectX/DDraw.h"

#include <vector>

class CDxClipper : public IDirectDrawClipper {
public:
    HRESULT         QueryInterface(REFIID iid, void** object) override;
    HRESULT         SetHWnd(DWORD flags, HWND window) override;
    HRESULT         SetClipList(RGNDATA* region, DWORD flags) override;

    HWND            Window() const { return window; }
    const std::vector<RECT>& ClipList() const { return rects; }   // empty: no list

private:
    HWND            window = nullptr;
    std::vector<RECT> rects;
};

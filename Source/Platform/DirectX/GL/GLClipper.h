#pragma once
// A clipper: a window binding or a list of rectangles that blits onto its
// surface are cut to.
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxRef.h"

#include <vector>

class CGLClipper : public IDirectDrawClipper, public CDxObject {
public:
    HRESULT         QueryInterface(REFIID iid, void** object) override;
    ULONG           AddRef() override { return AddRefObject(); }
    ULONG           Release() override { return ReleaseObject(); }

    HRESULT         SetHWnd(DWORD flags, HWND window) override;
    HRESULT         SetClipList(RGNDATA* region, DWORD flags) override;

    HWND            Window() const { return window; }
    const std::vector<RECT>& ClipList() const { return rects; }   // empty: no list

private:
    HWND            window = nullptr;
    std::vector<RECT> rects;
};

/*
 * Answers for the clipper interface and keeps either a window or a checked rectangle list.
 */
#include "Platform/DirectX/Common/DxClipper.h"

#include "Platform/DirectX/Common/DxObject.h"

#include <cstring>

HRESULT CDxClipper::QueryInterface(REFIID iid, void** object)
{
    return DxQueryInterface(object, [&] {
        return iid == IID_IDirectDrawClipper ? DxHandOut<IDirectDrawClipper>(this, object) : E_NOINTERFACE;
    });
}

// Binding a window drops the list; a null window leaves the list alone.
HRESULT CDxClipper::SetHWnd(DWORD flags, HWND newWindow)
{
    window = newWindow;
    if (window)
        rects.clear();
    return DD_OK;
}

// Refused while a window is bound; a null region removes the list.
HRESULT CDxClipper::SetClipList(RGNDATA* region, DWORD flags)
{
    if (window)
        return DDERR_CLIPPERISUSINGHWND;
    if (!region) {
        rects.clear();
        return DD_OK;
    }
    if (region->rdh.dwSize != sizeof(RGNDATAHEADER) || region->rdh.iType != RDH_RECTANGLES || flags != 0)
        return DDERR_INVALIDPARAMS;
    // Checked in a copy, so an empty or reversed rectangle leaves the old list in place.
    std::vector<RECT> list(region->rdh.nCount);
    std::memcpy(list.data(), region->Buffer, list.size() * sizeof(RECT));
    for (const RECT& rect : list)
        if (rect.left >= rect.right || rect.top >= rect.bottom)
            return DDERR_INVALIDCLIPLIST;
    rects = std::move(list);
    return DD_OK;
}

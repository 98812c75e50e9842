#pragma once
// The rectangle rules of both backends: a rectangle holds the pixels from
// left/top up to but not including right/bottom.
#include "Platform/DirectX/DxTypes.h"

#include <algorithm>

inline RECT DxWholeRect(DWORD width, DWORD height)
{
    return {0, 0, LONG(width), LONG(height)};
}

inline bool DxIsEmpty(const RECT& rect)
{
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

inline bool DxInside(const RECT& rect, DWORD width, DWORD height)
{
    return rect.left >= 0 && rect.top >= 0 && rect.right <= LONG(width) && rect.bottom <= LONG(height);
}

// False when the two do not overlap.
inline bool DxIntersect(const RECT& a, const RECT& b, RECT& out)
{
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return !DxIsEmpty(out);
}

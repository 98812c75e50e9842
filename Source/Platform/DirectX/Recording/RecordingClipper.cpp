#include "Platform/DirectX/Recording/RecordingClipper.h"

CRecordingClipper::CRecordingClipper(CRecordingBackend& backend)
    : CRecordingObject(backend, "IDirectDrawClipper")
{
}

CRecordingClipper* AsRecording(IDirectDrawClipper* clipper)
{
    return dynamic_cast<CRecordingClipper*>(clipper);
}

HRESULT CRecordingClipper::QueryInterface(REFIID iid, void** object)
{
    return AnswerQuery(iid, object, [&] {
        return iid == IID_IDirectDrawClipper ? DxHandOut<IDirectDrawClipper>(this, object) : E_NOINTERFACE;
    });
}

HRESULT CRecordingClipper::SetHWnd(DWORD flags, HWND window)
{
    CRecordedCall call(*this, "SetHWnd", {flags, DxArg(window)});
    if (call.Injected())
        return call.Result();
    this->window = window;
    if (window)
        rects.clear();
    return call.Return(DD_OK);
}

HRESULT CRecordingClipper::SetClipList(RGNDATA* region, DWORD flags)
{
    CRecordedCall call(*this, "SetClipList", {DxArg(region), flags});
    if (region && region->rdh.dwSize == sizeof(RGNDATAHEADER))
        call.Data(region->Buffer, size_t(region->rdh.nCount) * sizeof(RECT));
    if (call.Injected())
        return call.Result();
    if (window)
        return call.Return(DDERR_CLIPPERISUSINGHWND);
    if (!region) {
        rects.clear();
        return call.Return(DD_OK);
    }
    if (region->rdh.dwSize != sizeof(RGNDATAHEADER) || region->rdh.iType != RDH_RECTANGLES || flags != 0)
        return call.Return(DDERR_INVALIDPARAMS);
    std::vector<RECT> list(region->rdh.nCount);
    std::memcpy(list.data(), region->Buffer, list.size() * sizeof(RECT));
    for (const RECT& rect : list)
        if (rect.left >= rect.right || rect.top >= rect.bottom)
            return call.Return(DDERR_INVALIDCLIPLIST);
    rects = std::move(list);
    return call.Return(DD_OK);
}

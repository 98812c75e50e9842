/*
 * Wraps the shared clipper so that each call is recorded with its arguments before CDxClipper's
 * own method does the work.
 */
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
    return AnswerQuery(iid, object, [&] { return CDxClipper::QueryInterface(iid, object); });
}

HRESULT CRecordingClipper::SetHWnd(DWORD flags, HWND window)
{
    CRecordedCall call(*this, "SetHWnd", {flags, DxArg(window)});
    return call.Run([&] { return CDxClipper::SetHWnd(flags, window); });
}

HRESULT CRecordingClipper::SetClipList(RGNDATA* region, DWORD flags)
{
    CRecordedCall call(*this, "SetClipList", {DxArg(region), flags});
    // The header's size is checked before its count is trusted. Only the rectangles are copied,
    // two of them making 32 bytes; a null region leaves just the arguments on record.
    if (region && region->rdh.dwSize == sizeof(RGNDATAHEADER))
        call.Data(region->Buffer, size_t(region->rdh.nCount) * sizeof(RECT));
    return call.Run([&] { return CDxClipper::SetClipList(region, flags); });
}

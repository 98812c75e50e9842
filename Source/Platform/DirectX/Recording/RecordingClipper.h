#pragma once
// A clipper whose calls are recorded: a window binding or a list of
// rectangles that blits onto its surface are cut to.
#include "Platform/DirectX/Common/DxClipper.h"
#include "Platform/DirectX/Recording/RecordingObject.h"

class CRecordingClipper : public CDxClipper, public CRecordingObject {
public:
    explicit            CRecordingClipper(CRecordingBackend& backend);

    HRESULT             QueryInterface(REFIID iid, void** object) override;
    ULONG               AddRef() override { return AddRefObject(); }
    ULONG               Release() override { return ReleaseObject(); }

    HRESULT             SetHWnd(DWORD flags, HWND window) override;
    HRESULT             SetClipList(RGNDATA* region, DWORD flags) override;
};

CRecordingClipper* AsRecording(IDirectDrawClipper* clipper);

/*
 * Forwards the free DirectDraw functions to one shared backend, chosen afresh at each call, so
 * objects made earlier stay with their maker.
 */
#include "Platform/DirectX/DxBackend.h"

#include "Platform/DirectX/Recording/RecordingBackend.h"

namespace {
// Not owned: replacing it deletes nothing, so the caller keeps the backend alive.
CDxBackend* g_backend = nullptr;
}

void SetDxBackend(CDxBackend* backend)
{
    g_backend = backend;
}

CDxBackend& GetDxBackend()
{
    return g_backend ? *g_backend : RecordingBackend();
}

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags)
{
    return GetDxBackend().EnumerateDrivers(callback, context, flags);
}

HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* object, REFIID iid, IUnknown* outer)
{
    return GetDxBackend().CreateDirectDraw(guid, object, iid, outer);
}

void GetDXVersion(DWORD* version, DWORD* platform)
{
    GetDxBackend().GetVersion(version, platform);
}

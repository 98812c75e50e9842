/*
 * Ties each object and each call to the backend. An object is counted in and out by its
 * constructor and destructor; a call is opened by BeginCall, whose index then leads its data,
 * injected result and final result to the same entry.
 */
#include "Platform/DirectX/Recording/RecordingObject.h"

CRecordingObject::CRecordingObject(CRecordingBackend& backend, const char* interfaceName)
    : backend(backend), interfaceName(interfaceName)
{
    backend.ObjectCreated();
}

CRecordingObject::~CRecordingObject()
{
    backend.ObjectDestroyed();
}

CRecordedCall::CRecordedCall(const CRecordingObject& object, const char* method, std::vector<ULONGLONG> args)
    : backend(object.Backend()), index(backend.BeginCall(object.InterfaceName(), method, std::move(args)))
{
}

CRecordedCall::CRecordedCall(CRecordingBackend& backend, const char* method, std::vector<ULONGLONG> args)
    : backend(backend), index(backend.BeginCall("", method, std::move(args)))
{
}

CRecordedCall& CRecordedCall::Data(const void* data, size_t size)
{
    // Null data forces the size to 0, so a count passed with it is never read.
    backend.AddCallData(index, data, data ? size : 0);
    return *this;
}

bool CRecordedCall::Injected()
{
    if (!backend.TakeInjection(index, &result))
        return false;
    // An injected call is closed here, so its caller must return Result() and not call Return.
    backend.EndCall(index, result);
    return true;
}

HRESULT CRecordedCall::Return(HRESULT value)
{
    result = value;
    return backend.EndCall(index, value);
}

#pragma once
// What every object of the recording backend shares: its backend, and the
// scope of one recorded call.
#include "Platform/DirectX/Common/DxObject.h"
#include "Platform/DirectX/Common/DxRef.h"
#include "Platform/DirectX/Recording/RecordingBackend.h"

class CRecordingObject : public CDxObject {
public:
                        CRecordingObject(CRecordingBackend& backend, const char* interfaceName);
                        ~CRecordingObject() override;

    CRecordingBackend&  Backend() const { return backend; }
    const char*         InterfaceName() const { return interfaceName; }

protected:
    // QueryInterface of every object: records the call, clears the answer and
    // returns an injected result before asking answer().
    template <class Answer>
    HRESULT             AnswerQuery(REFIID iid, void** object, Answer answer);

private:
    CRecordingBackend&  backend;
    const char*         interfaceName;
};

// One call: recorded when made, its result set when it returns.
class CRecordedCall {
public:
                        CRecordedCall(const CRecordingObject& object, const char* method, std::vector<ULONGLONG> args = {});
                        CRecordedCall(CRecordingBackend& backend, const char* method, std::vector<ULONGLONG> args = {});

    CRecordedCall&      Data(const void* data, size_t size);    // null data records an empty copy
    template <class T> CRecordedCall& Data(const T* value) { return Data(value, value ? sizeof(T) : 0); }
    bool                Injected();         // a result was injected: return Result() and do nothing
    HRESULT             Result() const { return result; }
    HRESULT             Return(HRESULT value);
    // The injected result, or what body() returns as the call's own.
    template <class Body> HRESULT Run(Body body) { return Injected() ? result : Return(body()); }

private:
    CRecordingBackend&  backend;
    size_t              index;
    HRESULT             result = 0;
};

template <class Answer>
HRESULT CRecordingObject::AnswerQuery(REFIID iid, void** object, Answer answer)
{
    CRecordedCall call(*this, "QueryInterface", {DxArg(object)});
    call.Data(&iid);
    if (object)
        *object = nullptr;
    return call.Run([&] { return DxQueryInterface(object, answer); });
}

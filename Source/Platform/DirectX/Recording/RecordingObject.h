#pragma once
// What every object of the recording backend shares: its reference count,
// its backend, and the scope of one recorded call.
#include "Platform/DirectX/Recording/RecordingBackend.h"

#include <utility>

class CRecordingObject {
public:
                        CRecordingObject(CRecordingBackend& backend, const char* interfaceName);
    virtual             ~CRecordingObject();

    u32                 GetRefCount() const { return refCount; }
    CRecordingBackend&  Backend() const { return backend; }
    const char*         InterfaceName() const { return interfaceName; }

protected:
    // QueryInterface of every object: records the call, clears the answer and
    // returns an injected result or E_POINTER before asking answer().
    template <class Answer>
    HRESULT             AnswerQuery(REFIID iid, void** object, Answer answer);

    ULONG               AddRefObject() { return ++refCount; }
    ULONG               ReleaseObject();    // deletes the object at 0

private:
    CRecordingBackend&  backend;
    const char*         interfaceName;
    u32                 refCount = 1;
};

// One call: recorded when made, its result set when it returns.
class CRecordedCall {
public:
                        CRecordedCall(const CRecordingObject& object, const char* method, std::vector<u64> args = {});
                        CRecordedCall(CRecordingBackend& backend, const char* method, std::vector<u64> args = {});

    CRecordedCall&      Data(const void* data, size_t size);    // null data records an empty copy
    template <class T> CRecordedCall& Data(const T* value) { return Data(value, value ? sizeof(T) : 0); }
    bool                Injected();         // a result was injected: return Result() and do nothing
    HRESULT             Result() const { return result; }
    HRESULT             Return(HRESULT value);

private:
    CRecordingBackend&  backend;
    size_t              index;
    HRESULT             result = 0;
};

// A counted reference: AddRef on taking, Release on letting go.
template <class T> class CDxRef {
public:
                CDxRef() = default;
    explicit    CDxRef(T* object) : pointer(object) { if (pointer) pointer->AddRef(); }
                CDxRef(const CDxRef& other) : CDxRef(other.pointer) {}
                CDxRef(CDxRef&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
                ~CDxRef() { if (pointer) pointer->Release(); }
    CDxRef&     operator=(CDxRef other) { std::swap(pointer, other.pointer); return *this; }

    T*          Get() const { return pointer; }
    T*          operator->() const { return pointer; }
    explicit    operator bool() const { return pointer != nullptr; }

private:
    T*          pointer = nullptr;
};

template <class Answer>
HRESULT CRecordingObject::AnswerQuery(REFIID iid, void** object, Answer answer)
{
    CRecordedCall call(*this, "QueryInterface", {DxArg(object)});
    call.Data(&iid);
    if (object)
        *object = nullptr;
    if (call.Injected())
        return call.Result();
    if (!object)
        return call.Return(E_POINTER);
    return call.Return(answer());
}

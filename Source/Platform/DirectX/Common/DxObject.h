#pragma once
// What every object of both backends shares: its reference count, and the
// shape of its QueryInterface.
#include "Platform/DirectX/D3D.h"

class CDxObject {
public:
    virtual     ~CDxObject() = default;

    DWORD         GetRefCount() const { return refCount; }

protected:
    ULONG       AddRefObject() { return ++refCount; }
    ULONG       ReleaseObject()                     // deletes the object at 0
    {
        const ULONG count = --refCount;
        if (count == 0)
            delete this;
        return count;
    }

private:
    DWORD         refCount = 1;
};

// QueryInterface: E_POINTER without a place for the answer; otherwise the
// place is cleared and answer() fills it (E_NOINTERFACE when it does not).
template <class Answer> HRESULT DxQueryInterface(void** object, Answer answer)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return answer();
}

// One interface handed out by QueryInterface, counted for the caller.
template <class Interface> HRESULT DxHandOut(Interface* counted, void** object)
{
    counted->AddRef();
    *object = counted;
    return S_OK;
}

/*
 * Counts references inside the object and deletes it when the last one goes, while the smart
 * reference pairs each AddRef with one Release. The count is a plain integer, so an object's
 * references must not be changed from two threads at once.
 */
#pragma once
// The reference count every object of the OpenGL backend shares, and a
// counted reference for holding one.
#include "Foundation/Types.h"
#include "Platform/DirectX/D3D.h"

#include <utility>

class CGLObject {
public:
    virtual     ~CGLObject() = default;

protected:
    ULONG       AddRefObject() { return ++refCount; }
    ULONG       ReleaseObject()                     // deletes the object at 0
    {
        // Kept in a local, since the member is gone after delete this.
        const ULONG count = --refCount;
        if (count == 0)
            delete this;
        return count;
    }

private:
    // The creator holds the first reference.
    ULONG       refCount = 1;
};

template <class T> class CGLRef {
public:
                CGLRef() = default;
    // Adds a reference of its own; the caller keeps the one it had.
    explicit    CGLRef(T* object) : pointer(object) { if (pointer) pointer->AddRef(); }
                CGLRef(const CGLRef& other) : CGLRef(other.pointer) {}
                CGLRef(CGLRef&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
                ~CGLRef() { if (pointer) pointer->Release(); }
    // The parameter leaves with the old pointer and releases it, which also makes self-assignment
    // work.
    CGLRef&     operator=(CGLRef other) { std::swap(pointer, other.pointer); return *this; }

    T*          Get() const { return pointer; }
    T*          operator->() const { return pointer; }
    explicit    operator bool() const { return pointer != nullptr; }

private:
    T*          pointer = nullptr;
};

/*
 * Holds one count on its object for as long as it points there. Copying adds a count, while moving
 * hands the count over and leaves the other empty.
 */
#pragma once
// A counted reference to a DirectX object: AddRef on taking, Release on letting go.
#include <utility>

template <class T> class CDxRef {
public:
                CDxRef() = default;
    explicit    CDxRef(T* object) : pointer(object) { if (pointer) pointer->AddRef(); }
                CDxRef(const CDxRef& other) : CDxRef(other.pointer) {}
                CDxRef(CDxRef&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
                ~CDxRef() { if (pointer) pointer->Release(); }
    // The old pointer leaves in the by-value parameter and is released last.
    CDxRef&     operator=(CDxRef other) { std::swap(pointer, other.pointer); return *this; }

    T*          Get() const { return pointer; }
    T*          operator->() const { return pointer; }
    explicit    operator bool() const { return pointer != nullptr; }

private:
    T*          pointer = nullptr;
};

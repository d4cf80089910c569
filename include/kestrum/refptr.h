#pragma once

#include <concepts>
#include <cstddef>
#include <utility>

// Owns one reference to an object that has AddRef and Release. Like any pointer, one RefPtr is not
// changed by two threads at once; its copies are independent.
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(const RefPtr& other) : RefPtr(Share(other.Get())) {}
    RefPtr(RefPtr&& other) noexcept : m_pObject(other.Detach()) {}

    template <typename U>
    requires std::convertible_to<U*, T*> RefPtr(RefPtr<U> other) : m_pObject(other.Detach()) {}

    ~RefPtr() { Reset(); }

    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(m_pObject, other.m_pObject);
        return *this;
    }

    // Takes over a reference that the caller holds, such as that of a new object.
    [[nodiscard]] static RefPtr Adopt(T* pObject) {
        RefPtr owner;
        owner.m_pObject = pObject;
        return owner;
    }

    // Takes a reference of its own to an object that is only lent.
    [[nodiscard]] static RefPtr Share(T* pObject) {
        if (pObject) pObject->AddRef();
        return Adopt(pObject);
    }

    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }
    bool operator==(const RefPtr&) const = default;

    void Reset() {
        if (T* pObject = Detach()) pObject->Release();
    }

    // Hands the reference to the caller.
    [[nodiscard]] T* Detach() { return std::exchange(m_pObject, nullptr); }

    // For an output parameter through which a reference is returned. Releases the present one.
    [[nodiscard]] T** Receive() {
        Reset();
        return &m_pObject;
    }

    // The same for QueryInterface and its like. The id that is asked for must be T's.
    [[nodiscard]] void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

private:
    T* m_pObject = nullptr;
};

// The process's handle table. Internal to the Linux layer.
//
// A handle is a slot's index and generation, so a closed one stays invalid when its slot is used
// again. Looking one up takes no lock.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "platform/linux/errors.h"
#include "platform/linux/types.h"

namespace platform {

class Waitable;
struct HandleSlot;

// What a handle names. It is destroyed, on whichever thread, once the handle is closed and the last
// ObjectRef has gone.
class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    // Null for an object that cannot be waited on.
    virtual Waitable* AsWaitable() { return nullptr; }

    // False for an object that has a closing call of its own, which CloseHandle refuses.
    virtual bool ClosesWithCloseHandle() const { return true; }
};

// Sets the last error and returns the caller's failure result.
template <typename Result = BOOL>
Result Fail(DWORD dwError, Result result = Result{}) {
    SetLastError(dwError);
    return result;
}

// Takes over the object. Null, with the last error set, when the table is full.
HANDLE AddHandle(std::unique_ptr<KernelObject> pObject);

// False when the handle is not open. Of two threads that close one handle, one succeeds.
bool RemoveHandle(HANDLE hObject);

// The number of open handles, for leak tests.
PLATFORM_API size_t CountOpenHandles();

// Keeps an object of any type alive, even when its handle is closed meanwhile.
class AnyObjectRef {
public:
    AnyObjectRef() = default;

    // Empty when the handle is not open.
    explicit AnyObjectRef(HANDLE hObject);

    AnyObjectRef(AnyObjectRef&& other) noexcept : m_pSlot(std::exchange(other.m_pSlot, nullptr)) {}
    AnyObjectRef& operator=(AnyObjectRef&& other) noexcept {
        std::swap(m_pSlot, other.m_pSlot);
        return *this;
    }
    ~AnyObjectRef() {
        if (m_pSlot) Release();
    }

    KernelObject* Get() const;

private:
    void Release();

    HandleSlot* m_pSlot = nullptr;
};

// The same for an object of one type. Empty, with ERROR_INVALID_HANDLE as the last error, when the
// handle is not open or names something else.
template <typename Object>
class ObjectRef {
    static_assert(std::is_final_v<Object>, "the exact type is compared");

public:
    explicit ObjectRef(HANDLE hObject) : m_ref(hObject) {
        KernelObject* pObject = m_ref.Get();
        if (pObject && typeid(*pObject) == typeid(Object)) {
            m_pObject = static_cast<Object*>(pObject);
        } else {
            SetLastError(ERROR_INVALID_HANDLE);
        }
    }

    explicit operator bool() const { return m_pObject != nullptr; }
    Object* operator->() const { return m_pObject; }
    Object& operator*() const { return *m_pObject; }

private:
    AnyObjectRef m_ref;
    Object* m_pObject = nullptr;
};

}  // namespace platform

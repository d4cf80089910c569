// The base of every component: reference counting with aggregation.
//
// An aggregated object shares the identity and the count of its outer object. Its interfaces
// forward to that object; its own count is reached only through the non-delegating operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"

namespace FRAMEWORKSDK {

// An object's own operations, in the slots that IUnknown has them in.
class INonDelegatingUnknown {
public:
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// Counts the live objects of the library that it is linked into.
class CFrameBaseObject {
public:
    CFrameBaseObject(const CFrameBaseObject&) = delete;
    CFrameBaseObject& operator=(const CFrameBaseObject&) = delete;

    // While this holds, the library must stay loaded.
    static BOOL ObjectsActive();

protected:
    explicit CFrameBaseObject(const wchar_t* pszName);
    ~CFrameBaseObject();
};

// Begins with no reference and ends with the release of its last one. Counting is thread-safe.
class CFrameUnknown : public INonDelegatingUnknown, public CFrameBaseObject {
public:
    // Without an outer object it is its own. No reference is taken on pOuter.
    CFrameUnknown(const wchar_t* pszName, IUnknown* pOuter, uint32_t dwReserved = 0);

    // Answers IUnknown. A component answers its own ids through GetInterface and passes on the
    // rest.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;
    virtual ~CFrameUnknown();

    // Whose identity and count the object has: the outer object, or the object itself.
    IUnknown* GetOuter() const { return m_pOuter; }

protected:
    // Drops a reference and returns what is left, for components that their count does not end.
    ULONG DropReference();

private:
    // The non-delegating operations as a true IUnknown. Casting between the two interfaces would
    // work with their equal slots, but optimisers and sanitizers go by the types.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(INonDelegatingUnknown& object) : m_object(object) {}

        HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;

    private:
        INonDelegatingUnknown& m_object;
    };

    std::atomic<LONG> m_cRef = 0;
    InnerUnknown m_inner{*this};
    IUnknown* const m_pOuter;
};

// Hands out an interface with a new reference. E_POINTER for a null ppv.
HRESULT GetInterface(IUnknown* pInterface, void** ppv);

}  // namespace FRAMEWORKSDK

// In a class that derives from CFrameUnknown: forwards the first three operations of all its
// interfaces to the outer object.
#define KESTRUM_DELEGATE_IUNKNOWN                                                   \
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** ppv) override { \
        return GetOuter()->QueryInterface(iid, ppv);                                \
    }                                                                               \
    ULONG STDMETHODCALLTYPE AddRef() override {                                     \
        return GetOuter()->AddRef();                                                \
    }                                                                               \
    ULONG STDMETHODCALLTYPE Release() override {                                    \
        return GetOuter()->Release();                                               \
    }

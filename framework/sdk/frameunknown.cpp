#include "kestrum/frameunknown.h"

#include <algorithm>

namespace FRAMEWORKSDK {
namespace {

std::atomic<int32_t> g_nLiveObjects = 0;

// Only the release that ends an object reports 0.
ULONG AtLeastOne(LONG nCount) {
    return static_cast<ULONG>(std::max<LONG>(nCount, 1));
}

}  // namespace

CFrameBaseObject::CFrameBaseObject(const wchar_t* /*pszName*/) {
    ++g_nLiveObjects;
}

CFrameBaseObject::~CFrameBaseObject() {
    --g_nLiveObjects;
}

BOOL CFrameBaseObject::ObjectsActive() {
    return g_nLiveObjects != 0;
}

CFrameUnknown::CFrameUnknown(const wchar_t* pszName, IUnknown* pOuter, uint32_t /*dwReserved*/)
    : CFrameBaseObject(pszName), m_pOuter(pOuter ? pOuter : &m_inner) {}

CFrameUnknown::~CFrameUnknown() = default;

HRESULT CFrameUnknown::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown) return GetInterface(&m_inner, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CFrameUnknown::NonDelegatingAddRef() {
    return AtLeastOne(++m_cRef);
}

ULONG CFrameUnknown::NonDelegatingRelease() {
    if (const ULONG nLeft = DropReference()) return nLeft;
    // A reference that is taken and dropped during destruction must not delete it again.
    m_cRef = 1;
    delete this;
    return 0;
}

ULONG CFrameUnknown::DropReference() {
    const LONG nLeft = --m_cRef;
    return nLeft == 0 ? 0 : AtLeastOne(nLeft);
}

HRESULT CFrameUnknown::InnerUnknown::QueryInterface(const IID& iid, void** ppv) {
    return m_object.NonDelegatingQueryInterface(iid, ppv);
}

ULONG CFrameUnknown::InnerUnknown::AddRef() {
    return m_object.NonDelegatingAddRef();
}

ULONG CFrameUnknown::InnerUnknown::Release() {
    return m_object.NonDelegatingRelease();
}

HRESULT GetInterface(IUnknown* pInterface, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = pInterface;
    pInterface->AddRef();
    return S_OK;
}

}  // namespace FRAMEWORKSDK

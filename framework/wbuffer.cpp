#include "framework/wbuffer.h"

#include <cstring>

#include "framework/memoryallocator.h"

namespace {

template <typename T>
HRESULT HandOut(T value, T* pOut) {
    if (!pOut) return E_POINTER;
    *pOut = value;
    return S_OK;
}

}  // namespace

HRESULT CWBuffer::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_IWBuffer) return FRAMEWORKSDK::GetInterface(this, ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

ULONG CWBuffer::NonDelegatingRelease() {
    if (const ULONG nLeft = DropReference()) return nLeft;
    m_dwLength = 0;
    m_dwUserData = 0;
    m_pOwner->ReturnBuffer(this);
    return 0;
}

HRESULT CWBuffer::GetUserData(uint32_t* pdwValue) {
    return HandOut(m_dwUserData, pdwValue);
}

HRESULT CWBuffer::SetUserData(uint32_t dwValue) {
    m_dwUserData = dwValue;
    return S_OK;
}

HRESULT CWBuffer::GetDataLen(uint32_t* pdwLength) {
    return HandOut(m_dwLength, pdwLength);
}

HRESULT CWBuffer::SetDataLen(uint32_t dwLength) {
    m_dwLength = dwLength;
    return S_OK;
}

HRESULT CWBuffer::GetBufferSize(uint32_t* pdwSize) {
    return HandOut(m_dwSize, pdwSize);
}

HRESULT CWBuffer::GetBuffer(uint8_t** ppData) {
    return HandOut(m_pData, ppData);
}

HRESULT CWBuffer::SetData(const void* pSource, uint32_t dwLength) {
    return WriteAt(0, pSource, dwLength);
}

HRESULT CWBuffer::Append(const void* pSource, uint32_t dwLength) {
    return WriteAt(m_dwLength, pSource, dwLength);
}

HRESULT CWBuffer::WriteAt(uint32_t dwOffset, const void* pSource, uint32_t dwLength) {
    if (!pSource) return E_POINTER;
    if (!m_pData || uint64_t{dwOffset} + dwLength > m_dwSize) return E_OUTOFMEMORY;
    // The source may lie in this buffer.
    std::memmove(m_pData + dwOffset, pSource, dwLength);
    m_dwLength = dwOffset + dwLength;
    return S_OK;
}

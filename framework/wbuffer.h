#pragma once

#include <cstdint>

#include "kestrum/frameunknown.h"
#include "kestrum/memory.h"

class CMemoryAllocator;

// A buffer of the framework's pool. Its last release returns it to its owner, which alone ends it.
class CWBuffer final : public IWBuffer, public FRAMEWORKSDK::CFrameUnknown {
public:
    CWBuffer() : CFrameUnknown(L"WBuffer", nullptr) {}

    // It never has an outer object, so these go straight to its own count.
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** ppv) override {
        return NonDelegatingQueryInterface(iid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return NonDelegatingAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return NonDelegatingRelease(); }

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    HRESULT GetUserData(uint32_t* pdwValue) override;
    HRESULT SetUserData(uint32_t dwValue) override;
    HRESULT GetDataLen(uint32_t* pdwLength) override;
    HRESULT SetDataLen(uint32_t dwLength) override;
    HRESULT GetBufferSize(uint32_t* pdwSize) override;
    HRESULT GetBuffer(uint8_t** ppData) override;
    HRESULT SetData(const void* pSource, uint32_t dwLength) override;
    HRESULT Append(const void* pSource, uint32_t dwLength) override;
    uint32_t DataLen() override { return m_dwLength; }
    uint8_t* Buffer() override { return m_pData; }

private:
    friend class CMemoryAllocator;

    // Copies the bytes to dwOffset and makes their end the end of the data.
    HRESULT WriteAt(uint32_t dwOffset, const void* pSource, uint32_t dwLength);

    uint8_t* m_pData = nullptr;
    uint32_t m_dwSize = 0;
    uint32_t m_dwLength = 0;
    uint32_t m_dwUserData = 0;
    CWBuffer* m_pNextFree = nullptr;  // Guarded by the size class's lock.
    CMemoryAllocator* m_pOwner = nullptr;
};

// Pooled, reference-counted byte buffers.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

inline constexpr IID IID_IMemoryAllocator = {
    0x122CF2D6, 0x086D, 0x4E0A, {0xAB, 0x0A, 0xC5, 0xDD, 0xBA, 0xDB, 0x40, 0xB9}};
inline constexpr IID IID_IWBuffer = {
    0xBE715D07, 0xA80A, 0x45AB, {0x84, 0xE5, 0xBE, 0xC7, 0x29, 0x22, 0x38, 0x13}};

// Its last Release, on any thread, returns it to the pool. Nothing else about it is thread-safe.
// A null pointer argument gives E_POINTER.
class IWBuffer : public IUnknown {
public:
    // A word for the buffer's user.
    virtual HRESULT GetUserData(uint32_t* pdwValue) = 0;
    virtual HRESULT SetUserData(uint32_t dwValue) = 0;
    // The number of valid bytes, which the caller keeps within the buffer's size.
    virtual HRESULT GetDataLen(uint32_t* pdwLength) = 0;
    virtual HRESULT SetDataLen(uint32_t dwLength) = 0;
    virtual HRESULT GetBufferSize(uint32_t* pdwSize) = 0;
    virtual HRESULT GetBuffer(uint8_t** ppData) = 0;
    // Both give E_OUTOFMEMORY and change nothing when the bytes do not fit.
    virtual HRESULT SetData(const void* pSource, uint32_t dwLength) = 0;
    virtual HRESULT Append(const void* pSource, uint32_t dwLength) = 0;
    virtual uint32_t DataLen() = 0;
    virtual uint8_t* Buffer() = 0;
};

class IMemoryAllocator : public IUnknown {
public:
    // An empty, zero-filled buffer of the next power of two from 128 bytes, with one reference.
    // E_OUTOFMEMORY above 0x21C0000 bytes. Thread-safe. The pool's memory ends with the framework.
    virtual HRESULT Alloc(uint32_t dwSize, IWBuffer** ppBuffer) = 0;
};

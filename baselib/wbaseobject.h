#pragma once

#include <atomic>
#include <cstdint>

namespace VIDIZAVO {

// The root of reference-counted objects. The creator holds the first reference. References may be
// taken and released on any thread; both calls return the new count.
class WBaseObject {
public:
    WBaseObject() = default;
    virtual ~WBaseObject() = default;

    virtual int32_t Release() {
        const int32_t nCount = DropRef();
        if (nCount == 0) delete this;
        return nCount;
    }

    virtual int32_t AddRef() { return m_nRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

protected:
    // For the Release of an object that goes back to a pool: DropRef, and at 0 ResetRefCount.
    int32_t DropRef() { return m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    void ResetRefCount() { m_nRefCount.store(1, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_nRefCount = 1;
};

}  // namespace VIDIZAVO

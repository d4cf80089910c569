#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// First in, first out. It holds no memory until it is used, and then allocates only when it is
// longer than it has ever been. Not thread-safe.
template <typename T>
class GrowingRing {
public:
    GrowingRing() = default;
    GrowingRing(GrowingRing&& other) noexcept { Swap(other); }
    GrowingRing& operator=(GrowingRing&& other) noexcept {
        GrowingRing(std::move(other)).Swap(*this);
        return *this;
    }

    size_t GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    // Counted from the oldest.
    T& operator[](size_t nIndex) { return m_slots[(m_nHead + nIndex) & (m_nCapacity - 1)]; }
    T& Front() { return (*this)[0]; }
    T& Back() { return (*this)[m_nCount - 1]; }

    // False, with the value left alone, when there is no memory.
    [[nodiscard]] bool Push(T&& value) {
        if (m_nCount == m_nCapacity && !Grow()) return false;
        (*this)[m_nCount++] = std::move(value);
        return true;
    }

    T Pop() {
        T value = std::exchange(Front(), T());
        m_nHead = (m_nHead + 1) & (m_nCapacity - 1);
        --m_nCount;
        return value;
    }

private:
    static constexpr size_t kFirstCapacity = 8;

    bool Grow() {
        const size_t nCapacity = std::max(kFirstCapacity, 2 * m_nCapacity);
        std::unique_ptr<T[]> slots(new (std::nothrow) T[nCapacity]);
        if (!slots) return false;
        for (size_t i = 0; i < m_nCount; ++i) {
            slots[i] = std::move((*this)[i]);
        }
        m_slots = std::move(slots);
        m_nCapacity = nCapacity;
        m_nHead = 0;
        return true;
    }

    void Swap(GrowingRing& other) {
        std::swap(m_slots, other.m_slots);
        std::swap(m_nCapacity, other.m_nCapacity);
        std::swap(m_nHead, other.m_nHead);
        std::swap(m_nCount, other.m_nCount);
    }

    std::unique_ptr<T[]> m_slots;
    size_t m_nCapacity = 0;  // 0 or a power of two
    size_t m_nHead = 0;
    size_t m_nCount = 0;
};

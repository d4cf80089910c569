// Internal to the Linux layer.
#pragma once

#include "platform/linux/waitable.h"

namespace platform {

class Event final : public Waitable {
public:
    Event(bool bManualReset, bool bSet) : m_bManualReset(bManualReset), m_bSet(bSet) {}

    void Store(bool bSet) {
        WakeList wakes;
        const std::lock_guard lock(m_lock);
        m_bSet = bSet;
        ReleaseWaiters(wakes);
    }

private:
    bool IsSignalled() const override { return m_bSet; }
    void Consume() override { m_bSet = m_bManualReset; }

    const bool m_bManualReset;
    bool m_bSet;  // Guarded by m_lock.
};

}  // namespace platform

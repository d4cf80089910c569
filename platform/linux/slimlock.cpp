#include <new>

#include "platform/linux/futex.h"
#include "platform/thread.h"

namespace platform {
namespace {

// A reader/writer lock in one word. A waiting writer holds back new readers.
class SlimLock {
public:
    void AcquireExclusive() {
        uint32_t dwState = 0;
        if (Replace(dwState, kWriter)) return;

        dwState = m_state.fetch_add(kWaitingWriter, std::memory_order_relaxed) + kWaitingWriter;
        for (;;) {
            if (dwState & (kWriter | kReaderMask)) {
                dwState = SleepOn(dwState, kWriterGroup);
            } else if (Replace(dwState, dwState - kWaitingWriter + kWriter)) {
                return;
            }
        }
    }

    void ReleaseExclusive() {
        // Sleeping readers are left alone until the last waiting writer has had its turn.
        uint32_t dwState = kWriter;
        while (!Replace(dwState, (dwState & kWaitingWriterMask) ? dwState - kWriter : 0)) {
        }
        if (dwState & kWaitingWriterMask) {
            FutexWake(m_state, 1, kWriterGroup);
        } else if (dwState & kReadersAsleep) {
            FutexWake(m_state, kEverySleeper, kReaderGroup);
        }
    }

    void AcquireShared() {
        uint32_t dwState = m_state.load(std::memory_order_relaxed);
        for (;;) {
            if (!(dwState & (kWriter | kWaitingWriterMask))) {
                if (Replace(dwState, dwState + kReader)) return;
            } else if (Replace(dwState, dwState | kReadersAsleep)) {
                dwState = SleepOn(dwState | kReadersAsleep, kReaderGroup);
            }
        }
    }

    void ReleaseShared() {
        const uint32_t dwState = m_state.fetch_sub(kReader, std::memory_order_release) - kReader;
        if (!(dwState & kReaderMask) && (dwState & kWaitingWriterMask)) {
            FutexWake(m_state, 1, kWriterGroup);
        }
    }

private:
    // Two counts of 15 bits and two flags.
    static constexpr uint32_t kReader = 1;
    static constexpr uint32_t kWaitingWriter = 1U << 15;
    static constexpr uint32_t kWriter = 1U << 30;
    static constexpr uint32_t kReadersAsleep = 1U << 31;
    static constexpr uint32_t kReaderMask = kWaitingWriter - kReader;
    static constexpr uint32_t kWaitingWriterMask = kWriter - kWaitingWriter;

    static constexpr uint32_t kReaderGroup = 1;
    static constexpr uint32_t kWriterGroup = 2;

    // On failure dwState becomes the present state.
    bool Replace(uint32_t& dwState, uint32_t dwNewState) {
        return m_state.compare_exchange_strong(dwState, dwNewState, std::memory_order_acq_rel,
                                               std::memory_order_relaxed);
    }

    uint32_t SleepOn(uint32_t dwState, uint32_t dwGroup) {
        FutexWait(m_state, dwState, nullptr, dwGroup);
        return m_state.load(std::memory_order_relaxed);
    }

    FutexWord m_state{0};
};

static_assert(sizeof(SlimLock) <= sizeof(void*));

template <void (SlimLock::*Operation)()>
void Apply(void** ppLockWord) {
    (std::launder(reinterpret_cast<SlimLock*>(ppLockWord))->*Operation)();
}

constexpr SlimLockApi kApi = {
    .Initialize = [](void** ppLockWord) { new (ppLockWord) SlimLock; },
    .AcquireExclusive = Apply<&SlimLock::AcquireExclusive>,
    .ReleaseExclusive = Apply<&SlimLock::ReleaseExclusive>,
    .AcquireShared = Apply<&SlimLock::AcquireShared>,
    .ReleaseShared = Apply<&SlimLock::ReleaseShared>,
};

}  // namespace

const SlimLockApi* FindSlimLockApi() {
    return &kApi;
}

}  // namespace platform

#include "platform/linux/messagequeue.h"

#include <algorithm>

#include "platform/linux/cacheline.h"
#include "platform/linux/immortal.h"
#include "platform/linux/threads.h"
#include "platform/linux/threadstate.h"

namespace platform {
namespace {

constexpr size_t kMaxMessages = 10000;

// The queues are spread by thread id, so that posts to different threads rarely share a lock.
// Holding a bucket's lock keeps its queues alive; it is taken before a queue's own lock.
struct alignas(kCacheLineSize) Bucket {
    std::mutex lock;
    std::vector<std::unique_ptr<MessageQueue>> queues;  // Guarded by lock.
};

Bucket& BucketOf(DWORD dwThreadId) {
    constexpr size_t kBuckets = 256;
    return Immortal<std::array<Bucket, kBuckets>>()[dwThreadId % kBuckets];
}

}  // namespace

bool MessageFilter::operator()(const MSG& msg) const {
    if (hWnd && msg.hwnd != hWnd) return false;
    return (nFirst == 0 && nLast == 0) || (msg.message >= nFirst && msg.message <= nLast);
}

MessageQueue& MessageQueue::Current() {
    if (MessageQueue* pQueue = ThreadState<MessageQueue>::Get()) return *pQueue;
    const DWORD dwThreadId = GetCurrentThreadId();
    Bucket& bucket = BucketOf(dwThreadId);
    const std::lock_guard lock(bucket.lock);
    bucket.queues.push_back(std::unique_ptr<MessageQueue>(new MessageQueue(dwThreadId)));
    return ThreadState<MessageQueue>::Set(bucket.queues.back().get());
}

void MessageQueue::OnThreadEnd() {
    Bucket& bucket = BucketOf(m_dwThreadId);
    const std::lock_guard lock(bucket.lock);
    std::for_each(m_windows.begin(), m_windows.end(), RemoveHandle);
    std::erase_if(bucket.queues, [this](const auto& pQueue) { return pQueue.get() == this; });
}

DWORD MessageQueue::Post(DWORD dwThreadId, const MSG& msg) {
    Bucket& bucket = BucketOf(dwThreadId);
    WakeList wakes;
    const std::lock_guard lock(bucket.lock);
    for (const auto& pQueue : bucket.queues) {
        if (pQueue->m_dwThreadId == dwThreadId) return pQueue->Append(msg, wakes);
    }
    return msg.hwnd ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_THREAD_ID;
}

DWORD MessageQueue::Append(const MSG& msg, WakeList& wakes) {
    const std::lock_guard lock(m_lock);
    if (msg.hwnd && std::find(m_windows.begin(), m_windows.end(), msg.hwnd) == m_windows.end()) {
        return ERROR_INVALID_WINDOW_HANDLE;
    }
    if (m_messages.size() - m_nTaken >= kMaxMessages) return ERROR_NOT_ENOUGH_QUOTA;
    m_messages.push_back(msg);
    m_bNewInput = true;
    ReleaseWaiters(wakes);
    return ERROR_SUCCESS;
}

bool MessageQueue::Peek(MSG& msg, const MessageFilter& filter, bool bRemove) {
    const std::lock_guard lock(m_lock);
    m_bNewInput = false;
    const auto oldest = m_messages.begin() + m_nTaken;
    const auto found = std::find_if(oldest, m_messages.end(), filter);
    if (found == m_messages.end()) return false;
    msg = *found;
    if (bRemove) {
        std::move_backward(oldest, found, found + 1);
        // Only at half, so that a long queue is not shifted for every message.
        if (++m_nTaken * 2 >= m_messages.size()) DropTaken();
    }
    return true;
}

void MessageQueue::DropTaken() {
    m_messages.erase(m_messages.begin(), m_messages.begin() + std::exchange(m_nTaken, 0));
}

void MessageQueue::AddWindow(HWND hWnd) {
    const std::lock_guard lock(m_lock);
    m_windows.push_back(hWnd);
}

void MessageQueue::RemoveWindow(HWND hWnd) {
    RemoveHandle(hWnd);
    const std::lock_guard lock(m_lock);
    std::erase(m_windows, hWnd);
    DropTaken();
    std::erase_if(m_messages, MessageFilter{hWnd, 0, 0});
}

}  // namespace platform

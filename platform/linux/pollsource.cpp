#include "platform/linux/pollsource.h"

#include <algorithm>
#include <array>

#include "platform/linux/event.h"
#include "platform/linux/nativefile.h"

namespace platform {

// Its handle is the key in epoll's reports. A report that arrives after the detach thus finds a
// closed handle, whatever has become of the source's memory or its descriptor's number.
struct PollSource::Attachment final : KernelObject {
    Attachment(std::shared_ptr<PollSource> pOwner, HANDLE hEvent)
        : pSource(std::move(pOwner)), event(hEvent) {}

    bool ClosesWithCloseHandle() const override { return false; }

    const std::shared_ptr<PollSource> pSource;
    const ObjectRef<Event> event;
};

bool PollSource::Attach(HANDLE hEvent) {
    Detach();
    auto pNew = std::make_unique<Attachment>(shared_from_this(), hEvent);
    if (!pNew->event) return false;
    Attachment* pAttachment = pNew.get();
    HANDLE hAttachment = AddHandle(std::move(pNew));
    if (!hAttachment) return false;
    if (!pAttachment->event->OfferSource(hAttachment)) {
        RemoveHandle(hAttachment);
        return Fail(ERROR_INVALID_PARAMETER, false);
    }
    m_hAttachment = hAttachment;
    m_pAttachment = pAttachment;
    return true;
}

void PollSource::Detach() {
    if (!m_hAttachment) return;
    // Closing the descriptor would not do: a child process may hold a copy of it.
    for (Registration& registration : m_registrations) {
        SetEvents(registration, 0);
    }
    m_registrations.clear();
    std::exchange(m_pAttachment, nullptr)->event->WithdrawSource();
    RemoveHandle(std::exchange(m_hAttachment, nullptr));
}

void PollSource::Rearm() {
    const uint32_t dwInterest = Interest();
    for (Registration& registration : m_registrations) {
        if (SetEvents(registration, registration.dwEvents | dwInterest)) continue;
        SetEvents(registration, 0);
        registration.pollerId = Poller::kNobody;
    }
    const size_t nLost = std::erase_if(
        m_registrations, [](const Registration& each) { return each.pollerId == Poller::kNobody; });
    // A thread that still waits registers anew, and so learns of the failure.
    if (nLost != 0) m_pAttachment->event->OfferSource(m_hAttachment);
}

bool PollSource::Register(HANDLE hAttachment, Poller& poller) {
    const ObjectRef<Attachment> attachment(hAttachment);
    if (!attachment) return true;
    PollSource& source = *attachment->pSource;
    const std::lock_guard lock(source.m_lock);
    if (source.m_hAttachment != hAttachment || source.FindRegistration(poller)) return true;

    std::erase_if(source.m_registrations,
                  [](const Registration& old) { return !old.pPoller->IsCurrent(old.pollerId); });
    Registration registration{&poller, poller.GetId(), 0};
    if (!source.SetEvents(registration, source.Interest())) return FailFromErrno();
    source.m_registrations.push_back(registration);
    return true;
}

void PollSource::Deliver(std::span<const epoll_event> reports, Poller& poller,
                         std::span<Waitable* const> awaited) {
    struct Ready {
        ptrdiff_t nIndex;
        HANDLE hAttachment;
        uint32_t dwEvents;
    };
    const auto indexOf = [&](HANDLE hAttachment) -> ptrdiff_t {
        if (reports.size() == 1) return 0;
        const ObjectRef<Attachment> attachment(hAttachment);
        if (!attachment) return 0;
        return std::find(awaited.begin(), awaited.end(), &*attachment->event) - awaited.begin();
    };

    std::array<Ready, kMaxReports> buffer;
    size_t nReady = 0;
    for (const epoll_event& report : reports) {
        HANDLE hKey = report.data.ptr;
        if (hKey) buffer[nReady++] = {indexOf(hKey), hKey, report.events};
    }
    // The first event to be set ends the wait, and that has to be the one with the lowest index.
    const std::span ready(buffer.data(), nReady);
    std::sort(ready.begin(), ready.end(),
              [](const Ready& left, const Ready& right) { return left.nIndex < right.nIndex; });

    for (const Ready& item : ready) {
        const ObjectRef<Attachment> attachment(item.hAttachment);
        if (!attachment) continue;
        PollSource& source = *attachment->pSource;
        const std::lock_guard lock(source.m_lock);
        Registration* pRegistration = source.FindRegistration(poller);
        if (pRegistration && source.m_hAttachment == item.hAttachment) {
            source.OnReport(*pRegistration, item.dwEvents);
        }
    }
}

void PollSource::OnReport(Registration& registration, uint32_t dwEvents) {
    const uint32_t dwInterest = Interest();
    const uint32_t dwWanted = dwInterest ? dwEvents & (dwInterest | EPOLLERR | EPOLLHUP) : 0;
    // Only now, for what has been recorded is mostly re-armed before the thread sleeps again.
    if (dwWanted != dwEvents) SetEvents(registration, dwInterest);
    if (dwWanted == 0) return;

    const Verdict verdict = OnReady(dwWanted);
    if (verdict == Verdict::kUnwanted) {
        for (Registration& each : m_registrations) {
            SetEvents(each, 0);
        }
        return;
    }
    if (verdict == Verdict::kSignal) m_pAttachment->event->Store(true);
    Rearm();
}

PollSource::Registration* PollSource::FindRegistration(const Poller& poller) {
    for (Registration& registration : m_registrations) {
        if (registration.pollerId == poller.GetId()) return &registration;
    }
    return nullptr;
}

bool PollSource::SetEvents(Registration& registration, uint32_t dwEvents) {
    const bool bChanged = registration.pPoller->Change(registration.pollerId, m_fd, m_hAttachment,
                                                       registration.dwEvents, dwEvents);
    if (bChanged) registration.dwEvents = dwEvents;
    return bChanged;
}

}  // namespace platform

#include "platform/linux/timesource.h"

#include <algorithm>
#include <atomic>

#include "platform/linux/testclock.h"
#include "platform/linux/waiter.h"

namespace platform {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

namespace {

// How far the test clock is ahead of the kernel's clocks.
std::atomic<nanoseconds::rep> g_nMonotonicLead{0};
std::atomic<FileTimeUnits::rep> g_nWallLead{0};

template <typename Duration>
Duration ReadKernelClock(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return seconds(now.tv_sec) + duration_cast<Duration>(nanoseconds(now.tv_nsec));
}

}  // namespace

nanoseconds MonotonicNow() {
    return ReadKernelClock<nanoseconds>(CLOCK_MONOTONIC) + nanoseconds(g_nMonotonicLead);
}

FileTimeUnits WallNow() {
    return ReadKernelClock<FileTimeUnits>(CLOCK_REALTIME) + FileTimeUnits(g_nWallLead);
}

timespec ToKernelTime(nanoseconds time) {
    const nanoseconds kernelTime = std::max(time - nanoseconds(g_nMonotonicLead), nanoseconds(0));
    return {duration_cast<seconds>(kernelTime).count(), (kernelTime % seconds(1)).count()};
}

void AdvanceClock(uint64_t nMilliseconds) {
    const milliseconds step(nMilliseconds);
    // Wall time first: a thread whose wait ends here must find that it has moved too.
    g_nWallLead += FileTimeUnits(step).count();
    g_nMonotonicLead += nanoseconds(step).count();
    Waiter::RecheckDeadlines();
}

void SetSystemClock(int64_t nUnixMilliseconds) {
    const auto now = ReadKernelClock<FileTimeUnits>(CLOCK_REALTIME);
    g_nWallLead = (milliseconds(nUnixMilliseconds) - now).count();
}

}  // namespace platform

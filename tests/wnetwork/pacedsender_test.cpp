#include "wnetwork/udp/pacedSender.h"

#include <gtest/gtest.h>

namespace {

TEST(PacedSender, AllowsWhatTheWindowHasEarned) {
    constexpr uint64_t kStartUs = 5'000'000'000'000;
    WNET_NETWORK::PacedSender pacer;
    pacer.setBitrate(TRUE, 8'000'000);  // a byte in every microsecond
    EXPECT_TRUE(pacer.CanSend(1000, kStartUs)) << "begins a window, and does not count in it";

    const struct {
        int64_t nAtUs;
        uint32_t dwRefund;
        bool bAllowed;
        const char* pszWhy;
    } kSteps[] = {
        {0, 0, true, "the window's first"},
        {-1, 0, false, "a time from before the window earns nothing"},
        {999, 0, false, "1000 sent"},
        {1000, 0, true, "1000 earned"},
        {1001, 1000, true, "the refund makes room"},
        {1002, 2000, false, "a refund of everything is ignored"},
        {2000, 0, true, "earned, and the window ends"},
        {2000, 0, true, "the next window's first"},
        {2001, 0, false, "its second"},
    };
    for (const auto& step : kSteps) {
        pacer.Refund(step.dwRefund);
        EXPECT_EQ(pacer.CanSend(1000, kStartUs + step.nAtUs) != FALSE, step.bAllowed)
            << step.pszWhy;
    }

    pacer.setBitrate(TRUE, 0);
    EXPECT_FALSE(pacer.CanSend(1000, kStartUs + 4000));
    EXPECT_TRUE(pacer.CanSend(1000, kStartUs + 4000)) << "a refusal ends a window too";
    pacer.setBitrate(FALSE, 0);
    EXPECT_TRUE(pacer.CanSend(1000, kStartUs + 4000));
}

}  // namespace

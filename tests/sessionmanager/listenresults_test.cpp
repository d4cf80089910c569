// What the listens' operations return, as the host's header promises it.
#include <gtest/gtest.h>

#include "tests/support/sessionhost.h"

namespace {

using namespace test;

TEST(SessionListens, LeaveTheReasonOfAFailureInTheLastError) {
    SessionHost host;
    const uint32_t dwTcp = host->ListenTcp(0, kSessionPort, TRUE);
    const uint32_t dwUdp = host->ListenUdp(0, kSessionPort, TRUE);
    ASSERT_NE(dwTcp, 0U);
    ASSERT_NE(dwUdp, 0U);

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(host->ListenTcp(0, kSessionPort, TRUE), 0U);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEADDRINUSE));
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(host->ListenUdp(0, kSessionPort, FALSE), 0U);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEADDRINUSE));

    // A TCP listen's removal does not look at the id; a UDP listen's does.
    EXPECT_EQ(host->RemoveTcpListen(dwTcp + 1), S_OK);
    EXPECT_EQ(host->RemoveTcpListen(dwTcp), S_OK);
    EXPECT_EQ(host->RemoveUdpListen(dwUdp + 1), E_INVALIDARG);
    EXPECT_EQ(host->RemoveUdpListen(dwUdp), S_OK);
    EXPECT_EQ(host->RemoveUdpListen(dwUdp), E_INVALIDARG);
}

}  // namespace

#include "wnetwork/udp/pacedSender.h"

#include "baselib/timeutil.h"
#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {
namespace {

// The bit rate of one byte in a microsecond.
constexpr uint64_t kBytePerMicrosecond = 8'000'000;

}  // namespace

void PacedSender::setBitrate(BOOL bPacedCtr, uint32_t dwBitrate) {
    m_nCheckIntervalUs = kCheckIntervalUs;
    m_dwBitrate = dwBitrate;
    m_bPacedCtr = bPacedCtr != FALSE;
    WNET_LOG("setBitrate bPacedCtr = %d,m_dwBitrate = %llu,m_dwCheckInterval = %llu\n", bPacedCtr,
             uint64_t{dwBitrate}, uint64_t{m_nCheckIntervalUs});
}

BOOL PacedSender::CanSend(uint32_t dwBytes) {
    return CanSend(dwBytes, VIDIZAVO::GetMicroSeconds());
}

BOOL PacedSender::CanSend(uint32_t dwBytes, uint64_t nNowUs) {
    if (!m_bPacedCtr) return TRUE;
    uint64_t nStartUs = m_nWindowStartUs;
    // Another thread may have begun a window since the caller read the clock.
    const uint64_t nElapsedUs = nNowUs > nStartUs ? nNowUs - nStartUs : 0;
    const uint64_t nEarned = m_dwBitrate * nElapsedUs / kBytePerMicrosecond;

    uint64_t nSent = m_nBytesInWindow;
    while (nSent <= nEarned && !m_nBytesInWindow.compare_exchange_weak(nSent, nSent + dwBytes)) {
    }
    if (nElapsedUs >= m_nCheckIntervalUs &&
        m_nWindowStartUs.compare_exchange_strong(nStartUs, nNowUs)) {
        m_nBytesInWindow = 0;
    }
    return nSent <= nEarned;
}

void PacedSender::Refund(uint32_t dwBytes) {
    uint64_t nSent = m_nBytesInWindow;
    while (nSent > dwBytes && !m_nBytesInWindow.compare_exchange_weak(nSent, nSent - dwBytes)) {
    }
}

}  // namespace WNET_NETWORK

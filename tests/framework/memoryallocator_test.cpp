#include "framework/memoryallocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "kestrum/refptr.h"
#include "platform/memorystatus.h"
#include "tests/framework/frameworklogcapture.h"

namespace {

constexpr uint32_t kLargest = 0x21C0000;

class BufferPool : public test::FrameworkLogTest {
protected:
    void SetUp() override { ASSERT_TRUE(m_pool.Init(128, kLargest, 2)); }

    RefPtr<IWBuffer> Alloc(uint32_t dwSize) {
        RefPtr<IWBuffer> buffer;
        EXPECT_EQ(m_pool.Alloc(dwSize, buffer.Receive()), S_OK);
        return buffer;
    }

    CMemoryAllocator m_pool{nullptr};
};

TEST_F(BufferPool, ServesTheSmallestClassThatFits) {
    EXPECT_TRUE(m_capture.WaitFor("128,MaxSize = 35389440,IncCount = 2,ArraySize = 20,Shift = 7."));
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 128}, {128, 128}, {129, 256}, {kLargest, 64 << 20}};
    for (const auto& [dwAsked, dwExpected] : cases) {
        uint32_t dwSize = 0;
        EXPECT_EQ(Alloc(dwAsked)->GetBufferSize(&dwSize), S_OK);
        EXPECT_EQ(dwSize, dwExpected);
    }
    IWBuffer* pBuffer = nullptr;
    EXPECT_EQ(m_pool.Alloc(kLargest + 1, &pBuffer), E_OUTOFMEMORY);
    EXPECT_TRUE(m_capture.WaitFor("size 35389441 out of maxsize 35389440."));
    EXPECT_EQ(m_pool.Alloc(1, nullptr), E_POINTER);
    EXPECT_FALSE(m_pool.Init(128, 0x80000001, 2));
    EXPECT_EQ(m_pool.Alloc(1, &pBuffer), E_OUTOFMEMORY);
}

TEST_F(BufferPool, ReportsTheMemoryAtEveryGrowth) {
    ASSERT_TRUE(m_pool.Init(128, kLargest, 2, 100, 3));
    const RefPtr<IWBuffer> held[] = {Alloc(1),   Alloc(1),   Alloc(1),       Alloc(200),
                                     Alloc(200), Alloc(200), Alloc(1 << 20), Alloc(1 << 20)};
    FRAMEWORK_LOG("done");
    ASSERT_TRUE(m_capture.WaitFor("done"));
    EXPECT_EQ(m_capture.Count("GlobalMemoryStatus:"), 5U);
    EXPECT_EQ(m_capture.Count("ProcessMemoryInfo:"), 5U);

    const auto system = platform::QuerySystemMemory().value();
    const auto process = platform::QueryProcessMemory().value();
    EXPECT_LE(system.dwLoadPercent, 100U);
    EXPECT_GE(system.nTotalVirtual, system.nAvailableVirtual);
    EXPECT_GT(system.nTotalPhysical, process.nWorkingSet);
    EXPECT_GT(process.nWorkingSet, 2U << 20);
}

TEST_F(BufferPool, BuffersCheckTheirBoundsAndComeBackClean) {
    RefPtr<IWBuffer> buffer = Alloc(1);
    const std::vector<uint8_t> bytes(129, 0xAB);
    EXPECT_EQ(buffer->SetData(bytes.data(), 120), S_OK);
    EXPECT_EQ(buffer->SetData(bytes.data(), 129), E_OUTOFMEMORY);
    EXPECT_EQ(buffer->Append(bytes.data(), 9), E_OUTOFMEMORY);
    EXPECT_EQ(buffer->Append(nullptr, 1), E_POINTER);
    EXPECT_EQ(buffer->Append("12345678", 8), S_OK);
    EXPECT_EQ(buffer->DataLen(), 128U);
    EXPECT_EQ(buffer->Buffer()[120], '1');
    buffer->SetDataLen(0xFFFFFFFF);
    EXPECT_EQ(buffer->Append(bytes.data(), 2), E_OUTOFMEMORY);
    buffer->SetUserData(9);

    void* pSame = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IMemoryAllocator, &pSame), E_NOINTERFACE);
    ASSERT_EQ(buffer->QueryInterface(IID_IWBuffer, &pSame), S_OK);
    EXPECT_EQ(buffer->Release(), 1U);
    buffer.Reset();

    buffer = Alloc(1);
    ASSERT_EQ(buffer.Get(), pSame);
    uint32_t dwUserData = 1;
    EXPECT_EQ(buffer->GetUserData(&dwUserData), S_OK);
    EXPECT_EQ(dwUserData, 0U);
    EXPECT_EQ(buffer->DataLen(), 0U);
    EXPECT_EQ(std::count(buffer->Buffer(), buffer->Buffer() + 128, 0), 128);
}

TEST_F(BufferPool, NeverGivesTwoThreadsOneBuffer) {
    std::vector<std::jthread> threads;
    for (uint8_t bMark = 1; bMark <= 4; ++bMark) {
        threads.emplace_back([this, bMark] {
            for (int i = 0; i < 5000; ++i) {
                const RefPtr<IWBuffer> buffer = Alloc(1);
                buffer->Append(&bMark, 1);
                ASSERT_EQ(buffer->DataLen(), 1U);
                ASSERT_EQ(*buffer->Buffer(), bMark);
            }
        });
    }
}

}  // namespace

#include "baselib/wmemoryallocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

namespace VIDIZAVO {
namespace {

TEST(WMemoryAllocator, ServesTheSmallestClassThatFits) {
    const struct {
        uint32_t dwSmallest, dwLargest, dwRequest, dwCapacity;
    } cases[] = {
        {256, 0x20000, 0, 256},         {256, 0x20000, 1, 256},
        {256, 0x20000, 256, 256},       {256, 0x20000, 257, 512},
        {256, 0x20000, 1500, 2048},     {256, 0x20000, 2048, 2048},
        {256, 0x20000, 131072, 131072}, {256, 0x20000, 131073, 0},
        {256, 0x20000, UINT32_MAX, 0},  {300, 1000, 1, 256},
        {300, 1000, 1000, 1024},        {300, 1000, 1001, 0},
        {256, 100, 100, 256},
    };
    WMemoryAllocator allocator;
    for (const auto& c : cases) {
        ASSERT_TRUE(allocator.Init(c.dwSmallest, c.dwLargest, 4));
        const auto pBuffer = allocator.AllocOwned(c.dwRequest);
        EXPECT_EQ(pBuffer ? pBuffer->GetCapacity() : 0, c.dwCapacity) << c.dwRequest;
    }
}

TEST(WMemoryAllocator, ServesNothingWithoutClassesOrBuffers) {
    WMemoryAllocator allocator;
    EXPECT_EQ(allocator.Alloc(0), nullptr);
    EXPECT_FALSE(allocator.Init(0, 1024, 4));
    EXPECT_FALSE(allocator.Init(256, UINT32_MAX, 4));
    EXPECT_FALSE(allocator.Init(256, 1024, 4, 2048, 1));
    EXPECT_EQ(allocator.Alloc(1), nullptr);

    // With no growth there are only the buffers that were made in advance.
    ASSERT_TRUE(allocator.Init(256, 1024, 0, 512, 1));
    EXPECT_FALSE(allocator.AllocOwned(256));
    EXPECT_TRUE(allocator.AllocOwned(512));
    allocator.Clear();
    EXPECT_EQ(allocator.Alloc(512), nullptr);
}

TEST(WMemoryAllocator, TheLastReleaseGivesTheBufferBackClean) {
    WMemoryAllocator allocator;
    ASSERT_TRUE(allocator.Init(256, 1024, 10));
    WBuffer* pBuffer = allocator.Alloc(10);
    pBuffer->m_pNext = pBuffer;
    pBuffer->m_userData = pBuffer->m_lastingUserData = 1;
    pBuffer->m_dwLength = pBuffer->m_dwOffset = 1;
    EXPECT_EQ(pBuffer->AddRef(), 2);
    EXPECT_EQ(pBuffer->Release(), 1);
    EXPECT_NE(allocator.AllocOwned(10).Get(), pBuffer);
    EXPECT_EQ(pBuffer->Release(), 0);

    ASSERT_EQ(allocator.Alloc(10), pBuffer);
    EXPECT_NE(allocator.AllocOwned(10).Get(), pBuffer);
    EXPECT_FALSE(pBuffer->m_pNext || pBuffer->m_userData);
    EXPECT_FALSE(pBuffer->m_dwLength || pBuffer->m_dwOffset);
    EXPECT_EQ(pBuffer->m_lastingUserData, 1u);
    EXPECT_EQ(pBuffer->Release(), 0);
}

void FillAndCheck(WMemoryAllocator& allocator, uint8_t mark) {
    std::vector<RefPtr<WBuffer>> buffers;
    for (uint32_t dwSize = 0; dwSize <= 1024; dwSize += 32) {
        const auto& pBuffer = buffers.emplace_back(allocator.AllocOwned(dwSize));
        std::fill_n(pBuffer->GetData(), pBuffer->GetCapacity(), mark);
    }
    for (const auto& pBuffer : buffers) {
        const uint8_t* pData = pBuffer->GetData();
        const ptrdiff_t nSize = pBuffer->GetCapacity();
        ASSERT_EQ(std::count(pData, pData + nSize, mark), nSize);
    }
}

TEST(WMemoryAllocator, BuffersOfDifferentThreadsNeverOverlap) {
    WMemoryAllocator allocator;
    ASSERT_TRUE(allocator.Init(256, 1024, 3));
    std::array<std::jthread, 4> threads;
    for (size_t nMark = 0; nMark < threads.size(); ++nMark) {
        threads[nMark] = std::jthread([&, nMark] {
            for (int i = 0; i < 50; ++i) {
                FillAndCheck(allocator, static_cast<uint8_t>(nMark));
            }
        });
    }
}

}  // namespace
}  // namespace VIDIZAVO

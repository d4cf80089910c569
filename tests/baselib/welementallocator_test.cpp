#include "baselib/welementallocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace VIDIZAVO {
namespace {

struct alignas(64) Tracked {
    static inline int nAlive = 0;
    static inline bool bOutOfMemory = false;

    Tracked() {
        if (bOutOfMemory) throw std::bad_alloc();
        ++nAlive;
    }
    ~Tracked() { --nAlive; }

    int nValue = 0;
};

TEST(WElementAllocator, HandsOutUnusedRecordsDownwardsThenTheLongestFree) {
    WElementAllocator<int> pool(10);
    int* pFirst = pool.Alloc();
    int* pSecond = pool.Alloc();
    pool.Free(pFirst);
    pool.Free(pSecond);

    std::vector<int*> block = {pFirst, pSecond};
    std::generate_n(std::back_inserter(block), 8, [&] { return pool.Alloc(); });
    EXPECT_EQ(std::adjacent_find(block.begin(), block.end(), std::less_equal()), block.end());
    EXPECT_EQ(pool.Alloc(), pFirst);

    ASSERT_TRUE(pool.Grow(1));
    EXPECT_EQ(std::count(block.begin(), block.end(), pool.Alloc()), 0);
    EXPECT_EQ(pool.Alloc(), pSecond);
    EXPECT_EQ(std::count(block.begin(), block.end(), pool.Alloc()), 0);
}

TEST(WElementAllocator, ARecordLivesFromItsFirstUseToFreeAll) {
    WElementAllocator<Tracked> pool(2);
    for (int nLife = 0; nLife < 2; ++nLife) {
        pool.AllocOwned()->nValue = 7;
        EXPECT_EQ(Tracked::nAlive, 1);
        EXPECT_EQ(pool.Alloc()->nValue, 0);
        EXPECT_EQ(pool.Alloc()->nValue, 7);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.Alloc()) % alignof(Tracked), 0u);
        EXPECT_EQ(Tracked::nAlive, 3);
        pool.FreeAll();
        EXPECT_EQ(Tracked::nAlive, 0);
    }
}

TEST(WElementAllocator, FailureGivesNullAndLeavesThePoolUsable) {
    EXPECT_EQ(WElementAllocator<int>(0).Alloc(), nullptr);

    WElementAllocator<Tracked> pool(2);
    Tracked::bOutOfMemory = true;
    EXPECT_EQ(pool.AllocOwned(), nullptr);
    Tracked::bOutOfMemory = false;
    EXPECT_NE(pool.Alloc(), nullptr);
    pool.FreeAll();
    EXPECT_EQ(Tracked::nAlive, 0);
}

}  // namespace
}  // namespace VIDIZAVO

/*
 * Tests two bounded queues that pass pointers to records. SimpleMsgQueue is driven from one
 * thread, which checks its order, its limit and its reopening. WMsgQueue is tested with several
 * producers and one consumer, and for what closing does to its records and to waiting calls.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "baselib/simplemsgqueue.h"
#include "baselib/wmsgqueue.h"
#include "tests/support/wait.h"

namespace VIDIZAVO {
namespace {

TEST(SimpleMsgQueue, KeepsOrderAndCountAcrossTheWrap) {
    constexpr unsigned kCapacity = 1000;
    // Three times the capacity, so that the second loop sends 2000 more records through a queue
    // that stays full.
    std::vector<int> records(3 * kCapacity);
    // No capacity is given, so the first refused push, at i = 1000, also checks the default.
    SimpleMsgQueue<int> queue;
    unsigned nCount = 0;
    for (unsigned i = 0; i < kCapacity; ++i) {
        ASSERT_TRUE(queue.PushMsg(&records[i], &nCount));
        ASSERT_EQ(nCount, i + 1);
    }
    for (unsigned i = kCapacity; i < records.size(); ++i) {
        ASSERT_FALSE(queue.PushMsg(&records[i]));
        ASSERT_EQ(queue.PopMsg(), &records[i - kCapacity]);
        ASSERT_TRUE(queue.PushMsg(&records[i]));
    }
    for (unsigned nLeft = kCapacity; nLeft > 0; --nLeft) {
        // The last 1000 records remain: the first pass expects records[2000] and a count of 999.
        ASSERT_EQ(queue.PopMsg(0, &nCount), &records[records.size() - nLeft]);
        ASSERT_EQ(nCount, nLeft - 1);
    }
    EXPECT_EQ(queue.PopMsg(), nullptr);
}

TEST(SimpleMsgQueue, ClosesAndOpensAgainWithNothingLeftOver) {
    int nFirst = 1;
    int nSecond = 2;
    int nCopy = 0;
    SimpleMsgQueue<int> queue(4);
    EXPECT_FALSE(queue.PeekMsg(&nCopy));
    ASSERT_TRUE(queue.PushMsg(&nFirst) && queue.PushMsg(&nSecond) && queue.PeekMsg(&nCopy));
    EXPECT_EQ(nCopy, nFirst);

    // Closing without a callback puts the records out of reach but does not drop them. After Open,
    // the next Close hands both to its callback.
    queue.Close();
    EXPECT_FALSE(queue.PushMsg(&nFirst));
    EXPECT_FALSE(queue.PeekMsg(&nCopy));
    EXPECT_EQ(queue.PopMsg(), nullptr);

    queue.Open();
    std::vector<int> disposed;
    queue.Close([&](int* pRecord) {
        disposed.push_back(*pRecord);
        // The queue is already closed while the callback runs, so a push from there would be
        // refused.
        EXPECT_TRUE(queue.IsClosed());
    });
    EXPECT_EQ(disposed, (std::vector{1, 2}));

    queue.Open();
    ASSERT_TRUE(queue.PushMsg(&nSecond));
    EXPECT_EQ(queue.PopMsg(), &nSecond);
}

TEST(WMsgQueue, DeliversEachProducersRecordsOnceAndInOrder) {
    struct Record {
        int nProducer;
        int nNumber;
    };
    constexpr int kProducers = 3;
    constexpr int kRecords = 500;
    WElementAllocator<Record> pool(4);
    WMsgQueue<Record> queue(64);
    std::array<std::jthread, kProducers> producers;
    for (int nProducer = 0; nProducer < kProducers; ++nProducer) {
        producers[nProducer] = std::jthread([&, nProducer] {
            for (int i = 0; i < kRecords; ++i) {
                Record* pRecord = pool.Alloc();
                *pRecord = {nProducer, i};
                // The 1500 records share 64 places, so a producer tries again until the consumer
                // has made room.
                ASSERT_TRUE(test::WaitUntil([&] { return queue.PushMsg(pRecord); }));
            }
        });
    }
    std::array<int, kProducers> next{};
    for (int i = 0; i < kProducers * kRecords; ++i) {
        const auto pRecord = pool.Adopt(queue.PopMsg(test::kPatienceMs));
        ASSERT_TRUE(pRecord);
        // Order holds only within one producer. The array keeps the number due from each, so a
        // lost, repeated or swapped record fails here.
        ASSERT_EQ(pRecord->nNumber, next[pRecord->nProducer]++);
    }
    EXPECT_EQ(queue.PopMsg(0), nullptr);
}

TEST(WMsgQueue, CloseReturnsTheRecordsAndEndsEveryWait) {
    WElementAllocator<int> pool(1);
    WMsgQueue<int> queue(2);
    queue.SetReturnPool(&pool);
    int* pRecord = pool.Alloc();
    ASSERT_TRUE(queue.PushMsg(pRecord));
    queue.Close();
    // Getting the same address again shows that Close gave the queued record back to the pool.
    EXPECT_EQ(pool.Alloc(), pRecord);
    EXPECT_FALSE(queue.PushMsg(pRecord));
    // The first wait still gets the semaphore's unit, the second the closed event.
    EXPECT_EQ(queue.PopMsg(INFINITE), nullptr);
    EXPECT_EQ(queue.PopMsg(INFINITE), nullptr);
}

}  // namespace
}  // namespace VIDIZAVO

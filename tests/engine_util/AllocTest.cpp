#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine_util/BlockPool.h"
#include "engine_util/QD_AllocManager.h"

namespace {
constexpr size_t kArena = QD_AllocManager::kArenaSize;
using QD_AllocManagerTest = CleanStateTest;
}  // namespace

TEST_F(QD_AllocManagerTest, RoundsUpToFourAndZeroTakesFour) {
    QD_AllocManager scratch;
    void* a = scratch.alloc(5);
    EXPECT_EQ(scratch.arenaUsed(), 8u);
    void* b = scratch.alloc(0);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(scratch.arenaUsed(), 12u);
    EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 8);
    EXPECT_EQ(scratch.free(&b), 1);
    EXPECT_EQ(scratch.free(&a), 1);
    EXPECT_EQ(scratch.arenaUsed(), 0u);
}

// Released out of order, a block waits until everything above it is released.
TEST_F(QD_AllocManagerTest, OutOfOrderReleaseRollsBackInStackOrder) {
    QD_AllocManager scratch;
    char* a = static_cast<char*>(scratch.alloc(100));
    char* b = static_cast<char*>(scratch.alloc(40));
    char* keepA = a;
    EXPECT_EQ(scratch.free(&a), 1);
    EXPECT_EQ(a, keepA);  // only marked
    EXPECT_EQ(scratch.arenaUsed(), 140u);
    EXPECT_EQ(scratch.liveBlocks(), 2u);
    EXPECT_EQ(scratch.free(&b), 1);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(scratch.arenaUsed(), 0u);
    EXPECT_EQ(scratch.liveBlocks(), 0u);
    EXPECT_EQ(scratch.bytesInUse(), 0u);
    EXPECT_EQ(scratch.peakBytes(), 140u);
    // The next block reuses the bottom of the arena.
    char* c = static_cast<char*>(scratch.alloc(4));
    EXPECT_EQ(c, keepA);
    scratch.free(&c);
}

TEST_F(QD_AllocManagerTest, BadReleasesReturnZeroAndLog) {
    QD_AllocManager scratch;
    void* a = scratch.alloc(16);
    void* copy = a;
    EXPECT_EQ(scratch.free(&a), 1);
    EXPECT_EQ(scratch.free(&copy), 0);  // twice
    int local = 0;
    int* stranger = &local;
    EXPECT_EQ(scratch.free(&stranger), 0);
    int* none = nullptr;
    EXPECT_EQ(scratch.free(&none), 0);
    EXPECT_EQ(scratch.free(static_cast<int**>(nullptr)), 0);
    EXPECT_TRUE(log_.contains("AllocManager free fail!"));

    // A block marked for release cannot be released again.
    void* low = scratch.alloc(8);
    void* high = scratch.alloc(8);
    void* lowCopy = low;
    EXPECT_EQ(scratch.free(&low), 1);
    EXPECT_EQ(scratch.free(&lowCopy), 0);
    EXPECT_EQ(scratch.free(&high), 1);
    EXPECT_EQ(scratch.liveBlocks(), 0u);
}

// The arena holds exactly 2 MiB; what does not fit comes from the heap, zeroed, and can be
// released in any order without moving the arena top.
TEST_F(QD_AllocManagerTest, TwoMebibyteBoundAndHeapFallback) {
    QD_AllocManager scratch;
    uint8_t* all = static_cast<uint8_t*>(scratch.alloc(kArena));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(scratch.isArenaBlock(all));
    EXPECT_EQ(scratch.arenaUsed(), kArena);
    std::memset(all, 0xEE, kArena);
    EXPECT_FALSE(log_.contains("QD_AllocManager is full!"));

    uint64_t heapBefore = QD_AllocManager::heapAllocCount.load();
    uint8_t* extra = static_cast<uint8_t*>(scratch.alloc(1));
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(scratch.isArenaBlock(extra));
    EXPECT_EQ(QD_AllocManager::heapAllocCount.load(), heapBefore + 1);
    EXPECT_TRUE(log_.contains("QD_AllocManager is full!"));
    uint8_t* big = static_cast<uint8_t*>(scratch.alloc(3 * kArena));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big[0] | big[3 * kArena - 1] | extra[0], 0);
    EXPECT_EQ(scratch.bytesInUse(), kArena + 4 + 3 * kArena);

    EXPECT_EQ(scratch.free(&extra), 1);  // under another block, but from the heap: released at once
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(scratch.arenaUsed(), kArena);
    EXPECT_EQ(scratch.free(&all), 1);  // marked: the heap block above it is still live
    EXPECT_EQ(scratch.arenaUsed(), kArena);
    EXPECT_EQ(scratch.free(&big), 1);
    EXPECT_EQ(scratch.arenaUsed(), 0u);
    EXPECT_EQ(scratch.liveBlocks(), 0u);

    // One byte under the bound still fits after a small block.
    void* small = scratch.alloc(4);
    void* rest = scratch.alloc(kArena - 4);
    EXPECT_TRUE(scratch.isArenaBlock(rest));
    scratch.free(&rest);
    scratch.free(&small);
}

// Sizes whose rounding to 4 would wrap are refused instead of handing out memory past the arena.
TEST_F(QD_AllocManagerTest, OverflowingSizesAreRefused) {
    QD_AllocManager scratch;
    void* keep = scratch.alloc(64);
    for (size_t size :
         {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX - 2, SIZE_MAX - 3, static_cast<size_t>(PTRDIFF_MAX)}) {
        EXPECT_EQ(scratch.alloc(size), nullptr) << size;
    }
    EXPECT_TRUE(log_.contains("error to QD_AllocManager::alloc!"));
    EXPECT_EQ(scratch.arenaUsed(), 64u);
    EXPECT_EQ(scratch.liveBlocks(), 1u);
    scratch.free(&keep);
}

TEST_F(QD_AllocManagerTest, DestructorReleasesLeftoversAndReports) {
    {
        QD_AllocManager scratch;
        scratch.alloc(10);
        scratch.alloc(3 * kArena);  // from the heap; freed by the destructor (asan checks the leak)
    }
    EXPECT_TRUE(log_.contains("memory leak !!!!!!!"));
    EXPECT_TRUE(log_.contains("=============== print alloc manager info! ==============="));
}

// Threads taking and giving back in their own stack order end with nothing in use.
TEST_F(QD_AllocManagerTest, ManyThreadsLeaveNothingInUse) {
    QD_AllocManager& scratch = QD_AllocManager::getInstance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&scratch, t] {
            std::mt19937 rng(t);
            for (int round = 0; round < 500; ++round) {
                std::vector<uint8_t*> mine;
                int depth = 1 + static_cast<int>(rng() % 6);
                for (int i = 0; i < depth; ++i) {
                    size_t size = 1 + rng() % 4000;
                    auto* p = static_cast<uint8_t*>(scratch.alloc(size));
                    ASSERT_NE(p, nullptr);
                    std::memset(p, t, size);
                    mine.push_back(p);
                }
                while (!mine.empty()) {
                    EXPECT_EQ(mine.back()[0], t);
                    EXPECT_EQ(scratch.free(&mine.back()), 1);
                    mine.pop_back();
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(scratch.bytesInUse(), 0u);
    EXPECT_EQ(scratch.arenaUsed(), 0u);
    EXPECT_EQ(scratch.liveBlocks(), 0u);
}

TEST(BlockPool, SmallAllocationsAreAlignedAndChain) {
    BlockPool* pool = createBlockPool(1024);
    ASSERT_NE(pool, nullptr);
    size_t limit = blockPoolSmallLimit(pool);
    EXPECT_GT(limit, 900u);
    EXPECT_LT(limit, 1024u);
    std::vector<uint8_t*> got;
    for (int i = 0; i < 50; ++i) {  // at most 800 bytes: one block
        auto* p = static_cast<uint8_t*>(blockPoolAlloc(pool, 1 + i % 13));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, i, 1 + i % 13);
        got.push_back(p);
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i][0], static_cast<uint8_t>(i));
    EXPECT_EQ(blockPoolBlockCount(pool), 1u);
    EXPECT_NE(blockPoolAlloc(pool, limit), nullptr);  // needs a second block
    EXPECT_EQ(blockPoolBlockCount(pool), 2u);
    // Many near-full requests: each makes a block; the failing blocks stop being searched.
    for (int i = 0; i < 20; ++i) ASSERT_NE(blockPoolAlloc(pool, limit), nullptr);
    EXPECT_EQ(blockPoolBlockCount(pool), 22u);
    destroyBlockPool(pool);
    EXPECT_EQ(createBlockPool(8), nullptr);
    EXPECT_EQ(blockPoolAlloc(nullptr, 8), nullptr);
}

TEST(BlockPool, LargeAllocationsGoToTheHeapWithRecords) {
    BlockPool* pool = createBlockPool(1024);
    std::vector<void*> large;
    for (int i = 0; i < 6; ++i) {
        void* p = blockPoolAlloc(pool, 2000);
        ASSERT_NE(p, nullptr);
        std::memset(p, 1, 2000);
        large.push_back(p);
        EXPECT_EQ(blockPoolLargeRecordCount(pool), static_cast<size_t>(i + 1));
        EXPECT_EQ(blockPoolLargeAt(pool, 0), p);  // the newest record is at the head
    }
    EXPECT_EQ(blockPoolLargeAt(pool, 5), large[0]);
    EXPECT_EQ(blockPoolBlockCount(pool), 1u);  // records are small allocations of the pool
    destroyBlockPool(pool);                    // asan checks that the heap blocks are freed
}

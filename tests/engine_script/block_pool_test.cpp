// The block pool of luaL_newstate's states: contents kept through every kind of resize (huge
// blocks included), aligned blocks, a freed block handed out next, and freed blocks poisoned for AddressSanitizer.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <cstddef>
#include <random>
#include <vector>

#include "engine_script/block_pool.h"

namespace {

using script::BlockPool;

struct Block {
    void* p;
    size_t size;
    unsigned char fill;
};

bool holds(const Block& b) {
    const auto* bytes = static_cast<const unsigned char*>(b.p);
    for (size_t i = 0; i < b.size; i++)
        if (bytes[i] != static_cast<unsigned char>(b.fill + i)) return false;
    return true;
}

void fill(Block& b) {
    auto* bytes = static_cast<unsigned char*>(b.p);
    for (size_t i = 0; i < b.size; i++) bytes[i] = static_cast<unsigned char>(b.fill + i);
}

// Random news, resizes within and across size classes and to and from malloc'd sizes, and frees,
// checked against what each block should hold.
TEST(BlockPool, KeepsContentsThroughResizes) {
    auto* pool = new BlockPool;
    pool->hold();
    std::mt19937 rng(3);
    std::vector<Block> blocks;
    auto size = [&] { return rng() % 4 == 0 ? 257 + rng() % 3000 : 1 + rng() % BlockPool::kLargest; };
    for (int step = 0; step < 20000; step++) {
        unsigned what = blocks.empty() ? 0 : rng() % 3;
        if (what == 0) {
            Block b{nullptr, size(), static_cast<unsigned char>(rng())};
            b.p = BlockPool::alloc(pool, nullptr, 0, b.size);
            ASSERT_NE(b.p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(b.p) % alignof(std::max_align_t), 0u);
            fill(b);
            blocks.push_back(b);
        } else {
            size_t i = rng() % blocks.size();
            Block& b = blocks[i];
            ASSERT_TRUE(holds(b)) << "step " << step;
            if (what == 1) {
                size_t nsize = size();
                void* p = BlockPool::alloc(pool, b.p, b.size, nsize);
                ASSERT_NE(p, nullptr);
                b.p = p;
                b.size = nsize < b.size ? nsize : b.size;
                ASSERT_TRUE(holds(b)) << "resize at step " << step;
                b.size = nsize;
                fill(b);
            } else {
                EXPECT_EQ(BlockPool::alloc(pool, b.p, b.size, 0), nullptr);
                blocks[i] = blocks.back();
                blocks.pop_back();
            }
        }
    }
    for (Block& b : blocks) {
        EXPECT_TRUE(holds(b));
        BlockPool::alloc(pool, b.p, b.size, 0);
    }
    BlockPool::release(pool);  // the last hold: the pool and its chunks go (a leak check sees it)
}

// One block resized up and down through pool, malloc'd and separately mapped sizes (growing and
// shrinking within the mapped sizes too), keeping its contents at each step.
TEST(BlockPool, KeepsContentsAcrossHugeSizes) {
    auto* pool = new BlockPool;
    pool->hold();
    constexpr size_t kHuge = BlockPool::kHuge;
    const size_t sizes[] = {100, 3000, kHuge, kHuge + 1, 3 * kHuge + 5, 2 * kHuge - 7, kHuge - 1, 200, 16};
    Block b{BlockPool::alloc(pool, nullptr, 0, 40), 40, 7};
    ASSERT_NE(b.p, nullptr);
    fill(b);
    for (size_t nsize : sizes) {
        void* p = BlockPool::alloc(pool, b.p, b.size, nsize);
        ASSERT_NE(p, nullptr) << nsize;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        b.p = p;
        b.size = nsize < b.size ? nsize : b.size;
        ASSERT_TRUE(holds(b)) << "resize to " << nsize;
        b.size = nsize;
        b.fill++;
        fill(b);
    }
    // a huge block made and freed directly, beside the resized one
    Block big{BlockPool::alloc(pool, nullptr, 0, 5 * kHuge), 5 * kHuge, 1};
    ASSERT_NE(big.p, nullptr);
    fill(big);
    EXPECT_TRUE(holds(b));
    EXPECT_TRUE(holds(big));
    BlockPool::alloc(pool, big.p, big.size, 0);
    BlockPool::alloc(pool, b.p, b.size, 0);
    BlockPool::release(pool);
}

// Enough small blocks to fill the first small chunks and several huge ones: each block is
// aligned, distinct and keeps its contents until it is freed.
TEST(BlockPool, SmallBlocksFillHugeChunks) {
    auto* pool = new BlockPool;
    pool->hold();
    std::vector<Block> blocks;
    size_t carved = 0;
    for (unsigned i = 0; carved < 3 * BlockPool::kHuge; i++) {
        Block b{nullptr, 16 + i % 15 * 16, static_cast<unsigned char>(i)};
        b.p = BlockPool::alloc(pool, nullptr, 0, b.size);
        ASSERT_NE(b.p, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(b.p) % alignof(std::max_align_t), 0u);
        fill(b);
        blocks.push_back(b);
        carved += b.size;
    }
    for (const Block& b : blocks) ASSERT_TRUE(holds(b));
    for (const Block& b : blocks) BlockPool::alloc(pool, b.p, b.size, 0);
    BlockPool::release(pool);
}

TEST(BlockPool, FreedBlockIsHandedOutNext) {
    auto* pool = new BlockPool;
    pool->hold();
    void* a = BlockPool::alloc(pool, nullptr, 0, 40);
    void* b = BlockPool::alloc(pool, nullptr, 0, 48);  // the same class as 40
    EXPECT_NE(a, b);
    BlockPool::alloc(pool, a, 40, 0);
    EXPECT_EQ(BlockPool::alloc(pool, nullptr, 0, 33), a);
    // a resize within the class keeps the block
    EXPECT_EQ(BlockPool::alloc(pool, a, 33, 47), a);
    BlockPool::alloc(pool, a, 47, 0);
    BlockPool::alloc(pool, b, 48, 0);
    BlockPool::release(pool);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(BlockPoolDeathTest, UseAfterFreeIsReported) {
    EXPECT_DEATH(
        {
            auto* pool = new BlockPool;
            pool->hold();
            auto* p = static_cast<volatile char*>(BlockPool::alloc(pool, nullptr, 0, 64));
            BlockPool::alloc(pool, const_cast<char*>(p), 64, 0);
            p[8] = 1;
        },
        "use-after-poison");
}
#endif

}  // namespace

/*
 * Hands out memory that is released only as a whole. Small requests are cut from a chain of equal
 * blocks by moving a pointer, while larger ones go to malloc and are remembered in a list. The
 * pool's own fields sit at the start of its first block, and the records of the large list are
 * themselves small allocations inside the blocks. destroyBlockPool must therefore run after the
 * last use of any memory from the pool.
 */
#include "engine_util/BlockPool.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kAlign = 16;
constexpr size_t kLargeSlotsSearched = 5;

struct BlockHeader {
    uint8_t* next;  // next free byte
    uint8_t* end;
    BlockHeader* nextBlock;
    uint32_t failed;
};

struct LargeRecord {
    LargeRecord* next;
    void* address;
};

uint8_t* align8(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 7) & ~static_cast<uintptr_t>(7));
}

void* allocBlock(size_t size) {
    // aligned_alloc gets a multiple of the alignment: 100 becomes 112. The bytes added stay beyond
    // the block's end pointer and are not handed out.
    size_t rounded = (size + kAlign - 1) & ~(kAlign - 1);
    return std::aligned_alloc(kAlign, rounded);
}

}  // namespace

// The first block: block fields, then pool fields, then free space.
struct BlockPool {
    BlockHeader head;
    size_t blockSize;
    size_t smallLimit;
    BlockHeader* current;
    LargeRecord* large;
};

BlockPool* createBlockPool(size_t blockSize) {
    // The upper bound keeps the rounding in allocBlock from wrapping around.
    if (blockSize < sizeof(BlockPool) + 8 || blockSize > SIZE_MAX - kAlign) return nullptr;
    auto* pool = static_cast<BlockPool*>(allocBlock(blockSize));
    if (!pool) return nullptr;
    uint8_t* base = reinterpret_cast<uint8_t*>(pool);
    pool->head.next = base + sizeof(BlockPool);
    pool->head.end = base + blockSize;
    pool->head.nextBlock = nullptr;
    pool->head.failed = 0;
    pool->blockSize = blockSize;
    // Measured on the first block, whose fields take the most room, so a request within the limit
    // also fits a fresh block. With 8-byte pointers BlockPool takes 64 bytes, and blocks of 4096
    // give a limit of 4032.
    pool->smallLimit = blockSize - sizeof(BlockPool);
    pool->current = &pool->head;
    pool->large = nullptr;
    return pool;
}

static void* smallAlloc(BlockPool* pool, size_t size) {
    BlockHeader* last = nullptr;
    for (BlockHeader* b = pool->current; b; b = b->nextBlock) {
        uint8_t* m = align8(b->next);
        // Aligning can carry m past the end; without the first test the negative difference would
        // become a huge size.
        if (m <= b->end && static_cast<size_t>(b->end - m) >= size) {
            b->next = m + size;
            return m;
        }
        last = b;
    }
    auto* fresh = static_cast<BlockHeader*>(allocBlock(pool->blockSize));
    if (!fresh) return nullptr;
    uint8_t* base = reinterpret_cast<uint8_t*>(fresh);
    fresh->end = base + pool->blockSize;
    fresh->nextBlock = nullptr;
    fresh->failed = 0;
    uint8_t* m = align8(base + sizeof(BlockHeader));
    fresh->next = m + size;
    // Blocks that keep failing stop being searched.
    for (BlockHeader* b = pool->current; b; b = b->nextBlock) {
        // The count is compared before it grows, so a block is passed over at its sixth failure.
        // current moves to a later block or to fresh and so is not null, which is why the search
        // above leaves last set.
        if (b->failed++ > 4) pool->current = b->nextBlock ? b->nextBlock : fresh;
    }
    last->nextBlock = fresh;
    return m;
}

void* blockPoolAlloc(BlockPool* pool, size_t size) {
    if (!pool) return nullptr;
    if (size <= pool->smallLimit) return smallAlloc(pool, size);
    void* p = std::malloc(size);
    if (!p) return nullptr;
    size_t seen = 0;
    for (LargeRecord* r = pool->large; r && seen < kLargeSlotsSearched; r = r->next, ++seen) {
        if (!r->address) {
            r->address = p;
            return p;
        }
    }
    auto* r = static_cast<LargeRecord*>(smallAlloc(pool, sizeof(LargeRecord)));
    if (!r) {
        // Without a record destroyBlockPool could not find p, so the whole request fails.
        std::free(p);
        return nullptr;
    }
    r->address = p;
    r->next = pool->large;
    pool->large = r;
    return p;
}

void destroyBlockPool(BlockPool* pool) {
    if (!pool) return;
    // The records lie in the blocks, so the large allocations must be freed before them. The first
    // block holds the pool itself and goes last.
    for (LargeRecord* r = pool->large; r; r = r->next) std::free(r->address);
    BlockHeader* b = pool->head.nextBlock;
    while (b) {
        BlockHeader* next = b->nextBlock;
        std::free(b);
        b = next;
    }
    std::free(pool);
}

size_t blockPoolSmallLimit(const BlockPool* pool) {
    return pool ? pool->smallLimit : 0;
}

size_t blockPoolBlockCount(const BlockPool* pool) {
    size_t n = 0;
    for (const BlockHeader* b = pool ? &pool->head : nullptr; b; b = b->nextBlock) ++n;
    return n;
}

size_t blockPoolLargeRecordCount(const BlockPool* pool) {
    size_t n = 0;
    for (const LargeRecord* r = pool ? pool->large : nullptr; r; r = r->next) ++n;
    return n;
}

const void* blockPoolLargeAt(const BlockPool* pool, size_t index) {
    const LargeRecord* r = pool ? pool->large : nullptr;
    while (r && index--) r = r->next;
    return r ? r->address : nullptr;
}

// Free lists per size class over 64 KiB chunks; see block_pool.h.
#include "engine_script/block_pool.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define BLOCK_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLOCK_POOL_ASAN 1
#endif
#endif

#ifdef BLOCK_POOL_ASAN
#include <sanitizer/asan_interface.h>
// Blocks in the pool's hands are poisoned, so that a use after free is still reported.
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace script {

namespace {

// The chunk's header takes one grain, so that every block stays aligned as malloc aligns.
constexpr size_t kHeader = BlockPool::kGrain;

#ifndef BLOCK_POOL_ASAN
constexpr size_t kHugePage = size_t(2) << 20;

inline size_t mappedLength(size_t size) {
    return (size + kHugePage - 1) & ~(kHugePage - 1);
}

// A mapping of its own for a huge block, aligned to the huge-page size and advised to use huge
// pages: the big arrays of a state (table nodes, the string table) are filled and read all over,
// and with small pages they cost a page fault every 4 KiB, and as many translation entries. The
// mapping goes back to the system when the block is freed.
void* mapHuge(size_t size) {
    size_t len = mappedLength(size);
    void* p = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(p);
    uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(p, aligned - start);
    uintptr_t end = start + len + kHugePage;
    if (end > aligned + len) munmap(reinterpret_cast<void*>(aligned + len), end - (aligned + len));
    auto* block = reinterpret_cast<void*>(aligned);
    madvise(block, len, MADV_HUGEPAGE);
    return block;
}

void unmapHuge(void* block, size_t size) {
    munmap(block, mappedLength(size));
}

void* remapHuge(void* block, size_t osize, size_t nsize) {
    if (mappedLength(osize) == mappedLength(nsize)) return block;
    void* p = mremap(block, mappedLength(osize), mappedLength(nsize), MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return nullptr;
    madvise(p, mappedLength(nsize), MADV_HUGEPAGE);
    return p;
}
#endif

}  // namespace

BlockPool::~BlockPool() {
    while (chunks_ != nullptr) {
        Chunk* next = chunks_->next;
        size_t size = chunks_->size;
        POOL_UNPOISON(chunks_, size);
#ifndef BLOCK_POOL_ASAN
        if (size == kHuge) {
            unmapHuge(chunks_, size);
            chunks_ = next;
            continue;
        }
#endif
        free(chunks_);
        chunks_ = next;
    }
}

bool BlockPool::newChunk() {
    // small chunks while the pool is small; once it holds kHuge bytes of them, huge chunks, so
    // that a state with many small objects takes few page faults
    size_t size = chunkBytes_ >= kHuge ? kHuge : kChunk;
    void* block;
#ifndef BLOCK_POOL_ASAN
    block = size == kHuge ? mapHuge(size) : malloc(size);
#else
    block = malloc(size);
#endif
    if (block == nullptr) return false;
    auto* c = static_cast<Chunk*>(block);
    c->next = chunks_;
    c->size = size;
    chunks_ = c;
    chunkBytes_ += size;
    bump_ = reinterpret_cast<char*>(c) + kHeader;
    bumpEnd_ = reinterpret_cast<char*>(c) + size;
    POOL_POISON(bump_, size - kHeader);
    return true;
}

void* BlockPool::take(size_t size) {
    size_t k = classOf(size);
    void* block;
    if (FreeBlock* f = free_[k]) {
        POOL_UNPOISON(f, (k + 1) * kGrain);
        free_[k] = f->next;
        block = f;
    } else {
        size_t bytes = (k + 1) * kGrain;
        if (static_cast<size_t>(bumpEnd_ - bump_) < bytes && !newChunk()) return nullptr;
        block = bump_;
        bump_ += bytes;
        POOL_UNPOISON(block, bytes);
    }
    live_++;
    return block;
}

void BlockPool::give(void* block, size_t size) {
    size_t k = classOf(size);
    auto* f = static_cast<FreeBlock*>(block);
    f->next = free_[k];
    free_[k] = f;
    POOL_POISON(f, (k + 1) * kGrain);
    live_--;
}

void BlockPool::release(BlockPool* pool) {
    if (--pool->live_ == 0) delete pool;
}

BlockPool::Kind BlockPool::kindOf(size_t size) {
    if (size <= kLargest) return Kind::Small;
#ifndef BLOCK_POOL_ASAN  // AddressSanitizer checks heap blocks only
    if (size >= kHuge) return Kind::Huge;
#endif
    return Kind::Heap;
}

void* BlockPool::acquire(size_t size) {
    void* block = nullptr;
    switch (kindOf(size)) {
        case Kind::Small:
            return take(size);
        case Kind::Heap:
            block = malloc(size);
            break;
        case Kind::Huge:
#ifndef BLOCK_POOL_ASAN
            block = mapHuge(size);
#endif
            break;
    }
    if (block != nullptr) live_++;
    return block;
}

void BlockPool::dispose(void* block, size_t size) {
    switch (kindOf(size)) {
        case Kind::Small:
            give(block, size);
            return;
        case Kind::Heap:
            free(block);
            break;
        case Kind::Huge:
#ifndef BLOCK_POOL_ASAN
            unmapHuge(block, size);
#endif
            break;
    }
    live_--;
}

void* BlockPool::alloc(void* ud, void* block, size_t osize, size_t nsize) {
    auto* pool = static_cast<BlockPool*>(ud);
    if (nsize == 0) {
        if (block != nullptr) pool->dispose(block, osize);
        if (pool->live_ == 0) delete pool;  // the state's last block: lua_close is done with the pool
        return nullptr;
    }
    if (block == nullptr) return pool->acquire(nsize);
    Kind kind = kindOf(osize);
    if (kind == kindOf(nsize)) {
        switch (kind) {
            case Kind::Small:
                if (classOf(osize) == classOf(nsize)) return block;  // the block already has room
                break;
            case Kind::Heap:
                return realloc(block, nsize);
            case Kind::Huge:
#ifndef BLOCK_POOL_ASAN
                return remapHuge(block, osize, nsize);
#else
                break;
#endif
        }
    }
    // another kind of block or another size class: a new block and a copy
    void* result = pool->acquire(nsize);
    if (result == nullptr) return nullptr;  // the old block stays
    memcpy(result, block, osize < nsize ? osize : nsize);
    pool->dispose(block, osize);
    return result;
}

}  // namespace script

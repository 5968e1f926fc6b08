// Free lists per size class over 64 KiB chunks; see block_pool.h.
#include "engine_script/block_pool.h"

#include <stdlib.h>
#include <string.h>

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

}  // namespace

BlockPool::~BlockPool() {
    while (chunks_ != nullptr) {
        Chunk* next = chunks_->next;
        POOL_UNPOISON(chunks_, kChunk);
        free(chunks_);
        chunks_ = next;
    }
}

bool BlockPool::newChunk() {
    auto* c = static_cast<Chunk*>(malloc(kChunk));
    if (c == nullptr) return false;
    c->next = chunks_;
    chunks_ = c;
    bump_ = reinterpret_cast<char*>(c) + kHeader;
    bumpEnd_ = reinterpret_cast<char*>(c) + kChunk;
    POOL_POISON(bump_, kChunk - kHeader);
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

void* BlockPool::alloc(void* ud, void* block, size_t osize, size_t nsize) {
    auto* pool = static_cast<BlockPool*>(ud);
    if (block == nullptr) osize = 0;
    bool oldSmall = block != nullptr && osize <= kLargest;
    bool newSmall = nsize > 0 && nsize <= kLargest;
    void* result = nullptr;
    if (nsize == 0) {  // free
        if (oldSmall) {
            pool->give(block, osize);
        } else if (block != nullptr) {
            free(block);
            pool->live_--;
        }
    } else if (block == nullptr) {  // new block
        if (newSmall) return pool->take(nsize);
        result = malloc(nsize);
        if (result != nullptr) pool->live_++;
        return result;
    } else if (oldSmall && newSmall && classOf(osize) == classOf(nsize)) {
        return block;  // the block already has room
    } else if (!oldSmall && !newSmall) {
        return realloc(block, nsize);
    } else {  // between a pool block and a malloc block: a new block and a copy
        result = newSmall ? pool->take(nsize) : malloc(nsize);
        if (result == nullptr) return nullptr;  // the old block stays
        if (!newSmall) pool->live_++;
        memcpy(result, block, osize < nsize ? osize : nsize);
        if (oldSmall) {
            pool->give(block, osize);
        } else {
            free(block);
            pool->live_--;
        }
        return result;
    }
    if (pool->live_ == 0) delete pool;  // the state's last block: lua_close is done with the pool
    return nullptr;
}

}  // namespace script

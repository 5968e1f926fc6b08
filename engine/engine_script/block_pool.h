// The allocator of states made by luaL_newstate: blocks of up to 256 bytes (strings, tables,
// closures, upvalues and most small arrays) come from free lists per size class, carved out of
// 64 KiB chunks, and of 2 MiB chunks once the pool holds 2 MiB; bigger blocks go to malloc, and
// blocks of 2 MiB or more (the node parts of big tables, the string table) to mappings of their
// own. Chunks and blocks of 2 MiB ask for huge pages. The interpreter gives every block's size
// back when it frees or resizes it, so small blocks carry no header, and a block just freed is the
// next one handed out, still in the cache. Small blocks freed stay in the pool for the state's
// next allocations; the chunks go back when the state's last block is freed, in lua_close.
// One pool serves one state, on that state's thread only.
#pragma once

#include <stddef.h>

namespace script {

class BlockPool {
public:
    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool();

    // lua_Alloc over a BlockPool (ud); deletes the pool when its last block is freed and no one
    // holds it.
    static void* alloc(void* ud, void* block, size_t osize, size_t nsize);
    // A hold keeps the pool while a state is made with it, so that a state that fails half way
    // (and frees all it took) does not delete the pool under its maker; release deletes the pool
    // when nothing is left.
    void hold() { live_++; }
    static void release(BlockPool* pool);

    static constexpr size_t kLargest = 256;   // bigger blocks go to malloc
    static constexpr size_t kHuge = size_t(2) << 20;  // blocks from here on are mapped on their own
    static constexpr size_t kGrain = 16;      // size classes are multiples of this
    static constexpr size_t kChunk = 65536;  // bytes carved at a time, until kHuge bytes are carved

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        Chunk* next;
        size_t size;
    };

    // Where a block of a size lives: a free list, malloc, or a mapping of its own.
    enum class Kind { Small, Heap, Huge };
    static Kind kindOf(size_t size);
    static size_t classOf(size_t size) { return (size + kGrain - 1) / kGrain - 1; }
    void* acquire(size_t size);
    void dispose(void* block, size_t size);
    void* take(size_t size);
    void give(void* block, size_t size);
    bool newChunk();

    FreeBlock* free_[kLargest / kGrain] = {};
    Chunk* chunks_ = nullptr;
    size_t chunkBytes_ = 0;  // bytes of all chunks
    char* bump_ = nullptr;  // unused part of the newest chunk
    char* bumpEnd_ = nullptr;
    size_t live_ = 0;  // blocks handed out and not given back, and holds
};

}  // namespace script

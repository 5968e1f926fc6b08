#pragma once
// Process-wide scratch allocator: a 2 MiB arena handed out like a stack, falling back to the heap
// when the arena is full. Blocks are meant to be short-lived and released in reverse order; a block
// released out of order is rolled back once everything above it is released.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QD_AllocManager {
public:
    static constexpr size_t kArenaSize = 0x200000;

    static QD_AllocManager& getInstance();

    // A separate allocator (the process uses getInstance; tests make their own).
    QD_AllocManager();
    virtual ~QD_AllocManager();
    QD_AllocManager(const QD_AllocManager&) = delete;
    QD_AllocManager& operator=(const QD_AllocManager&) = delete;

    // A block of at least size bytes (rounded up to a multiple of 4; 0 counts as 4), or null (and a
    // log line) when the rounding would overflow, the size passes PTRDIFF_MAX or the heap gives nothing.
    void* alloc(size_t size);

    // Given the address of the caller's pointer: 1 when the block was released (the pointer is set
    // to null) or marked for release (the pointer is left as it is), 0 when it is not a live block.
    int freeBlock(void** pointer);
    template <typename T>
    int free(T** pointer) {
        if (!pointer) return 0;
        void* p = const_cast<void*>(static_cast<const void*>(*pointer));
        int r = freeBlock(&p);
        *pointer = static_cast<T*>(p);
        return r;
    }

    // Figures, read under the lock.
    size_t arenaUsed() const;
    size_t bytesInUse() const;
    size_t peakBytes() const;
    size_t liveBlocks() const;
    bool isArenaBlock(const void* block) const;

    // Process-wide counters: heap blocks allocated and freed, blocks handed out and released.
    static std::atomic<uint64_t> heapAllocCount;
    static std::atomic<uint64_t> heapFreeCount;
    static std::atomic<uint64_t> handedOutCount;
    static std::atomic<uint64_t> releasedCount;

private:
    struct Block {
        size_t size;
        void* address;
        bool heap;
        bool pending;
    };
    void releaseLocked(std::map<void*, Block>::iterator it);

    struct ArenaDeleter {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, ArenaDeleter> arena_;
    size_t arenaUsed_ = 0;
    size_t bytesInUse_ = 0;
    size_t peak_ = 0;
    size_t live_ = 0;
    mutable std::mutex mutex_;
    std::vector<void*> stack_;
    std::map<void*, Block> table_;
};

#pragma once
// Thread-safe pool of equal buffers over a BlockPool, with separate take and give-back lists so that
// the taking thread and the giving-back thread contend only when the free list runs dry.

#include <atomic>
#include <cstdint>
#include <mutex>

struct BlockPool;

class CyclePool {
public:
    struct Buffer {
        uint8_t* data;
        uint32_t size;
        Buffer* next;  // list link, owned by the pool
    };

    // Pre-filled with 2 x count buffers of size bytes.
    CyclePool(uint32_t count, uint32_t size);
    virtual ~CyclePool();
    CyclePool(const CyclePool&) = delete;
    CyclePool& operator=(const CyclePool&) = delete;

    // A buffer record; null only when memory is exhausted.
    Buffer* take();
    // Returns a record taken from this pool; null is ignored.
    void giveBack(Buffer* buffer);

    uint32_t bufferSize() const { return size_; }

    // Process-wide statistics: live pools, live buffer records, buffer bytes made since start.
    static std::atomic<uint32_t> poolCount;
    static std::atomic<uint32_t> recordCount;
    static std::atomic<uint32_t> byteCount;
    // "pools|records|kilobytes", as written to "misc/mempool.log".
    static void writeStatistics();

private:
    struct List {
        Buffer* head = nullptr;
        Buffer* tail = nullptr;
        void push(Buffer* b);
        Buffer* pop();
    };
    Buffer* makeBuffer();

    BlockPool* pool_ = nullptr;
    uint32_t count_;
    uint32_t size_;
    std::mutex freeMutex_;
    List free_;
    std::mutex giveBackMutex_;
    List giveBack_;
};

/*
 * Recycles equal-size buffers through two lists, each with its own mutex. take draws from free_,
 * giveBack adds to giveBack_, and the two meet only when free_ runs empty and take moves the whole
 * returned list over. Code that needs both mutexes locks freeMutex_ first; the reverse order could
 * deadlock. Buffer data comes from a BlockPool, the Buffer records from new.
 */
#include "engine_util/CyclePool.h"

#include "engine_util/BlockPool.h"
#include "engine_util/BufferString.h"
#include "engine_util/EngineLog.h"
#include "engine_util/PlatformServices.h"

std::atomic<uint32_t> CyclePool::poolCount{0};
std::atomic<uint32_t> CyclePool::recordCount{0};
std::atomic<uint32_t> CyclePool::byteCount{0};

void CyclePool::List::push(Buffer* b) {
    b->next = nullptr;
    if (tail) {
        tail->next = b;
    } else {
        head = b;
    }
    tail = b;
}

CyclePool::Buffer* CyclePool::List::pop() {
    Buffer* b = head;
    if (!b) return nullptr;
    head = b->next;
    // Otherwise the next push would link its buffer behind the one just removed.
    if (!head) tail = nullptr;
    b->next = nullptr;
    return b;
}

// Logs pools, buffers and KiB as one line, such as 2|40|10 for 10240 bytes.
void CyclePool::writeStatistics() {
    BufferString line;
    line.appendUnsigned(poolCount.load())
        .append("|")
        .appendUnsigned(recordCount.load())
        .append("|")
        .appendUnsigned(byteCount.load() / 1024);
    logInfo(line.data(), "misc/mempool.log", 1);
}

CyclePool::CyclePool(uint32_t count, uint32_t size) : count_(count), size_(size) {
    uint64_t block = static_cast<uint64_t>(count) * size;
    // The product is taken in 64 bits so it cannot wrap. One buffer of 5000 bytes gives blocks of
    // 5000; the pool's own fields leave less than that, so the data goes to the heap as a large
    // allocation.
    pool_ = createBlockPool(block < 4096 ? 4096 : static_cast<size_t>(block));
    if (!pool_) platformLog("CyclePool: no memory for %u buffers of %u bytes\n", count, size);
    // Each list gets up to count buffers, so twice count are made in all.
    for (uint32_t i = 0; pool_ && i < count; ++i) {
        if (Buffer* b = makeBuffer()) giveBack_.push(b);
        if (Buffer* b = makeBuffer()) free_.push(b);
    }
    ++poolCount;
    writeStatistics();
}

// Buffers should be back by now: the data of one still in use is freed with the block pool.
CyclePool::~CyclePool() {
    {
        std::lock_guard<std::mutex> freeLock(freeMutex_);
        std::lock_guard<std::mutex> giveBackLock(giveBackMutex_);
        for (List* list : {&free_, &giveBack_}) {
            while (Buffer* b = list->pop()) {
                delete b;
                --recordCount;
            }
        }
    }
    destroyBlockPool(pool_);
    --poolCount;
    writeStatistics();
}

CyclePool::Buffer* CyclePool::makeBuffer() {
    // A request for 0 bytes would not move the block's pointer, and successive buffers would share
    // one address.
    auto* data = static_cast<uint8_t*>(blockPoolAlloc(pool_, size_ ? size_ : 1));
    if (!data) {
        platformLog("CyclePool: no memory for a buffer of %u bytes\n", size_);
        return nullptr;
    }
    ++recordCount;
    byteCount += size_;
    return new Buffer{data, size_, nullptr};
}

CyclePool::Buffer* CyclePool::take() {
    std::lock_guard<std::mutex> freeLock(freeMutex_);
    if (Buffer* b = free_.pop()) return b;
    Buffer* b = nullptr;
    bool made = false;
    {
        std::lock_guard<std::mutex> giveBackLock(giveBackMutex_);
        if (!giveBack_.head) {
            // BlockPool has no lock of its own; both mutexes are held here, so only one thread
            // allocates at a time.
            b = pool_ ? makeBuffer() : nullptr;
            made = b != nullptr;
        } else {
            free_.head = giveBack_.head;
            free_.tail = giveBack_.tail;
            giveBack_.head = giveBack_.tail = nullptr;
            b = free_.pop();
        }
    }
    // Logged after giveBackMutex_ is released, so threads giving buffers back do not wait for the
    // log.
    if (made) writeStatistics();
    return b;
}

// A buffer may be given back only once per take: push clears its next link, which would cut the
// list if it were already in it.
void CyclePool::giveBack(Buffer* buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> lock(giveBackMutex_);
    giveBack_.push(buffer);
}

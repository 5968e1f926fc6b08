/*
 * Hands out scratch blocks from one arena by moving a single offset, and turns to the heap when a
 * request does not fit. The stack records the order of allocation and the table maps each block's
 * address to its size, origin and pending mark. Freeing the top block moves the offset back, then
 * rolls back marked blocks that surface beneath it. One mutex per allocator guards all of this,
 * while the four counters are shared by every allocator in the process.
 */
#include "engine_util/QD_AllocManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine_util/PlatformServices.h"

// Atomic because these are shared between allocators, and each allocator's mutex covers only its
// own fields.
std::atomic<uint64_t> QD_AllocManager::heapAllocCount{0};
std::atomic<uint64_t> QD_AllocManager::heapFreeCount{0};
std::atomic<uint64_t> QD_AllocManager::handedOutCount{0};
std::atomic<uint64_t> QD_AllocManager::releasedCount{0};

void QD_AllocManager::ArenaDeleter::operator()(uint8_t* p) const {
    // The arena comes from calloc, so it must go back through free, not delete.
    std::free(p);
}

QD_AllocManager& QD_AllocManager::getInstance() {
    // Made on first use and never destroyed: blocks may still be given back during exit.
    static QD_AllocManager* instance = new QD_AllocManager;
    return *instance;
}

QD_AllocManager::QD_AllocManager() {
    arena_.reset(static_cast<uint8_t*>(std::calloc(kArenaSize, 1)));
    if (!arena_) {
        platformLog("\n-----error to QD_AllocManager::QD_AllocManager!-----\n");
        std::exit(-1);
    }
}

QD_AllocManager::~QD_AllocManager() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken before the loop below, which brings both figures down to 0.
    bool leaked = arenaUsed_ != 0 || live_ != 0;
    // Release in any order: the whole arena goes away.
    while (!table_.empty()) releaseLocked(table_.begin());
    if (leaked) {
        platformLog("\n-----error to QD_AllocManager::~QD_AllocManager!-----\n");
        platformLog("\n-----memory leak !!!!!!!-----\n");
    }
    platformLog("=============== print alloc manager info! ===============");
    platformLog("MllocCount = %llu", static_cast<unsigned long long>(heapAllocCount.load()));
    platformLog("FreeCount = %llu", static_cast<unsigned long long>(heapFreeCount.load()));
    platformLog("ManagerMallocCount = %llu", static_cast<unsigned long long>(handedOutCount.load()));
    platformLog("ManagerFreeCount = %llu", static_cast<unsigned long long>(releasedCount.load()));
    platformLog("\n=============== print alloc manager info end! ===============");
}

// The block's contents are not cleared: arena bytes used before keep their old values, and only
// fresh arena or heap memory starts as zeros.
void* QD_AllocManager::alloc(size_t size) {
    // A size whose rounding wraps, or more than any block can be, is refused.
    if (size > static_cast<size_t>(PTRDIFF_MAX) - 3) {
        platformLog("\n-----error to QD_AllocManager::alloc!-----\n");
        return nullptr;
    }
    // Adding 3 and clearing the low two bits rounds up, so 5 gives 8 and 8 stays 8. Size 0 takes 4
    // bytes so that each block has its own address.
    size_t n = size == 0 ? 4 : (size + 3) & ~static_cast<size_t>(3);
    std::lock_guard<std::mutex> lock(mutex_);
    void* block;
    bool heap = false;
    // Compared by subtraction, which cannot wrap because arenaUsed_ stays within kArenaSize.
    if (n <= kArenaSize - arenaUsed_) {
        block = arena_.get() + arenaUsed_;
        arenaUsed_ += n;
    } else {
        platformLog("\n-----QD_AllocManager is full!-----\n");
        block = std::calloc(n, 1);
        if (!block) {
            platformLog("\n-----error to QD_AllocManager::alloc!-----\n");
            return nullptr;
        }
        heap = true;
        ++heapAllocCount;
    }
    bytesInUse_ += n;
    if (bytesInUse_ > peak_) peak_ = bytesInUse_;
    // Heap blocks go on the stack too, so an arena block below a live heap block has to wait for
    // it.
    stack_.push_back(block);
    table_.emplace(block, Block{n, block, heap, false});
    ++live_;
    ++handedOutCount;
    return block;
}

// The caller holds the mutex. For an arena block the offset simply drops by its size, which is
// right only when no arena block above it stays live, or when the whole arena is being dropped.
void QD_AllocManager::releaseLocked(std::map<void*, Block>::iterator it) {
    Block& b = it->second;
    if (b.heap) {
        std::free(b.address);
        ++heapFreeCount;
    } else {
        arenaUsed_ -= b.size;
    }
    bytesInUse_ -= b.size;
    --live_;
    for (auto s = stack_.rbegin(); s != stack_.rend(); ++s) {
        if (*s == b.address) {
            // A reverse iterator's base is one element further on, so the step by next is what
            // makes erase hit the matched entry.
            stack_.erase(std::next(s).base());
            break;
        }
    }
    // Ends the life of b, so it has to follow the last use of that reference.
    table_.erase(it);
    ++releasedCount;
}

int QD_AllocManager::freeBlock(void** pointer) {
    if (!pointer || !*pointer) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_ ? table_.find(*pointer) : table_.end();
    // Only the exact start address of a block is found; a block already marked counts as freed, so
    // a second free of it gives 0.
    if (it == table_.end() || it->second.pending) {
        platformLog("AllocManager free fail!");
        return 0;
    }
    // With A of 8 bytes and B of 4 above it, freeing A only marks it and the offset stays 12.
    // Freeing B then brings it to 8, and the loop below releases A and reaches 0. A heap block
    // takes no arena space and is released at once from any depth.
    if (!it->second.heap && stack_.back() != *pointer) {
        it->second.pending = true;
        return 1;
    }
    releaseLocked(it);
    *pointer = nullptr;
    // Roll back the blocks released out of order that are now on top.
    while (!stack_.empty()) {
        auto top = table_.find(stack_.back());
        if (top == table_.end() || !top->second.pending) break;
        releaseLocked(top);
    }
    return 1;
}

size_t QD_AllocManager::arenaUsed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arenaUsed_;
}

size_t QD_AllocManager::bytesInUse() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesInUse_;
}

size_t QD_AllocManager::peakBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

size_t QD_AllocManager::liveBlocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
}

// False for an unknown address as well as for a heap block; an arena block marked for release
// still gives true.
bool QD_AllocManager::isArenaBlock(const void* block) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = table_.find(const_cast<void*>(block));
    return it != table_.end() && !it->second.heap;
}

#pragma once
// Region allocator of chained equal-size blocks, freed as a whole. Not locked: one owner per pool.

#include <cstddef>

struct BlockPool;

// A pool whose blocks are blockSize bytes; null when the first block cannot be had or blockSize
// leaves no room after the pool's own fields.
BlockPool* createBlockPool(size_t blockSize);
// Memory from the pool, 8-byte aligned for small requests; null when the heap is exhausted.
void* blockPoolAlloc(BlockPool* pool, size_t size);
// Frees every large allocation and every block.
void destroyBlockPool(BlockPool* pool);

// Figures for tests and statistics.
size_t blockPoolSmallLimit(const BlockPool* pool);
size_t blockPoolBlockCount(const BlockPool* pool);
size_t blockPoolLargeRecordCount(const BlockPool* pool);
// The heap address held by the large-allocation record at position index from the head.
const void* blockPoolLargeAt(const BlockPool* pool, size_t index);

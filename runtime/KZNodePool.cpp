// Node pools. The atomic push is a compare-and-swap on the free-list head. The atomic pop takes
// the pool's spin flag around its compare-and-swap: with one popper at a time, the head it read
// cannot be popped and pushed back by another thread before its swap (which would let the swap
// install a stale link), while pushes still go ahead without the flag and only make the swap
// retry. Growth takes the same flag, so a pop that finds the list empty grows it in place.
#include "runtime/KZNodePool.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZSpinLock.h"

#include <atomic>
#include <cstring>

namespace {

constexpr uint64_t minimumChunkBlocks = 32;
constexpr size_t chunkHeaderSize = 2 * sizeof(void*);

// Links are read and written bytewise, so a block size that is no multiple of the pointer's
// alignment stays well defined.
void* linkOf(const void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void setLink(void* block, void* next) {
    std::memcpy(block, &next, sizeof next);
}

std::atomic_ref<void*> freeListHead(KZNodePool* pool) {
    return std::atomic_ref<void*>(pool->freeList);
}

// Growth with the pool's flag held.
void addChunkLocked(KZNodePool* pool) {
    std::atomic_ref<void*> head = freeListHead(pool);
    if (head.load(std::memory_order_acquire) != nullptr) return;

    const uint64_t count = pool->capacity > minimumChunkBlocks ? pool->capacity : minimumChunkBlocks;
    char* chunk = static_cast<char*>(kz_malloc(chunkHeaderSize + count * pool->blockSize));
    setLink(chunk, pool->chunkList);
    std::memcpy(chunk + sizeof(void*), &count, sizeof count);
    char* first = chunk + chunkHeaderSize;
    char* last = first + (count - 1) * pool->blockSize;
    for (char* block = first; block != last; block += pool->blockSize)
        setLink(block, block + pool->blockSize);
    pool->chunkList = chunk;
    pool->capacity += count;

    void* oldHead = head.load(std::memory_order_relaxed);
    do {
        setLink(last, oldHead);
    } while (
        !head.compare_exchange_weak(oldHead, first, std::memory_order_release, std::memory_order_relaxed));
}

} // namespace

void KZNodePoolInit(KZNodePool* pool, uint32_t blockSize, uint64_t firstChunkBlocks) {
    KZ_REQUIRE(blockSize >= sizeof(void*));
    pool->freeList = nullptr;
    pool->chunkList = nullptr;
    pool->lock = 0;
    pool->blockSize = blockSize;
    pool->capacity = firstChunkBlocks;
    if (firstChunkBlocks != 0) KZNodePoolAddChunk(pool);
}

void* KZNodePoolAlloc(KZNodePool* pool) {
    if (pool->freeList == nullptr) KZNodePoolAddChunk(pool);
    void* block = pool->freeList;
    pool->freeList = linkOf(block);
    return block;
}

void KZNodePoolFree(KZNodePool* pool, void* block) {
    setLink(block, pool->freeList);
    pool->freeList = block;
}

void* KZNodePoolAllocAtomic(KZNodePool* pool) {
    const KZSpinLockGuard guard(&pool->lock);
    std::atomic_ref<void*> head = freeListHead(pool);
    void* block = head.load(std::memory_order_acquire);
    for (;;) {
        if (block == nullptr) {
            addChunkLocked(pool);
            block = head.load(std::memory_order_acquire);
            continue;
        }
        if (head.compare_exchange_weak(block, linkOf(block), std::memory_order_acquire,
                                       std::memory_order_acquire)) {
            return block;
        }
    }
}

void KZNodePoolFreeAtomic(KZNodePool* pool, void* block) {
    std::atomic_ref<void*> head = freeListHead(pool);
    void* oldHead = head.load(std::memory_order_relaxed);
    do {
        setLink(block, oldHead);
    } while (
        !head.compare_exchange_weak(oldHead, block, std::memory_order_release, std::memory_order_relaxed));
}

void KZNodePoolAddChunk(KZNodePool* pool) {
    const KZSpinLockGuard guard(&pool->lock);
    addChunkLocked(pool);
}

uint64_t KZNodePoolGetCapacity(KZNodePool* pool) {
    const KZSpinLockGuard guard(&pool->lock);
    return pool->capacity;
}

void KZNodePoolFinalize(KZNodePool* pool) {
    void* chunk = pool->chunkList;
    while (chunk != nullptr) {
        void* next = linkOf(chunk);
        kz_free(chunk);
        chunk = next;
    }
    pool->chunkList = nullptr;
    pool->freeList = nullptr;
}

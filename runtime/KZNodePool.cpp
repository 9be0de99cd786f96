// Node pools. The atomic push is a compare-and-swap on the free-list head. The atomic pop takes
// the pool's spin flag around its compare-and-swap: with one popper at a time, the head it read
// cannot be popped and pushed back by another thread before its swap (which would let the swap
// install a stale link), while pushes still go ahead without the flag and only make the swap
// retry. Growth takes the same flag, so a pop that finds the list empty grows it in place.
// Under AddressSanitizer a free block is poisoned but for its link, so that a use of a block
// after it went back to its pool is caught.
#include "runtime/KZNodePool.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZSpinLock.h"

#include <sanitizer/asan_interface.h>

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

// Done before the block is linked into the free list, where another thread may take it at once.
void poisonFreeBlock(const KZNodePool* pool, void* block) {
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*), pool->blockSize - sizeof(void*));
}

void unpoisonBlock(const KZNodePool* pool, void* block) {
    ASAN_UNPOISON_MEMORY_REGION(block, pool->blockSize);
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
    for (char* block = first; block != last; block += pool->blockSize) {
        setLink(block, block + pool->blockSize);
        poisonFreeBlock(pool, block);
    }
    poisonFreeBlock(pool, last);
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
    unpoisonBlock(pool, block);
    return block;
}

void KZNodePoolFree(KZNodePool* pool, void* block) {
    poisonFreeBlock(pool, block);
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
            unpoisonBlock(pool, block);
            return block;
        }
    }
}

void KZNodePoolFreeAtomic(KZNodePool* pool, void* block) {
    poisonFreeBlock(pool, block);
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
        uint64_t count;
        std::memcpy(&count, static_cast<char*>(chunk) + sizeof(void*), sizeof count);
        // The memory may go back to an allocator hook that knows nothing of the poisoning.
        ASAN_UNPOISON_MEMORY_REGION(chunk, chunkHeaderSize + count * pool->blockSize);
        kz_free(chunk);
        chunk = next;
    }
    pool->chunkList = nullptr;
    pool->freeList = nullptr;
}

// The runtime's fixed-size block allocator: blocks of one size handed out from chunks that double
// in size and stay until the pool is finalized. The plain pop and push serve callers that hold
// their own lock; the atomic ones may run on any thread at once (the object allocator's pools).
#pragma once

#include <cstdint>

struct KZNodePool {
    void* freeList;  // first free block; a free block's first word links to the next
    void* chunkList; // newest chunk; a chunk starts with two words: next chunk, block count
    uint32_t lock;   // spin flag over chunk growth and the atomic pops
    uint32_t blockSize;
    uint64_t capacity; // blocks allocated so far, counted from the size asked for the first chunk
};

// blockSize must hold a link (8 bytes at least). A first chunk of at least 32 blocks is made at
// once unless firstChunkBlocks is 0.
void KZNodePoolInit(KZNodePool* pool, uint32_t blockSize, uint64_t firstChunkBlocks);
// Blocks come neither zeroed nor checked, and go back to the pool they came from.
void* KZNodePoolAlloc(KZNodePool* pool);
void KZNodePoolFree(KZNodePool* pool, void* block);
void* KZNodePoolAllocAtomic(KZNodePool* pool);
void KZNodePoolFreeAtomic(KZNodePool* pool, void* block);
// Adds a chunk as large as all earlier ones together (32 blocks at least), unless another thread
// refilled the free list meanwhile.
void KZNodePoolAddChunk(KZNodePool* pool);
uint64_t KZNodePoolGetCapacity(KZNodePool* pool);
// Frees every chunk; blocks still in use become invalid.
void KZNodePoolFinalize(KZNodePool* pool);

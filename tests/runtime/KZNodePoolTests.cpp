// Node pools and the spin flag: chunk sizes as blocks run out, last-in-first-out reuse, and many
// threads on one pool through the atomic operations, each checking that no other thread writes
// into the blocks it holds.
#include "runtime/KZNodePool.h"
#include "runtime/KZSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Block counts of the pool's chunks, newest first.
std::vector<uint64_t> chunkSizes(const KZNodePool& pool) {
    std::vector<uint64_t> sizes;
    // A chunk begins with the pointer to the next chunk and then a 64-bit block count. memcpy
    // reads both without needing aligned or typed access, and the walk ends at a null next
    // pointer.
    for (const char* chunk = static_cast<const char*>(pool.chunkList); chunk != nullptr;) {
        uint64_t count;
        std::memcpy(&count, chunk + sizeof(void*), sizeof count);
        sizes.push_back(count);
        std::memcpy(static_cast<void*>(&chunk), chunk, sizeof(const char*));
    }
    return sizes;
}

TEST(KZNodePool, ChunksDoubleTheCapacityAsBlocksRunOut) {
    KZNodePool pool;
    // The block size is 24 with a starting capacity of 16, yet the first chunk holds 32 blocks.
    KZNodePoolInit(&pool, 24, 16);
    EXPECT_EQ(chunkSizes(pool), std::vector<uint64_t>{32});
    std::set<void*> blocks;
    std::vector<std::vector<uint64_t>> afterTaking;
    for (int i = 0; i < 176; i++) {
        void* block = KZNodePoolAlloc(&pool);
        // Each block is written in full, so overlapping blocks or blocks over chunk headers would
        // corrupt later reads. The set catches any block handed out twice.
        std::memset(block, 0xAB, 24);
        EXPECT_TRUE(blocks.insert(block).second);
        // Snapshots: after 32 blocks (i=31) the first chunk is full. The 33rd adds a chunk of 48.
        // After 80 blocks (32+48) the 81st adds a chunk of 96.
        if (i == 31 || i == 32 || i == 79 || i == 80) afterTaking.push_back(chunkSizes(pool));
    }
    EXPECT_EQ(afterTaking, (std::vector<std::vector<uint64_t>>{{32}, {48, 32}, {48, 32}, {96, 48, 32}}));
    // The capacity is 192, the initial 16 plus the chunk blocks 32+48+96, even though the chunks
    // hold 176.
    EXPECT_EQ(KZNodePoolGetCapacity(&pool), 16u + 32u + 48u + 96u);
    KZNodePoolFinalize(&pool);
    EXPECT_EQ(pool.chunkList, nullptr);
    EXPECT_EQ(pool.freeList, nullptr);
}

TEST(KZNodePool, AnEmptyPoolAllocatesOnFirstUseAndReusesTheLastFreedBlock) {
    KZNodePool pool;
    // With a capacity of 0, no chunk is made until the first allocation, and that chunk holds 32
    // blocks.
    KZNodePoolInit(&pool, 8, 0);
    EXPECT_EQ(pool.chunkList, nullptr);
    void* first = KZNodePoolAlloc(&pool);
    EXPECT_EQ(chunkSizes(pool), std::vector<uint64_t>{32});
    void* second = KZNodePoolAlloc(&pool);
    EXPECT_NE(first, second);
    KZNodePoolFree(&pool, first);
    // A freed block is the next one handed out, last in first out.
    EXPECT_EQ(KZNodePoolAlloc(&pool), first);
    KZNodePoolFreeAtomic(&pool, second);
    // The atomic calls use the same free list, so the same reuse order holds through them.
    EXPECT_EQ(KZNodePoolAllocAtomic(&pool), second);
    KZNodePoolFinalize(&pool);
}

TEST(KZNodePool, ThreadsNeverHoldTheSameBlockAtOnce) {
    constexpr int threadCount = 8;
    constexpr int rounds = 4000;
    constexpr int heldPerRound = 8;
    constexpr int words = 4;
    KZNodePool pool;
    // With no starting chunk, the eight threads also race through chunk growth.
    KZNodePoolInit(&pool, words * sizeof(uint64_t), 0); // growth happens under contention too
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        threads.emplace_back([&, t] {
            uint64_t* held[heldPerRound];
            for (int round = 0; round < rounds; round++) {
                // The thread index sits in the high 32 bits and the round in the low 32, so each
                // thread and round writes a distinct stamp. For example, thread 3 in round 5 gives
                // 0x0000000300000005.
                const uint64_t stamp = (static_cast<uint64_t>(t) << 32) | static_cast<uint64_t>(round);
                for (uint64_t*& block : held) {
                    block = static_cast<uint64_t*>(KZNodePoolAllocAtomic(&pool));
                    for (int w = 0; w < words; w++)
                        std::atomic_ref<uint64_t>(block[w]).store(stamp);
                }
                // Yielding while holding eight blocks widens the window in which a clash could
                // overwrite them.
                std::this_thread::yield();
                for (uint64_t* block : held) {
                    for (int w = 0; w < words; w++) {
                        if (std::atomic_ref<uint64_t>(block[w]).load() != stamp) clashes++;
                    }
                    KZNodePoolFreeAtomic(&pool, block);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
    // Every block came back: the free list holds the whole capacity, each block once.
    std::set<void*> freeBlocks;
    // A free block's first word links to the next free block. The set shows that no block appears
    // twice on the list.
    for (void* block = pool.freeList; block != nullptr; std::memcpy(&block, block, sizeof block)) {
        EXPECT_TRUE(freeBlocks.insert(block).second);
    }
    EXPECT_EQ(freeBlocks.size(), KZNodePoolGetCapacity(&pool));
    KZNodePoolFinalize(&pool);
}

TEST(KZSpinLock, GuardsASharedCounter) {
    uint32_t flag = 0;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                // The guard holds the flag for one loop body and frees it when it goes out of
                // scope.
                const KZSpinLockGuard guard(&flag);
                counter++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 4 threads times 20000 increments. Any lost update would show as a smaller total.
    EXPECT_EQ(counter, 80000);
    // Every guard gave the flag back, so it is 0 again.
    EXPECT_EQ(flag, 0u);
}

} // namespace

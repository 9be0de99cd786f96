// Per-thread stacks of autorelease pools. An autoreleased object hands its reference to the
// calling thread's top pool, which releases it when drained or popped. At most ten pools a thread.
#pragma once

#include <cstddef>
#include <cstdint>

class PuxObject;

// A pool keeps its entries in fixed-size chunks chained newest first, so that growing never
// copies the entries already held. Drained chunks stay with the pool until it is destroyed (a
// drain never needs new memory for what destructors autorelease), then a few of them wait per
// thread for the next pool.
class PuxAutoreleasePool {
public:
    // Entries a chunk holds.
    static constexpr std::size_t ChunkEntries = 2046;

    PuxAutoreleasePool() = default;
    ~PuxAutoreleasePool();
    PuxAutoreleasePool(const PuxAutoreleasePool&) = delete;
    PuxAutoreleasePool& operator=(const PuxAutoreleasePool&) = delete;

    // Throws std::bad_alloc when memory has run out; the entry is taken all the same while the
    // thread's reserve chunk lasts.
    void add(PuxObject* object);
    // Releases every entry, last first; entries added while draining are released too.
    void drainEntries();
    std::size_t count() const { return entryCount; }

    struct Chunk;

private:
    Chunk* takeChunk();
    // Links a new chunk to fill; false when it is the thread's reserve because memory ran out.
    // Throws std::bad_alloc when not even the reserve is left.
    bool addChunk();
    void dropChunk();

    Chunk* chunk = nullptr;   // the chunk being filled; older ones behind it
    Chunk* emptied = nullptr; // chunks drained, kept for reuse until the pool is destroyed
    PuxObject** cursor = nullptr;
    PuxObject** limit = nullptr;
    std::size_t entryCount = 0;
};

constexpr int32_t PuxAutoreleasePoolStackDepth = 10;

void PuxAutoreleasePoolSetUpThread();
PuxAutoreleasePool* PuxAutoreleasePoolCurrent();
void PuxAutoreleasePoolPush();
void PuxAutoreleasePoolPop();
void PuxAutoreleasePoolDrain();
void PuxAutoreleasePoolDrainAll();
// The calling thread's top index: -1 for an empty stack, -2 when the thread has no stack.
int32_t PuxAutoreleasePoolTopIndex();

// Pushes a pool for the lifetime of a scope and pops it at every exit; when the push
// overflowed, the scope pops nothing, so it never drains a pool it did not make.
class PuxAutoreleaseScope {
public:
    PuxAutoreleaseScope() {
        int32_t before = PuxAutoreleasePoolTopIndex();
        PuxAutoreleasePoolPush();
        pushed = PuxAutoreleasePoolTopIndex() > before;
    }
    ~PuxAutoreleaseScope() {
        if (pushed) PuxAutoreleasePoolPop();
    }
    PuxAutoreleaseScope(const PuxAutoreleaseScope&) = delete;
    PuxAutoreleaseScope& operator=(const PuxAutoreleaseScope&) = delete;

private:
    bool pushed;
};

// Autorelease pools: one stack of at most ten pools per thread, reached through a
// thread-local pointer. No locks: a pool is only touched by its own thread.
#include "engine/foundation/PuxAutoreleasePool.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxObject.h"

#include <atomic>
#include <new>
#include <utility>

struct PuxAutoreleasePool::Chunk {
    Chunk* previous;
    PuxObject* entries[ChunkEntries];
};

namespace {

using Chunk = PuxAutoreleasePool::Chunk;

// Emptied chunks wait here for the next pool of the thread, a few at most: a pool drained every
// frame reuses its memory, while the chunks of one very large pool go back to the heap. One more
// chunk is held in reserve for the moment memory runs out (see PuxAutoreleasePool::add).
class SpareChunks {
public:
    SpareChunks() = default;
    SpareChunks(const SpareChunks&) = delete;
    SpareChunks& operator=(const SpareChunks&) = delete;
    ~SpareChunks() {
        while (Chunk* chunk = take())
            ::operator delete(chunk);
        ::operator delete(reserve);
        reserve = nullptr;
        closed = true;
    }

    Chunk* take() {
        Chunk* chunk = waiting;
        if (chunk != nullptr) {
            waiting = chunk->previous;
            waitingCount--;
        }
        return chunk;
    }

    void give(Chunk* chunk) {
        // Past the thread's end (a pool freed by another thread-exit hook) nothing is kept.
        if (closed) {
            ::operator delete(chunk);
        } else if (reserve == nullptr) {
            reserve = chunk;
        } else if (waitingCount >= Limit) {
            ::operator delete(chunk);
        } else {
            chunk->previous = waiting;
            waiting = chunk;
            waitingCount++;
        }
    }

    // Makes the reserve when there is none and memory allows.
    void keepReserve() {
        if (reserve == nullptr && !closed)
            reserve = static_cast<Chunk*>(::operator new(sizeof(Chunk), std::nothrow));
    }

    Chunk* takeReserve() { return std::exchange(reserve, nullptr); }

private:
    static constexpr int32_t Limit = 4;
    Chunk* waiting = nullptr;
    Chunk* reserve = nullptr;
    int32_t waitingCount = 0;
    bool closed = false;
};

thread_local SpareChunks spareChunks;

struct PoolStack {
    PuxAutoreleasePool* pools[PuxAutoreleasePoolStackDepth] = {};
    int32_t top = -1;
};

thread_local PoolStack* threadStack = nullptr;
std::atomic<bool> firstStackMade{false};

PoolStack* stackOfThread() {
    if (threadStack == nullptr) PuxAutoreleasePoolSetUpThread();
    return threadStack;
}

void drainAndFree(PuxAutoreleasePool* pool) {
    pool->drainEntries();
    delete pool;
}

} // namespace

PuxAutoreleasePool::~PuxAutoreleasePool() {
    while (chunk != nullptr)
        dropChunk();
    while (Chunk* old = emptied) {
        emptied = old->previous;
        spareChunks.give(old);
    }
}

// A chunk set aside by this pool, a waiting one of the thread, or a new one; null when memory is
// exhausted.
PuxAutoreleasePool::Chunk* PuxAutoreleasePool::takeChunk() {
    Chunk* taken = emptied;
    if (taken != nullptr) {
        emptied = taken->previous;
        return taken;
    }
    taken = spareChunks.take();
    if (taken != nullptr) return taken;
    return static_cast<Chunk*>(::operator new(sizeof(Chunk), std::nothrow));
}

bool PuxAutoreleasePool::addChunk() {
    Chunk* fresh = takeChunk();
    const bool memoryRanOut = fresh == nullptr;
    if (memoryRanOut) {
        fresh = spareChunks.takeReserve();
        if (fresh == nullptr) throw std::bad_alloc();
    } else {
        spareChunks.keepReserve();
    }
    fresh->previous = chunk;
    chunk = fresh;
    cursor = fresh->entries;
    limit = fresh->entries + ChunkEntries;
    return !memoryRanOut;
}

// Sets the newest chunk aside, kept by the pool until it is destroyed, so that what destructors
// autorelease while the pool drains finds room without asking for memory; the chunk behind it,
// full, becomes the one being filled.
void PuxAutoreleasePool::dropChunk() {
    Chunk* old = chunk;
    chunk = old->previous;
    old->previous = emptied;
    emptied = old;
    if (chunk != nullptr) {
        cursor = limit = chunk->entries + ChunkEntries;
    } else {
        cursor = limit = nullptr;
    }
}

void PuxAutoreleasePool::add(PuxObject* object) {
    if (object == nullptr) return;
    // When memory has run out the entry still goes in, into the reserve chunk, and the failure is
    // reported after it: the pool owns the object either way, and the clean-up that follows the
    // failure finds room for what it autoreleases. Only without a reserve is the entry refused,
    // with the object's counts untouched.
    const bool memoryRanOut = cursor == limit && !addChunk();
    if (!object->isImmortal()) object->autoreleaseCount.fetch_add(1, std::memory_order_relaxed);
    *cursor++ = object;
    entryCount++;
    if (memoryRanOut) throw std::bad_alloc();
}

void PuxAutoreleasePool::drainEntries() {
    while (entryCount > 0) {
        if (cursor == chunk->entries) dropChunk();
        PuxObject* object = *--cursor;
        entryCount--;
        if (!object->isImmortal()) object->autoreleaseCount.fetch_sub(1, std::memory_order_relaxed);
        PuxRelease(object);
    }
}

void PuxAutoreleasePoolSetUpThread() {
    if (threadStack == nullptr) threadStack = new PoolStack();
}

PuxAutoreleasePool* PuxAutoreleasePoolCurrent() {
    // The first thread that autoreleases gets its stack here; other threads are expected to
    // set theirs up when they start, and are set up on first use when they did not.
    if (!firstStackMade.load(std::memory_order_relaxed) &&
        !firstStackMade.exchange(true, std::memory_order_relaxed))
        PuxAutoreleasePoolSetUpThread();
    PoolStack* stack = stackOfThread();
    if (stack->top < 0) {
        stack->pools[0] = new PuxAutoreleasePool();
        stack->top = 0;
    }
    return stack->pools[stack->top];
}

void PuxAutoreleaseIntoCurrentPool(PuxObject* object) {
    PuxAutoreleasePoolCurrent()->add(object);
}

void PuxAutoreleasePoolPush() {
    PoolStack* stack = stackOfThread();
    if (stack->top >= PuxAutoreleasePoolStackDepth - 1) {
        PuxLogError("PuxAutoreleasePool push overflow");
        return;
    }
    stack->top++;
    stack->pools[stack->top] = new PuxAutoreleasePool();
}

void PuxAutoreleasePoolPop() {
    PoolStack* stack = stackOfThread();
    if (stack->top < 0) {
        PuxLogError("PuxAutoreleasePool pop underflow");
        return;
    }
    // The pool stays in its slot while it drains, so objects autoreleased by destructors
    // land in it and die in this same pop.
    PuxAutoreleasePool* pool = stack->pools[stack->top];
    pool->drainEntries();
    delete pool;
    stack->pools[stack->top] = nullptr;
    stack->top--;
}

void PuxAutoreleasePoolDrain() {
    PoolStack* stack = threadStack;
    if (stack == nullptr || stack->top < 0) return;
    // The fresh pool goes in first: what destructors autorelease lives until the next drain.
    PuxAutoreleasePool* old = stack->pools[stack->top];
    stack->pools[stack->top] = new PuxAutoreleasePool();
    drainAndFree(old);
}

void PuxAutoreleasePoolDrainAll() {
    PoolStack* stack = threadStack;
    if (stack == nullptr) return;
    while (stack->top >= 0) {
        PuxAutoreleasePool* pool = stack->pools[stack->top];
        pool->drainEntries();
        delete pool;
        stack->pools[stack->top] = nullptr;
        stack->top--;
    }
    delete stack;
    threadStack = nullptr;
}

int32_t PuxAutoreleasePoolTopIndex() {
    return threadStack == nullptr ? -2 : threadStack->top;
}

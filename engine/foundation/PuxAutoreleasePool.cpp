// Autorelease pools: one stack of at most ten pools per thread, reached through a
// thread-local pointer. No locks: a pool is only touched by its own thread.
#include "engine/foundation/PuxAutoreleasePool.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxObject.h"

#include <atomic>

namespace {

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

void PuxAutoreleasePool::add(PuxObject* object) {
    if (object == nullptr) return;
    if (!object->isImmortal()) object->autoreleaseCount.fetch_add(1, std::memory_order_relaxed);
    entries.push_back(object);
}

void PuxAutoreleasePool::drainEntries() {
    while (!entries.empty()) {
        PuxObject* object = entries.back();
        entries.pop_back();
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

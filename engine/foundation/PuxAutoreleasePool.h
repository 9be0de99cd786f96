// Per-thread stacks of autorelease pools. An autoreleased object hands its reference to the
// calling thread's top pool, which releases it when drained or popped. At most ten pools a thread.
#pragma once

#include <cstdint>
#include <vector>

class PuxObject;

class PuxAutoreleasePool {
public:
    void add(PuxObject* object);
    // Releases every entry, last first; entries added while draining are released too.
    void drainEntries();
    std::size_t count() const { return entries.size(); }

private:
    std::vector<PuxObject*> entries;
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

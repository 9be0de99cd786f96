// What the thread and thread-pool tests share: a latch-like event and a counter that tests wait
// on instead of sleeping, and a class whose instances count their finalizations, so that a test
// can tell that every target and argument object was released.
#pragma once

#include "RuntimeObjects.h"

#include "runtime/KZClass.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A waiter gives up after a minute, which only a hung runtime needs; the test then fails instead
// of hanging.
constexpr std::chrono::seconds hungAfter{60};

class TestEvent {
public:
    void set() {
        const std::lock_guard<std::mutex> guard(mutex_);
        set_ = true;
        condition_.notify_all();
    }
    bool isSet() {
        const std::lock_guard<std::mutex> guard(mutex_);
        return set_;
    }
    // True once set; false when it stays unset past hungAfter.
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, hungAfter, [this] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool set_ = false;
};

class TestCounter {
public:
    void add(int64_t amount = 1) {
        const std::lock_guard<std::mutex> guard(mutex_);
        value_ += amount;
        condition_.notify_all();
    }
    int64_t value() {
        const std::lock_guard<std::mutex> guard(mutex_);
        return value_;
    }
    // True once the counter has reached the value; false when it stays below past hungAfter.
    bool waitFor(int64_t value) {
        std::unique_lock<std::mutex> lock(mutex_);
        return condition_.wait_for(lock, hungAfter, [&] { return value_ >= value; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    int64_t value_ = 0;
};

// Instances of one class made for the test; each finalization adds one to the counter.
class CountedObjects {
public:
    CountedObjects() : cls_(own<KZClass>(KZNewClass(nullptr, KZObjectClass(), 0, 0, nullptr, finalize))) {
        current() = &finalized_;
    }
    ~CountedObjects() { current() = nullptr; }
    CountedObjects(const CountedObjects&) = delete;
    CountedObjects& operator=(const CountedObjects&) = delete;

    // A new instance (+1); any thread may make them.
    void* make() {
        made_++;
        return KZInit(KZAlloc(cls_.get(), 0));
    }
    int64_t made() const { return made_.load(); }
    TestCounter& finalized() { return finalized_; }
    // True once every instance made so far is gone.
    bool waitUntilAllReleased() { return finalized_.waitFor(made_.load()); }

private:
    static TestCounter*& current() {
        static TestCounter* counter = nullptr;
        return counter;
    }
    static void finalize(void*) { current()->add(); }

    KZOwned<KZClass> cls_;
    TestCounter finalized_;
    std::atomic<int64_t> made_{0};
};

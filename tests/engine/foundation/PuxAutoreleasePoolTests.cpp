// Pool order, drain versus pop, the ten-pool limit and its errors.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxObject.h"
#include "tests/support/RecordingApp.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Writes its name into a shared journal when destroyed.
class JournalObject : public PuxObject {
public:
    JournalObject(std::vector<std::string>* journal, std::string name)
        : journal(journal), name(std::move(name)) {}
    ~JournalObject() override {
        journal->push_back(name);
        if (orphan != nullptr) PuxAutorelease(orphan);
    }
    std::vector<std::string>* journal;
    std::string name;
    PuxObject* orphan = nullptr; // handed to the pool by the destructor
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolDrainAll();
        PuxAutoreleasePoolSetUpThread();
    }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    JournalObject* make(const std::string& name) { return PuxNewKept<JournalObject>(&journal, name); }

    RecordingApp app;
    std::vector<std::string> journal;
};

TEST_F(PoolTest, FirstAutoreleaseCreatesBottomPool) {
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), -1);
    JournalObject* object = PuxAutorelease(make("a"));
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), 0);
    EXPECT_EQ(object->autoreleaseCount.load(), 1);
    PuxRetain(object);
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(object->autoreleaseCount.load(), 0);
    EXPECT_EQ(object->retainCount(), 1u);
    EXPECT_TRUE(journal.empty());
    PuxRelease(object);
    EXPECT_EQ(journal, std::vector<std::string>{"a"});
}

TEST_F(PoolTest, ReleasesInReverseOrder) {
    PuxAutorelease(make("A"));
    PuxAutorelease(make("B"));
    PuxAutorelease(make("C"));
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(journal, (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(PoolTest, AutoreleasedTwiceIsReleasedTwice) {
    JournalObject* object = make("twice");
    PuxRetain(object);
    PuxAutorelease(object);
    PuxAutorelease(object);
    EXPECT_EQ(object->autoreleaseCount.load(), 2);
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(journal, std::vector<std::string>{"twice"});
}

TEST_F(PoolTest, PushPopScopesTemporaries) {
    PuxAutorelease(make("outer"));
    PuxAutoreleasePoolPush();
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), 1);
    PuxAutorelease(make("inner"));
    PuxAutoreleasePoolPop();
    EXPECT_EQ(journal, std::vector<std::string>{"inner"});
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), 0);
}

TEST_F(PoolTest, ObjectsAutoreleasedDuringDrainSurviveUntilNextDrain) {
    JournalObject* first = make("first");
    first->orphan = make("orphan");
    PuxAutorelease(first);
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(journal, std::vector<std::string>{"first"});
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "orphan"}));
}

TEST_F(PoolTest, ObjectsAutoreleasedDuringPopDieInThatPop) {
    PuxAutoreleasePoolPush();
    JournalObject* first = make("first");
    first->orphan = make("orphan");
    PuxAutorelease(first);
    PuxAutoreleasePoolPop();
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "orphan"}));
}

// Entries enough to fill several chunks of a pool, with a chunk boundary inside each run.
constexpr int32_t PoolTestChunkRun = static_cast<int32_t>(PuxAutoreleasePool::ChunkEntries) * 2 + 7;

// Counts its deaths and records the order in which they come.
class PoolTestCountedObject : public PuxObject {
public:
    PoolTestCountedObject(std::vector<int32_t>* deaths, int32_t number) : deaths(deaths), number(number) {}
    ~PoolTestCountedObject() override {
        deaths->push_back(number);
        // Autoreleased while the pool drains: lands in the pool being drained.
        if (orphan != nullptr) PuxAutorelease(orphan);
    }
    std::vector<int32_t>* deaths;
    int32_t number;
    PuxObject* orphan = nullptr;
};

TEST_F(PoolTest, PoolsAcrossChunkBoundariesReleaseLastFirst) {
    std::vector<int32_t> deaths;
    // A drained bottom pool, then a pushed pool over it, each holding more than a chunk; the
    // drain and the pop each release their own entries newest first, and the chunks given back
    // by one pool are reused by the next.
    for (int32_t round = 0; round < 2; round++) {
        deaths.clear();
        for (int32_t i = 0; i < PoolTestChunkRun; i++)
            PuxAutorelease(PuxNewKept<PoolTestCountedObject>(&deaths, i));
        EXPECT_EQ(PuxAutoreleasePoolCurrent()->count(), static_cast<std::size_t>(PoolTestChunkRun));
        PuxAutoreleasePoolPush();
        for (int32_t i = 0; i < PoolTestChunkRun; i++)
            PuxAutorelease(PuxNewKept<PoolTestCountedObject>(&deaths, PoolTestChunkRun + i));
        PuxAutoreleasePoolPop();
        ASSERT_EQ(deaths.size(), static_cast<std::size_t>(PoolTestChunkRun));
        PuxAutoreleasePoolDrain();
        ASSERT_EQ(deaths.size(), static_cast<std::size_t>(PoolTestChunkRun) * 2);
        // The pushed pool's entries first, then the bottom pool's: every number, newest first.
        for (int32_t i = 0; i < PoolTestChunkRun * 2; i++)
            ASSERT_EQ(deaths[static_cast<std::size_t>(i)], 2 * PoolTestChunkRun - 1 - i) << "round " << round;
        EXPECT_EQ(PuxAutoreleasePoolCurrent()->count(), 0u);
    }
}

TEST_F(PoolTest, EntriesAddedWhileDrainingAcrossChunksDieInThatPop) {
    std::vector<int32_t> deaths;
    PuxAutoreleasePoolPush();
    // Each object autoreleases an orphan when it dies, so the pool grows past chunk boundaries
    // while it drains; every orphan dies right after the object that released it.
    for (int32_t i = 0; i < PoolTestChunkRun; i++) {
        auto* object = PuxNewKept<PoolTestCountedObject>(&deaths, i);
        object->orphan = PuxNewKept<PoolTestCountedObject>(&deaths, -1 - i);
        PuxAutorelease(object);
    }
    PuxAutoreleasePoolPop();
    ASSERT_EQ(deaths.size(), static_cast<std::size_t>(PoolTestChunkRun) * 2);
    for (int32_t i = 0; i < PoolTestChunkRun; i++) {
        const int32_t number = PoolTestChunkRun - 1 - i;
        ASSERT_EQ(deaths[static_cast<std::size_t>(2 * i)], number);
        ASSERT_EQ(deaths[static_cast<std::size_t>(2 * i + 1)], -1 - number);
    }
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), -1);
}

TEST_F(PoolTest, TenPoolsThenOverflow) {
    for (int i = 0; i < 10; i++)
        PuxAutoreleasePoolPush();
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), 9);
    EXPECT_TRUE(app.errors.empty());
    PuxAutoreleasePoolPush();
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), 9);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors[0], "PuxAutoreleasePool push overflow");
}

TEST_F(PoolTest, BottomPoolFromAutoreleaseMakesTenthPushOverflow) {
    PuxAutorelease(make("x"));
    for (int i = 0; i < 9; i++)
        PuxAutoreleasePoolPush();
    EXPECT_TRUE(app.errors.empty());
    PuxAutoreleasePoolPush();
    EXPECT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), 9);
}

TEST_F(PoolTest, OverflowedScopePopsNothing) {
    for (int i = 0; i < 10; i++)
        PuxAutoreleasePoolPush();
    {
        PuxAutoreleaseScope scope;
        EXPECT_EQ(app.errors.size(), 1u);
    }
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), 9);
}

TEST_F(PoolTest, UnderflowIsReportedAndPoolsStillWork) {
    PuxAutoreleasePoolPop();
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors[0], "PuxAutoreleasePool pop underflow");
    // With neither a handled alert nor a listener, the error path ends in the fatal hook.
    EXPECT_EQ(app.fatals.size(), 1u);
    PuxAutorelease(make("after"));
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), 0);
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(journal, std::vector<std::string>{"after"});
}

TEST_F(PoolTest, HandledErrorStopsBeforeFatal) {
    app.errorAnswer = PuxStatusHandled;
    PuxAutoreleasePoolPop();
    EXPECT_EQ(app.errors.size(), 1u);
    EXPECT_TRUE(app.fatals.empty());
}

TEST_F(PoolTest, DrainAllReleasesEveryPoolAndForgetsTheStack) {
    PuxAutorelease(make("bottom"));
    PuxAutoreleasePoolPush();
    PuxAutorelease(make("top"));
    PuxAutoreleasePoolDrainAll();
    EXPECT_EQ(journal, (std::vector<std::string>{"top", "bottom"}));
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), -2);
}

TEST_F(PoolTest, WorkerThreadHooksSetUpAndDrain) {
    std::vector<std::string> workerJournal;
    std::thread worker([&] {
        PuxWorkerThreadStarted();
        EXPECT_EQ(PuxAutoreleasePoolTopIndex(), -1);
        PuxAutorelease(PuxNewKept<JournalObject>(&workerJournal, "worker"));
        PuxWorkerThreadEnded();
        EXPECT_EQ(PuxAutoreleasePoolTopIndex(), -2);
    });
    worker.join();
    EXPECT_EQ(workerJournal, std::vector<std::string>{"worker"});
}

} // namespace

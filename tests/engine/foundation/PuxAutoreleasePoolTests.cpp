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

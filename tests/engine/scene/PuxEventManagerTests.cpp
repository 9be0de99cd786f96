// The event manager: render objects in order and by pass, timed callbacks, nested pausing,
// removal by node, tag and id, and removals made by the code that a step or a release runs
// (finish functions stopping other motors, nodes released while the lists are cleared).
#include "tests/engine/scene/PuxMotorTestFixture.h"
#include "tests/support/RecordingApp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A node that notes its name when it is drawn, and runs an action first when one is set.
class NoteNode : public PuxRenderNode {
public:
    NoteNode(std::vector<std::string>* notes, std::string name) : notes(notes), name(std::move(name)) {}
    // The action runs before the name is noted. It can change the manager's lists in the middle of
    // the walk, and the node that runs it is still noted.
    void render() override {
        if (action) action();
        notes->push_back(name);
    }

    std::vector<std::string>* notes;
    std::string name;
    std::function<void()> action;
};

// A node that notes when it is destroyed.
class MortalNode : public PuxRenderNode {
public:
    // Counts destructions through a shared counter, so a test can see when the last reference to a
    // node goes.
    explicit MortalNode(int32_t* deaths) : deaths(deaths) {}
    ~MortalNode() override { (*deaths)++; }
    int32_t* deaths;
};

class EventManagerTest : public MotorTestFixture {
protected:
    NoteNode* note(const char* name) { return PuxNew<NoteNode>(&notes, name); }

    // A float motor noting its name at every step.
    PuxMotor* notingMotor(const char* name, float duration) {
        // Creating the motor also puts it in the shared manager: the test at 354 gets notes
        // without calling addMotor. It goes linearly from 0 to 1 and notes its name once each time
        // it steps.
        return PuxMotor::valueMotor(
            PuxEaseLinear, duration, 0, 1, [this, name](float) { notes.push_back(name); }, nullptr);
    }

    std::vector<std::string> notes;
};

using Notes = std::vector<std::string>;

TEST_F(EventManagerTest, RenderObjectsDrawInOrderAndEqualOrdersAsAdded) {
    // Orders 5, 1, 5, 3 draw as 1, 3, 5a, 5b. The sort is ascending, and equal orders keep the
    // order they were added in.
    manager->addRenderPassOrderPass(note("5a"), 5, 1);
    manager->addRenderPassOrderPass(note("1"), 1, 1);
    manager->addRenderPassOrderPass(note("5b"), 5, 1);
    manager->addRenderPassOrderPass(note("3"), 3, 1);
    manager->renderDefaultPass();
    EXPECT_EQ(notes, (Notes{"1", "3", "5a", "5b"}));
}

TEST_F(EventManagerTest, PassZeroIsStoredAsTheDefaultPassAndOtherPassesDrawApart) {
    NoteNode* first = note("first");
    NoteNode* second = note("second");
    // Adding returns the node. Pass 0 is stored as pass 1, the pass that renderDefaultPass draws,
    // while pass 2 is drawn only by renderPass(2).
    EXPECT_EQ(manager->addRenderPassOrderPass(first, 10, 0), first);
    EXPECT_EQ(manager->renderObjects->head->object->pass, 1);
    manager->addRenderPassOrderPass(second, 20, 2);
    manager->renderDefaultPass();
    EXPECT_EQ(notes, Notes{"first"});
    notes.clear();
    manager->renderPass(2);
    EXPECT_EQ(notes, Notes{"second"});

    // Moving a node to another pass, and taking it out again.
    EXPECT_EQ(manager->setRenderPassOfNode(first, 2), manager->renderObjects->head->object);
    EXPECT_EQ(manager->setRenderPassOfNode(note("absent"), 2), nullptr);
    notes.clear();
    manager->renderPass(2);
    // In pass 2 the order still decides: first (10) comes before second (20).
    EXPECT_EQ(notes, (Notes{"first", "second"}));
    // Taking nodes out removes their render objects. Putting one back in adds it fresh with order
    // 10000 in pass 1, not with its old order and pass.
    manager->setNodeInRenderPass(first, false);
    manager->setNodeInRenderPass(second, false);
    EXPECT_EQ(manager->renderObjects->count(), 0);
    manager->setNodeInRenderPass(first, true);
    EXPECT_EQ(manager->renderObjects->head->object->order, 10000);
    EXPECT_EQ(manager->renderObjects->head->object->pass, 1);
}

TEST_F(EventManagerTest, NullRenderNodeIsRefusedWithAWarning) {
    RecordingApp app;
    // A null node is refused with exactly one warning. Removing or switching null, or adding a
    // null motor, does nothing.
    EXPECT_EQ(manager->addRenderPassOrderPass(nullptr, 1, 1), nullptr);
    EXPECT_EQ(manager->renderObjects->count(), 0);
    EXPECT_EQ(app.warnings,
              std::vector<std::string>{"PuxEventManager::addRenderPassOrderPass() render is NULL"});
    manager->removeRenderPass(nullptr);
    manager->setNodeInRenderPass(nullptr, true);
    EXPECT_EQ(manager->addMotor(nullptr), nullptr);
    EXPECT_EQ(manager->motors->count(), 0);
}

TEST_F(EventManagerTest, ADrawnNodeMayTakeOtherNodesOutOfThePass) {
    NoteNode* first = note("first");
    NoteNode* second = note("second");
    NoteNode* third = note("third");
    manager->addRenderPassOrderPass(first, 1, 1);
    manager->addRenderPassOrderPass(second, 2, 1);
    manager->addRenderPassOrderPass(third, 3, 1);
    // While the walk is on first, its action removes second and then first itself. first is still
    // noted because noting comes after the action, second is skipped, third is drawn, and one
    // object is left.
    first->action = [this, first, second] {
        manager->removeRenderPass(second);
        manager->removeRenderPass(first);
    };
    manager->renderDefaultPass();
    EXPECT_EQ(notes, (Notes{"first", "third"}));
    EXPECT_EQ(manager->renderObjects->count(), 1);
}

TEST_F(EventManagerTest, CallbackOfNoDelayFiresInTheNextUpdateAfterTheMotors) {
    notingMotor("motor", 1);
    // A callback with zero delay does not fire when it is added. It fires in the next update,
    // after the motors have stepped, and is then removed, while the motor goes on stepping in the
    // next frame.
    manager->addCallback(0, [this] { notes.push_back("callback"); });
    EXPECT_TRUE(notes.empty());
    frames(1);
    EXPECT_EQ(notes, (Notes{"motor", "callback"}));
    frames(1);
    EXPECT_EQ(notes, (Notes{"motor", "callback", "motor"}));
    EXPECT_EQ(manager->callbacks->count(), 0);
}

TEST_F(EventManagerTest, CallbacksFireInTheFrameTheirTimeRunsOutInListOrder) {
    // The frame in which float subtraction of 1/60 takes each delay to 0 or below.
    auto frameOf = [](float delay) {
        int32_t frame = 0;
        while (delay > 0) {
            delay -= Frame;
            frame++;
        }
        return frame;
    };
    std::vector<std::pair<std::string, int32_t>> fired;
    int32_t frame = 0;
    // They fire by frame. Within the same frame they keep list order, so tenth B, added first,
    // comes before tenth A. Forty frames cover the 0.5 delay.
    manager->addCallback(0.5f, [&] { fired.emplace_back("half", frame); });
    manager->addCallback(0.2f, [&] { fired.emplace_back("fifth", frame); });
    manager->addCallback(0.1f, [&] { fired.emplace_back("tenth B", frame); });
    manager->addCallback(0.1f, [&] { fired.emplace_back("tenth A", frame); });
    for (frame = 1; frame <= 40; frame++)
        manager->update(Frame);
    const std::vector<std::pair<std::string, int32_t>> expected = {{"tenth B", frameOf(0.1f)},
                                                                   {"tenth A", frameOf(0.1f)},
                                                                   {"fifth", frameOf(0.2f)},
                                                                   {"half", frameOf(0.5f)}};
    EXPECT_EQ(fired, expected);
}

TEST_F(EventManagerTest, CallbacksMayAddAndRemoveCallbacksAndEachFiresOnce) {
    uint64_t victim = 0;
    // In one update, the first callback removes victim before victim can fire and adds a new
    // zero-delay callback, which still fires in that same update. Only "later" is left afterwards.
    manager->addCallback(0, [&] {
        notes.push_back("first");
        manager->removeCallback(victim);
        manager->addCallback(0, [&] { notes.push_back("added"); });
    });
    victim = manager->addCallback(0, [&] { notes.push_back("victim"); });
    manager->addCallback(0.5f, [&] { notes.push_back("later"); });
    frames(1);
    EXPECT_EQ(notes, (Notes{"first", "added"}));
    EXPECT_EQ(manager->callbacks->count(), 1);
}

TEST_F(EventManagerTest, CallbackIdsCountUpAndFindTheirCallbacks) {
    // Ids that are generated go up by one. The explicit-id form returns the id it was given and
    // allows the same id twice. Removing 77 removes both such callbacks, which leaves first and
    // second.
    const uint64_t first = manager->addCallback(1, [] {});
    const uint64_t second = manager->addCallback(1, [] {});
    EXPECT_GT(first, 0u);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(manager->addCallback(77, 1, [] {}), 77u);
    manager->addCallback(77, 2, [] {});
    manager->removeCallback(77);
    EXPECT_EQ(manager->callbacks->count(), 2);
    manager->removeCallback(first);
    EXPECT_EQ(manager->callbacks->head->object->id, second);
}

TEST_F(EventManagerTest, PausesNestAndResumeAllTwiceRunsAgain) {
    PuxMotor* paused = notingMotor("paused", 10);
    PuxMotor* free = notingMotor("free", 10);
    free->ignoresPause = true;
    int32_t fired = 0;
    manager->addCallback(0, [&fired] { fired++; });
    // Pauses nest: two pauses and one resume leave a count of 1. The motor that ignores pause
    // keeps stepping, and the callback waits as well.
    manager->pauseAll();
    manager->pauseAll();
    manager->resumeAll();
    frames(3);
    EXPECT_EQ(notes, (Notes{"free", "free", "free"}));
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(paused->pauseCount, 1);
    EXPECT_EQ(free->pauseCount, 0);
    // The extra resume does not take the count below 0.
    manager->resumeAll();
    manager->resumeAll();
    EXPECT_EQ(paused->pauseCount, 0);
    frames(1);
    EXPECT_EQ(fired, 1);
    // The next frame fires the callback and steps both motors. paused comes before free in the
    // list, so it is note 3 and free is note 4.
    EXPECT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[3], "paused");
}

TEST_F(EventManagerTest, RemovalByNodePropertyTagAndPause) {
    PuxRenderNode* node = newNode();
    PuxRenderNode* other = newNode();
    PuxMotor* move = PuxMotor::positionMotor(PuxEaseLinear, 1, node, PuxPoint(0, 0), PuxPoint(1, 1));
    PuxMotor* fade = PuxMotor::alphaMotor(PuxEaseLinear, 1, node, 1, 0);
    PuxMotor* spin = PuxMotor::rotationMotor(PuxEaseLinear, 1, other, 0, 90);
    PuxMotor* tagged1 = notingMotor("tagged", 1);
    PuxMotor* tagged2 = notingMotor("tagged", 1);
    tagged1->tag = 9;
    tagged2->tag = 9;
    // Each lookup returns the first match in the list: move was added before fade, and tagged1
    // before tagged2.
    EXPECT_EQ(manager->motorOfNode(node), move);
    EXPECT_EQ(manager->motorWithTag(9), tagged1);
    EXPECT_EQ(manager->motorWithTag(3), nullptr);

    // Removes only node's position motor, so fade becomes the node's first motor. Removal by tag
    // returns how many were removed.
    manager->removeMotorsOfNodeProperty(node, PuxMotorPropertyPosition);
    EXPECT_EQ(manager->motorOfNode(node), fade);
    EXPECT_EQ(manager->removeMotorsWithTag(9), 2);
    EXPECT_EQ(manager->motors->count(), 2);

    // Only motors with a nonzero pause count are kept.
    spin->pauseCount = 1;
    manager->removeUnpausedMotors();
    ASSERT_EQ(manager->motors->count(), 1);
    EXPECT_EQ(manager->motors->head->object, spin);
    manager->removeMotor(spin);
    EXPECT_EQ(manager->motors->count(), 0);
}

TEST_F(EventManagerTest, RemoveAllOfNodeTakesItsMotorsCallbacksAndRenderObject) {
    PuxRenderNode* node = newNode();
    PuxRenderNode* other = newNode();
    PuxMotor::scaleMotor(PuxEaseLinear, 1, node, 1, 2);
    PuxMotor::scaleMotor(PuxEaseLinear, 1, other, 1, 2);
    // A callback whose id is the node's address belongs to that node, so removeAllOfNode takes it
    // along with the node's motors and render object and leaves other's.
    manager->addCallback(reinterpret_cast<uintptr_t>(node), 1, [] {});
    manager->addCallback(1, [] {});
    manager->addRenderPassOrderPass(node, 1, 1);
    manager->addRenderPassOrderPass(other, 1, 1);
    manager->removeAllOfNode(node);
    EXPECT_EQ(manager->motors->count(), 1);
    EXPECT_EQ(manager->callbacks->count(), 1);
    EXPECT_EQ(manager->renderObjects->count(), 1);
    EXPECT_EQ(manager->renderObjects->head->object->node, other);

    // Removing unpaused callbacks keeps the one with a pause count and drops the new one.
    manager->callbacks->head->object->pauseCount = 1;
    manager->addCallback(1, [] {});
    manager->removeUnpausedCallbacks();
    EXPECT_EQ(manager->callbacks->count(), 1);
}

TEST_F(EventManagerTest, FinishThatStopsEveryMotorOfItsNodeLeavesTheWalkSound) {
    PuxRenderNode* node = newNode();
    PuxRenderNode* bystander = newNode();
    // The finishing motor, then the next motors of the same node, then one of another node.
    PuxMotor* first = PuxMotor::alphaMotor(PuxEaseLinear, Frame / 2, node, 0, 1);
    PuxMotor* second = PuxMotor::scaleMotor(PuxEaseLinear, 1, node, 1, 2);
    PuxMotor::rotationMotor(PuxEaseLinear, 1, node, 0, 90);
    PuxMotor* last = PuxMotor::positionMotor(PuxEaseLinear, 1, bystander, PuxPoint(0, 0), PuxPoint(60, 0));
    first->setOnFinish([node] { node->stopMotors(); });
    // The pool's references would hide a freed entry; only the list holds them now.
    PuxRetain(first);
    PuxRetain(second);
    PuxAutoreleasePoolDrain();
    frames(1);
    EXPECT_TRUE(first->finished);
    // A count of 1 means the list has let go of second. A time of 0 means second never stepped.
    EXPECT_EQ(second->retainCount(), 1u);
    EXPECT_EQ(second->time, 0);
    PuxRelease(first);
    PuxRelease(second);
    // The motor after the removed ones still took its step in the same frame.
    EXPECT_NEAR(last->time, Frame, 1e-6f);
    // last moves 60 units in 1 second, so one frame of 1/60 takes it to x = 1.
    EXPECT_NEAR(bystander->position().x, 1, 1e-4f);
    EXPECT_EQ(manager->motors->count(), 1);
}

TEST_F(EventManagerTest, MotorStoppingItselfAndOthersFromItsUpdateFunction) {
    PuxRenderNode* node = newNode();
    PuxMotor* other = PuxMotor::scaleMotor(PuxEaseLinear, 1, node, 1, 2);
    PuxMotor* self = nullptr;
    // In a single step the value motor removes itself and the other motor and adds a callback.
    // That callback still fires in the same update, since callbacks run after the motors.
    self = PuxMotor::valueMotor(
        PuxEaseLinear, 1, 0, 1,
        [&](float) {
            manager->removeMotor(self);
            manager->removeMotorsOfNode(node);
            manager->addCallback(0, [&] { notes.push_back("callback"); });
        },
        nullptr);
    // The value motor now stands after the scale motor; move it to the head.
    manager->removeMotor(other);
    manager->addMotor(other);
    PuxAutoreleasePoolDrain();
    frames(1);
    EXPECT_EQ(manager->motors->count(), 0);
    EXPECT_EQ(notes, Notes{"callback"});
}

TEST_F(EventManagerTest, CallbackClearingTheManagerMidUpdateEndsCleanly) {
    notingMotor("motor", 1);
    manager->addCallback(0, [this] {
        // Clearing from inside a callback drops the callback still waiting and the motor. The
        // second frame has nothing left to run.
        manager->clear();
        notes.push_back("cleared");
    });
    manager->addCallback(0, [this] { notes.push_back("dropped"); });
    PuxAutoreleasePoolDrain();
    frames(2);
    EXPECT_EQ(notes, (Notes{"motor", "cleared"}));
    EXPECT_EQ(manager->motors->count(), 0);
}

TEST_F(EventManagerTest, ClearReleasingNodesWithRunningMotorsTouchesEachListOnce) {
    int32_t deaths = 0;
    {
        // The parent lives only through its motor; its child has motors of its own.
        MortalNode* parent = PuxNewKept<MortalNode>(&deaths);
        MortalNode* child = PuxNewKept<MortalNode>(&deaths);
        parent->children = PuxNewKept<PuxList<PuxRenderNode*>>();
        parent->children->addObject(child);
        child->setParent(parent);
        PuxMotor::alphaMotor(PuxEaseLinear, 1, parent, 0, 1);
        PuxMotor::alphaMotor(PuxEaseLinear, 1, child, 0, 1);
        PuxMotor::propertyMotor(1, child, 5, 1);
        manager->addCallback(reinterpret_cast<uintptr_t>(child), 1, [] {});
        PuxRelease(child);
        PuxRelease(parent);
        PuxAutoreleasePoolDrain();
    }
    frames(1);
    EXPECT_EQ(deaths, 0);
    // clear destroys both nodes, resets the clearing flag and empties all three lists.
    manager->clear();
    EXPECT_EQ(deaths, 2);
    EXPECT_FALSE(PuxEventManagerClearing);
    EXPECT_EQ(manager->motors->count(), 0);
    EXPECT_EQ(manager->callbacks->count(), 0);
    EXPECT_EQ(manager->renderObjects->count(), 0);
    // Removals while clearing are ignored; afterwards they work again.
    PuxRenderNode* node = newNode();
    PuxMotor::alphaMotor(PuxEaseLinear, 1, node, 0, 1);
    // While the flag is set, removeMotorsOfNode does nothing. Once it is cleared, the same call
    // removes the motor.
    PuxEventManagerClearing = true;
    manager->removeMotorsOfNode(node);
    PuxEventManagerClearing = false;
    EXPECT_EQ(manager->motors->count(), 1);
    manager->removeMotorsOfNode(node);
    EXPECT_EQ(manager->motors->count(), 0);
}

TEST_F(EventManagerTest, ReleasingTheSharedManagerReleasesEverythingItHolds) {
    int32_t deaths = 0;
    MortalNode* node = PuxNewKept<MortalNode>(&deaths);
    // After the pool is drained, the node lives through the manager's motor and render object. The
    // callback only captures a raw pointer.
    PuxMotor::propertyMotor(1, node, 5, 1);
    manager->addRenderPassOrderPass(node, 1, 1);
    manager->addCallback(1, [node] { node->setHidden(true); });
    PuxRelease(node);
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(deaths, 0);
    // Releasing the shared manager destroys the node and leaves no shared manager. The fixture
    // then makes a new one.
    PuxEventManager::releaseShared();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(PuxSharedEventManager(), nullptr);
    manager = PuxEventManager::createShared();
    EXPECT_EQ(PuxSharedEventManager(), manager);
}

TEST_F(EventManagerTest, ManagerReleasedByItsOwnCallbackFinishesTheFrameFirst) {
    notingMotor("motor", 1);
    // Releasing the manager from its own callback lets the update finish: the callback after it
    // still fires, and the shared manager is gone only afterwards.
    manager->addCallback(0, [this] {
        PuxEventManager::releaseShared();
        notes.push_back("released");
    });
    manager->addCallback(0, [this] { notes.push_back("after"); });
    PuxAutoreleasePoolDrain();
    manager->update(Frame);
    EXPECT_EQ(notes, (Notes{"motor", "released", "after"}));
    EXPECT_EQ(PuxSharedEventManager(), nullptr);
    manager = PuxEventManager::createShared();
}

} // namespace

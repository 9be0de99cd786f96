// Counting, immortal and recycled objects, the counted-reference holder and assign helper, type
// names and the live-object tracker.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLiveObjects.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Counts its hooks and its destruction in counters that outlive it.
struct HookCounts {
    int retains = 0;
    int releases = 0;
    int autoreleases = 0;
    int recycles = 0;
    // The destructor raises destroyed, and the counters live outside the object, so a test can
    // read them after the object is gone.
    int destroyed = 0;
};

// Each overridden hook only bumps its counter in the caller's HookCounts, which shows which hooks
// each retain, release, autorelease and final release reached.
class CountingObject : public PuxObject {
public:
    explicit CountingObject(HookCounts* counts) : counts(counts) {}
    ~CountingObject() override { counts->destroyed++; }
    void onRetain() override { counts->retains++; }
    void onRelease() override { counts->releases++; }
    void onAutorelease() override { counts->autoreleases++; }
    void recycle() override { counts->recycles++; }
    HookCounts* counts;
};

// TearDown turns the tracker off with its records cleared and unpauses it before draining, so a
// tracker test leaves no records or paused state behind.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override {
        PuxLiveObjectsSetEnabled(false, true);
        PuxLiveObjectsSetPaused(false);
        PuxAutoreleasePoolDrainAll();
    }
};

// Each entry point takes null and hands back null.
TEST_F(ObjectTest, NullIsAcceptedEverywhere) {
    PuxObject* none = nullptr;
    EXPECT_EQ(PuxRetain(none), nullptr);
    EXPECT_EQ(PuxRelease(none), nullptr);
    EXPECT_EQ(PuxAutorelease(none), nullptr);
    EXPECT_EQ(PuxTrackObject(none), nullptr);
}

// PuxNewKept hands the caller one reference with no pending autorelease and type still 0, so a
// single release destroys the object.
TEST_F(ObjectTest, NewObjectsAreZeroFilledWithCountOne) {
    HookCounts counts;
    CountingObject* object = PuxNewKept<CountingObject>(&counts);
    EXPECT_EQ(object->refCount.load(), 1u);
    EXPECT_EQ(object->autoreleaseCount.load(), 0);
    EXPECT_EQ(object->type, 0u);
    PuxRelease(object);
    EXPECT_EQ(counts.destroyed, 1);
}

// PuxRelease returns null even while the object survives, and onRelease runs on every call, the
// final one included. Without the recycle flag, the last release destroys the object rather than
// recycling it.
TEST_F(ObjectTest, ReleaseCallsHookEveryTimeAndDestroysAtZero) {
    HookCounts counts;
    CountingObject* object = PuxNewKept<CountingObject>(&counts);
    PuxRetain(object);
    EXPECT_EQ(counts.retains, 1);
    EXPECT_EQ(object->retainCount(), 2u);

    EXPECT_EQ(PuxRelease(object), nullptr);
    EXPECT_EQ(counts.releases, 1);
    EXPECT_EQ(counts.destroyed, 0);

    PuxRelease(object);
    EXPECT_EQ(counts.releases, 2);
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_EQ(counts.recycles, 0);
}

// PuxMakeImmortal sets PuxImmortalFlag on top of the count of 1. From then on, retain, release,
// autorelease and draining change neither count and call no hook, so the test must delete the
// object by hand.
TEST_F(ObjectTest, ImmortalObjectsAreNeverCounted) {
    HookCounts counts;
    CountingObject* object = PuxMakeImmortal(new CountingObject(&counts));
    const uint32_t before = object->refCount.load();
    EXPECT_EQ(before, PuxImmortalFlag | 1u);

    EXPECT_EQ(PuxRetain(object), object);
    EXPECT_EQ(PuxRelease(object), nullptr);
    EXPECT_EQ(PuxRelease(object), nullptr);
    EXPECT_EQ(PuxAutorelease(object), object);
    PuxAutoreleasePoolDrain();

    EXPECT_EQ(object->refCount.load(), before);
    EXPECT_EQ(object->autoreleaseCount.load(), 0);
    EXPECT_EQ(counts.retains + counts.releases + counts.autoreleases + counts.destroyed, 0);
    delete object;
}

// PuxNull returns one shared immortal object whose type id is PuxTypeNullObject.
TEST_F(ObjectTest, SharedNullObjectIsImmortal) {
    PuxNullObject* null = PuxNull();
    EXPECT_EQ(null, PuxNull());
    EXPECT_TRUE(null->isImmortal());
    EXPECT_STREQ(null->className(), "PuxNullObject");
    EXPECT_EQ(null->typeId(), static_cast<uint32_t>(PuxTypeNullObject));
}

// With PuxRecycleFlag set, the final release calls recycle() in place of the destructor and leaves
// retainCount at 0, so the memory stays usable.
TEST_F(ObjectTest, RecycledObjectIsHandedToRecycleNotFreed) {
    HookCounts counts;
    CountingObject* object = PuxNewKept<CountingObject>(&counts);
    object->refCount.fetch_or(PuxRecycleFlag);
    PuxRelease(object);
    EXPECT_EQ(counts.recycles, 1);
    EXPECT_EQ(counts.destroyed, 0);
    // Its memory is still valid: the class brings it back with a count of its choosing.
    EXPECT_EQ(object->retainCount(), 0u);
    object->refCount.store(1);
    PuxRetain(object);
    EXPECT_EQ(object->retainCount(), 2u);
    object->refCount.store(1);
    delete object;
}

// An object that owns another through the holder and, when it ends, notes what a watched slot
// holds at that moment.
class Owner : public PuxObject {
public:
    // watched points at a slot the test owns. The destructor copies what that slot holds into
    // seenAtEnd, so the test can see the slot as it was while the owner was ending.
    Owner(HookCounts* counts, PuxObject* const* watched) : counts(counts), watched(watched) {}
    ~Owner() override {
        counts->destroyed++;
        seenAtEnd = watched != nullptr ? *watched : nullptr;
    }
    HookCounts* counts;
    PuxObject* const* watched;
    // Holds one reference to child, given back when the owner is destroyed.
    PuxRef<PuxObject> child;
    static inline PuxObject* seenAtEnd = nullptr;
};

TEST_F(ObjectTest, AssignRetainsTheNewObjectBeforeLettingTheOldOneGo) {
    HookCounts counts;
    PuxObject* slot = nullptr;
    auto* owner = PuxNewKept<Owner>(&counts, &slot);
    auto* child = PuxNewKept<PuxObject>();
    // The holder retains child, so the creator's reference can be dropped next, leaving owner as
    // child's only holder.
    owner->child = child;
    PuxRelease(child);
    // slot takes over owner's creation reference, so owner stays at count 1.
    slot = owner;

    // Assigning what the slot holds keeps it.
    PuxAssign(slot, slot);
    // Had the old object been released before the new one was retained, owner would have hit zero
    // and been destroyed here.
    EXPECT_EQ(owner->retainCount(), 1u);

    // The new object is one only the old one owns, and the old one ends with the assignment:
    // the new one survives it, and the ending object already sees it in the slot.
    PuxAssign(slot, owner->child.get());
    // Trace: child goes to 2 when retained, slot is pointed at child, then owner drops to 0 and
    // its holder takes child back to 1.
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_EQ(Owner::seenAtEnd, child);
    EXPECT_EQ(slot, child);
    EXPECT_EQ(child->retainCount(), 1u);

    // Assigning null releases what the slot held and leaves the slot empty.
    PuxAssign(slot, nullptr);
    EXPECT_EQ(slot, nullptr);
}

// Trace of the count: 1 from PuxNewKept, 2 with first, 3 with the copy. The move passes copy's
// reference on unchanged and leaves copy empty.
TEST_F(ObjectTest, HolderKeepsOneReferenceThroughCopiesMovesAndAdoption) {
    HookCounts counts;
    auto* object = PuxNewKept<CountingObject>(&counts);
    {
        PuxRef<CountingObject> first(object);
        EXPECT_EQ(object->retainCount(), 2u);
        PuxRef<CountingObject> copy(first);
        EXPECT_EQ(object->retainCount(), 3u);
        PuxRef<CountingObject> moved(std::move(copy));
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved.get(), object);
        EXPECT_EQ(object->retainCount(), 3u);
        // moved and first hold the same object, so taking first's reference releases moved's old
        // one, and 3 becomes 2.
        moved = std::move(first);
        EXPECT_EQ(object->retainCount(), 2u);
        PuxRef<CountingObject>& same = moved;
        // Copying and moving a holder into itself through an alias must leave the count at 2 and
        // the object alive.
        moved = same;
        moved = std::move(same);
        EXPECT_EQ(object->retainCount(), 2u);
        EXPECT_EQ(moved->counts, &counts);
        // Assigning null drops the holder's reference, leaving only the caller's 1.
        moved = nullptr;
        EXPECT_EQ(object->retainCount(), 1u);
        // The caller's own reference goes to the holder, which releases it when it ends.
        moved.adopt(object);
        EXPECT_EQ(object->retainCount(), 1u);
        EXPECT_EQ(counts.destroyed, 0);
    }
    // The holder's adopted reference was the last one, so leaving the block destroys the object.
    EXPECT_EQ(counts.destroyed, 1);
}

// In these cases, 0x10A names PuxImage while the other words with 0x100 set, up to 0x1FF, name
// PuxRenderNode. Ids with no name, such as 0, 12, 18 and 23, fall back to PuxObject.
TEST_F(ObjectTest, TypeNames) {
    struct Case {
        uint32_t word;
        const char* name;
    };
    const Case cases[] = {
        {1, "PuxString"},         {2, "PuxMutableString"},  {5, "PuxNumber"},
        {14, "PuxData"},          {19, "PuxError"},         {22, "PuxSpriteSheet"},
        {0x10A, "PuxImage"},      {0x100, "PuxRenderNode"}, {0x10C, "PuxRenderNode"},
        {0x112, "PuxRenderNode"}, {12, "PuxObject"},        {18, "PuxObject"},
        {0, "PuxObject"},         {23, "PuxObject"},        {0x1FF, "PuxRenderNode"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PuxTypeName(c.word), c.name) << std::hex << c.word;
    // PuxTypeId keeps 10 from 0x10A, the part below 0x100.
    EXPECT_EQ(PuxTypeId(0x10A), 10u);
}

// A plain PuxObject uses its class name for every text form and zero for every number. pointValue
// returns (0, 0) rather than the default passed in.
TEST_F(ObjectTest, DefaultOperations) {
    PuxObject* object = PuxNew<PuxObject>();
    EXPECT_STREQ(object->className(), "PuxObject");
    EXPECT_STREQ(object->cString(), "PuxObject");
    EXPECT_STREQ(object->description()->cString(), "PuxObject");
    EXPECT_STREQ(object->stringValue()->cString(), "PuxObject");
    EXPECT_STREQ(object->jsonString(2)->cString(), "PuxObject");
    EXPECT_EQ(object->intValue(), 0);
    EXPECT_EQ(object->floatValue(), 0.0f);
    EXPECT_EQ(object->unsignedValue(), 0u);
    PuxPoint point = object->pointValue(PuxPoint{3, 4});
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 0.0f);
}

// Copying an immutable string returns the same object without adding a reference.
TEST_F(ObjectTest, CopyOfImmutableObjectIsItselfWithoutReference) {
    PuxString* string = PuxNew<PuxString>("abc");
    const uint32_t before = string->refCount.load();
    EXPECT_EQ(string->copy(), string);
    EXPECT_EQ(string->refCount.load(), before);
}

// PuxPointerWith stores the address as given and returns the wrapper already autoreleased once.
TEST_F(ObjectTest, PointerObjectCarriesRawPointer) {
    int value = 7;
    PuxPointer* pointer = PuxPointerWith(&value);
    EXPECT_EQ(pointer->pointer, &value);
    EXPECT_STREQ(pointer->className(), "PuxPointer");
    EXPECT_EQ(pointer->autoreleaseCount.load(), 1);
}

// Objects from PuxNewKept are recorded with line -1 and no source file. Retains and non-final
// releases keep the record, and the release that ends the object removes it.
TEST_F(ObjectTest, TrackerRecordsUntilFinalRelease) {
    PuxLiveObjectsSetEnabled(true, true);
    HookCounts counts;
    CountingObject* object = PuxNewKept<CountingObject>(&counts);
    ASSERT_EQ(PuxLiveObjectsTable().count(object), 1u);
    EXPECT_EQ(PuxLiveObjectsTable().at(object).line, -1);
    EXPECT_EQ(PuxLiveObjectsTable().at(object).sourceFile, nullptr);

    PuxRetain(object);
    PuxRelease(object);
    EXPECT_EQ(PuxLiveObjectsTable().count(object), 1u);
    PuxRelease(object);
    EXPECT_TRUE(PuxLiveObjectsTable().empty());
}

// A second add for the same object is ignored, and sourceFile keeps only the text after the last
// '/'. A name with no '/' is stored as null.
TEST_F(ObjectTest, TrackerKeepsFirstRecordAndBaseName) {
    PuxLiveObjectsSetEnabled(true, true);
    PuxObject* object = new PuxObject();
    PuxLiveObjectAdd(object, 11, "engine/scene/Thing.cpp", 40);
    PuxLiveObjectAdd(object, 22, "other/Place.cpp", 50);
    PuxLiveObjectRecord record = PuxLiveObjectsTable().at(object);
    EXPECT_EQ(record.tag, 11u);
    EXPECT_STREQ(record.sourceFile, "Thing.cpp");
    EXPECT_EQ(record.line, 40);

    PuxObject* noSlash = new PuxObject();
    PuxLiveObjectAdd(noSlash, 0, "Plain.cpp", 1);
    EXPECT_EQ(PuxLiveObjectsTable().at(noSlash).sourceFile, nullptr);
    PuxRelease(object);
    PuxRelease(noSlash);
    EXPECT_TRUE(PuxLiveObjectsTable().empty());
}

// Pausing stops new records only: an object made while paused is absent, yet releasing an object
// recorded earlier still removes its record.
TEST_F(ObjectTest, PausedTrackerSkipsNewObjectsButStillForgets) {
    PuxLiveObjectsSetEnabled(true, true);
    PuxObject* recorded = PuxNewKept<PuxObject>();
    PuxLiveObjectsSetPaused(true);
    PuxObject* skipped = PuxNewKept<PuxObject>();
    EXPECT_EQ(PuxLiveObjectsTable().count(skipped), 0u);
    PuxRelease(recorded);
    EXPECT_EQ(PuxLiveObjectsTable().count(recorded), 0u);
    PuxRelease(skipped);
}

// After turning tracking off without clearing, a final release leaves its record in place; turning
// it off with the second argument true empties the table.
TEST_F(ObjectTest, DisablingWithoutClearKeepsRecords) {
    PuxLiveObjectsSetEnabled(true, true);
    PuxObject* object = PuxNewKept<PuxObject>();
    PuxLiveObjectsSetEnabled(false, false);
    EXPECT_EQ(PuxLiveObjectsTable().size(), 1u);
    PuxRelease(object); // tracking is off: the record stays
    EXPECT_EQ(PuxLiveObjectsTable().size(), 1u);
    PuxLiveObjectsSetEnabled(false, true);
    EXPECT_TRUE(PuxLiveObjectsTable().empty());
}

// Each round adds one reference and gives it back, either by release or by autorelease. Draining
// every 64 rounds, and draining all pools at the end, settles the autoreleases, so the counts must
// end at 1 and 0.
TEST_F(ObjectTest, CountingFromEightThreadsEndsWhereItBegan) {
    PuxObject* shared = PuxNewKept<PuxObject>();
    constexpr int Threads = 8;
    constexpr int Rounds = 20000;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; t++) {
        threads.emplace_back([&] {
            // Each thread needs its own pool before it can autorelease.
            PuxAutoreleasePoolSetUpThread();
            ready.fetch_add(1);
            // Waiting until all eight threads are ready makes them count at the same time rather
            // than one after another.
            while (ready.load() < Threads)
                std::this_thread::yield();
            for (int i = 0; i < Rounds; i++) {
                PuxRetain(shared);
                if (i % 3 == 0) {
                    PuxAutorelease(shared);
                } else {
                    PuxRelease(shared);
                }
                if (i % 64 == 0) PuxAutoreleasePoolDrain();
            }
            PuxAutoreleasePoolDrainAll();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared->refCount.load(), 1u);
    EXPECT_EQ(shared->autoreleaseCount.load(), 0);
    PuxRelease(shared);
}

// Every thread owns one reference and drops it at the same moment: whichever release is last
// ends the object's life, and no other release may still be touching it.
TEST_F(ObjectTest, ContestedFinalReleaseIsSafe) {
    // Per round, the creation reference plus three retains gives 4, one reference for each thread
    // to drop.
    constexpr int Threads = 4;
    for (int round = 0; round < 200; round++) {
        PuxObject* shared = PuxNewKept<PuxObject>();
        for (int t = 1; t < Threads; t++)
            PuxRetain(shared);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; t++) {
            threads.emplace_back([&] {
                ready.fetch_add(1);
                // The busy-wait has no yield, so the four releases land as close together as
                // possible.
                while (ready.load() < Threads) {
                }
                PuxRelease(shared);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
}

} // namespace

// The live-object registry: the two parts, the swaps of retain and release, swap-removal on
// destroy, over-release, static objects, trace lines, the dump, native pointers, and the
// invariants under a long seeded random sequence of operations.
#include "SprigHeapTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativePtr.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"

#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using namespace Sprig;

namespace {

// Fixture for the live-object registry tests; it adds direct slot access and a full invariant
// check on top of SprigHeapTest.
class RegistryTest : public SprigHeapTest {
protected:
    // Reads the registry array directly without a bounds check, so callers pass only indices below
    // liveObjectCount().
    static RefCounted* slot(int32_t index) { return liveObjectList()[index]; }

    // Every registered object sits in its own slot, the referenced part holds exactly the
    // objects with a positive count, and the registry holds exactly the expected objects.
    static void expectInvariants(const std::set<RefCounted*>& expected) {
        // ASSERT_* inside this void helper only returns from the helper, so a caller that must
        // stop on a broken invariant has to check HasFatalFailure() afterwards, as the
        // random-sequence test does.
        ASSERT_EQ(liveObjectCount(), static_cast<int32_t>(expected.size()));
        ASSERT_LE(externalObjectCount(), liveObjectCount());
        // The registry is one array split at externalObjectCount(): slots below it form the
        // referenced part, slots from it up to liveObjectCount() form the unreferenced part.
        for (int32_t index = 0; index < liveObjectCount(); index++) {
            RefCounted* object = slot(index);
            ASSERT_NE(object, nullptr) << index;
            ASSERT_TRUE(expected.count(object)) << index;
            ASSERT_EQ(object->registryIndex, index);
            if (index < externalObjectCount()) {
                ASSERT_GT(object->externalRefs, 0) << index;
            } else {
                // Zero or negative counts both belong here, so an over-released object at -1 still
                // counts as unreferenced.
                ASSERT_LE(object->externalRefs, 0) << index;
            }
        }
    }
};

// New objects are appended in creation order, so the table, array and interned string take slots
// 0, 1 and 2, and none of them starts in the referenced part.
TEST_F(RegistryTest, ObjectsAreBornUnreferencedAtTheEnd) {
    Table* table = new Table();
    Array* array = new Array(2);
    String* text = internString("text");
    EXPECT_EQ(liveObjectCount(), 3);
    EXPECT_EQ(externalObjectCount(), 0);
    EXPECT_EQ(table->registryIndex, 0);
    EXPECT_EQ(array->registryIndex, 1);
    EXPECT_EQ(text->registryIndex, 2);
    for (RefCounted* object :
         {static_cast<RefCounted*>(table), static_cast<RefCounted*>(array), static_cast<RefCounted*>(text)}) {
        EXPECT_EQ(object->externalRefs, 0);
        EXPECT_FALSE(object->isMarked());
        EXPECT_EQ(object->debugName, nullptr);
    }
    EXPECT_STREQ(table->typeLabel(), "Table");
    EXPECT_STREQ(array->typeLabel(), "Array");
    EXPECT_STREQ(text->typeLabel(), "String");
}

// Walks one object's count through 2, 1, 0 and -1 and back, to show that the object changes part
// only when its count crosses between 0 and 1.
TEST_F(RegistryTest, RetainTwiceReleaseThriceOverReleases) {
    Table* first = new Table();
    Table* second = new Table();
    RefCounted::retain(second);
    RefCounted::retain(second);
    // Before the retain the boundary is 0 and second sits in slot 1, so it trades places with the
    // object in slot 0, which puts first at index 1.
    EXPECT_EQ(slot(0), second) << "the retained object swaps into the referenced part";
    EXPECT_EQ(slot(1), first);
    EXPECT_EQ(first->registryIndex, 1);
    EXPECT_EQ(externalObjectCount(), 1);

    RefCounted::release(second);
    // A drop from 2 to 1 keeps the object in the referenced part.
    EXPECT_EQ(externalObjectCount(), 1);
    EXPECT_EQ(second->externalRefs, 1);
    RefCounted::release(second);
    EXPECT_EQ(externalObjectCount(), 0);
    EXPECT_EQ(second->externalRefs, 0);

    // The third release takes the count to -1 and logs an error naming the type label; the error
    // list is cleared so the later checks start from none.
    RefCounted::release(second);
    EXPECT_EQ(second->externalRefs, -1);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors[0], "Over releasing Table.");
    app.errors.clear();
    EXPECT_EQ(externalObjectCount(), 0);

    // Back towards zero without moving; only a retain from zero enters the referenced part.
    RefCounted::retain(second);
    EXPECT_EQ(second->externalRefs, 0);
    EXPECT_EQ(externalObjectCount(), 0);
    RefCounted::retain(second);
    EXPECT_EQ(externalObjectCount(), 1);
    expectInvariants({first, second});
}

// After a is retained the boundary is 1 and b already sits in slot 1, so retaining b only moves
// the boundary to 2 and no slots swap.
TEST_F(RegistryTest, RetainingTheObjectAtTheBoundaryMovesNothing) {
    Table* a = new Table();
    Table* b = new Table();
    Table* c = new Table();
    RefCounted::retain(a);
    ASSERT_EQ(slot(1), b);
    RefCounted::retain(b);
    EXPECT_EQ(slot(0), a);
    EXPECT_EQ(slot(1), b);
    EXPECT_EQ(slot(2), c);
    EXPECT_EQ(externalObjectCount(), 2);
    // Releasing the first referenced object swaps the last referenced one into its slot.
    RefCounted::release(a);
    // With the boundary back at 1, b now holds slot 0 and a holds slot 1, the first unreferenced
    // slot.
    EXPECT_EQ(slot(0), b);
    EXPECT_EQ(slot(1), a);
    expectInvariants({a, b, c});
}

// Destroy removes by swapping: the registry goes from [0,1,2,3,4] to [0,4,2,3], and destroying
// tables[4] in slot 1 then moves tables[3], now last, into slot 1, giving [0,3,2].
TEST_F(RegistryTest, DestroyMovesTheLastObjectIntoTheFreedSlot) {
    std::vector<Table*> tables;
    for (int i = 0; i < 5; i++)
        tables.push_back(new Table());
    RefCounted::destroy(tables[1]);
    EXPECT_EQ(liveObjectCount(), 4);
    EXPECT_EQ(slot(1), tables[4]);
    EXPECT_EQ(tables[4]->registryIndex, 1);
    RefCounted::destroy(tables[4]);
    EXPECT_EQ(slot(1), tables[3]);
    expectInvariants({tables[0], tables[2], tables[3]});
}

// referenced and other fill the referenced part (slots 0 and 1) and last sits above it; after the
// destroy, the invariant check confirms other is below the new boundary of 1 and last is above it.
TEST_F(RegistryTest, DestroyingAReferencedObjectKeepsThePartsApart) {
    Table* referenced = new Table();
    Table* other = new Table();
    Table* last = new Table();
    RefCounted::retain(referenced);
    RefCounted::retain(other);
    RefCounted::destroy(referenced);
    EXPECT_EQ(externalObjectCount(), 1);
    expectInvariants({other, last});
}

// Destroying an interned string also takes it out of the string table, so interning the same text
// afterwards gives a new, non-null string.
TEST_F(RegistryTest, DestroyingAStringReturnsItToTheTable) {
    String* text = internString("collected");
    EXPECT_EQ(strings->count(), 1);
    RefCounted::destroy(text);
    EXPECT_EQ(strings->count(), 0);
    EXPECT_EQ(liveObjectCount(), 0);
    EXPECT_NE(internString("collected"), nullptr);
}

// A permanent string holds StaticRefCount and index -1; retain and release leave it unchanged,
// even one release more than the retains, and it never enters the registry.
TEST_F(RegistryTest, StaticObjectsAreNeverCounted) {
    String* fixed = internPermanentString("fixed");
    EXPECT_EQ(fixed->externalRefs, StaticRefCount);
    EXPECT_EQ(fixed->registryIndex, -1);
    RefCounted::retain(fixed);
    RefCounted::release(fixed);
    RefCounted::release(fixed);
    EXPECT_EQ(fixed->externalRefs, StaticRefCount);
    EXPECT_EQ(liveObjectCount(), 0);
    // Null is passed to both calls to show they return without touching anything.
    RefCounted::retain(nullptr);
    RefCounted::release(nullptr);
}

// Turning a retained object static logs an error but still makes it static and takes it out of the
// registry, leaving only other registered.
TEST_F(RegistryTest, SetCountedMakesStaticAndBack) {
    Table* table = new Table();
    Table* other = new Table();
    RefCounted::retain(table);
    RefCounted::setCounted(table, false);
    ASSERT_EQ(app.errors.size(), 1u);
    // rfind with a start position of 0 works as a starts-with test on the error text.
    EXPECT_EQ(app.errors[0].rfind("Sprig::RefCounted: Table (", 0), 0u);
    EXPECT_NE(app.errors[0].find(") already has external references"), std::string::npos);
    app.errors.clear();
    EXPECT_TRUE(table->isStatic());
    EXPECT_FALSE(table->isRegistered()) << "a static object is kept out of the registry";
    expectInvariants({other});

    // The test then frees the object with delete rather than destroy.
    RefCounted::setCounted(table, true);
    EXPECT_EQ(table->externalRefs, 0);
    EXPECT_TRUE(app.errors.empty());
    delete table;
}

TEST_F(RegistryTest, AMismatchedSlotIsLoggedAndTheRegistryLeftAlone) {
    Table* a = new Table();
    Table* b = new Table();
    // The stored index is forced to 1 while the object actually sits in slot 0.
    a->registryIndex = 1;
    RefCounted::retain(a);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_NE(app.errors[0].find("does not match _active_ref_index"), std::string::npos);
    app.errors.clear();
    // On the mismatch, retain still raises the count but leaves the registry as it was; the fields
    // are restored below so the invariants and the later cleanup see a consistent object.
    EXPECT_EQ(a->externalRefs, 1);
    EXPECT_EQ(externalObjectCount(), 0);
    EXPECT_EQ(slot(0), a);
    EXPECT_EQ(slot(1), b);
    a->registryIndex = 0;
    a->externalRefs = 0;
    expectInvariants({a, b});
}

TEST_F(RegistryTest, ResetDetachesWhatIsStillRegistered) {
    Table* table = new Table();
    RefCounted::retain(table);
    // Reset empties both parts and detaches the still-retained table, so the later release and
    // destroy on it leave the counts at zero.
    resetLiveObjects();
    EXPECT_EQ(liveObjectCount(), 0);
    EXPECT_EQ(externalObjectCount(), 0);
    EXPECT_FALSE(table->isRegistered());
    RefCounted::release(table);
    RefCounted::destroy(table);
    EXPECT_EQ(liveObjectCount(), 0);
}

TEST_F(RegistryTest, TraceLinesAndTheDump) {
    // At trace level 2 each registration prints "New" and each removal prints "Deleting", with the
    // slot and any debug name; re-registering the named table reuses slot 3.
    objectTraceLevel = 2;
    Table* table = new Table();
    Array* array = new Array(0);
    Value three = Value::makeInt(3);
    array->append(&three);
    internString("a rather long string that the dump cuts");
    Table* named = new Table();
    RefCounted::unregisterForDeletion(named);
    RefCounted::registerObject(named, "named");
    EXPECT_EQ(printed(), "New Table [0]\nNew Array [1]\nNew String [2]\nNew Table [3]\n"
                         "Deleting Table [3]\nNew Table [3] (named)\n");
    objectTraceLevel = 0;
    // Using "k" as a key interns a new string, which is why the dump shows a fifth object in slot
    // 4.
    table->set(key("k"), &three);
    printed().clear();
    dumpLiveObjects();
    // The dump shows the entry count of each table and array, and only the first 20 characters of
    // a long string.
    EXPECT_EQ(printed(), "[0] Table[1]\n[1] Array[1]\n[2] String \"a rather long string\"\n[3] Table[0]\n"
                         "[4] String \"k\"\n");
    printed().clear();
    objectTraceLevel = 2;
    RefCounted::destroy(named);
    EXPECT_EQ(printed(), "Deleting Table [3] (named)\n");
}

// The registration of a reserved slot and the removal of an unreferenced object, which calls use
// for their frames, leave the registry, its marks and its trace lines as the general operations do.
TEST_F(RegistryTest, ReservedRegistrationAndUnreferencedRemovalMatchTheGeneralOnes) {
    // The same steps run with tracing off and on, so the registry results must match while only
    // level 2 prints.
    for (int32_t level : {0, 2}) {
        SCOPED_TRACE(level);
        objectTraceLevel = level;
        Table* held = new Table();
        RefCounted::retain(held);
        Table* first = new Table();
        Table* middle = new Table();
        Table* last = new Table();
        // The mark is stored per slot in the registry marks, so this checks that a swap-remove
        // carries it along to the new slot.
        registryMarks()[last->registryIndex] = Marked;
        printed().clear();

        RefCounted::unregisterUnreferenced(middle);
        EXPECT_EQ(slot(2), last) << "the last object moves into the freed slot";
        EXPECT_TRUE(last->isMarked()) << "with its mark";
        EXPECT_FALSE(middle->isRegistered());
        // A slot is reserved and then filled, which puts middle at the end (index 3) with no mark.
        RefCounted::reserveRegistrySlot();
        RefCounted::registerReserved(middle, "named");
        EXPECT_EQ(middle->registryIndex, 3);
        EXPECT_STREQ(middle->debugName, "named");
        EXPECT_FALSE(middle->isMarked());
        RefCounted::unregisterUnreferenced(middle);
        RefCounted::reserveRegistrySlot();
        RefCounted::registerReserved(middle, nullptr);
        EXPECT_STREQ(middle->debugName, "named") << "a null name keeps the one given before";
        expectInvariants({held, first, middle, last});
        if (level == 2) {
            EXPECT_EQ(printed(), "Deleting Table [2]\nNew Table [3] (named)\nDeleting Table [3] (named)\n"
                                 "New Table [3]\n");
        } else {
            EXPECT_EQ(printed(), "");
        }
        // The mark is cleared and tracing turned off before cleanup; held is released before it is
        // destroyed so it leaves the referenced part first.
        last->clearMark();
        objectTraceLevel = 0;
        for (RefCounted* object : {middle, last, first})
            RefCounted::destroy(object);
        RefCounted::release(held);
        RefCounted::destroy(held);
    }

    // Past the first room of the registry, reserving grows it and the slots stay in order.
    std::vector<RefCounted*> objects;
    // Re-registers 3000 objects through the reserve-then-register path; the invariant check then
    // confirms each one sits at its own index.
    for (int32_t i = 0; i < 3000; i++) {
        auto* table = new Table();
        RefCounted::unregisterUnreferenced(table);
        RefCounted::reserveRegistrySlot();
        RefCounted::registerReserved(table, nullptr);
        objects.push_back(table);
    }
    expectInvariants(std::set<RefCounted*>(objects.begin(), objects.end()));
    // Removing from the back takes out the last slot each time, so no other object has to move.
    while (!objects.empty()) {
        RefCounted::unregisterUnreferenced(objects.back());
        delete objects.back();
        objects.pop_back();
    }
    EXPECT_EQ(liveObjectCount(), 0);
}

TEST_F(RegistryTest, NativePointersHoldTheirEngineObject) {
    PuxString* engineText = PuxNewKept<PuxString>("engine");
    NativePtr* pointer = new NativePtr(engineText);
    // The kept engine string starts with a count of 1, and the native pointer adds a second
    // reference.
    EXPECT_EQ(engineText->retainCount(), 2u);
    EXPECT_EQ(pointer->typeTag(), TypePointer);
    EXPECT_STREQ(pointer->typeLabel(), "Ptr");
    EXPECT_EQ(pointer->registryIndex, 0);
    EXPECT_STREQ(pointerTypeName()->text, "((ptr))");
    RefCounted::destroy(pointer);
    EXPECT_EQ(engineText->retainCount(), 2u) << "the reference is autoreleased, not dropped";
    // Only draining the autorelease pool drops the pointer's reference; the final release frees
    // the string.
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(engineText->retainCount(), 1u);
    PuxRelease(engineText);
}

TEST_F(RegistryTest, InvariantsHoldUnderARandomSequence) {
    // A fixed seed replays the same sequence on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(20240611);
    std::vector<RefCounted*> objects;
    std::set<RefCounted*> registered;
    for (int step = 0; step < 20000; step++) {
        // Out of 100: 0–14 create (or always when nothing is left), 15–49 retain, 50–84 release,
        // 85–99 destroy.
        int operation = static_cast<int>(random() % 100);
        if (objects.empty() || operation < 15) {
            RefCounted* object =
                random() % 2 ? static_cast<RefCounted*>(new Table()) : static_cast<RefCounted*>(new Array(1));
            objects.push_back(object);
            registered.insert(object);
        } else {
            size_t pick = random() % objects.size();
            RefCounted* object = objects[pick];
            if (operation < 50) {
                RefCounted::retain(object);
            } else if (operation < 85) {
                // The release is guarded so the count never goes below zero, which would otherwise
                // log over-release errors.
                if (object->externalRefs > 0) RefCounted::release(object);
            } else {
                RefCounted::destroy(object);
                registered.erase(object);
                // Swap-removal from the test's own list keeps picking in constant time.
                objects[pick] = objects.back();
                objects.pop_back();
            }
        }
        expectInvariants(registered);
        // Stops at the first broken invariant and reports the step, since the helper's ASSERT only
        // left the helper.
        if (HasFatalFailure()) {
            ADD_FAILURE() << "at step " << step;
            return;
        }
    }
}

} // namespace

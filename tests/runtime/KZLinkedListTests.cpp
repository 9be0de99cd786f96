// Linked lists: the cursor's seek paths and its place after each change, inserts and range
// removals, the priority insert and its policies, reverse, sort and shuffle with the priorities
// they keep, references held and released, the class checks, and copies, descriptions and
// archives.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZData.h"
#include "runtime/KZEgg.h"
#include "runtime/KZLinkedList.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds the text from the pointer and the byte length, so the string need not end with a zero
// byte and any bytes inside it are kept.
std::string linkedListText(KZString* string) {
    return std::string(KZStringGetCStringPtr(string), static_cast<size_t>(KZStringGetByteLength(string)));
}

// The fixture's letters come from here; the expected chains compare them as pointers, not by their
// text.
KZString* linkedListConstant(const char* linkedListText) {
    return KZStringGetConstantString(linkedListText, true);
}

// A freshly allocated string, owned by the returned handle, for the tests that read reference
// counts.
KZOwned<KZString> linkedListNewString(const char* linkedListText) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), linkedListText));
}

// Masks the count word with KZObjectCountMask so only the count bits are compared. After a list
// takes a new string, the expected value is 2: one from the handle and one from the list.
uint32_t linkedListCountOf(const void* object) {
    return countWordOf(object) & KZObjectCountMask;
}

// Takes the vector by value so that a braced list at the call site lives for the whole initialiser
// call; the size is cast to the int64_t count the initialiser takes.
KZOwned<KZLinkedList> newList(KZClass* cls, std::vector<void*> objects) {
    return own<KZLinkedList>(
        KZListInitWithCArray(KZAlloc(cls, 0), objects.data(), static_cast<int64_t>(objects.size())));
}

KZOwned<KZLinkedList> newMutableList(std::vector<void*> objects) {
    return newList(KZMutableLinkedListClass(), std::move(objects));
}

// The objects along the next links, without moving the cursor.
std::vector<void*> forwardObjects(KZLinkedList* list) {
    std::vector<void*> objects;
    for (KZLinkedListNode* node = list->head; node != nullptr; node = node->next)
        objects.push_back(node->object);
    return objects;
}

// The same along the previous links, reversed: equal to the forward walk when the links agree.
std::vector<void*> backwardObjects(KZLinkedList* list) {
    std::vector<void*> objects;
    for (KZLinkedListNode* node = list->tail; node != nullptr; node = node->previous) {
        // Each node goes to the front, so the result reads head to tail. It matches the forward
        // walk only if every previous link mirrors a next link.
        objects.insert(objects.begin(), node->object);
    }
    return objects;
}

// Priorities in chain order, for checking which operations move priorities along with their
// objects and which leave them in place.
std::vector<double> prioritiesOf(KZLinkedList* list) {
    std::vector<double> priorities;
    for (KZLinkedListNode* node = list->head; node != nullptr; node = node->next) {
        priorities.push_back(node->priority);
    }
    return priorities;
}

// The chain is whole when both walks agree, the count matches them and the cursor sits on the
// node at its index.
void expectChain(KZLinkedList* list, const std::vector<void*>& expected) {
    EXPECT_EQ(forwardObjects(list), expected);
    EXPECT_EQ(backwardObjects(list), expected);
    EXPECT_EQ(KZLinkedListGetCount(list), static_cast<int64_t>(expected.size()));
    // An empty list must clear all three node pointers and also reset the cursor index to 0.
    if (expected.empty()) {
        EXPECT_EQ(list->head, nullptr);
        EXPECT_EQ(list->tail, nullptr);
        EXPECT_EQ(list->cursor, nullptr);
        EXPECT_EQ(list->cursorIndex, 0);
        return;
    }
    // Walks cursorIndex steps from the head. If the index runs past the chain, the walk stops on
    // null, and the check then fails unless the cursor is null too.
    KZLinkedListNode* node = list->head;
    for (int64_t index = 0; index < list->cursorIndex && node != nullptr; index++)
        node = node->next;
    EXPECT_EQ(node, list->cursor) << "cursor index " << list->cursorIndex;
}

// The autorelease pool is pushed after the recorder is set up and popped before it is torn down.
// Anything reported while the pool drains is therefore still recorded for the test.
class KZLinkedListTest : public ChannelRecorderTest {
protected:
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }

    // Constant strings shared by every test; the expected vectors hold these same pointers.
    KZString* a = linkedListConstant("a");
    KZString* b = linkedListConstant("b");
    KZString* c = linkedListConstant("c");
    KZString* d = linkedListConstant("d");
    KZString* e = linkedListConstant("e");
    KZString* x = linkedListConstant("x");
    KZString* y = linkedListConstant("y");
    KZString* z = linkedListConstant("z");
    KZString* w = linkedListConstant("w");
};

// The child runs on a freshly started runtime in which no test has called a class getter yet.
TEST(KZLinkedListDeathTest, TheClassesAreFoundByNameRightAfterStartUp) {
    // The threadsafe style re-executes the test binary for the child instead of forking the
    // current process, and that is what gives the child an untouched runtime.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if both class names resolve; the empty pattern places no demand
    // on what it prints.
    EXPECT_EXIT(
        {
            const bool found = KZClassFromCString("KZLinkedList") != nullptr &&
                               KZClassFromCString("KZMutableLinkedList") != nullptr;
            std::exit(found ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(KZLinkedListTest, TheClassesAndTheirPool) {
    // The mutable class inherits from the immutable one, which the kind checks further down rely
    // on.
    EXPECT_EQ(KZMutableLinkedListClass()->superclass, KZLinkedListClass());
    auto immutable = newList(KZLinkedListClass(), {});
    auto list = newMutableList({});
    EXPECT_FALSE(KZIsMutable(immutable.get()));
    EXPECT_TRUE(KZIsMutable(list.get()));
    // No chunk before the first insert; then the pool's first one.
    EXPECT_EQ(KZNodePoolGetCapacity(&list->nodePool), 0u);
    KZListAppendObject(list.get(), a);
    // The first insert allocates a chunk of 32 nodes. With 41 objects the first chunk overflows,
    // and the capacity must reach 64.
    EXPECT_EQ(KZNodePoolGetCapacity(&list->nodePool), 32u);
    for (int i = 0; i < 40; i++)
        KZListAppendObject(list.get(), b);
    EXPECT_EQ(KZNodePoolGetCapacity(&list->nodePool), 64u);
    // Removing every object must leave a fully cleared chain and report nothing.
    KZListRemoveAllObjects(list.get());
    expectChain(list.get(), {});
    EXPECT_TRUE(messages().empty());
}

// Each case names where x goes and where a read leaves the cursor beforehand; whatever the
// starting cursor, the insert must leave it on x at x's index. For {0, 2} the cursor starts on c,
// and after the insert the chain is x, a, b, c with the cursor at 0.
TEST_F(KZLinkedListTest, InsertsPutTheObjectInPlaceAndTheCursorOnIt) {
    struct Case {
        int64_t index;
        int64_t readFirst; // where the cursor stands before the insert
        std::vector<void*> expected;
    };
    const Case cases[] = {
        {0, 2, {x, a, b, c}}, {3, 0, {a, b, c, x}}, {1, 2, {a, x, b, c}},
        {2, 0, {a, b, x, c}}, {2, 2, {a, b, x, c}}, {1, 0, {a, x, b, c}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << "insert at " << item.index << ", cursor at " << item.readFirst);
        auto list = newMutableList({a, b, c});
        // Only this read moves the cursor beforehand; it places the cursor at readFirst.
        KZListGetObjectAtIndex(list.get(), item.readFirst);
        KZListInsertObjectAtIndex(list.get(), x, item.index);
        expectChain(list.get(), item.expected);
        ASSERT_NE(list->cursor, nullptr);
        EXPECT_EQ(list->cursor->object, x);
        EXPECT_EQ(list->cursorIndex, item.index);
    }
    // Inserting into an empty list makes x the head, the tail and the cursor all at once.
    auto empty = newMutableList({});
    KZListInsertObjectAtIndex(empty.get(), x, 0);
    expectChain(empty.get(), {x});
    EXPECT_EQ(empty->cursor, empty->head);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZLinkedListTest, ReadsWalkTheCursorBothWays) {
    const std::vector<void*> objects{a, b, c, d, e};
    auto list = newList(KZLinkedListClass(), objects);
    // Reading in order moves the cursor to each index read.
    for (int64_t index = 0; index < 5; index++) {
        EXPECT_EQ(KZLinkedListGetObjectAtIndex(list.get(), index), objects[index]);
        EXPECT_EQ(list->cursorIndex, index);
    }
    // Reading back down through the generic list entry must move the same cursor the same way.
    for (int64_t index = 4; index >= 0; index--) {
        EXPECT_EQ(KZListGetObjectAtIndex(list.get(), index), objects[index]);
        EXPECT_EQ(list->cursorIndex, index);
    }
    // The range {1, 3} starts at 1 and covers 3 objects, so b, c and d are copied and the count
    // returned is 3.
    void* range[3] = {};
    EXPECT_EQ(KZListGetObjectsInRange(list.get(), KZRange{1, 3}, range), 3);
    EXPECT_EQ(std::vector<void*>(range, range + 3), (std::vector<void*>{b, c, d}));
    EXPECT_TRUE(messages().empty());
}

// Which end a seek starts from shows by cutting the links that the other two paths would
// follow: a seek that took a wrong path would walk off the cut chain.
TEST_F(KZLinkedListTest, SeeksStartFromTheNearestOfHeadTailAndCursor) {
    const std::vector<void*> objects{a, b, c, d, e};
    auto list = newList(KZLinkedListClass(), objects);
    enum class Start { Head, Tail, Cursor };
    struct Case {
        int64_t cursor;
        int64_t index;
        Start start;
    };
    const Case cases[] = {
        {0, 4, Start::Tail},   // 4 forward against 0 back from the tail
        {0, 3, Start::Tail},   // 3 forward against 1 back
        {1, 3, Start::Tail},   // 2 forward against 1 back
        {2, 3, Start::Cursor}, // 1 forward against 1 back: a tie goes to the cursor
        {2, 1, Start::Cursor}, // 1 back against 1 from the head: a tie again
        {4, 1, Start::Head},   // 3 back against 1 from the head
        {3, 2, Start::Cursor}, // 1 back against 2 from the head
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << item.cursor << ", index " << item.index);
        // This read places the cursor where the case starts.
        KZLinkedListGetObjectAtIndex(list.get(), item.cursor);
        KZLinkedListNode* head = list->head;
        KZLinkedListNode* tail = list->tail;
        KZLinkedListNode* cursor = list->cursor;
        // All four links are saved before any cut, so the chain can be rebuilt exactly afterwards.
        KZLinkedListNode* const saved[4] = {head->next, tail->previous, cursor->next, cursor->previous};
        // Each path that is not expected loses the links it would walk: the head loses next, the
        // tail loses previous, and the cursor loses both. When the cursor is the head or the tail,
        // those cuts also land on that end, but in each such case the seek is expected to start
        // from the other end.
        if (item.start != Start::Head) head->next = nullptr;
        if (item.start != Start::Tail) tail->previous = nullptr;
        if (item.start != Start::Cursor) {
            cursor->next = nullptr;
            cursor->previous = nullptr;
        }
        // The expected path is left whole, so only a seek that takes it can reach objects[index].
        EXPECT_EQ(KZLinkedListGetObjectAtIndex(list.get(), item.index), objects[item.index]);
        EXPECT_EQ(list->cursorIndex, item.index);
        // Restores the links so that the next case and the final check see a whole chain. Where
        // two saved links are the same pointer, they hold equal values, so the order of restoring
        // does not matter.
        cursor->previous = saved[3];
        cursor->next = saved[2];
        tail->previous = saved[1];
        head->next = saved[0];
    }
    expectChain(list.get(), objects);
}

TEST_F(KZLinkedListTest, RemovalsLeaveTheCursorOnTheFollowingNode) {
    auto list = newMutableList({a, b, c, d});
    // Removing c and d leaves no node after the range, so the cursor falls back to b, the new last
    // node at index 1.
    KZListRemoveObjectsInRange(list.get(), KZRange{2, 2});
    expectChain(list.get(), {a, b});
    EXPECT_EQ(list->cursor->object, b);
    EXPECT_EQ(list->cursorIndex, 1);

    auto middle = newMutableList({a, b, c, d});
    // Removing b and c leaves the cursor on d, the node that followed them, which now sits at
    // index 1.
    KZListRemoveObjectsInRange(middle.get(), KZRange{1, 2});
    expectChain(middle.get(), {a, d});
    EXPECT_EQ(middle->cursor->object, d);
    EXPECT_EQ(middle->cursorIndex, 1);

    KZListRemoveObjectsInRange(middle.get(), KZRange{0, 2});
    expectChain(middle.get(), {});
    // A zero-length range on an empty list is accepted without a report.
    KZListRemoveObjectsInRange(middle.get(), KZRange{0, 0});
    expectChain(middle.get(), {});
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZLinkedListTest, PriorityInsertsKeepDescendingOrder) {
    auto list = newMutableList({});
    KZLinkedList* queue = list.get();
    // The list keeps descending priority, and a tie goes after the nodes already holding that
    // priority: w (3) lands after y (3). The cursor is left on the node just inserted.
    EXPECT_TRUE(KZLinkedListInsertObjectWithPriority(queue, x, 1, KZInsertAlways));
    EXPECT_TRUE(KZLinkedListInsertObjectWithPriority(queue, y, 3, KZInsertAlways));
    EXPECT_TRUE(KZLinkedListInsertObjectWithPriority(queue, z, 2, KZInsertAlways));
    EXPECT_TRUE(KZLinkedListInsertObjectWithPriority(queue, w, 3, KZInsertAlways));
    expectChain(queue, {y, w, z, x});
    EXPECT_EQ(prioritiesOf(queue), (std::vector<double>{3, 3, 2, 1}));
    EXPECT_EQ(list->cursor->object, w);

    // With IfNotFound the insert is refused when the object is already present, and with IfFound
    // it is refused when the object is absent. Both refusals return false and leave the chain
    // unchanged.
    EXPECT_FALSE(KZLinkedListInsertObjectWithPriority(queue, x, 5, KZInsertIfNotFound));
    EXPECT_FALSE(KZLinkedListInsertObjectWithPriority(queue, a, 5, KZInsertIfFound));
    expectChain(queue, {y, w, z, x});

    // With Always, an object already present is moved rather than added again: x leaves the end
    // and takes the front with priority 5, and the count stays at 4.
    EXPECT_TRUE(KZLinkedListInsertObjectWithPriority(queue, x, 5, KZInsertAlways));
    expectChain(queue, {x, y, w, z});
    EXPECT_EQ(prioritiesOf(queue), (std::vector<double>{5, 3, 3, 2}));
    EXPECT_EQ(KZLinkedListGetPriorityOfObjectAtIndex(queue, 0), 5);

    // Moving towards the end: the existing node sits before the insertion point.
    EXPECT_TRUE(KZLinkedListInsertObjectWithPriority(queue, y, 0, KZInsertIfFound));
    expectChain(queue, {x, w, z, y});
    EXPECT_EQ(prioritiesOf(queue), (std::vector<double>{5, 3, 2, 0}));
    EXPECT_TRUE(messages().empty());
}

// x gets priority 4; the two appends get priority 0, as the final priorities show. The priority
// insert then moves the second x, the one at index 2, to priority 2. That places it between the
// first x and y.
TEST_F(KZLinkedListTest, APriorityInsertMovesTheLastNodeHoldingTheObject) {
    auto list = newMutableList({});
    KZLinkedListInsertObjectWithPriority(list.get(), x, 4, KZInsertAlways);
    KZListAppendObject(list.get(), y);
    KZListAppendObject(list.get(), x);
    EXPECT_TRUE(KZLinkedListInsertObjectWithPriority(list.get(), x, 2, KZInsertAlways));
    expectChain(list.get(), {x, x, y});
    EXPECT_EQ(prioritiesOf(list.get()), (std::vector<double>{4, 2, 0}));
}

TEST_F(KZLinkedListTest, PrioritiesAndTheirReports) {
    auto list = newMutableList({a});
    // A list built from objects gives its nodes priority 0.
    EXPECT_EQ(KZLinkedListGetPriorityOfObjectAtIndex(list.get(), 0), 0);
    // An index past the end returns 0 and is reported. So is a mutable array passed as a list. A
    // null list also returns 0, but with no report, which is why only two messages are expected.
    EXPECT_EQ(KZLinkedListGetPriorityOfObjectAtIndex(list.get(), 1), 0);
    auto array = own<KZArray>(KZArrayInitWithCArray(KZAlloc(KZMutableArrayClass(), 0), nullptr, 0));
    EXPECT_EQ(KZLinkedListGetPriorityOfObjectAtIndex(reinterpret_cast<KZLinkedList*>(array.get()), 0), 0);
    EXPECT_EQ(KZLinkedListGetPriorityOfObjectAtIndex(nullptr, 0), 0);
    EXPECT_EQ(texts(RecordedChannel::Error),
              (std::vector<std::string>{
                  "ERROR: KZLinkedListGetPriorityOfObjectAtIndex: Index 1 is outside 0,1\n",
                  "ERROR: KZLinkedListGetPriorityOfObjectAtIndex: Expected kind of class KZLinkedList, "
                  "received KZMutableArray\n"}));
}

// Each bad index or range returns null or 0, adds one report naming the bounds as location and
// length, and leaves the chain as it was.
TEST_F(KZLinkedListTest, IndexAndRangeErrorsAreReportedAndChangeNothing) {
    auto list = newMutableList({a, b});
    void* objects[2] = {};
    EXPECT_EQ(KZLinkedListGetObjectAtIndex(list.get(), 2), nullptr);
    EXPECT_EQ(KZListGetObjectAtIndex(list.get(), -1), nullptr);
    EXPECT_EQ(KZListGetObjectsInRange(list.get(), KZRange{1, 2}, objects), 0);
    KZLinkedListReplaceRangeWithCArray(list.get(), KZRange{-1, 1}, objects, 1);
    KZLinkedListReplaceRangeWithCollection(list.get(), KZRange{2, 1}, nullptr);
    // The removal's report names the C-array replacement, through which the expected message shows
    // it passing.
    KZListRemoveObjectsInRange(list.get(), KZRange{0, 3});
    EXPECT_EQ(texts(RecordedChannel::Error),
              (std::vector<std::string>{
                  "ERROR: INTERNAL_KZLinkedListGetObjectAtIndex: Index 2 is outside 0,2\n",
                  "ERROR: INTERNAL_KZLinkedListGetObjectAtIndex: Index -1 is outside 0,2\n",
                  "ERROR: INTERNAL_KZLinkedListGetObjectsInRange: Range 1,2 is outside 0,2\n",
                  "ERROR: INTERNAL_KZLinkedListReplaceRangeWithCArray: Range -1,1 is outside 0,2\n",
                  "ERROR: INTERNAL_KZLinkedListReplaceRangeWithCollection: Range 2,1 is outside 0,2\n",
                  "ERROR: INTERNAL_KZLinkedListReplaceRangeWithCArray: Range 0,3 is outside 0,2\n"}));
    expectChain(list.get(), {a, b});
}

TEST_F(KZLinkedListTest, AnImmutableListRefusesChanges) {
    auto list = newList(KZLinkedListClass(), {c, a, b});
    void* objects[1] = {d};
    // Each of the eight mutators specific to linked lists reports that it needed the mutable
    // class, and the chain stays unchanged.
    KZLinkedListInsertObjectWithPriority(list.get(), d, 1, KZInsertAlways);
    KZLinkedListAppendCArray(list.get(), objects, 1);
    // Appending the list to itself is refused by the class check like the others.
    KZLinkedListAppendCollection(list.get(), list.get());
    KZLinkedListReplaceRangeWithCArray(list.get(), KZRange{0, 1}, objects, 1);
    KZLinkedListReplaceRangeWithCollection(list.get(), KZRange{0, 1}, nullptr);
    KZLinkedListReverse(list.get());
    KZLinkedListShuffle(list.get());
    KZLinkedListSort(list.get(), KZCompare);
    std::vector<std::string> expected;
    for (const char* name :
         {"KZLinkedListInsertObjectWithPriority", "KZLinkedListAppendCArray", "KZLinkedListAppendCollection",
          "KZLinkedListReplaceRangeWithCArray", "KZLinkedListReplaceRangeWithCollection",
          "KZLinkedListReverse", "KZLinkedListShuffle", "KZLinkedListSort"}) {
        expected.push_back(std::string("ERROR: ") + name +
                           ": Expected kind of class KZMutableLinkedList, received KZLinkedList\n");
    }
    EXPECT_EQ(texts(RecordedChannel::Error), expected);

    // The generic list and set mutators are refused differently: each gives the one
    // immutable-access report, four in all.
    clearMessages();
    KZListAppendObject(list.get(), d);
    KZListReverse(list.get());
    KZSetAddObject(list.get(), d);
    KZSetRemoveAllObjects(list.get());
    const std::string refusal = "ERROR: KZImmutableObjectAccessError: Trying to modify an instance of "
                                "immutable class KZLinkedList\n";
    EXPECT_EQ(texts(RecordedChannel::Error), std::vector<std::string>(4, refusal));
    expectChain(list.get(), {c, a, b});
}

TEST_F(KZLinkedListTest, ReverseCarriesPrioritiesWithTheirObjects) {
    auto list = newMutableList({});
    // Three priority inserts in falling order give a, b, c with priorities 3, 2, 1.
    KZLinkedListInsertObjectWithPriority(list.get(), a, 3, KZInsertAlways);
    KZLinkedListInsertObjectWithPriority(list.get(), b, 2, KZInsertAlways);
    KZLinkedListInsertObjectWithPriority(list.get(), c, 1, KZInsertAlways);
    // Reversing carries each priority with its object, so the priorities read 1, 2, 3. The cursor
    // is left on the head.
    KZListReverse(list.get());
    expectChain(list.get(), {c, b, a});
    EXPECT_EQ(prioritiesOf(list.get()), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(list->cursor, list->head);

    auto empty = newMutableList({});
    // Reversing an empty list must keep it fully cleared.
    KZLinkedListReverse(empty.get());
    expectChain(empty.get(), {});
}

TEST_F(KZLinkedListTest, SortAndShuffleLeavePrioritiesWithPositions) {
    auto list = newMutableList({});
    KZLinkedListInsertObjectWithPriority(list.get(), c, 3, KZInsertAlways);
    KZLinkedListInsertObjectWithPriority(list.get(), a, 2, KZInsertAlways);
    KZLinkedListInsertObjectWithPriority(list.get(), b, 1, KZInsertAlways);
    // Sorting moves the objects but leaves the priorities by position: after sorting, a holds 3
    // while b and c keep 2 and 1. The cursor is reset to the head at index 0.
    KZLinkedListSort(list.get(), KZCompare);
    expectChain(list.get(), {a, b, c});
    EXPECT_EQ(prioritiesOf(list.get()), (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(list->cursor, list->head);
    EXPECT_EQ(list->cursorIndex, 0);

    // The reversed comparison puts the objects in falling order.
    KZListSort(list.get(), KZReverseCompare);
    expectChain(list.get(), {c, b, a});

    auto many = newMutableList({a, b, c, d, e});
    // The cursor is moved to 3 first, so the check after the shuffle shows that the shuffle resets
    // it to 0.
    KZListGetObjectAtIndex(many.get(), 3);
    KZLinkedListShuffle(many.get());
    std::vector<void*> shuffled = forwardObjects(many.get());
    expectChain(many.get(), shuffled);
    EXPECT_EQ(many->cursorIndex, 0);
    // Sorting both vectors of pointers compares them as multisets, which shows that the shuffle
    // only reorders the objects.
    std::sort(shuffled.begin(), shuffled.end());
    std::vector<void*> original{a, b, c, d, e};
    std::sort(original.begin(), original.end());
    EXPECT_EQ(shuffled, original);

    // A shuffle may move even the last object of two, but the priorities stay where they were.
    KZListShuffle(list.get());
    EXPECT_EQ(prioritiesOf(list.get()), (std::vector<double>{3, 2, 1}));
    // After the shuffle the cursor is back on the head.
    EXPECT_EQ(list->cursor, list->head);
}

TEST_F(KZLinkedListTest, ReferencesAreHeldAndReleased) {
    auto only = linkedListNewString("only");
    auto other = linkedListNewString("other");
    auto list = newMutableList({only.get(), other.get()});
    // Each string starts with its handle's reference, and the list adds one, giving a count of 2.
    EXPECT_EQ(linkedListCountOf(only.get()), 2u);
    // Dropping the handle's reference leaves the list holding the only one.
    KZString* alone = only.release();
    KZRelease(alone);
    // The list holds the only reference: storing the object over itself keeps it alive.
    KZListSetObjectAtIndex(list.get(), alone, 0);
    ASSERT_EQ(KZListGetObjectAtIndex(list.get(), 0), alone);
    EXPECT_EQ(linkedListText(alone), "only");
    // The count stays at 1: the store over itself neither leaks a reference nor loses one.
    EXPECT_EQ(linkedListCountOf(alone), 1u);

    // Removing other releases the list's reference, so only the handle's remains.
    KZListRemoveObjectAtIndex(list.get(), 1);
    EXPECT_EQ(linkedListCountOf(other.get()), 1u);
    // Appending other takes a reference again, and destroying the list gives it back.
    KZListAppendObject(list.get(), other.get());
    EXPECT_EQ(linkedListCountOf(other.get()), 2u);
    list.reset();
    EXPECT_EQ(linkedListCountOf(other.get()), 1u);
}

TEST_F(KZLinkedListTest, AListReplacedWithItselfReadsACopy) {
    auto list = newMutableList({a, b, c});
    // The single object b is replaced by the list as it stood before the change, a, b, c. The
    // result is a, a, b, c, c.
    KZListReplaceRangeWithCollection(list.get(), KZRange{1, 1}, list.get());
    expectChain(list.get(), {a, a, b, c, c});
    // Appending the list to itself doubles it once, not repeatedly, so ten objects result.
    KZLinkedListAppendCollection(list.get(), list.get());
    expectChain(list.get(), {a, a, b, c, c, a, a, b, c, c});
    // Replacing the whole list with itself leaves the same ten objects.
    KZLinkedListReplaceRangeWithCollection(list.get(), KZRange{0, 10}, list.get());
    expectChain(list.get(), {a, a, b, c, c, a, a, b, c, c});
    EXPECT_TRUE(messages().empty());
}

// A collection held only by the range it replaces stays alive until it has been read, and a
// walk's callback may remove the object it is given.
TEST_F(KZLinkedListTest, ChangesDuringAReplacementOrAWalkReadNoFreedNode) {
    auto inner = newList(KZLinkedListClass(), {a, b});
    auto list = newMutableList({c, inner.get(), d});
    // After the release, the inner list is held only by its slot at index 1. The replacement must
    // still read a and b from it.
    KZLinkedList* held = inner.release();
    KZRelease(held);
    KZListReplaceRangeWithCollection(list.get(), KZRange{1, 1}, held);
    expectChain(list.get(), {c, a, b, d});

    // The context is the list itself, and the callback removes each object it is given. The list
    // ends empty, which means the walk went on to each object after removing the one before it.
    KZForeachObject(
        list.get(),
        [](void* object, void* context) -> int32_t {
            KZListRemoveObject(context, object);
            return 0;
        },
        list.get());
    EXPECT_EQ(KZLinkedListGetCount(list.get()), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZLinkedListTest, ChangesThroughTheCollectionInterfaces) {
    auto array =
        own<KZArray>(KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), std::vector<void*>{d, e}.data(), 2));
    auto list = newMutableList({a, b});
    // Appending an array adds its objects at the end: a, b, d, e.
    KZListAppendCollection(list.get(), array.get());
    expectChain(list.get(), {a, b, d, e});
    // The replaced range covers b and the first d, so the result is a, d, e, e.
    KZLinkedListReplaceRangeWithCollection(list.get(), KZRange{1, 2}, array.get());
    expectChain(list.get(), {a, d, e, e});
    // A null collection simply removes the range, here the last two objects.
    KZLinkedListReplaceRangeWithCollection(list.get(), KZRange{2, 2}, nullptr);
    expectChain(list.get(), {a, d});
    // Adding through the set interface does nothing when the object is present; a new object is
    // appended at the end.
    KZSetAddObject(list.get(), a);
    KZSetAddObject(list.get(), c);
    expectChain(list.get(), {a, d, c});
    KZSetRemoveObject(list.get(), d);
    expectChain(list.get(), {a, c});
    EXPECT_TRUE(KZContainsObject(list.get(), c));
    EXPECT_EQ(KZListGetFirstIndexOfObject(list.get(), c), 1);

    // A list built from an array holds the array's objects in order.
    auto fromArray =
        own<KZLinkedList>(KZListInitWithCollection(KZAlloc(KZLinkedListClass(), 0), array.get()));
    expectChain(fromArray.get(), {d, e});
    // The object arguments end at a null pointer; the set initialiser drops the repeated a.
    auto fromObjects =
        own<KZLinkedList>(KZListInitWithObjects(KZAlloc(KZLinkedListClass(), 0), a, b, nullptr));
    expectChain(fromObjects.get(), {a, b});
    auto asSet =
        own<KZLinkedList>(KZSetInitWithObjects(KZAlloc(KZMutableLinkedListClass(), 0), a, a, nullptr));
    expectChain(asSet.get(), {a});
    // Equality here compares the contents, since a list and an array holding d and e are equal.
    EXPECT_TRUE(KZEqual(fromArray.get(), array.get()));
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZLinkedListTest, DescriptionsAndCopies) {
    auto list = newMutableList({a, nullptr});
    // The description gives the class and count, then one indented line for each object, with a
    // null object printed as null.
    EXPECT_EQ(linkedListText(KZGetDescription(list.get())),
              "KZMutableLinkedList, 2 objects = (\n    \"a\",\n    null\n)");
    EXPECT_EQ(linkedListText(KZGetDescription(newList(KZLinkedListClass(), {}).get())),
              "KZLinkedList, 0 objects = (\n)");

    auto element = own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "changing"));
    auto immutable = newList(KZLinkedListClass(), {element.get(), nullptr});
    // Copying an immutable list returns the same object, while a mutable copy makes a new mutable
    // list.
    auto same = own<KZLinkedList>(KZCopy(immutable.get()));
    EXPECT_EQ(same.get(), immutable.get());
    auto opened = own<KZLinkedList>(KZMutableCopy(immutable.get()));
    EXPECT_TRUE(KZIsMemberOfClass(opened.get(), KZMutableLinkedListClass()));
    expectChain(opened.get(), {element.get(), nullptr});
    // Copying a mutable list makes a new list, which the test expects to be of the mutable class.
    auto fresh = own<KZLinkedList>(KZCopy(opened.get()));
    EXPECT_NE(fresh.get(), opened.get());
    EXPECT_TRUE(KZIsMemberOfClass(fresh.get(), KZMutableLinkedListClass()));
    // There are four references to element: its handle, plus one each from immutable, opened and
    // fresh.
    EXPECT_EQ(linkedListCountOf(element.get()), 4u);

    // With options 0 the copy is of the immutable class and holds a copy of the element instead of
    // the same pointer, yet it still compares equal.
    auto deep = own<KZLinkedList>(KZCopyWithOptions(opened.get(), 0));
    EXPECT_TRUE(KZIsMemberOfClass(deep.get(), KZLinkedListClass()));
    EXPECT_NE(KZListGetFirstObject(deep.get()), element.get());
    EXPECT_TRUE(KZEqual(deep.get(), opened.get()));
    // With options 1 an immutable list yields a copy of the mutable class with the same count.
    auto deepMutable = own<KZLinkedList>(KZCopyWithOptions(immutable.get(), 1));
    EXPECT_TRUE(KZIsMemberOfClass(deepMutable.get(), KZMutableLinkedListClass()));
    EXPECT_EQ(KZListGetCount(deepMutable.get()), 2);
}

TEST_F(KZLinkedListTest, ArchivesRoundTrip) {
    auto inner = newList(KZLinkedListClass(), {c});
    // The list holds a null and a nested list, so the archive must keep both the gap and the
    // nested class.
    auto list = newMutableList({a, nullptr, inner.get(), b});
    auto archiver =
        own<KZEggArchiver>(KZEggArchiverInitWithObject(KZAlloc(KZEggArchiverClass(), 0), list.get()));
    KZData* data = KZEggArchiverGetArchivedData(archiver.get());
    auto unarchiver =
        own<KZEggUnarchiver>(KZEggUnarchiverInitWithData(KZAlloc(KZEggUnarchiverClass(), 0), data));
    ASSERT_NE(unarchiver, nullptr);
    auto* back = static_cast<KZLinkedList*>(KZEggGetRootObject(unarchiver.get()));
    ASSERT_NE(back, nullptr);
    // Unarchiving restores the mutable class, the null at index 1 and the nested immutable list.
    EXPECT_TRUE(KZIsMemberOfClass(back, KZMutableLinkedListClass()));
    EXPECT_TRUE(KZEqual(back, list.get()));
    ASSERT_EQ(KZLinkedListGetCount(back), 4);
    EXPECT_EQ(KZLinkedListGetObjectAtIndex(back, 1), nullptr);
    EXPECT_TRUE(KZIsMemberOfClass(KZLinkedListGetObjectAtIndex(back, 2), KZLinkedListClass()));
    // Using the list's own forward walk as the expected chain checks that the rebuilt previous
    // links, count and cursor all agree with it.
    expectChain(back, forwardObjects(back));
    EXPECT_TRUE(messages().empty());
}

} // namespace

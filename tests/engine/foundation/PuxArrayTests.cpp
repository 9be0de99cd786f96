// Arrays and lists: index access, the retain, release and autorelease rule of every insertion
// and removal, copies, text forms, and the order in which the destructors release.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records its destruction, by name, in a log that outlives it.
class Tracked : public PuxObject {
public:
    // Keeps only the log pointer, so the vector it names must outlive every Tracked object; the
    // fixture's own member does, even through the drain in TearDown.
    Tracked(std::vector<std::string>* log, const char* name) : log(log), name(name) {}
    // Appends the name at destruction, so a test reads the exact order of deaths from the log.
    ~Tracked() override { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};

// An object whose copy is refused.
class Uncopyable : public PuxObject {
public:
    // Returning nullptr is the refusal that an array copy drops, as the nested-copy test checks.
    PuxObject* copy() override { return nullptr; }
};

// Each test gets a fresh pool stack for its thread, and TearDown drains every pool. Objects made
// with PuxNew therefore stay alive through the test's expectations and die only afterwards.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    // An object owned by the test alone (count 1, not in any pool).
    Tracked* kept(const char* name) { return PuxNewKept<Tracked>(&destroyed, name); }

    // A member rather than a local, because Tracked destructors still write to it while TearDown
    // drains the pools.
    std::vector<std::string> destroyed;
};

using ObjectArray = PuxArray<PuxObject*>;
using TrackedList = PuxList<Tracked*>;

// Walks the list with range-for from head to tail, so the result shows the link order, not the
// insertion order.
std::vector<std::string> names(TrackedList* list) {
    std::vector<std::string> result;
    for (Tracked* object : *list) {
        result.push_back(object->name);
    }
    return result;
}

// Every index outside [0, count) gives null, including the int32 extremes. Null is never stored:
// adding or front-inserting it leaves count at 1.
TEST_F(ContainerTest, ArrayIndexOutsideGivesNull) {
    ObjectArray* array = PuxNew<ObjectArray>();
    for (int32_t index : {-1, 0, 1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(array->objectAtIndex(index), nullptr);
    }
    PuxObject* object = PuxNew<PuxObject>();
    array->addObject(object);
    EXPECT_EQ(array->objectAtIndex(0), object);
    EXPECT_EQ(array->objectAtIndex(-1), nullptr);
    EXPECT_EQ(array->objectAtIndex(array->count()), nullptr);
    EXPECT_EQ(array->removeObjectAtIndex(1), nullptr);
    EXPECT_EQ(array->removeObjectAtIndex(-1), nullptr);
    EXPECT_EQ(array->count(), 1);
    array->addObject(nullptr);
    array->insertObjectAtFront(nullptr);
    EXPECT_EQ(array->count(), 1);
}

TEST_F(ContainerTest, ArrayIdentityAndTexts) {
    PuxArray<PuxString*>* array = PuxStringArrayNew();
    EXPECT_EQ(array->typeId(), uint32_t(PuxTypeArray));
    EXPECT_STREQ(array->className(), "PuxArray");
    EXPECT_STREQ(array->cString(), "PuxArray");
    EXPECT_STREQ(array->jsonString(0)->text, "[\n]\n");
    array->addObject(PuxNew<PuxString>("a"));
    array->addObject(PuxNew<PuxString>("b\"c"));
    EXPECT_STREQ(array->description()->text, "PuxArray with 2 elements.");
    EXPECT_STREQ(array->jsonString(2)->text, "[\n\t\"a\"\n\t\"b\\\"c\"\n]\n");

    ObjectArray* outer = PuxNew<ObjectArray>();
    outer->addObject(array);
    EXPECT_STREQ(outer->jsonString(1)->text, "[\n\t[\n\t\"a\"\n\t\"b\\\"c\"\n]\n\n]\n");
}

// kept() gives count 1 and insertion retains, so a reaches 2. After the loop releases, the array
// holds the only reference. Removal autoreleases instead of releasing, so b keeps count 1 with one
// pending autorelease until the scope's pool drains. The pool got b, c, a in that order and
// releases them newest first, so they die as a, c, b.
TEST_F(ContainerTest, ArrayInsertionRetainsAndRemovalAutoreleases) {
    ObjectArray* array = PuxNewKept<ObjectArray>();
    Tracked* a = kept("a");
    Tracked* b = kept("b");
    Tracked* c = kept("c");
    array->addObject(b);
    array->addObject(c);
    array->insertObjectAtFront(a);
    EXPECT_EQ(a->retainCount(), 2u);
    ASSERT_EQ(array->count(), 3);
    EXPECT_EQ(array->objectAtIndex(0), a);
    EXPECT_EQ(array->objectAtIndex(1), b);
    EXPECT_EQ(array->objectAtIndex(2), c);
    for (Tracked* t : {a, b, c}) {
        PuxRelease(t);
    }

    {
        // Pushes a pool so the removed objects land in it and die when the block ends, not at
        // TearDown.
        PuxAutoreleaseScope scope;
        EXPECT_EQ(array->removeObjectAtIndex(1), b);
        EXPECT_EQ(b->autoreleaseCount.load(), 1);
        EXPECT_EQ(b->retainCount(), 1u);
        EXPECT_EQ(array->removeLastObject(), c);
        EXPECT_EQ(array->removeFirstObject(), a);
        EXPECT_EQ(array->count(), 0);
        EXPECT_EQ(array->removeLastObject(), nullptr);
        EXPECT_EQ(array->removeFirstObject(), nullptr);
        EXPECT_TRUE(destroyed.empty());
    }
    // The pool dies last in, first out.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "c", "b"}));
    // Made with PuxNewKept, so no pool frees it; by now it is empty and dies alone.
    PuxRelease(array);
}

// Each element's only reference is the array's, so the log records exactly the order in which the
// destructor releases them.
TEST_F(ContainerTest, ArrayDestructorReleasesFirstToLast) {
    ObjectArray* array = PuxNewKept<ObjectArray>();
    for (const char* name : {"1", "2", "3"}) {
        Tracked* object = kept(name);
        array->addObject(object);
        PuxRelease(object);
    }
    PuxRelease(array);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"1", "2", "3"}));
}

// Even i are appended and odd i are put at the front, so 500 front insertions and 500 appends
// cross whatever growth the array does.
TEST_F(ContainerTest, ArrayGrowsAndKeepsOrder) {
    ObjectArray* array = PuxNew<ObjectArray>();
    std::vector<PuxObject*> objects;
    for (int i = 0; i < 1000; i++) {
        objects.push_back(PuxNew<PuxObject>());
        if (i % 2 == 0) {
            array->addObject(objects.back());
        } else {
            array->insertObjectAtFront(objects.back());
        }
    }
    ASSERT_EQ(array->count(), 1000);
    int index = 0;
    for (PuxObject* object : *array) {
        // Odd objects were put in front, newest first; even ones appended in order.
        const int expected = index < 500 ? 999 - 2 * index : 2 * (index - 500);
        EXPECT_EQ(object, objects[expected]) << index;
        index++;
    }
}

TEST_F(ContainerTest, CopyOfStringsSharesTheStringsWithOneMoreReference) {
    PuxArray<PuxString*>* strings = PuxNew<PuxArray<PuxString*>>();
    PuxString* one = PuxNew<PuxString>("one");
    PuxString* two = PuxNew<PuxString>("two");
    strings->addObject(one);
    strings->addObject(two);
    // Measured after insertion, so the later +1 counts only the copy's retain.
    const uint32_t before = one->retainCount();

    // The copy is a new array handed to the pool (autoreleaseCount 1). The strings themselves are
    // shared, each retained once more.
    PuxArray<PuxString*>* copy = strings->copy();
    ASSERT_NE(copy, strings);
    EXPECT_EQ(copy->autoreleaseCount.load(), 1);
    ASSERT_EQ(copy->count(), 2);
    EXPECT_EQ(copy->objectAtIndex(0), one);
    EXPECT_EQ(copy->objectAtIndex(1), two);
    EXPECT_EQ(one->retainCount(), before + 1);
    EXPECT_EQ(two->retainCount(), before + 1);
}

// Copying an array of arrays gives each inner array its own copy, with its leaf shared. An entry
// whose copy() returns null is left out of the copy, while the original keeps both entries.
TEST_F(ContainerTest, CopyOfArraysCopiesTheInnerArraysAndSkipsNullCopies) {
    PuxArray<ObjectArray*>* outer = PuxNew<PuxArray<ObjectArray*>>();
    ObjectArray* inner = PuxNew<ObjectArray>();
    PuxString* leaf = PuxNew<PuxString>("leaf");
    inner->addObject(leaf);
    inner->addObject(PuxNew<Uncopyable>());
    outer->addObject(inner);

    PuxArray<ObjectArray*>* copy = outer->copy();
    ASSERT_EQ(copy->count(), 1);
    ObjectArray* innerCopy = copy->objectAtIndex(0);
    EXPECT_NE(innerCopy, inner);
    EXPECT_EQ(innerCopy->typeId(), uint32_t(PuxTypeArray));
    ASSERT_EQ(innerCopy->count(), 1); // the refused copy is skipped
    EXPECT_EQ(innerCopy->objectAtIndex(0), leaf);
    EXPECT_EQ(inner->count(), 2);
    // Held once by the outer copy and once by the pool that the copy was handed to.
    EXPECT_EQ(innerCopy->retainCount(), 2u);
    EXPECT_EQ(innerCopy->autoreleaseCount.load(), 1);
}

// A list gives only its class name for both its description and its JSON form.
TEST_F(ContainerTest, ListIdentityAndAppend) {
    TrackedList* list = PuxNew<TrackedList>();
    EXPECT_EQ(list->typeId(), uint32_t(PuxTypeList));
    EXPECT_STREQ(list->className(), "PuxList");
    EXPECT_STREQ(list->description()->text, "PuxList");
    EXPECT_STREQ(list->jsonString(0)->text, "PuxList");

    Tracked* a = kept("a");
    // addObject returns its argument and retains it. A null argument returns null and adds no
    // node.
    EXPECT_EQ(list->addObject(a), a);
    EXPECT_EQ(a->retainCount(), 2u);
    EXPECT_EQ(list->addObject(nullptr), nullptr);
    EXPECT_EQ(list->count(), 1);
    // A one-node list has head equal to tail and both links null.
    EXPECT_EQ(list->head, list->tail);
    EXPECT_EQ(list->head->previous, nullptr);
    EXPECT_EQ(list->head->next, nullptr);
    PuxRelease(a);
}

// Removing an interior node autoreleases its object, so it survives until the scope ends. Removing
// the tail or head releases at once, and since the list held the last reference, the object dies
// immediately.
TEST_F(ContainerTest, ListRemovalReleasesAtTheEndsAndAutoreleasesInTheMiddle) {
    TrackedList* list = PuxNew<TrackedList>();
    for (const char* name : {"head", "middle", "tail"}) {
        Tracked* object = kept(name);
        list->addObject(object);
        PuxRelease(object);
    }
    // Objects are read out first because their nodes are unlinked by the removals below.
    Tracked* head = list->head->object;
    Tracked* middle = list->head->next->object;
    Tracked* tail = list->tail->object;
    {
        PuxAutoreleaseScope scope;
        EXPECT_TRUE(list->removeObject(middle));
        EXPECT_TRUE(destroyed.empty()); // still alive until the pool drains
        EXPECT_EQ(middle->autoreleaseCount.load(), 1);
        EXPECT_EQ(list->head->next, list->tail);
        EXPECT_EQ(list->tail->previous, list->head);
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"middle"}));

    // Outside any scope: the death shows up in the log before the next line runs, so this end
    // removal is a direct release.
    EXPECT_TRUE(list->removeObject(tail));
    EXPECT_EQ(destroyed.back(), "tail");
    EXPECT_EQ(list->tail, list->head);
    EXPECT_EQ(list->head->next, nullptr);

    EXPECT_TRUE(list->removeObject(head));
    EXPECT_EQ(destroyed.back(), "head");
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(list->count(), 0);
}

// Each occurrence is retained once, so twice goes from 1 to 3. removeObject searches from the head
// and drops only the first match: the list goes from twice, other, twice to other, twice. An
// object not in the list, or null, gives false and changes nothing.
TEST_F(ContainerTest, ListRemovesOnlyWhatItHoldsAndOneOccurrencePerCall) {
    TrackedList* list = PuxNew<TrackedList>();
    Tracked* twice = kept("twice");
    Tracked* other = kept("other");
    Tracked* absent = kept("absent");
    list->addObject(twice);
    list->addObject(other);
    list->addObject(twice);
    EXPECT_EQ(twice->retainCount(), 3u);

    EXPECT_FALSE(list->removeObject(absent));
    EXPECT_FALSE(list->removeObject(nullptr));
    EXPECT_EQ(list->count(), 3);

    EXPECT_TRUE(list->removeObject(twice));
    EXPECT_EQ(names(list), (std::vector<std::string>{"other", "twice"}));
    EXPECT_EQ(twice->retainCount(), 2u);
    EXPECT_TRUE(list->removeObject(twice));
    EXPECT_EQ(names(list), (std::vector<std::string>{"other"}));
    EXPECT_FALSE(list->removeObject(twice));
    for (Tracked* t : {twice, other, absent}) {
        PuxRelease(t);
    }
}

TEST_F(ContainerTest, ListInsertBefore) {
    TrackedList* list = PuxNew<TrackedList>();
    Tracked* objects[] = {kept("a"), kept("b"), kept("c"), kept("d"), kept("e")};
    // Trace of the list after each call: c; a c; a b c; a b c e; a b c d e. The null object is
    // then ignored, and the count stays 5.
    list->insertObjectBefore(objects[2], list->head); // empty list: appends
    list->insertObjectBefore(objects[0], list->head); // new head
    list->insertObjectBefore(objects[1], list->tail); // middle
    list->insertObjectBefore(objects[4], nullptr);    // appends
    list->insertObjectBefore(objects[3], list->tail);
    list->insertObjectBefore(nullptr, list->head);
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->head->previous, nullptr);
    EXPECT_EQ(list->tail->next, nullptr);
    // The back links mirror the forward ones.
    std::vector<std::string> backwards;
    // Walking the previous links from the tail checks that each insertion also set the back links
    // correctly.
    for (TrackedList::Node* node = list->tail; node != nullptr; node = node->previous) {
        backwards.push_back(node->object->name);
    }
    EXPECT_EQ(backwards, (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    // Each object is held once by the test and once by the list, so every count is 2 before the
    // release.
    for (Tracked* t : objects) {
        EXPECT_EQ(t->retainCount(), 2u);
        PuxRelease(t);
    }
}

// Each element's only owner is the list, so the log order is the order in which the list
// destructor releases them.
TEST_F(ContainerTest, ListDestructorReleasesFromTheHead) {
    TrackedList* list = PuxNewKept<TrackedList>();
    for (const char* name : {"1", "2", "3"}) {
        Tracked* object = kept(name);
        list->addObject(object);
        PuxRelease(object);
    }
    PuxRelease(list);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"1", "2", "3"}));
}

} // namespace

// Binary trees as ordered dictionaries and sets: the shape after small inserts, the AA invariants
// over long runs of inserts and removals, the insert policies, the first object, NULL keys in the
// init paths, trees with their own order and their copies, descriptions, archives, the class
// checks and requirements, and references released when entries go.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZArray.h"
#include "runtime/KZBinaryTree.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZData.h"
#include "runtime/KZEgg.h"
#include "runtime/KZNumber.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds the text from the byte pointer and the byte length, so it does not depend on a
// terminating NUL. The argument must be a KZString.
std::string binaryTreeText(void* string) {
    KZString* value = static_cast<KZString*>(string);
    return std::string(KZStringGetCStringPtr(value), static_cast<size_t>(KZStringGetByteLength(value)));
}

// Tests compare these strings by pointer, for example the first object against
// binaryTreeConstant("one"). They rely on the same text giving back the same constant object on
// every call.
KZString* binaryTreeConstant(const char* binaryTreeText) {
    return KZStringGetConstantString(binaryTreeText, true);
}

// Each call makes a distinct object, so two strings with equal text are still different pointers.
// The policy and set tests use this to tell the stored key apart from an equal key passed later.
KZOwned<KZString> binaryTreeNewString(const char* binaryTreeText) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), binaryTreeText));
}

// Masks the count word down to the reference count. The tests read it to see how many references
// the tree holds on a key or an object.
uint32_t binaryTreeCountOf(const void* object) {
    return countWordOf(object) & KZObjectCountMask;
}

// With a null compare function the tree uses its default order. Every test that inserts plain
// numbers relies on that order being ascending.
KZOwned<KZBinaryTree> newTree(KZCompareFunction compare = nullptr) {
    return own<KZBinaryTree>(KZNewMutableBinaryTree(compare));
}

// An autoreleased number, so that tests can pass keys inline.
KZNumber* number(int32_t value) {
    // Needs an autorelease pool on the stack. The fixture pushes one for the whole test, and the
    // random test pushes one per step.
    return static_cast<KZNumber*>(KZAutorelease(KZNewNumberWithInt32(value)));
}

// Does no check of its own: the object must be a KZNumber.
int32_t valueOf(void* object) {
    return KZNumberGetInt32(static_cast<KZNumber*>(object));
}

// The key and the object are two separate numbers with the same value. KZInsertAlways stores the
// entry whether or not the key is already present.
void insert(KZBinaryTree* tree, int32_t key) {
    KZBinaryTreeInsertObject(tree, number(key), number(key), KZInsertAlways);
}

// Collects the keys in traversal order. The callback answers 0 so the walk goes on; a non-zero
// answer would stop it, as the walk test shows.
std::vector<int32_t> keysOf(KZBinaryTree* tree) {
    std::vector<int32_t> keys;
    KZBinaryTreeTraverse(
        tree,
        [](void* key, void*, void* context) {
            static_cast<std::vector<int32_t>*>(context)->push_back(valueOf(key));
            return 0;
        },
        &keys);
    return keys;
}

// The AA rules, the key order and the count, checked below one node; answers the subtree's
// entry count. A broken rule fails the test at the node where it shows.
int64_t checkSubtree(KZBinaryTree* tree, KZBinaryTreeNode* node, const void* low, const void* high) {
    // Every empty child points at this one sentinel node, which has level 0.
    const KZBinaryTreeNode* sentinel = &tree->sentinel;
    if (node == sentinel) return 0;
    EXPECT_GE(node->level, 1);
    // The low and high bounds are exclusive, and null means unbounded. Together they check that
    // every key in the subtree falls strictly between its ancestors' keys.
    if (low != nullptr) {
        EXPECT_GT(tree->compare(node->key, low), 0);
    }
    if (high != nullptr) {
        EXPECT_LT(tree->compare(node->key, high), 0);
    }
    if (node->left == sentinel && node->right == sentinel) {
        EXPECT_EQ(node->level, 1);
    }
    // A left child is always exactly one level lower, so a left link is never horizontal.
    EXPECT_EQ(node->left->level, node->level - 1);
    // A right child may sit on the same level, which is a horizontal link, or one level lower.
    EXPECT_TRUE(node->right->level == node->level || node->right->level == node->level - 1);
    // Forbids two horizontal right links in a row. At a leaf this reads the sentinel's right
    // child, which is the sentinel again at level 0.
    EXPECT_LT(node->right->right->level, node->level);
    // A node above level 1 is never missing a child.
    if (node->level > 1) {
        EXPECT_NE(node->left, sentinel);
        EXPECT_NE(node->right, sentinel);
    }
    // The left subtree is capped above by this node's key and the right subtree is bounded below
    // by it. The sum of the counts must match tree->count.
    return 1 + checkSubtree(tree, node->left, low, node->key) +
           checkSubtree(tree, node->right, node->key, high);
}

void checkTree(KZBinaryTree* tree) {
    const KZBinaryTreeNode& sentinel = tree->sentinel;
    // These are ASSERTs so a broken sentinel stops the check before checkSubtree follows its
    // links.
    ASSERT_EQ(sentinel.level, 0);
    ASSERT_EQ(sentinel.left, &sentinel);
    ASSERT_EQ(sentinel.right, &sentinel);
    ASSERT_EQ(sentinel.key, nullptr);
    EXPECT_EQ(checkSubtree(tree, tree->root, nullptr, nullptr), tree->count);
}

// Swaps the arguments, so the tree sorts from the largest number down.
int32_t reverseNumbers(const void* a, const void* b) {
    return KZCompare(b, a);
}

class KZBinaryTreeTest : public ChannelRecorderTest {
protected:
    // The pool pushed here catches the numbers from number() and is popped after each test, so
    // they go at the end of the test.
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }
};

TEST_F(KZBinaryTreeTest, ClassesAreRegisteredAndTheImmutableOneRefusesChanges) {
    EXPECT_EQ(KZClassFromCString("KZBinaryTree"), KZBinaryTreeClass());
    EXPECT_EQ(KZClassFromCString("KZMutableBinaryTree"), KZMutableBinaryTreeClass());
    EXPECT_TRUE(KZIsMutable(newTree().get()));

    auto frozen = own<KZBinaryTree>(KZInit(KZAlloc(KZBinaryTreeClass(), 0)));
    EXPECT_FALSE(KZIsMutable(frozen.get()));
    // The frozen tree is an instance of the immutable class, so each of these six calls must be
    // refused and leave it empty.
    KZBinaryTreeInsertObject(frozen.get(), number(1), number(1), KZInsertAlways);
    KZBinaryTreeAddObjectToSet(frozen.get(), number(1));
    KZBinaryTreeRemoveObject(frozen.get(), number(1));
    KZBinaryTreeRemoveAllObjects(frozen.get());
    KZDictionarySetObject(frozen.get(), number(1), number(1));
    KZSetAddObject(frozen.get(), number(1));
    // The four KZBinaryTree calls report a kind-of-class error naming themselves. The dictionary
    // and set calls report the immutable-access error instead.
    const std::string expected = ": Expected kind of class KZMutableBinaryTree, received KZBinaryTree\n";
    const std::string immutable =
        "ERROR: KZImmutableObjectAccessError: Trying to modify an instance of immutable class KZBinaryTree\n";
    EXPECT_EQ(
        texts(RecordedChannel::Error),
        (std::vector<std::string>{"ERROR: KZBinaryTreeInsertObject" + expected,
                                  "ERROR: KZBinaryTreeAddObjectToSet" + expected,
                                  "ERROR: KZBinaryTreeRemoveObject" + expected,
                                  "ERROR: KZBinaryTreeRemoveAllObjects" + expected, immutable, immutable}));
    EXPECT_EQ(KZBinaryTreeGetCount(frozen.get()), 0);

    // A NULL tree answers zero or NULL to reads, and the changing calls are made on it without a
    // crash.
    EXPECT_EQ(KZBinaryTreeGetCount(nullptr), 0);
    EXPECT_EQ(KZBinaryTreeGetObject(nullptr, number(1)), nullptr);
    EXPECT_EQ(KZBinaryTreeGetFirstObject(nullptr), nullptr);
    KZBinaryTreeInsertObject(nullptr, number(1), number(1), KZInsertAlways);
    KZBinaryTreeRemoveAllObjects(nullptr);
}

TEST_F(KZBinaryTreeTest, ThreeAscendingKeysBalanceAroundTheMiddle) {
    auto tree = newTree();
    // Worked shape: 1 alone is a level-1 root, and 2 hangs off it as a horizontal right link. 3
    // would make a second horizontal link in a row, so 2 is raised to level 2 with 1 and 3 below
    // it.
    for (int32_t key : {1, 2, 3})
        insert(tree.get(), key);
    KZBinaryTreeNode* root = tree->root;
    EXPECT_EQ(valueOf(root->key), 2);
    EXPECT_EQ(root->level, 2);
    EXPECT_EQ(valueOf(root->left->key), 1);
    EXPECT_EQ(valueOf(root->right->key), 3);
    EXPECT_EQ(root->left->level, 1);
    EXPECT_EQ(root->right->level, 1);
    // Both leaves point at the shared sentinel rather than at null.
    EXPECT_EQ(root->left->left, &tree->sentinel);
    EXPECT_EQ(root->right->right, &tree->sentinel);

    // The root's key goes; the other two stay in order.
    KZBinaryTreeRemoveObject(tree.get(), number(2));
    EXPECT_EQ(keysOf(tree.get()), (std::vector<int32_t>{1, 3}));
    checkTree(tree.get());
    // Removing a key that is absent (7) leaves the keys and the count unchanged.
    KZBinaryTreeRemoveObject(tree.get(), number(7));
    EXPECT_EQ(keysOf(tree.get()), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(KZBinaryTreeGetCount(tree.get()), 2);
}

TEST_F(KZBinaryTreeTest, AThousandKeysInAndOutInOrder) {
    auto tree = newTree();
    std::vector<int32_t> expected;
    for (int32_t key = 1; key <= 1000; key++) {
        insert(tree.get(), key);
        expected.push_back(key);
        // The order is checked after every insert; the ASSERT stops at the first key that breaks
        // it.
        ASSERT_EQ(keysOf(tree.get()), expected);
    }
    checkTree(tree.get());
    // Worked: 32 + 32 + 64 + 128 + 256 + 512 = 1024 blocks, the first capacity that holds 1000
    // nodes.
    EXPECT_EQ(KZNodePoolGetCapacity(&tree->pool), 1024u); // chunks of 32, 32, 64, ... 512 blocks
    for (int32_t key = 1; key <= 1000; key++) {
        KZBinaryTreeRemoveObject(tree.get(), number(key));
        expected.erase(expected.begin());
        ASSERT_EQ(keysOf(tree.get()), expected);
    }
    // An emptied tree's root is the sentinel itself.
    EXPECT_EQ(tree->root, &tree->sentinel);
    EXPECT_EQ(KZBinaryTreeGetCount(tree.get()), 0);
    EXPECT_EQ(KZBinaryTreeGetFirstObject(tree.get()), nullptr);
}

TEST_F(KZBinaryTreeTest, TheInvariantsHoldThroughRandomInsertsAndRemovals) {
    auto tree = newTree();
    std::set<int32_t> model;
    // The fixed seed makes the run repeatable. Keys from 0 to 299 make repeated inserts and
    // removals of absent keys common.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int32_t> keys(0, 299);
    for (int step = 0; step < 4000; step++) {
        const int32_t key = keys(random);
        // A pool per step releases that step's numbers before the check. This way, removed entries
        // lose their last references within the step.
        KZPushAutoreleasePool();
        // Three of the five residues insert, so about 60% of the steps insert and the tree keeps
        // growing overall.
        if (random() % 5 < 3) {
            insert(tree.get(), key);
            model.insert(key);
        } else {
            KZBinaryTreeRemoveObject(tree.get(), number(key));
            model.erase(key);
        }
        KZPopAutoreleasePool();
        checkTree(tree.get());
        // The EXPECTs inside checkSubtree don't stop the test. This ASSERT halts at the first bad
        // step and names it.
        ASSERT_FALSE(HasFailure()) << "after step " << step;
        ASSERT_EQ(KZBinaryTreeGetCount(tree.get()), static_cast<int64_t>(model.size()));
    }
    EXPECT_EQ(keysOf(tree.get()), std::vector<int32_t>(model.begin(), model.end()));
    KZBinaryTreeRemoveAllObjects(tree.get());
    EXPECT_EQ(tree->root, &tree->sentinel);
    EXPECT_EQ(KZBinaryTreeGetCount(tree.get()), 0);
    checkTree(tree.get());
}

TEST_F(KZBinaryTreeTest, ThePoliciesOnPresentAndAbsentKeys) {
    auto storedKey = binaryTreeNewString("key");
    auto laterKey = binaryTreeNewString("key");
    auto oldObject = binaryTreeNewString("old");
    auto newObject = binaryTreeNewString("new");
    auto tree = newTree();
    // KZInsertIfFound on an absent key inserts nothing. The null chunk list shows no node was even
    // taken from the pool.
    KZBinaryTreeInsertObject(tree.get(), storedKey.get(), oldObject.get(), KZInsertIfFound);
    EXPECT_EQ(KZBinaryTreeGetCount(tree.get()), 0);
    EXPECT_EQ(tree->pool.chunkList, nullptr); // no node was taken

    KZBinaryTreeInsertObject(tree.get(), storedKey.get(), oldObject.get(), KZInsertAlways);
    // KZInsertIfNotFound on a present key keeps the old object. newObject stays at count 1, so the
    // tree took no reference to it.
    KZBinaryTreeInsertObject(tree.get(), laterKey.get(), newObject.get(), KZInsertIfNotFound);
    EXPECT_EQ(KZBinaryTreeGetObject(tree.get(), laterKey.get()), oldObject.get());
    EXPECT_EQ(binaryTreeCountOf(newObject.get()), 1u);

    // KZInsertAlways on a present key replaces only the object. The tree releases oldObject and
    // retains newObject, which gives 1 and 2. It keeps the key it already stored and takes no
    // reference to laterKey.
    KZBinaryTreeInsertObject(tree.get(), laterKey.get(), newObject.get(), KZInsertAlways);
    EXPECT_EQ(KZBinaryTreeGetCount(tree.get()), 1);
    EXPECT_EQ(tree->root->key, storedKey.get()); // an immutable key is its own copy
    EXPECT_EQ(tree->root->object, newObject.get());
    EXPECT_EQ(binaryTreeCountOf(oldObject.get()), 1u);
    EXPECT_EQ(binaryTreeCountOf(newObject.get()), 2u);
    EXPECT_EQ(binaryTreeCountOf(laterKey.get()), 1u);

    // KZInsertIfFound on a present key swaps the object back to oldObject.
    KZBinaryTreeInsertObject(tree.get(), laterKey.get(), oldObject.get(), KZInsertIfFound);
    EXPECT_EQ(KZBinaryTreeGetObject(tree.get(), storedKey.get()), oldObject.get());
    // Removing by an equal key releases the stored key and the object, so every count returns to
    // the caller's single reference.
    KZBinaryTreeRemoveObject(tree.get(), laterKey.get());
    EXPECT_EQ(binaryTreeCountOf(storedKey.get()), 1u);
    EXPECT_EQ(binaryTreeCountOf(oldObject.get()), 1u);
    EXPECT_EQ(binaryTreeCountOf(newObject.get()), 1u);
}

TEST_F(KZBinaryTreeTest, AMutableKeyIsStoredAsAnImmutableCopy) {
    auto key = own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "key"));
    auto tree = newTree();
    KZDictionarySetObject(tree.get(), key.get(), binaryTreeConstant("v"));
    // The stored key is a different, immutable object. Changing the original afterwards cannot
    // move or alter the entry.
    void* stored = tree->root->key;
    EXPECT_NE(stored, key.get());
    EXPECT_FALSE(KZIsMutable(stored));
    KZStringSetCString(key.get(), "changed");
    EXPECT_EQ(binaryTreeText(stored), "key");
    EXPECT_EQ(KZDictionaryGetObject(tree.get(), binaryTreeConstant("key")), binaryTreeConstant("v"));
    EXPECT_TRUE(KZDictionaryContainsKey(tree.get(), binaryTreeConstant("key")));
}

TEST_F(KZBinaryTreeTest, TheFirstObjectIsUnderTheSmallestKey) {
    auto tree = newTree();
    EXPECT_EQ(KZBinaryTreeGetFirstObject(tree.get()), nullptr);
    const char* objects[] = {"", "one", "two", "three"};
    // Keys go in out of order (3, 1, 2). The first object still comes from the smallest key, 1.
    // Index 0 of objects is never used.
    for (int32_t key : {3, 1, 2})
        KZBinaryTreeInsertObject(tree.get(), number(key), binaryTreeConstant(objects[key]), KZInsertAlways);
    EXPECT_EQ(KZBinaryTreeGetFirstObject(tree.get()), binaryTreeConstant("one"));
}

TEST_F(KZBinaryTreeTest, NullKeysInTheInitPathsAreReportedAndSkipped) {
    KZString* a = binaryTreeConstant("a");
    KZString* b = binaryTreeConstant("b");
    const std::string report = "ERROR: KZBinaryTreeInsert: Trying to insert a NULL key.\n";
    // The NULL in the middle is skipped with one report. That leaves two members.
    void* members[] = {a, nullptr, b};
    auto set = own<KZBinaryTree>(KZSetInitWithCArray(KZAlloc(KZBinaryTreeClass(), 0), members, 3));
    EXPECT_EQ(KZSetGetCount(set.get()), 2);
    EXPECT_TRUE(KZSetContainsObject(set.get(), a));
    EXPECT_TRUE(KZSetContainsObject(set.get(), b));
    EXPECT_EQ(texts(RecordedChannel::Error), std::vector<std::string>{report});

    clearMessages();
    // Building from an array holding the same three pointers gives the same count and the same
    // single report.
    auto array = own<KZArray>(KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), members, 3));
    auto fromCollection =
        own<KZBinaryTree>(KZSetInitWithCollection(KZAlloc(KZBinaryTreeClass(), 0), array.get()));
    EXPECT_EQ(KZSetGetCount(fromCollection.get()), 2);
    EXPECT_EQ(texts(RecordedChannel::Error), std::vector<std::string>{report});

    auto fromObjects =
        own<KZBinaryTree>(KZSetInitWithObjects(KZAlloc(KZBinaryTreeClass(), 0), b, a, nullptr));
    EXPECT_EQ(KZSetGetMember(fromObjects.get(), a), a);
    EXPECT_EQ(KZGetAnyObject(fromObjects.get()), a);
}

TEST_F(KZBinaryTreeTest, DictionaryInitsCopyEveryEntryInKeyOrder) {
    // The arguments alternate key and object and end at nullptr. The keys come back sorted
    // whatever order they were passed in.
    auto tree = own<KZBinaryTree>(KZDictionaryInitWithKeysAndObjects(
        KZAlloc(KZBinaryTreeClass(), 0), number(2), binaryTreeConstant("two"), number(1),
        binaryTreeConstant("one"), nullptr));
    EXPECT_EQ(keysOf(tree.get()), (std::vector<int32_t>{1, 2}));
    auto again =
        own<KZBinaryTree>(KZDictionaryInitWithDictionary(KZAlloc(KZBinaryTreeClass(), 0), tree.get()));
    // The copy passes both the dictionary equality and the generic KZEqual.
    EXPECT_TRUE(KZDictionaryEqual(again.get(), tree.get()));
    EXPECT_TRUE(KZEqual(again.get(), tree.get()));
    EXPECT_EQ(KZDictionaryGetObject(again.get(), number(2)), binaryTreeConstant("two"));
}

TEST_F(KZBinaryTreeTest, WalksRunInKeyOrderAndStopAtTheFirstNonZeroResult) {
    auto tree = newTree();
    for (int32_t key : {5, 3, 9, 1, 7})
        KZBinaryTreeInsertObject(tree.get(), number(key), number(key * 10), KZInsertAlways);
    std::vector<int32_t> seen;
    auto record = [](void* object, void* context) {
        auto* values = static_cast<std::vector<int32_t>*>(context);
        values->push_back(valueOf(object));
        // Answers 7 on the third call, so each walk should stop after three entries and pass the 7
        // back.
        return values->size() == 3 ? 7 : 0;
    };
    EXPECT_EQ(KZForeachObject(tree.get(), record, &seen), 7);
    // The objects are ten times their keys, so 10, 30, 50 belong to keys 1, 3, 5.
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 30, 50}));
    seen.clear();
    EXPECT_EQ(KZForeachKey(tree.get(), record, &seen), 7);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 5}));
    seen.clear();
    EXPECT_EQ(KZForeachKeyAndObject(
                  tree.get(),
                  [](void* key, void*, void* context) {
                      static_cast<std::vector<int32_t>*>(context)->push_back(valueOf(key));
                      // Key 9 is the largest, so all five keys are seen before the walk returns
                      // -2. A negative result is passed back the same way.
                      return valueOf(key) == 9 ? -2 : 0;
                  },
                  &seen),
              -2);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 5, 7, 9}));
}

TEST_F(KZBinaryTreeTest, ATreeWithItsOwnOrderPassesItToItsCopies) {
    auto tree = newTree(reverseNumbers);
    for (int32_t key : {2, 4, 1, 3})
        insert(tree.get(), key);
    const std::vector<int32_t> descending{4, 3, 2, 1};
    EXPECT_EQ(keysOf(tree.get()), descending);
    // Under the reversed order the first object is the largest key's, 4.
    EXPECT_EQ(valueOf(KZBinaryTreeGetFirstObject(tree.get())), 4);

    auto copy = own<KZBinaryTree>(KZCopy(tree.get()));
    auto mutableCopy = own<KZBinaryTree>(KZMutableCopy(tree.get()));
    // Copy option 0 gives the immutable class and option 1 the mutable one. KZCopy of a mutable
    // tree gives the mutable class here.
    auto frozen = own<KZBinaryTree>(KZCopyWithOptions(tree.get(), 0));
    auto open = own<KZBinaryTree>(KZCopyWithOptions(tree.get(), 1));
    EXPECT_NE(copy.get(), tree.get());
    EXPECT_TRUE(KZIsMemberOfClass(copy.get(), KZMutableBinaryTreeClass()));
    EXPECT_TRUE(KZIsMemberOfClass(mutableCopy.get(), KZMutableBinaryTreeClass()));
    EXPECT_TRUE(KZIsMemberOfClass(frozen.get(), KZBinaryTreeClass()));
    EXPECT_TRUE(KZIsMemberOfClass(open.get(), KZMutableBinaryTreeClass()));
    for (KZBinaryTree* each : {copy.get(), mutableCopy.get(), frozen.get(), open.get()}) {
        // The compare function pointer itself travels to every copy, so each keeps the descending
        // order.
        EXPECT_EQ(each->compare, reverseNumbers);
        EXPECT_EQ(keysOf(each), descending);
        checkTree(each);
    }
    // Under the carried order 5 goes to the front of the copy.
    insert(copy.get(), 5);
    EXPECT_EQ(keysOf(copy.get()), (std::vector<int32_t>{5, 4, 3, 2, 1}));

    // The immutable class's copy is the tree itself; its mutable copy keeps the order.
    EXPECT_EQ(own<KZBinaryTree>(KZCopy(frozen.get())).get(), frozen.get());
    auto thawed = own<KZBinaryTree>(KZMutableCopy(frozen.get()));
    EXPECT_EQ(thawed->compare, reverseNumbers);
    // None of the copies wrote any message.
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZBinaryTreeTest, CopiesWithOptionsCopyTheObjects) {
    auto object = own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "object"));
    auto tree = newTree();
    KZDictionarySetObject(tree.get(), binaryTreeConstant("k"), object.get());
    // The mutable copy shares the object pointer.
    auto shallow = own<KZBinaryTree>(KZMutableCopy(tree.get()));
    EXPECT_EQ(KZDictionaryGetObject(shallow.get(), binaryTreeConstant("k")), object.get());
    // Options 0 and 2 copy the object. With 0 the copy is immutable, with 2 it stays mutable.
    auto deep = own<KZBinaryTree>(KZCopyWithOptions(tree.get(), 0));
    void* copied = KZDictionaryGetObject(deep.get(), binaryTreeConstant("k"));
    EXPECT_NE(copied, object.get());
    EXPECT_TRUE(KZEqual(copied, object.get()));
    EXPECT_FALSE(KZIsMutable(copied));
    auto deepMutable = own<KZBinaryTree>(KZCopyWithOptions(tree.get(), 2));
    EXPECT_TRUE(KZIsMutable(KZDictionaryGetObject(deepMutable.get(), binaryTreeConstant("k"))));
}

TEST_F(KZBinaryTreeTest, DescriptionsListTheEntriesInKeyOrder) {
    auto tree = newTree();
    // "b" goes in before "a", yet the description lists "a" first. Keys print quoted, numbers
    // bare, and each entry is indented four spaces.
    KZDictionarySetObject(tree.get(), binaryTreeConstant("b"), number(2));
    KZDictionarySetObject(tree.get(), binaryTreeConstant("a"), number(1));
    EXPECT_EQ(binaryTreeText(KZGetDescription(tree.get())),
              "KZMutableBinaryTree, 2 objects = (\n    \"a\" = 1,\n    \"b\" = 2\n)");
    auto empty = own<KZBinaryTree>(KZInit(KZAlloc(KZBinaryTreeClass(), 0)));
    EXPECT_EQ(binaryTreeText(KZGetDescription(empty.get())), "KZBinaryTree, 0 objects = (\n)");
}

TEST_F(KZBinaryTreeTest, ArchivesBringBackAnEqualTree) {
    auto tree = newTree();
    for (int32_t key : {4, 2, 8, 6})
        KZDictionarySetObject(tree.get(), number(key), binaryTreeNewString("x").get());
    KZDictionarySetObject(tree.get(), number(5), binaryTreeConstant("five"));
    auto archiver =
        own<KZEggArchiver>(KZEggArchiverInitWithObject(KZAlloc(KZEggArchiverClass(), 0), tree.get()));
    KZData* data = KZEggArchiverGetArchivedData(archiver.get());
    auto unarchiver =
        own<KZEggUnarchiver>(KZEggUnarchiverInitWithData(KZAlloc(KZEggUnarchiverClass(), 0), data));
    ASSERT_NE(unarchiver, nullptr);
    auto* back = static_cast<KZBinaryTree*>(KZEggGetRootObject(unarchiver.get()));
    ASSERT_NE(back, nullptr);
    // The round trip keeps the mutable class as well as the entries and their order.
    EXPECT_TRUE(KZIsMemberOfClass(back, KZMutableBinaryTreeClass()));
    EXPECT_TRUE(KZEqual(back, tree.get()));
    EXPECT_EQ(keysOf(back), (std::vector<int32_t>{2, 4, 5, 6, 8}));
    EXPECT_EQ(binaryTreeText(KZDictionaryGetObject(back, number(5))), "five");
    checkTree(back);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZBinaryTreeTest, ThePropertyInterfaceReadsAndWritesEntries) {
    auto tree = newTree();
    auto* property =
        reinterpret_cast<KZPropertyInterface*>(KZGetInterface(tree.get(), KZSelector_Property()));
    EXPECT_TRUE(property->setProperty(tree.get(), binaryTreeConstant("k"), binaryTreeConstant("v")));
    EXPECT_EQ(property->getProperty(tree.get(), binaryTreeConstant("k")), binaryTreeConstant("v"));

    auto frozen = own<KZBinaryTree>(KZCopyWithOptions(tree.get(), 0));
    auto* frozenProperty =
        reinterpret_cast<KZPropertyInterface*>(KZGetInterface(frozen.get(), KZSelector_Property()));
    EXPECT_EQ(frozenProperty->getProperty(frozen.get(), binaryTreeConstant("k")), binaryTreeConstant("v"));
    // Setting on the frozen copy fails with exactly one error and leaves the entry as it was.
    EXPECT_FALSE(frozenProperty->setProperty(frozen.get(), binaryTreeConstant("k"), nullptr));
    EXPECT_EQ(texts(RecordedChannel::Error).size(), 1u);
    EXPECT_EQ(KZDictionaryGetObject(frozen.get(), binaryTreeConstant("k")), binaryTreeConstant("v"));
}

TEST_F(KZBinaryTreeTest, SetsHoldMembersAsTheirOwnKeys) {
    auto first = binaryTreeNewString("member");
    auto equal = binaryTreeNewString("member");
    auto tree = newTree();
    KZSetAddObject(tree.get(), first.get());
    EXPECT_EQ(binaryTreeCountOf(first.get()), 3u); // the caller, and the node as key and as object
    // Adding an equal member keeps the first one. The tree takes no reference to equal, whose
    // count stays 1.
    KZSetAddObject(tree.get(), equal.get());
    EXPECT_EQ(KZSetGetCount(tree.get()), 1);
    EXPECT_EQ(KZSetGetMember(tree.get(), equal.get()), first.get());
    EXPECT_EQ(binaryTreeCountOf(equal.get()), 1u);
    // Containment by object is by pointer here: first is found, but the equal string is not.
    EXPECT_TRUE(KZDictionaryContainsObject(tree.get(), first.get()));
    EXPECT_FALSE(KZDictionaryContainsObject(tree.get(), equal.get()));
    // Removing by an equal member releases both of the node's references to first.
    KZSetRemoveObject(tree.get(), equal.get());
    EXPECT_EQ(KZSetGetCount(tree.get()), 0);
    EXPECT_EQ(binaryTreeCountOf(first.get()), 1u);
}

// Finalizing a tree with entries releases every key and object and the pool's memory; the leak
// checker sees the rest.
TEST_F(KZBinaryTreeTest, ReleasingATreeReleasesItsEntries) {
    auto canary = binaryTreeNewString("canary");
    {
        auto tree = newTree();
        // One canary is stored under 100 keys. Its count of 101 is the caller's reference plus one
        // per entry.
        for (int32_t key = 0; key < 100; key++)
            KZDictionarySetObject(tree.get(), number(key), canary.get());
        EXPECT_EQ(binaryTreeCountOf(canary.get()), 101u);
    }
    // The scope's end releases the tree, which must drop all 100 references.
    EXPECT_EQ(binaryTreeCountOf(canary.get()), 1u);
}

TEST(KZBinaryTreeDeathTest, NullKeysAndMembersBreakARequirement) {
    // The threadsafe style runs each death statement in a freshly started process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            KZBinaryTree* tree = KZNewMutableBinaryTree(nullptr);
            KZDictionarySetObject(tree, nullptr, KZStringGetConstantString("v", true));
        },
        "^FATAL ERROR: INTERNAL_KZBinaryTreeInsertObject: Failed Runtime Requirement\\( key != NULL \\)\n$");
    EXPECT_DEATH(
        {
            KZBinaryTree* tree = KZNewMutableBinaryTree(nullptr);
            KZSetAddObject(tree, nullptr);
        },
        "^FATAL ERROR: INTERNAL_KZBinaryTreeAddObjectToSet: Failed Runtime Requirement\\( object != NULL "
        "\\)\n$");
}

} // namespace

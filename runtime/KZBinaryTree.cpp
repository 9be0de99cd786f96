// The binary tree classes: the AA tree's search, insert and remove over links (the root pointer
// or a child field), the in-order walks with their early stop, copies, and the interfaces of
// both classes. Recursion depth is bounded by the tree's height, about 2 log2(count + 1).
#include "runtime/KZBinaryTree.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZInterface.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZSelector.h"

#include <cstdarg>
#include <utility>

namespace {

// Filled on the first call of KZBinaryTreeClass or KZMutableBinaryTreeClass through
// KZGetLazyClass.
KZLazyClass binaryTreeClass;
KZLazyClass mutableBinaryTreeClass;

using Node = KZBinaryTreeNode;

KZBinaryTree* asTree(void* object) {
    return static_cast<KZBinaryTree*>(object);
}

// The rotations need no test for a missing child: the sentinel's level 0 is below every node's.
// Skewing the sentinel itself relinks it to itself and changes nothing. Splitting it would raise
// its level, but no split reaches it: removal splits only a right child that the skews before
// have left a real node.
void skew(Node** link) {
    Node* top = *link;
    // A left child on the node's own level is a horizontal left link, which an AA tree forbids.
    // Rotating right turns it into a horizontal right link and leaves every level as it was.
    if (top->left->level != top->level) return;
    Node* left = top->left;
    top->left = left->right;
    left->right = top;
    *link = left;
}

void split(Node** link) {
    Node* top = *link;
    // If the right child and the right grandchild are both on the node's level, there are two
    // horizontal links in a row. Rotating left lifts the middle node one level as the new top. For
    // example, levels 1, 1, 1 down the right side become one level 2 node with two level 1
    // children.
    if (top->right->right->level != top->level) return;
    Node* right = top->right;
    top->right = right->left;
    right->left = top;
    right->level++;
    *link = right;
}

void freeNode(KZBinaryTree* tree, Node* node) {
    // The node is freed without being unlinked here. Callers either relink around it first
    // (removeAt) or reset the root once the walk is done (removeAll).
    KZRelease(node->key);
    KZRelease(node->object);
    tree->count--;
    KZNodePoolFree(&tree->pool, node);
}

// The key and object are retained by a new node; a found key keeps its stored key.
void insertAt(KZBinaryTree* tree, Node** link, void* key, void* object, KZInsertPolicy policy) {
    Node* node = *link;
    // Reaching the sentinel means the key is absent. KZInsertIfFound only replaces existing
    // entries, so nothing is added.
    if (node == &tree->sentinel) {
        if (policy == KZInsertIfFound) return;
        Node* fresh = static_cast<Node*>(KZNodePoolAlloc(&tree->pool));
        fresh->left = &tree->sentinel;
        fresh->right = &tree->sentinel;
        fresh->level = 1;
        fresh->key = KZRetain(key);
        fresh->object = KZRetain(object);
        tree->count++;
        *link = fresh;
        return;
    }
    const int32_t order = tree->compare(key, node->key);
    if (order == 0) {
        if (policy == KZInsertIfNotFound) return;
        // The new object is retained before the old one is released, so storing the object already
        // held never drops its last reference in between.
        void* old = node->object;
        node->object = KZRetain(object);
        KZRelease(old);
        return;
    }
    // The rebalance runs on the way back up at every level of the path. Skew comes before split
    // because a skew can create the double right link that split then removes. On a path left
    // balanced, because a key was found or refused, both calls change nothing.
    insertAt(tree, order < 0 ? &node->left : &node->right, key, object, policy);
    skew(link);
    split(link);
}

// What one removal carries down the search path: the bottom node reached (last) and the node
// whose key may equal the sought one (deleted).
struct Removal {
    // The key being sought, compared as compare(key, node key).
    void* key;
    Node* last;
    // Starts as the sentinel, meaning no candidate yet. It is moved to each node where the key is
    // not less, so it ends on the deepest such node: an equal key if there is one.
    Node* deleted;
};

void removeAt(KZBinaryTree* tree, Node** link, Removal& removal) {
    Node* node = *link;
    Node* sentinel = &tree->sentinel;
    // Equal keys descend to the right. After passing the equal node, the search reaches its
    // in-order successor at the bottom, the node with no real child on the searched side.
    if (node == sentinel) return;
    removal.last = node;
    if (tree->compare(removal.key, node->key) < 0) {
        removeAt(tree, &node->left, removal);
    } else {
        removal.deleted = node;
        removeAt(tree, &node->right, removal);
    }
    if (node == removal.last) {
        // With no candidate or an unequal one, the key is absent and the tree is untouched, so the
        // level checks of the ancestors find nothing to fix.
        if (removal.deleted == sentinel || tree->compare(removal.key, removal.deleted->key) != 0) return;
        // The bottom node takes the removed entry and leaves the tree in its place.
        std::swap(removal.deleted->key, node->key);
        // The bottom node has level 1, so its left child is the sentinel and its right child is at
        // most one leaf. Relinking its right child keeps the order. The removed key and object
        // move into the freed node, and freeNode releases them. Removing 5 with successor leaf 6:
        // node 5 takes 6's entry and the leaf is freed.
        std::swap(removal.deleted->object, node->object);
        removal.deleted = sentinel;
        *link = node->right;
        freeNode(tree, node);
        return;
    }
    // A child two or more levels below means this node must drop a level. A node at level 2 that
    // lost its only left leaf has left level 0, which is below 1, so it falls to level 1.
    if (node->left->level < node->level - 1 || node->right->level < node->level - 1) {
        node->level--;
        // A horizontal right child cannot stand above its parent, so it falls with it.
        if (node->right->level > node->level) node->right->level = node->level;
        skew(link);
        // Each call rereads *link because the skew before may have placed a different node there.
        // The three skews and two splits restore the rules along the new right side.
        skew(&(*link)->right);
        skew(&(*link)->right->right);
        split(link);
        split(&(*link)->right);
    }
}

void freeSubtree(KZBinaryTree* tree, Node* node) {
    // Post-order frees both children before the node that links to them. Each freeNode lowers
    // count, so a full pass leaves it at 0.
    if (node == &tree->sentinel) return;
    freeSubtree(tree, node->left);
    freeSubtree(tree, node->right);
    freeNode(tree, node);
}

void removeAll(KZBinaryTree* tree) {
    freeSubtree(tree, tree->root);
    // The freed blocks are back in the pool. Without this reset the root would still point into
    // them.
    tree->root = &tree->sentinel;
}

template <typename Function>
int32_t walkFrom(KZBinaryTree* tree, Node* node, Function& function) {
    // Recursion goes only down left children, and the loop walks each right chain. The stack
    // therefore grows with left depth rather than with the length of right chains.
    for (; node != &tree->sentinel; node = node->right) {
        const int32_t fromLeft = walkFrom(tree, node->left, function);
        // Returning at once keeps the function from being called on any later node.
        if (fromLeft != 0) return fromLeft;
        const int32_t result = function(node);
        if (result != 0) return result;
    }
    return 0;
}

// Calls the function on every node in ascending key order; its first non-zero result stops the
// walk.
template <typename Function>
int32_t walkNodes(KZBinaryTree* tree, Function function) {
    return walkFrom(tree, tree->root, function);
}

void* treeInit(void* object) {
    // The compare function starts as KZCompare. KZNewMutableBinaryTree and the copy paths
    // overwrite it after init.
    KZBinaryTree* tree = static_cast<KZBinaryTree*>(KZSuperInit(object, KZObjectClass()));
    if (tree != nullptr) {
        KZNodePoolInit(&tree->pool, sizeof(Node), 0);
        // The sentinel links to itself and has level 0, so level tests and rotations handle
        // missing children without null checks.
        tree->sentinel = Node{&tree->sentinel, &tree->sentinel, 0, nullptr, nullptr};
        tree->root = &tree->sentinel;
        tree->count = 0;
        tree->compare = KZCompare;
    }
    return tree;
}

void treeFinalize(void* object) {
    KZBinaryTree* tree = asTree(object);
    // Nodes go back to the pool and release their key and object before the pool itself is
    // finalized.
    removeAll(tree);
    KZNodePoolFinalize(&tree->pool);
}

KZBinaryTree* initTree(void* object) {
    return static_cast<KZBinaryTree*>(KZInit(object));
}

// The insert of the init and copy paths, where a NULL key is reported and skipped.
void insertChecked(KZBinaryTree* tree, void* key, void* object, KZInsertPolicy policy) {
    // Here the bad key is only reported. INTERNAL_KZBinaryTreeInsertObject instead stops at its
    // KZ_REQUIRE.
    if (key == nullptr) {
        KZError("KZBinaryTreeInsert: Trying to insert a NULL key.");
        return;
    }
    insertAt(tree, &tree->root, key, object, policy);
}

// A dictionary entry: the node keeps its own reference to a copy of the key.
void insertEntry(KZBinaryTree* tree, void* key, void* object, KZInsertPolicy policy) {
    // The node retains the copy, and this reference is dropped after insertion. If the key is
    // found, the stored key stays and the copy is freed here.
    void* copy = KZCopy(key);
    insertChecked(tree, copy, object, policy);
    KZRelease(copy);
}

int32_t insertEntryAlways(void* key, void* object, void* context) {
    // Answers 0 so that the foreach or egg read goes on to the next entry.
    insertEntry(asTree(context), key, object, KZInsertAlways);
    return 0;
}

int32_t insertMemberAlways(void* object, void* context) {
    // Members are stored as they are, not copied. Because the policy is KZInsertAlways, a later
    // member that compares equal replaces the stored object while the first member stays as the
    // key.
    insertChecked(asTree(context), object, object, KZInsertAlways);
    return 0;
}

// A new tree of the class with the source's compare function and every entry: keys copied;
// objects retained, or copied with the options when copyObjects is set.
KZBinaryTree* newTreeWithEntries(KZClass* cls, KZBinaryTree* source, bool copyObjects, uint32_t options) {
    KZBinaryTree* copy = initTree(KZAlloc(cls, 0));
    if (copy == nullptr) return nullptr;
    // The compare function is set before any insert so the copy orders its keys as the source
    // does.
    copy->compare = source->compare;
    walkNodes(source, [&](Node* node) {
        void* object = copyObjects ? KZCopyWithOptions(node->object, options) : node->object;
        insertEntry(copy, node->key, object, KZInsertAlways);
        // The copy answered by KZCopyWithOptions is released once the node has retained it.
        if (copyObjects) KZRelease(object);
        return 0;
    });
    return copy;
}

// The slots, in the interfaces' own function types.
int64_t getCountSlot(void* object) {
    return KZBinaryTreeGetCount(asTree(object));
}

void* getObjectSlot(void* object, void* key) {
    return KZBinaryTreeGetObject(asTree(object), key);
}

// The property name is the key and is compared with the tree's own compare function.
void* getPropertySlot(void* object, KZString* name) {
    return KZBinaryTreeGetObject(asTree(object), name);
}

int32_t foreachObjectSlot(void* object, KZApplierFunction callback, void* context) {
    // The callback sees only the object. Its first non-zero result stops the walk and is answered.
    return walkNodes(asTree(object), [&](Node* node) { return callback(node->object, context); });
}

int32_t foreachKeySlot(void* object, KZApplierFunction callback, void* context) {
    return walkNodes(asTree(object), [&](Node* node) { return callback(node->key, context); });
}

int32_t foreachKeyAndObjectSlot(void* object, KZKeyedApplierFunction callback, void* context) {
    return KZBinaryTreeTraverse(asTree(object), callback, context);
}

void* initWithVAKeysAndObjectsSlot(void* object, va_list arguments) {
    KZBinaryTree* tree = initTree(object);
    if (tree == nullptr) return nullptr;
    // The arguments alternate key and value, ending at a NULL key. A NULL value does not end the
    // list.
    for (void* key = va_arg(arguments, void*); key != nullptr; key = va_arg(arguments, void*)) {
        void* value = va_arg(arguments, void*);
        insertEntry(tree, key, value, KZInsertAlways);
    }
    return tree;
}

void* initWithDictionarySlot(void* object, void* other) {
    KZBinaryTree* tree = initTree(object);
    // Each entry of the other dictionary is inserted with KZInsertAlways, so a later equal key
    // replaces the object stored under the first.
    if (tree != nullptr) KZForeachKeyAndObject(other, insertEntryAlways, tree);
    return tree;
}

void* initSetWithVAObjectsSlot(void* object, va_list arguments) {
    KZBinaryTree* tree = initTree(object);
    if (tree == nullptr) return nullptr;
    for (void* member = va_arg(arguments, void*); member != nullptr; member = va_arg(arguments, void*)) {
        insertChecked(tree, member, member, KZInsertAlways);
    }
    return tree;
}

void* initSetWithCArraySlot(void* object, void* const* objects, int64_t count) {
    KZBinaryTree* tree = initTree(object);
    if (tree == nullptr) return nullptr;
    // A count of zero or less gives an empty tree. NULL elements are reported and skipped.
    for (int64_t index = 0; index < count; index++) {
        insertChecked(tree, objects[index], objects[index], KZInsertAlways);
    }
    return tree;
}

void* initSetWithCollectionSlot(void* object, void* collection) {
    KZBinaryTree* tree = initTree(object);
    if (tree != nullptr) KZForeachObject(collection, insertMemberAlways, tree);
    return tree;
}

void insertObjectSlot(void* object, void* key, void* value, KZInsertPolicy policy) {
    INTERNAL_KZBinaryTreeInsertObject(asTree(object), key, value, policy);
}

void removeObjectSlot(void* object, void* key) {
    KZBinaryTree* tree = asTree(object);
    // The search starts with no candidate. An absent key or an empty tree changes nothing.
    Removal removal{key, nullptr, &tree->sentinel};
    removeAt(tree, &tree->root, removal);
}

void removeAllObjectsSlot(void* object) {
    removeAll(asTree(object));
}

void addObjectSlot(void* object, void* member) {
    INTERNAL_KZBinaryTreeAddObjectToSet(asTree(object), member);
}

bool setPropertySlot(void* object, KZString* name, void* value) {
    // Insertion either completes or stops the process at KZ_REQUIRE, so this answers true.
    INTERNAL_KZBinaryTreeInsertObject(asTree(object), name, value, KZInsertAlways);
    return true;
}

// The immutable class refuses every change with the report, in each slot's own type.
void immutableInsertSlot(void* object, void*, void*, KZInsertPolicy) {
    // Each immutable slot reports the object and changes nothing. The setProperty form also
    // answers false.
    KZImmutableObjectAccessError(object);
}

void immutableKeySlot(void* object, void*) {
    KZImmutableObjectAccessError(object);
}

void immutableRemoveAllSlot(void* object) {
    KZImmutableObjectAccessError(object);
}

bool immutableSetPropertySlot(void* object, KZString*, void*) {
    KZImmutableObjectAccessError(object);
    return false;
}

void* mutableCopySlot(void* object) {
    return newTreeWithEntries(KZMutableBinaryTreeClass(), asTree(object), false, 0);
}

void* ownClassCopySlot(void* object) {
    // The copy takes the object's own class, so copying a subclass instance gives that subclass.
    return newTreeWithEntries(KZGetClass(object), asTree(object), false, 0);
}

void* copyWithOptionsSlot(void* object, uint32_t options) {
    // Option bit 0 picks the mutable class. Objects are copied with the same options, and keys are
    // copied as always.
    KZClass* cls = (options & 1) != 0 ? KZMutableBinaryTreeClass() : KZBinaryTreeClass();
    return newTreeWithEntries(cls, asTree(object), true, options);
}

template <typename Record>
Record* newInterface(KZSelector* selector) {
    // The caller holds the returned reference until install drops it.
    return reinterpret_cast<Record*>(KZNewInterface(selector));
}

template <typename Record>
void install(KZClass* cls, Record* record) {
    KZInterface* interface = reinterpret_cast<KZInterface*>(record);
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// The immutable class passes KZRetain, so its copy is the same tree with one more reference. The
// mutable class passes ownClassCopySlot, which builds a new tree.
KZCopyingInterface* newCopyingInterface(void* (*copy)(void*)) {
    KZCopyingInterface* copying = newInterface<KZCopyingInterface>(KZSelector_Copying());
    copying->copy = copy;
    copying->mutableCopy = mutableCopySlot;
    copying->copyWithOptions = copyWithOptionsSlot;
    return copying;
}

// Slots 0 to 3 of the Dictionary interface, the same on both classes.
KZDictionaryInterface* newDictionaryInterface() {
    // The change slots are filled by each class's installer.
    KZDictionaryInterface* dictionary = newInterface<KZDictionaryInterface>(KZSelector_Dictionary());
    dictionary->initWithVAKeysAndObjects = initWithVAKeysAndObjectsSlot;
    dictionary->initWithDictionary = initWithDictionarySlot;
    dictionary->getCount = getCountSlot;
    dictionary->getObject = getObjectSlot;
    return dictionary;
}

// Slots 0 to 4 of the Set interface, the same on both classes.
KZSetInterface* newSetInterface() {
    KZSetInterface* set = newInterface<KZSetInterface>(KZSelector_Set());
    set->initWithVAObjects = initSetWithVAObjectsSlot;
    set->initWithCArray = initSetWithCArraySlot;
    set->initWithCollection = initSetWithCollectionSlot;
    set->getCount = getCountSlot;
    set->getMember = getObjectSlot;
    return set;
}

void* initWithEggSlot(void* object, KZEggUnarchiver* unarchiver) {
    KZBinaryTree* tree = initTree(object);
    // The archived key-value pairs are read back through the same copying insert as other entries.
    if (tree != nullptr) KZEggGetKeyedCollection(unarchiver, "pairs", insertEntryAlways, tree);
    return tree;
}

void addToEggSlot(void* object, KZEggArchiver* archiver) {
    KZEggAddKeyedCollection(archiver, "pairs", object);
}

// Installs the immutable class's interfaces. The mutable class's installer installs only its own
// copying, dictionary, set and property interfaces.
void installBinaryTreeInterfaces(KZClass* cls) {
    KZEggInterface* egg = newInterface<KZEggInterface>(KZSelector_Egg());
    egg->initWithEgg = initWithEggSlot;
    egg->addToEgg = addToEggSlot;
    install(cls, egg);

    KZComparisonInterface* comparison = newInterface<KZComparisonInterface>(KZSelector_Comparison());
    comparison->equal = KZDictionaryEqual;
    comparison->compare = KZPointerCompare;
    comparison->hash = KZPointerHash;
    install(cls, comparison);

    install(cls, newCopyingInterface(KZRetain));

    // The size in bytes stays the inherited default.
    KZDescriptionInterface* description = newInterface<KZDescriptionInterface>(KZSelector_Description());
    description->getDescription = KZKeyedCollectionGetDescription;
    install(cls, description);

    KZCollectionInterface* collection = newInterface<KZCollectionInterface>(KZSelector_Collection());
    collection->getCount = getCountSlot;
    collection->containsObject = KZDictionaryContainsObject;
    collection->foreachObject = foreachObjectSlot;
    install(cls, collection);

    KZKeyedCollectionInterface* keyed =
        newInterface<KZKeyedCollectionInterface>(KZSelector_KeyedCollection());
    keyed->getCount = getCountSlot;
    keyed->containsObject = KZDictionaryContainsObject;
    keyed->foreachObject = foreachObjectSlot;
    keyed->containsKey = KZDictionaryContainsKey;
    keyed->foreachKey = foreachKeySlot;
    keyed->foreachKeyAndObject = foreachKeyAndObjectSlot;
    install(cls, keyed);

    KZDictionaryInterface* dictionary = newDictionaryInterface();
    dictionary->insertObject = immutableInsertSlot;
    dictionary->removeObject = immutableKeySlot;
    dictionary->removeAllObjects = immutableRemoveAllSlot;
    install(cls, dictionary);

    KZSetInterface* set = newSetInterface();
    set->addObject = immutableKeySlot;
    set->removeObject = immutableKeySlot;
    set->removeAllObjects = immutableRemoveAllSlot;
    install(cls, set);

    KZPropertyInterface* property = newInterface<KZPropertyInterface>(KZSelector_Property());
    property->getProperty = getPropertySlot;
    property->setProperty = immutableSetPropertySlot;
    install(cls, property);
}

void installMutableBinaryTreeInterfaces(KZClass* cls) {
    install(cls, newCopyingInterface(ownClassCopySlot));

    KZDictionaryInterface* dictionary = newDictionaryInterface();
    dictionary->insertObject = insertObjectSlot;
    dictionary->removeObject = removeObjectSlot;
    dictionary->removeAllObjects = removeAllObjectsSlot;
    install(cls, dictionary);

    KZSetInterface* set = newSetInterface();
    set->addObject = addObjectSlot;
    set->removeObject = removeObjectSlot;
    set->removeAllObjects = removeAllObjectsSlot;
    install(cls, set);

    KZPropertyInterface* property = newInterface<KZPropertyInterface>(KZSelector_Property());
    property->getProperty = getPropertySlot;
    property->setProperty = setPropertySlot;
    install(cls, property);
}

} // namespace

KZClass* KZBinaryTreeClass() {
    // Base class, instance size, immutable flag, init, finalize and installer, in that order.
    static const KZClassDefinition definition{
        "KZBinaryTree", KZObjectClass, sizeof(KZBinaryTree),       KZClassImmutable,
        treeInit,       treeFinalize,  installBinaryTreeInterfaces};
    return KZGetLazyClass(&binaryTreeClass, definition);
}

KZClass* KZMutableBinaryTreeClass() {
    static const KZClassDefinition definition{
        "KZMutableBinaryTree", KZBinaryTreeClass, 0, 0, nullptr, nullptr, installMutableBinaryTreeInterfaces};
    return KZGetLazyClass(&mutableBinaryTreeClass, definition);
}

KZBinaryTree* KZNewMutableBinaryTree(KZCompareFunction compare) {
    KZBinaryTree* tree = initTree(KZAlloc(KZMutableBinaryTreeClass(), 0));
    if (tree != nullptr && compare != nullptr) tree->compare = compare;
    return tree;
}

int64_t KZBinaryTreeGetCount(KZBinaryTree* tree) {
    return tree != nullptr ? tree->count : 0;
}

void* KZBinaryTreeGetObject(KZBinaryTree* tree, void* key) {
    if (tree == nullptr) return nullptr;
    Node* node = tree->root;
    // The same descent as an insert: compare(sought key, stored key), with smaller keys going
    // left.
    while (node != &tree->sentinel) {
        const int32_t order = tree->compare(key, node->key);
        if (order == 0) return node->object;
        node = order < 0 ? node->left : node->right;
    }
    return nullptr;
}

void* KZBinaryTreeGetFirstObject(KZBinaryTree* tree) {
    if (tree == nullptr) return nullptr;
    Node* node = tree->root;
    // For an empty tree the root is the sentinel, whose left child is itself. The loop stops at
    // once and answers the sentinel's NULL object.
    while (node->left != &tree->sentinel)
        node = node->left;
    return node->object;
}

int32_t KZBinaryTreeTraverse(KZBinaryTree* tree, KZKeyedApplierFunction callback, void* context) {
    if (tree == nullptr) return 0;
    // A NULL tree answers 0 without calling the function.
    return walkNodes(tree, [&](Node* node) { return callback(node->key, node->object, context); });
}

void KZBinaryTreeInsertObject(KZBinaryTree* tree, void* key, void* object, KZInsertPolicy policy) {
    // A NULL tree returns before the kind check, so it is not reported.
    if (tree == nullptr || !KZ_CHECK_KIND_OF_CLASS(tree, KZMutableBinaryTreeClass())) return;
    INTERNAL_KZBinaryTreeInsertObject(tree, key, object, policy);
}

void KZBinaryTreeAddObjectToSet(KZBinaryTree* tree, void* object) {
    if (tree == nullptr || !KZ_CHECK_KIND_OF_CLASS(tree, KZMutableBinaryTreeClass())) return;
    INTERNAL_KZBinaryTreeAddObjectToSet(tree, object);
}

void KZBinaryTreeRemoveObject(KZBinaryTree* tree, void* key) {
    if (tree == nullptr || !KZ_CHECK_KIND_OF_CLASS(tree, KZMutableBinaryTreeClass())) return;
    // An absent key changes nothing.
    removeObjectSlot(tree, key);
}

void KZBinaryTreeRemoveAllObjects(KZBinaryTree* tree) {
    if (tree == nullptr || !KZ_CHECK_KIND_OF_CLASS(tree, KZMutableBinaryTreeClass())) return;
    removeAll(tree);
}

void INTERNAL_KZBinaryTreeInsertObject(KZBinaryTree* tree, void* key, void* object, KZInsertPolicy policy) {
    KZ_REQUIRE(key != NULL);
    // The key is copied by insertEntry; the object is retained.
    insertEntry(tree, key, object, policy);
}

void INTERNAL_KZBinaryTreeAddObjectToSet(KZBinaryTree* tree, void* object) {
    KZ_REQUIRE(object != NULL);
    // Set members are not copied. KZInsertIfNotFound keeps the first of any equal members.
    insertAt(tree, &tree->root, object, object, KZInsertIfNotFound);
}

// KZBinaryTree and KZMutableBinaryTree: the runtime's ordered dictionary and set classes, a
// level-balanced (AA) search tree whose walks yield the entries in the order of its compare
// function. Other code reaches them through the collection interfaces of KZCollection.h.
#pragma once

#include "runtime/KZCollection.h"
#include "runtime/KZNodePool.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;

// Dictionary entries hold a copy of their key (KZCopy); set members are key and object at once.
struct KZBinaryTreeNode {
    KZBinaryTreeNode* left;
    KZBinaryTreeNode* right;
    int64_t level; // 1 for a leaf, 0 only for the sentinel
    void* key;     // retained
    void* object;  // retained
};

struct KZBinaryTree {
    KZObject header;
    KZNodePool pool; // node-sized blocks; the first chunk is made by the first insert
    // Stands for every missing child: its children are itself, its level 0, key and object NULL.
    KZBinaryTreeNode sentinel;
    KZBinaryTreeNode* root; // the sentinel when empty
    int64_t count;
    KZCompareFunction compare; // applied as compare(sought key, stored key)
};

KZClass* KZBinaryTreeClass();
KZClass* KZMutableBinaryTreeClass();

// A new empty KZMutableBinaryTree (+1) ordered by the function, or by KZCompare for NULL. Copies
// of the tree keep its function.
KZBinaryTree* KZNewMutableBinaryTree(KZCompareFunction compare);

// A NULL tree does nothing and answers 0 or NULL throughout.
int64_t KZBinaryTreeGetCount(KZBinaryTree* tree);
// Borrowed: the object under the key the compare function finds equal, or NULL.
void* KZBinaryTreeGetObject(KZBinaryTree* tree, void* key);
// Borrowed: the object under the smallest key; NULL for an empty tree.
void* KZBinaryTreeGetFirstObject(KZBinaryTree* tree);
// Calls the function with (key, object, context) in ascending key order; its first non-zero
// result stops the walk and is answered.
int32_t KZBinaryTreeTraverse(KZBinaryTree* tree, KZKeyedApplierFunction callback, void* context);

// The changing functions report "<function>: Expected kind of class KZMutableBinaryTree, received
// <class>" and change nothing unless the tree is a kind of the mutable class.
// Stores a copy of the key and the object, retained, as the policy allows; a NULL key ends the
// process (INTERNAL_KZBinaryTreeInsertObject).
void KZBinaryTreeInsertObject(KZBinaryTree* tree, void* key, void* object, KZInsertPolicy policy);
// Adds the object as key and object unless an equal member exists; a NULL object ends the
// process (INTERNAL_KZBinaryTreeAddObjectToSet).
void KZBinaryTreeAddObjectToSet(KZBinaryTree* tree, void* object);
void KZBinaryTreeRemoveObject(KZBinaryTree* tree, void* key);
void KZBinaryTreeRemoveAllObjects(KZBinaryTree* tree);

// The unchecked forms behind the mutable class's slots; their names are the ones their
// requirement reports carry.
void INTERNAL_KZBinaryTreeInsertObject(KZBinaryTree* tree, void* key, void* object, KZInsertPolicy policy);
void INTERNAL_KZBinaryTreeAddObjectToSet(KZBinaryTree* tree, void* object);

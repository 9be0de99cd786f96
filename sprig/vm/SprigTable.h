// Sprig::Table, the script language's keyed container (tag 518): interned string keys to values,
// in a chained scatter table with a downward-moving free pointer, sized in powers of two, whose
// first 16 nodes live inside the object. Iteration follows node order, which scripts can see, so
// the insertion, free-pointer and growth rules below are exact. Lookups also consult a delegate
// table and, for the chain lookups, the parent tables.
#pragma once

#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>

namespace Sprig {

// One slot of the node array; an empty node has a null key. Keys compare by their text pointer.
struct TableNode {
    Value value;
    String* key;
    const char* keyText;
    TableNode* next;
};

// Results of the table operations.
constexpr int32_t TableKeyMissing = -1;
constexpr int32_t TableBadKey = -1002;

class Table final : public RefCounted {
public:
    static constexpr int32_t InlineNodeCount = 16;
    static constexpr int32_t InitialSize = 8;
    static constexpr int32_t MaskedNodeLimit = 16;

    // Registers the table: 8 main positions in the inline nodes, no delegate.
    explicit Table(Table* parent = nullptr);
    ~Table() override;

    int32_t typeTag() const override { return TypeTable; }
    // The parent, the delegate, and the key and value of every used node.
    void markReferences() override;
    // The nodes that can hold entries.
    void prefetchForMarking() const override;

    // Stores key -> value, inserting when absent. 0, or -1002 for a key that is not a string or
    // a null value pointer.
    int32_t set(const Value& key, const Value* value);
    // Overwrites an existing entry (a null value pointer stores null); an absent key is added
    // when create is true, else -1. -1002 for a key that is not a string.
    int32_t replace(const Value& key, const Value* value, bool create);
    // The table, then its delegate (only the delegate itself). 0, -1 or -1002; out may be null.
    int32_t get(const Value& key, Value* out);
    // get with the name interned; -1002 for a null name.
    int32_t getField(const char* name, Value* out);
    // Empties the key's node, which stays in its chain. 0 present or not; -1002 for a bad key.
    int32_t remove(const Value& key);
    // Empties every node; chains, the free pointer and the cache stay.
    void clear();
    // Iteration: the first node from index on with a key; copies key and value and returns its
    // index + 1, or -1 when none is left. Start with 0.
    int32_t next(int32_t index, String** outKey, Value* outValue) const;
    // Rebuilds with the smallest power of two not below n main positions (n at least 1).
    void resize(int32_t n);
    // A new table with the same parent, delegate and entries (objects shared).
    Table* clone() const;
    // Prints the fill and every used node with its chain through the VM print operation.
    void dump() const;
    // Frees the node arrays of dropped tables that are kept for reuse; the machine calls it when
    // it drops its scripts.
    static void releaseSpareNodeArrays();

    // The node of a key, or null: first the one-entry cache, then the key's chain. A hit
    // becomes the cache.
    TableNode* findNode(String* key) {
        // A key made outside the string table is looked up by its interned form.
        if (!key->interned) key = internedString(key);
        if (cache != nullptr && cache->key != nullptr && cache->keyText == key->text) return cache;
        for (TableNode* node = &nodes[key->hash() & static_cast<uint32_t>(size - 1)]; node != nullptr;
             node = node->next) {
            if (node->key != nullptr && node->keyText == key->text) {
                cache = node;
                return node;
            }
        }
        return nullptr;
    }

    int32_t count() const { return entryCount; }
    int32_t mainPositionCount() const { return size; }
    int32_t nodeCount() const { return totalNodes; }
    bool usesInlineNodes() const { return nodes == inlineNodes; }
    const TableNode* nodeAt(int32_t index) const {
        return index >= 0 && index < totalNodes ? &nodes[index] : nullptr;
    }
    // The index of the node the next collision takes.
    int32_t freeIndex() const { return static_cast<int32_t>(freeNode - nodes); }

    // Searched by the chain lookups after the table and its delegate.
    Table* parent;
    // Searched once after the table itself.
    Table* delegate = nullptr;

private:
    void grow();
    bool tracksUsedNodes() const { return totalNodes <= MaskedNodeLimit; }
    // Notes a node that takes a key; every node with a key has its bit (removals may leave it).
    void noteUsedNode(const TableNode* node) {
        if (tracksUsedNodes()) usedNodes = static_cast<uint16_t>(usedNodes | (1u << (node - nodes)));
    }

    // What marking reads of every table comes first, right after the registry fields: with the
    // object on a cache-line boundary (operator new below) they fill its first line exactly:
    // the node pointer, the counts and usedNodes.
    // The inline nodes until the first rebuild, then a separate array.
    TableNode* nodes;
    int32_t size = InitialSize;
    int32_t entryCount = 0;
    int32_t totalNodes;
    // In a table of at most MaskedNodeLimit nodes (a small one), one bit per node that has
    // held a key since the last rebuild: marking reads just the nodes with entries instead of
    // walking the rest of the object.
    uint16_t usedNodes = 0;
    static_assert(MaskedNodeLimit <= 16, "one bit of usedNodes per node");
    // Set while a rebuild reinserts the entries, which must not grow the table again.
    bool rehashing = false;
    // The inline nodes follow from the second line on, so a node that marking reads shares as
    // few lines as it can with the rest of the object: one line for half of them, two for the
    // others (a node is 40 bytes).
    TableNode inlineNodes[InlineNodeCount] = {};
    // The node that the next collision takes; it moves down and never below lastMain.
    TableNode* freeNode;
    // The last main position.
    TableNode* lastMain;
    // The node of the last successful lookup; reset by every write.
    TableNode* cache = nullptr;

public:
    // Tables start on a cache-line boundary (see above). Throws std::bad_alloc when there is no
    // memory for one.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;
    static constexpr size_t ObjectAlignment = 64;
};

// True for a string value with a string behind it: the only keys tables take.
inline bool isTableKey(const Value& key) {
    return key.type == TypeString && key.payload != 0;
}

// Free-function forms; a null table gives -1.
int32_t tableSet(Table* table, const Value& key, const Value* value);
// Interns the name (ordinary string) and sets; -1002 for a null name.
int32_t tableSetField(Table* table, const char* name, const Value* value);
int32_t tableReplace(Table* table, const Value& key, const Value* value, bool create);
// The chain lookup of globals and methods: each table from the given one up through its
// parents, the table and then its delegate; the first hit wins. 0, -1 or -1002.
int32_t tableLookup(Table* table, const Value& key, Value* out);
// The address of the key's value slot in the table or its parents (no delegates). 0, -1 or -1002.
int32_t tableFindSlot(Table* table, const Value& key, Value** outSlot);

} // namespace Sprig

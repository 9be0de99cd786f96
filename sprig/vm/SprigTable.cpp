// The table's insertion, growth and rebuild, removal, iteration, cloning and dump, and the chain
// lookups through delegates and parents.
#include "sprig/vm/SprigTable.h"

#include "sprig/vm/SprigPrint.h"
#include "sprig/vm/SprigStringTable.h"

#include "sys/GloamrunAssert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace Sprig {

static_assert(std::is_trivially_copyable_v<TableNode>, "node arrays are allocated as plain memory");

namespace {

// Every main position comes with 0.86 overflow nodes.
constexpr double NodesPerMainPosition = 1.86;
// Keeps the rounding and the node count inside 32 bits.
constexpr int32_t LargestSize = 1 << 30;

int32_t nodeCountFor(int32_t size) {
    return static_cast<int32_t>(static_cast<double>(size) * NodesPerMainPosition);
}

// Node arrays of dropped tables, kept for the next tables that grow to the same size: a script
// that fills a fresh table every frame would otherwise get fresh memory from the system, page by
// page, for every rebuild. Only moderate arrays are kept, and only a few.
constexpr int32_t SpareArrayLargestNodeCount = 4096;
constexpr size_t SpareArrayLimit = 8;

struct SpareNodeArray {
    int32_t nodeCount;
    TableNode* nodes;
};
// Never destroyed, so that arrays still kept when the process ends count as reachable. Its room
// is taken at once, so that keeping an array never allocates (a table's destructor keeps them).
std::vector<SpareNodeArray>& spareNodeArrays = []() -> std::vector<SpareNodeArray>& {
    auto* spares = new std::vector<SpareNodeArray>();
    spares->reserve(SpareArrayLimit);
    return *spares;
}();

// A zeroed array of n nodes; throws std::bad_alloc when there is no memory for it.
TableNode* allocateNodes(int32_t n) {
    for (size_t i = spareNodeArrays.size(); i > 0; i--) {
        if (spareNodeArrays[i - 1].nodeCount != n) continue;
        TableNode* nodes = spareNodeArrays[i - 1].nodes;
        spareNodeArrays.erase(spareNodeArrays.begin() + static_cast<std::ptrdiff_t>(i - 1));
        std::memset(static_cast<void*>(nodes), 0, static_cast<size_t>(n) * sizeof(TableNode));
        return nodes;
    }
    // Nodes are plain data and an empty node is all zero bytes: calloc hands out fresh memory
    // without clearing it again.
    auto* nodes = static_cast<TableNode*>(std::calloc(static_cast<size_t>(n), sizeof(TableNode)));
    if (nodes == nullptr) throw std::bad_alloc();
    return nodes;
}

void releaseNodes(TableNode* nodes, int32_t n) {
    if (n <= SpareArrayLargestNodeCount && spareNodeArrays.size() < SpareArrayLimit) {
        spareNodeArrays.push_back({n, nodes});
        return;
    }
    std::free(nodes);
}

int32_t roundUpToPowerOfTwo(int32_t n) {
    uint32_t bits = static_cast<uint32_t>(n - 1);
    bits |= bits >> 1;
    bits |= bits >> 2;
    bits |= bits >> 4;
    bits |= bits >> 8;
    bits |= bits >> 16;
    return static_cast<int32_t>(bits + 1);
}

} // namespace

void Table::releaseSpareNodeArrays() {
    for (const SpareNodeArray& spare : spareNodeArrays)
        std::free(spare.nodes);
    spareNodeArrays.clear();
}

// A table's block comes from malloc with room to move the object up to a cache-line boundary,
// and the block's own address is kept just before the object. The allocator's aligned path would
// waste less room, but it does not take back recently freed blocks the way malloc does: a script
// that makes and drops tables all the time then keeps giving memory back to the system and
// faulting it in again.
void* Table::operator new(size_t size) {
    void* block = std::malloc(size + ObjectAlignment);
    if (block == nullptr) throw std::bad_alloc();
    const uintptr_t object =
        (reinterpret_cast<uintptr_t>(block) + ObjectAlignment) & ~static_cast<uintptr_t>(ObjectAlignment - 1);
    // malloc's blocks are aligned for any pointer, so at least one pointer fits before the object.
    reinterpret_cast<void**>(object)[-1] = block;
    return reinterpret_cast<void*>(object);
}

void Table::operator delete(void* object) noexcept {
    if (object != nullptr) std::free(static_cast<void**>(object)[-1]);
}

Table::Table(Table* parent)
    : parent(parent), nodes(inlineNodes), totalNodes(nodeCountFor(InitialSize)), freeNode(nullptr),
      lastMain(nullptr) {
    freeNode = nodes + totalNodes - 1;
    lastMain = nodes + size - 1;
    registerObject(this);
}

Table::~Table() {
    if (nodes != inlineNodes) releaseNodes(nodes, totalNodes);
}

namespace {

constexpr uintptr_t CacheLine = 64;

void prefetchLines(const void* begin, const void* end) {
    uintptr_t line = reinterpret_cast<uintptr_t>(begin) & ~(CacheLine - 1);
    for (; line < reinterpret_cast<uintptr_t>(end); line += CacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

void markNode(const TableNode& node) {
    markLeaf(node.key);
    queueValueForMarking(node.value);
}

} // namespace

void Table::markReferences() {
    if (parent != nullptr) queueForMarking(parent);
    if (delegate != nullptr) queueForMarking(delegate);
    if (tracksUsedNodes()) {
        for (uint32_t used = usedNodes; used != 0; used &= used - 1) {
            const TableNode& node = nodes[__builtin_ctz(used)];
            if (node.key != nullptr) markNode(node);
        }
#ifndef NDEBUG
        for (int32_t index = 0; index < totalNodes; index++)
            GLOAMRUN_ASSERT(nodes[index].key == nullptr || (usedNodes >> index & 1) != 0,
                            "every node with a key is noted as used");
#endif
        return;
    }
    // The walk ends with the last entry: the nodes after it are empty.
    int32_t entriesLeft = entryCount;
    for (int32_t index = 0; index < totalNodes && entriesLeft > 0; index++) {
        const TableNode& node = nodes[index];
        if (node.key == nullptr) continue;
        entriesLeft--;
        markNode(node);
    }
}

void Table::prefetchForMarking() const {
    if (tracksUsedNodes()) {
        for (uint32_t used = usedNodes; used != 0; used &= used - 1) {
            // Marking reads a node's value and key, its first 24 bytes: at most two lines, and
            // only the first when they do not cross into the next (the rest of the node may).
            const TableNode* node = nodes + __builtin_ctz(used);
            __builtin_prefetch(node);
            __builtin_prefetch(reinterpret_cast<const char*>(&node->key + 1) - 1);
        }
        return;
    }
    // Entries lie only in the main positions and in the overflow nodes above the free node: the
    // nodes in between have never been used.
    prefetchLines(nodes, nodes + size);
    if (freeNode + 1 < nodes + totalNodes) prefetchLines(freeNode + 1, nodes + totalNodes);
}

int32_t Table::set(const Value& key, const Value* value) {
    cache = nullptr;
    if (!isTableKey(key) || value == nullptr) return TableBadKey;
    // The value may live in this table's own nodes, which a rebuild frees.
    const Value stored = *value;
    // Keys are interned strings: a string made outside the table joins it here.
    String* name = internedString(key.string());
    for (;;) {
        cache = nullptr;
        if (TableNode* found = findNode(name)) {
            found->value = stored;
            return 0;
        }
        TableNode* main = &nodes[name->hash() & static_cast<uint32_t>(size - 1)];
        TableNode* node = main;
        if (main->key != nullptr) {
            node = freeNode;
            node->next = main->next;
            main->next = node;
        }
        node->key = name;
        node->keyText = name->text;
        noteUsedNode(node);
        bool rebuilt = false;
        while (freeNode->key != nullptr || freeNode->next != nullptr) {
            if (freeNode == lastMain) {
                // Out of overflow nodes: the rebuild carries the new key along, and the next
                // pass finds it there and stores the value.
                try {
                    grow();
                } catch (const std::bad_alloc&) {
                    // The table stays as it was without the new key.
                    node->key = nullptr;
                    node->keyText = nullptr;
                    if (node != main) {
                        main->next = node->next;
                        node->next = nullptr;
                    }
                    throw;
                }
                rebuilt = true;
                break;
            }
            freeNode--;
        }
        if (rebuilt) continue;
        node->value = stored;
        entryCount++;
        if (!rehashing && static_cast<float>(entryCount) / static_cast<float>(size) > 0.5f) {
            try {
                grow();
            } catch (const std::bad_alloc&) {
                // The value is stored; the table grows at a later insertion, or fails that one
                // when it has no free node left.
            }
        }
        return 0;
    }
}

void Table::grow() {
    cache = nullptr;
    int32_t base = totalNodes > 16 ? totalNodes : 16;
    resize(base > LargestSize / 2 ? LargestSize : 2 * base);
}

void Table::resize(int32_t n) {
    if (n < 1) n = 1;
    if (n > LargestSize) n = LargestSize;
    n = roundUpToPowerOfTwo(n);
    TableNode* oldNodes = nodes;
    int32_t oldCount = totalNodes;
    // Allocated before anything changes, so that a table without memory to grow stays whole.
    TableNode* fresh = allocateNodes(nodeCountFor(n));
    totalNodes = nodeCountFor(n);
    nodes = fresh;
    size = n;
    freeNode = nodes + totalNodes - 1;
    lastMain = nodes + n - 1;
    cache = nullptr;
    usedNodes = 0;
    rehashing = true;
    entryCount = 0;
    for (int32_t index = 0; index < oldCount; index++) {
        const TableNode& old = oldNodes[index];
        if (old.key != nullptr) set(Value::makeString(old.key), &old.value);
    }
    if (oldNodes != inlineNodes) releaseNodes(oldNodes, oldCount);
    rehashing = false;
}

int32_t Table::replace(const Value& key, const Value* value, bool create) {
    if (!isTableKey(key)) return TableBadKey;
    const Value stored = value != nullptr ? *value : Value::makeNull();
    if (TableNode* found = findNode(key.string())) {
        found->value = stored;
        return 0;
    }
    if (!create) return TableKeyMissing;
    return set(key, &stored);
}

int32_t Table::get(const Value& key, Value* out) {
    if (!isTableKey(key)) return TableBadKey;
    TableNode* found = findNode(key.string());
    if (found == nullptr && delegate != nullptr) found = delegate->findNode(key.string());
    if (found == nullptr) return TableKeyMissing;
    if (out != nullptr) *out = found->value;
    return 0;
}

int32_t Table::getField(const char* name, Value* out) {
    if (name == nullptr) return TableBadKey;
    String* key = internString(name);
    if (key == nullptr) return TableBadKey;
    return get(Value::makeString(key), out);
}

int32_t Table::remove(const Value& key) {
    if (!isTableKey(key)) return TableBadKey;
    if (TableNode* found = findNode(key.string())) {
        found->key = nullptr;
        found->keyText = nullptr;
        found->value = Value::makeNull();
        entryCount--;
    }
    return 0;
}

void Table::clear() {
    for (int32_t index = 0; index < totalNodes; index++) {
        TableNode& node = nodes[index];
        if (node.key == nullptr) continue;
        node.key = nullptr;
        node.keyText = nullptr;
        node.value = Value::makeNull();
        entryCount--;
    }
}

int32_t Table::next(int32_t index, String** outKey, Value* outValue) const {
    if (index < 0) return -1;
    for (int32_t position = index; position < totalNodes; position++) {
        const TableNode& node = nodes[position];
        if (node.key == nullptr) continue;
        if (outKey != nullptr) *outKey = node.key;
        if (outValue != nullptr) *outValue = node.value;
        return position + 1;
    }
    return -1;
}

Table* Table::clone() const {
    Table* copy = new Table(parent);
    copy->delegate = delegate;
    for (int32_t index = 0; index < totalNodes; index++) {
        const TableNode& node = nodes[index];
        if (node.key != nullptr) copy->set(Value::makeString(node.key), &node.value);
    }
    return copy;
}

void Table::dump() const {
    vmPrint("Table %d%% full.\n",
            static_cast<int32_t>(static_cast<float>(entryCount) / static_cast<float>(size) * 100.0f));
    for (int32_t index = 0; index < totalNodes; index++) {
        const TableNode& node = nodes[index];
        if (node.key == nullptr) continue;
        if (node.next == nullptr) {
            vmPrint("[%d] %s:\n", index, node.key->text);
            continue;
        }
        std::string chain;
        for (const TableNode* link = node.next; link != nullptr; link = link->next) {
            if (link != node.next) chain += " -> ";
            chain += link->key != nullptr ? link->key->text : "((null))";
        }
        vmPrint("[%d] %s: -> %s\n", index, node.key->text, chain.c_str());
    }
}

int32_t tableSet(Table* table, const Value& key, const Value* value) {
    return table != nullptr ? table->set(key, value) : TableKeyMissing;
}

int32_t tableSetField(Table* table, const char* name, const Value* value) {
    if (name == nullptr) return TableBadKey;
    if (table == nullptr) return TableKeyMissing;
    String* key = internString(name);
    if (key == nullptr) return TableBadKey;
    return table->set(Value::makeString(key), value);
}

int32_t tableReplace(Table* table, const Value& key, const Value* value, bool create) {
    return table != nullptr ? table->replace(key, value, create) : TableKeyMissing;
}

int32_t tableLookup(Table* table, const Value& key, Value* out) {
    if (!isTableKey(key)) return TableBadKey;
    String* name = key.string();
    for (Table* level = table; level != nullptr; level = level->parent) {
        TableNode* found = level->findNode(name);
        if (found == nullptr && level->delegate != nullptr) found = level->delegate->findNode(name);
        if (found != nullptr) {
            if (out != nullptr) *out = found->value;
            return 0;
        }
    }
    return TableKeyMissing;
}

int32_t tableFindSlot(Table* table, const Value& key, Value** outSlot) {
    if (!isTableKey(key)) return TableBadKey;
    String* name = key.string();
    for (Table* level = table; level != nullptr; level = level->parent) {
        if (TableNode* found = level->findNode(name)) {
            if (outSlot != nullptr) *outSlot = &found->value;
            return 0;
        }
    }
    return TableKeyMissing;
}

} // namespace Sprig

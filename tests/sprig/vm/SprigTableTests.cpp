// Tables: sizes and node counts as they grow, the exact node order of a fixed insertion
// sequence, collision placement by the free pointer, removal inside chains, delegates and
// parents, iteration, rebuilds, clones, the dump, typed field reads and the text of a table.
#include "SprigHeapTest.h"

#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigTableFields.h"

#include "engine/foundation/PuxString.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Sprig;

namespace {

class TableTest : public SprigHeapTest {
protected:
    // TextOfATable installs a global method caller. It is reset here so later tests start without
    // it.
    void TearDown() override {
        setTableMethodCaller(nullptr);
        SprigHeapTest::TearDown();
    }

    // ASSERT inside a void helper ends only the helper, not the calling test.
    static void setInt(Table* table, const char* name, int32_t number) {
        Value value = Value::makeInt(number);
        ASSERT_EQ(table->set(key(name), &value), 0);
    }

    static int32_t getInt(Table* table, const char* name) {
        Value value = Value::makeNull();
        // A failed lookup is reported under the key's name, and the null value is returned.
        EXPECT_EQ(table->get(key(name), &value), 0) << name;
        return value.intValue();
    }

    // (node index, key) in iteration order.
    static std::vector<std::pair<int32_t, std::string>> order(const Table* table) {
        std::vector<std::pair<int32_t, std::string>> entries;
        String* name = nullptr;
        // next(0, …) starts a walk and returns one more than the node index it found, or -1 at the
        // end. Storing index - 1 records the node index itself.
        for (int32_t index = table->next(0, &name, nullptr); index != -1;
             index = table->next(index, &name, nullptr)) {
            entries.emplace_back(index - 1, name->text);
        }
        return entries;
    }

    // Names whose main position in a table of the given size is the same, and not the last
    // main position, which the free pointer may also take.
    static std::vector<std::string> collidingNames(int32_t count, uint32_t size) {
        std::vector<std::string> names;
        uint32_t position = size - 1;
        // position starts at size - 1, so this loop runs at least once. It stops at the first name
        // "cN" whose main position is not the last one.
        for (int i = 0; position == size - 1; i++) {
            position = internString(("c" + std::to_string(i)).c_str())->hash() & (size - 1);
        }
        // Every name tried is interned as a side effect. The same count and size always give the
        // same names in the same order.
        for (int i = 0; names.size() < static_cast<size_t>(count); i++) {
            std::string name = "c" + std::to_string(i);
            if ((internString(name.c_str())->hash() & (size - 1)) == position) names.push_back(name);
        }
        return names;
    }
};

TEST_F(TableTest, AFreshTableLivesInItsInlineNodes) {
    Table* table = new Table();
    // A fresh table has 8 main positions in 14 inline nodes. The free pointer starts at the last
    // node, 13.
    EXPECT_EQ(table->mainPositionCount(), 8);
    EXPECT_EQ(table->nodeCount(), 14);
    EXPECT_EQ(table->freeIndex(), 13);
    EXPECT_EQ(table->count(), 0);
    EXPECT_TRUE(table->usesInlineNodes());
    EXPECT_EQ(table->parent, nullptr);
    EXPECT_EQ(table->delegate, nullptr);
    EXPECT_EQ(table->typeTag(), TypeTable);
}

TEST_F(TableTest, GrowthSizesAndNodeCounts) {
    Table* table = new Table();
    // Growth happens when an insert would pass half of the main positions, and it multiplies them
    // by four. The 5th entry takes 8 up to 32, the 17th takes 32 to 128, the 65th 128 to 512, and
    // the 257th 512 to 2048. The node counts are 14, 59, 238, 952 and 3809.
    struct Step {
        int32_t entries;
        int32_t size;
        int32_t nodes;
    } steps[] = {{4, 8, 14},     {5, 32, 59},    {16, 32, 59},    {17, 128, 238},
                 {64, 128, 238}, {65, 512, 952}, {256, 512, 952}, {257, 2048, 3809}};
    int32_t inserted = 0;
    for (const Step& step : steps) {
        for (; inserted < step.entries; inserted++)
            setInt(table, ("entry " + std::to_string(inserted)).c_str(), inserted);
        EXPECT_EQ(table->count(), step.entries);
        EXPECT_EQ(table->mainPositionCount(), step.size) << step.entries;
        EXPECT_EQ(table->nodeCount(), step.nodes) << step.entries;
        // Only the first size, up to four entries, uses the nodes inside the object; every growth
        // moves them out.
        EXPECT_EQ(table->usesInlineNodes(), step.entries <= 4);
    }
    for (int i = 0; i < inserted; i++)
        ASSERT_EQ(getInt(table, ("entry " + std::to_string(i)).c_str()), i);
}

TEST_F(TableTest, OverwritingNeverRebuilds) {
    Table* table = new Table();
    for (const char* name : {"a", "b", "c", "d"})
        setInt(table, name, 1);
    // Setting a key that already exists stores in its node. Forty overwrites leave the count at 4
    // and the size at 8.
    for (int round = 0; round < 10; round++) {
        for (const char* name : {"a", "b", "c", "d"})
            setInt(table, name, round);
    }
    EXPECT_EQ(table->count(), 4);
    EXPECT_EQ(table->mainPositionCount(), 8);
    EXPECT_TRUE(table->usesInlineNodes());
    EXPECT_EQ(getInt(table, "c"), 9);
}

TEST_F(TableTest, SmallTablePlacesKeysAtTheirMainPositions) {
    Table* table = new Table();
    for (const char* name : {"a", "b", "c", "d"})
        setInt(table, name, 1);
    // Iteration runs by node index, not by insertion order. Each of these keys sits at its own
    // main position, hash & 7.
    std::vector<std::pair<int32_t, std::string>> expected = {{0, "d"}, {2, "b"}, {3, "c"}, {5, "a"}};
    EXPECT_EQ(order(table), expected);
    // No key collided, so the free pointer was never used.
    EXPECT_EQ(table->freeIndex(), 13);
}

TEST_F(TableTest, FixedInsertionSequenceGivesAFixedNodeOrder) {
    Table* table = new Table();
    for (int i = 0; i < 30; i++)
        setInt(table, ("field" + std::to_string(i)).c_str(), i);
    std::vector<std::pair<int32_t, std::string>> expected = {
        {79, "field19"},  {80, "field6"},   {81, "field5"},   {82, "field4"},   {83, "field3"},
        {84, "field2"},   {85, "field1"},   {86, "field0"},   {87, "field11"},  {88, "field10"},
        {93, "field9"},   {94, "field8"},   {95, "field7"},   {116, "field20"}, {117, "field21"},
        {118, "field22"}, {119, "field23"}, {120, "field24"}, {121, "field25"}, {122, "field26"},
        {123, "field27"}, {124, "field28"}, {125, "field29"}, {231, "field18"}, {232, "field17"},
        {233, "field12"}, {234, "field13"}, {235, "field14"}, {236, "field15"}, {237, "field16"}};
    EXPECT_EQ(order(table), expected);
    EXPECT_EQ(table->mainPositionCount(), 128);
    // Overflow nodes are taken downward from the last node, 237. The seven keys at 231 to 237 used
    // them up, which leaves the free pointer at 230.
    EXPECT_EQ(table->freeIndex(), 230);
}

TEST_F(TableTest, RemovalsAndLaterInsertsGiveAFixedNodeOrder) {
    Table* table = new Table();
    for (const char* name : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota",
                             "kappa", "lambda", "mu"}) {
        setInt(table, name, 1);
    }
    for (const char* name : {"gamma", "eta", "alpha"})
        ASSERT_EQ(table->remove(key(name)), 0);
    for (const char* name : {"nu", "xi", "omicron", "pi"})
        setInt(table, name, 2);
    std::vector<std::pair<int32_t, std::string>> expected = {
        {0, "lambda"},   {1, "iota"},   {4, "epsilon"}, {10, "delta"}, {11, "pi"},
        {17, "xi"},      {22, "kappa"}, {23, "beta"},   {25, "mu"},    {29, "nu"},
        {31, "omicron"}, {57, "theta"}, {58, "zeta"}};
    EXPECT_EQ(order(table), expected);
    EXPECT_EQ(table->count(), 13);
    // With 32 positions and 59 nodes the free pointer starts at 58. Nodes 58 and 57 were taken, so
    // 56 is next.
    EXPECT_EQ(table->freeIndex(), 56);
}

TEST_F(TableTest, CollisionsTakeTheFreePointerDownwards) {
    Table* table = new Table();
    std::vector<std::string> names = collidingNames(3, 8);
    for (const std::string& name : names)
        setInt(table, name.c_str(), 1);
    // This is the common main position of the three names.
    uint32_t main = internString(names[0].c_str())->hash() & 7;
    // The first key takes its main position, the next collisions nodes 13 and 12, each linked
    // right after the main position.
    EXPECT_EQ(table->nodeAt(static_cast<int32_t>(main))->key->text, names[0]);
    EXPECT_EQ(table->nodeAt(13)->key->text, names[1]);
    EXPECT_EQ(table->nodeAt(12)->key->text, names[2]);
    // Each collision is linked right after the main position, so the chain runs in reverse
    // insertion order: main, then 12, then 13.
    EXPECT_EQ(table->nodeAt(static_cast<int32_t>(main))->next, table->nodeAt(12));
    EXPECT_EQ(table->nodeAt(12)->next, table->nodeAt(13));
    EXPECT_EQ(table->nodeAt(13)->next, nullptr);
    EXPECT_EQ(table->freeIndex(), 11);
    std::vector<std::pair<int32_t, std::string>> expected = {
        {static_cast<int32_t>(main), names[0]}, {12, names[2]}, {13, names[1]}};
    EXPECT_EQ(order(table), expected);
}

TEST_F(TableTest, RunningOutOfCollisionNodesRebuildsBeforeHalfFull) {
    // Removed nodes stay in their chains and the free pointer never climbs back, so colliding
    // keys can use up the overflow nodes (13 down to 8) and the last main position while the
    // table is far from half full; taking the last main position rebuilds at once.
    Table* table = new Table();
    // resize(8) keeps 8 positions but rebuilds into outside nodes, so the overflow nodes are 13
    // down to 8 again.
    table->resize(8);
    ASSERT_FALSE(table->usesInlineNodes());
    std::vector<std::string> names = collidingNames(8, 8);
    for (int i = 0; i < 4; i++)
        setInt(table, names[i].c_str(), i);
    // The three removed keys keep their nodes, so the chain still reaches nodes 13, 12 and 11.
    for (int i = 1; i < 4; i++)
        ASSERT_EQ(table->remove(key(names[i].c_str())), 0);
    // These inserts take nodes 10, 9 and 8, leaving the free pointer on the last main position, 7.
    // collidingNames keeps that position unused.
    for (int i = 4; i < 7; i++)
        setInt(table, names[i].c_str(), i);
    EXPECT_EQ(table->count(), 4);
    EXPECT_EQ(table->mainPositionCount(), 8);
    EXPECT_EQ(table->freeIndex(), 7);
    // The value comes from a slot of the node array that the rebuild frees.
    Value* slot = nullptr;
    ASSERT_EQ(tableFindSlot(table, key(names[0].c_str()), &slot), 0);
    // names[7] needs node 7, so the table rebuilds to 32 positions. This happens while the slot it
    // copies from lives in the old nodes.
    ASSERT_EQ(table->set(key(names[7].c_str()), slot), 0);
    EXPECT_EQ(table->mainPositionCount(), 32);
    EXPECT_EQ(table->nodeCount(), 59);
    EXPECT_EQ(table->count(), 5);
    // Reading 0, the value of names[0], shows that the value was taken before the old nodes were
    // released.
    EXPECT_EQ(getInt(table, names[7].c_str()), 0);
    for (int i : {0, 4, 5, 6})
        EXPECT_EQ(getInt(table, names[i].c_str()), i);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(table->get(key(names[i].c_str()), nullptr), -1);
}

TEST_F(TableTest, ResizeToOneGrowsAtTheFirstSet) {
    Table* table = new Table();
    // One position in one node, built outside the object.
    table->resize(1);
    EXPECT_EQ(table->mainPositionCount(), 1);
    EXPECT_EQ(table->nodeCount(), 1);
    EXPECT_FALSE(table->usesInlineNodes()) << "every rebuild moves the nodes out";
    setInt(table, "only", 7);
    // The first set overflows the single position. The table grows to 32 positions, as the fifth
    // entry does in a fresh table.
    EXPECT_EQ(table->mainPositionCount(), 32);
    EXPECT_EQ(table->nodeCount(), 59);
    EXPECT_EQ(table->count(), 1);
    EXPECT_EQ(getInt(table, "only"), 7);
}

TEST_F(TableTest, ResizeRoundsUpToAPowerOfTwo) {
    Table* table = new Table();
    setInt(table, "kept", 3);
    // 5000 rounds up to the next power of two, 8192, with 15237 nodes. The kept entry survives the
    // rebuild.
    table->resize(5000);
    EXPECT_EQ(table->mainPositionCount(), 8192);
    EXPECT_EQ(table->nodeCount(), 15237);
    EXPECT_EQ(table->count(), 1);
    EXPECT_EQ(getInt(table, "kept"), 3);
    table->resize(0);
    EXPECT_EQ(table->mainPositionCount(), 32) << "a size below 1 counts as 1, which the kept entry outgrows";
}

TEST_F(TableTest, RemovingInsideAChainKeepsTheRestReachable) {
    Table* table = new Table();
    std::vector<std::string> names = collidingNames(3, 8);
    for (size_t i = 0; i < names.size(); i++)
        setInt(table, names[i].c_str(), static_cast<int32_t>(i));
    // The middle of the chain main -> 12 -> 13 is names[2].
    EXPECT_EQ(getInt(table, names[2].c_str()), 2);
    // names[2] was just read, which leaves it as the last lookup before its removal.
    ASSERT_EQ(table->remove(key(names[2].c_str())), 0);
    EXPECT_EQ(table->get(key(names[2].c_str()), nullptr), -1) << "the cache must not answer for it";
    EXPECT_EQ(getInt(table, names[1].c_str()), 1);
    EXPECT_EQ(getInt(table, names[0].c_str()), 0);
    EXPECT_EQ(table->count(), 2);
    // Removing a key that is not there still returns 0 and changes nothing.
    EXPECT_EQ(table->remove(key("never there")), 0);
    EXPECT_EQ(table->count(), 2);

    // A new colliding key takes the free pointer's node; the emptied node stays empty.
    std::vector<std::string> more = collidingNames(4, 8);
    // collidingNames returns the same first three names, so more[3] is a fourth key for the same
    // main position.
    setInt(table, more[3].c_str(), 3);
    // The new key takes node 11, where the free pointer stood. The emptied node 12 is not reused.
    EXPECT_EQ(table->nodeAt(11)->key->text, more[3]);
    EXPECT_EQ(table->nodeAt(12)->key, nullptr);
}

TEST_F(TableTest, AnEmptiedMainPositionIsReused) {
    Table* table = new Table();
    setInt(table, "a", 1);
    ASSERT_EQ(table->remove(key("a")), 0);
    setInt(table, "a", 2);
    EXPECT_EQ(order(table), (std::vector<std::pair<int32_t, std::string>>{{5, "a"}}));
    // The emptied main position takes the key again, and the free pointer stays at 13.
    EXPECT_EQ(table->freeIndex(), 13);
}

TEST_F(TableTest, ClearEmptiesButKeepsTheShape) {
    Table* delegate = new Table();
    Table* parent = new Table();
    Table* table = new Table(parent);
    table->delegate = delegate;
    setInt(delegate, "shared", 20);
    setInt(parent, "shared", 30);
    std::vector<std::string> names = collidingNames(2, 8);
    setInt(table, names[0].c_str(), 1);
    setInt(table, names[1].c_str(), 2);
    // The table's own "shared" hides the delegate's and the parent's.
    setInt(table, "shared", 10);
    EXPECT_EQ(getInt(table, "shared"), 10);
    int32_t freeBefore = table->freeIndex();
    table->clear();
    EXPECT_EQ(table->count(), 0);
    // Clearing empties the nodes but keeps the size and the free pointer.
    EXPECT_EQ(table->freeIndex(), freeBefore);
    EXPECT_EQ(table->next(0, nullptr, nullptr), -1);
    Value found;
    ASSERT_EQ(table->get(key("shared"), &found), 0);
    // Once the table is empty, get falls through to the delegate's value, 20.
    EXPECT_EQ(found.intValue(), 20) << "the delegate answers once the table is cleared";
    delegate->clear();
    ASSERT_EQ(tableLookup(table, key("shared"), &found), 0);
    // With the delegate empty too, tableLookup goes on to the parent and finds 30.
    EXPECT_EQ(found.intValue(), 30);
    EXPECT_EQ(table->get(key(names[1].c_str()), nullptr), -1);
}

TEST_F(TableTest, DelegatesAndParents) {
    Table* grandDelegate = new Table();
    Table* delegate = new Table();
    Table* parentDelegate = new Table();
    Table* parent = new Table();
    Table* table = new Table(parent);
    table->delegate = delegate;
    delegate->delegate = grandDelegate;
    parent->delegate = parentDelegate;
    setInt(table, "own", 1);
    setInt(delegate, "fromDelegate", 2);
    setInt(grandDelegate, "deep", 3);
    setInt(parentDelegate, "fromParentDelegate", 4);
    setInt(parent, "fromParent", 5);
    setInt(parent, "own", 6);

    // get searches the table and its delegate. tableLookup also searches the parent and the
    // parent's delegate. Neither goes on to a delegate's own delegate, so "deep" is not found by
    // either.
    struct Case {
        const char* name;
        int32_t getResult;
        int32_t lookupResult;
        int32_t lookupValue;
    } cases[] = {{"own", 0, 0, 1},         {"fromDelegate", 0, 0, 2},        {"deep", -1, -1, 0},
                 {"fromParent", -1, 0, 5}, {"fromParentDelegate", -1, 0, 4}, {"missing", -1, -1, 0}};
    for (const Case& c : cases) {
        Value value = Value::makeNull();
        EXPECT_EQ(table->get(key(c.name), &value), c.getResult) << c.name;
        value = Value::makeNull();
        EXPECT_EQ(tableLookup(table, key(c.name), &value), c.lookupResult) << c.name;
        EXPECT_EQ(value.intValue(), c.lookupValue) << c.name;
    }
    // A null table gives -1 rather than a lookup.
    EXPECT_EQ(tableLookup(nullptr, key("own"), nullptr), -1);

    Value* slot = nullptr;
    ASSERT_EQ(tableFindSlot(table, key("fromParent"), &slot), 0);
    *slot = Value::makeInt(50);
    EXPECT_EQ(getInt(parent, "fromParent"), 50);
    // tableFindSlot searches the table and its parent only.
    EXPECT_EQ(tableFindSlot(table, key("fromDelegate"), &slot), -1) << "delegates hold no slots";
    EXPECT_EQ(tableFindSlot(table, key("fromParentDelegate"), &slot), -1);
}

TEST_F(TableTest, KeysMustBeStrings) {
    Table* table = new Table();
    Value number = Value::makeInt(1);
    Value value = Value::makeInt(2);
    Value nullString = Value::makeString(nullptr);
    // Integers, null, floats and a string value with a null pointer are all refused as keys with
    // -1002. Each form refuses them the same way.
    for (const Value& badKey : {number, Value::makeNull(), nullString, Value::makeFloat(1)}) {
        EXPECT_EQ(table->set(badKey, &value), -1002);
        EXPECT_EQ(table->replace(badKey, &value, true), -1002);
        EXPECT_EQ(table->get(badKey, nullptr), -1002);
        EXPECT_EQ(table->remove(badKey), -1002);
        EXPECT_EQ(tableLookup(table, badKey, nullptr), -1002);
        EXPECT_EQ(tableFindSlot(table, badKey, nullptr), -1002);
    }
    // A null value pointer is refused as well, and nothing is inserted.
    EXPECT_EQ(table->set(key("k"), nullptr), -1002);
    EXPECT_EQ(table->getField(nullptr, nullptr), -1002);
    EXPECT_EQ(tableSetField(table, nullptr, &value), -1002);
    EXPECT_EQ(table->count(), 0);
}

TEST_F(TableTest, ReplaceAndTheFreeFunctionForms) {
    Table* table = new Table();
    Value one = Value::makeInt(1);
    // With insertion off, a missing key gives -1 and the table stays empty.
    EXPECT_EQ(table->replace(key("k"), &one, false), -1);
    EXPECT_EQ(table->count(), 0);
    EXPECT_EQ(tableReplace(table, key("k"), &one, true), 0);
    EXPECT_EQ(getInt(table, "k"), 1);
    // A null value pointer stores null over the existing entry rather than removing it.
    EXPECT_EQ(table->replace(key("k"), nullptr, false), 0);
    Value stored;
    ASSERT_EQ(table->get(key("k"), &stored), 0);
    EXPECT_TRUE(stored.isNull());
    EXPECT_EQ(tableSetField(table, "field", &one), 0);
    ASSERT_EQ(table->getField("field", &stored), 0);
    EXPECT_EQ(stored.intValue(), 1);
    // tableSet gives -1 for a null table.
    EXPECT_EQ(tableSet(nullptr, key("k"), &one), -1);
    EXPECT_EQ(tableSet(table, key("other"), &one), 0);
    // Three keys: "k", "field" and "other".
    EXPECT_EQ(table->count(), 3);
}

TEST_F(TableTest, NextWalksTheNodes) {
    Table* table = new Table();
    EXPECT_EQ(table->next(0, nullptr, nullptr), -1);
    setInt(table, "a", 9);
    String* name = nullptr;
    Value value;
    int32_t after = table->next(0, &name, &value);
    // "a" sits at node 5, so the walk returns 6 for it.
    EXPECT_EQ(after, 6);
    EXPECT_STREQ(name->text, "a");
    EXPECT_EQ(value.intValue(), 9);
    EXPECT_EQ(table->next(after, &name, &value), -1);
    // A start at the node count, 14, or at -1 is past the nodes and ends the walk.
    EXPECT_EQ(table->next(14, &name, &value), -1);
    EXPECT_EQ(table->next(-1, &name, &value), -1);
}

TEST_F(TableTest, CloneSharesParentDelegateAndValues) {
    Table* parent = new Table();
    Table* delegate = new Table();
    Table* inner = new Table();
    Table* table = new Table(parent);
    table->delegate = delegate;
    Value innerValue = Value::makeTable(inner);
    ASSERT_EQ(table->set(key("inner"), &innerValue), 0);
    for (int i = 0; i < 10; i++)
        setInt(table, ("n" + std::to_string(i)).c_str(), i);
    // The clone copies entries into new nodes and keeps the same parent and delegate.
    Table* copy = table->clone();
    EXPECT_NE(copy, table);
    EXPECT_EQ(copy->parent, parent);
    EXPECT_EQ(copy->delegate, delegate);
    EXPECT_EQ(copy->count(), 11);
    Value found;
    ASSERT_EQ(copy->get(key("inner"), &found), 0);
    // Stored values are copied as they are, so both tables refer to the same inner table.
    EXPECT_EQ(found.table(), inner);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(getInt(copy, ("n" + std::to_string(i)).c_str()), i);
    setInt(copy, "n0", 100);
    // Changing the copy leaves the original's node as it was.
    EXPECT_EQ(getInt(table, "n0"), 0);
    EXPECT_TRUE(copy->isRegistered());
}

TEST_F(TableTest, TablesStartOnACacheLine) {
    // Whatever was allocated before them, tables made fresh, grown, rebuilt or cloned sit on
    // a 64-byte boundary, and a small table's nodes stay inside the object.
    auto aligned = [](const Table* table) { return reinterpret_cast<uintptr_t>(table) % 64 == 0; };
    std::vector<Table*> made;
    for (int i = 0; i < 24; i++) {
        // Interning strings of different lengths between the tables changes what was allocated
        // before each one.
        internString(std::string(static_cast<size_t>(i * 7 + 1), 'x').c_str());
        // Each table takes the one before it as its parent.
        made.push_back(new Table(made.empty() ? nullptr : made.back()));
    }
    for (Table* table : made) {
        EXPECT_TRUE(aligned(table));
        ASSERT_TRUE(table->usesInlineNodes());
        const char* first = reinterpret_cast<const char*>(table->nodeAt(0));
        const char* last = reinterpret_cast<const char*>(table->nodeAt(table->nodeCount() - 1) + 1);
        // The inline nodes lie after the start of the object and end within sizeof(Table).
        EXPECT_GT(first, reinterpret_cast<const char*>(table));
        EXPECT_LE(last, reinterpret_cast<const char*>(table) + sizeof(Table));
    }
    Table* small = made[3];
    setInt(small, "a", 1);
    Table* grown = made[5];
    for (int i = 0; i < 40; i++)
        setInt(grown, ("g" + std::to_string(i)).c_str(), i);
    Table* rebuilt = made[7];
    // After resize(1) the next set rebuilds, so rebuilt covers the rebuild path before cloning.
    rebuilt->resize(1);
    setInt(rebuilt, "r", 2);
    for (Table* table : {small, grown, rebuilt}) {
        EXPECT_TRUE(aligned(table));
        Table* copy = table->clone();
        EXPECT_TRUE(aligned(copy));
        EXPECT_EQ(copy->count(), table->count());
    }
    EXPECT_FALSE(grown->usesInlineNodes());
    EXPECT_EQ(getInt(grown, "g39"), 39);
}

TEST_F(TableTest, DumpShowsFillAndChains) {
    Table* table = new Table();
    std::vector<std::string> names = collidingNames(3, 8);
    for (const std::string& name : names)
        setInt(table, name.c_str(), 1);
    ASSERT_EQ(table->remove(key(names[2].c_str())), 0);
    uint32_t main = internString(names[0].c_str())->hash() & 7;
    table->dump();
    // The two remaining keys fill 2 of 8 main positions, which is 25%.
    std::string expected = "Table 25% full.\n";
    // The main position's chain lists the emptied node 12 as "(null)", then node 13. Node 13 also
    // gets its own line, with no chain after it.
    expected += "[" + std::to_string(main) + "] " + names[0] + ": -> ((null)) -> " + names[1] + "\n";
    expected += "[13] " + names[1] + ":\n";
    EXPECT_EQ(printed(), expected);
}

TEST_F(TableTest, TypedFieldReads) {
    Table* table = new Table();
    Table* delegate = new Table();
    table->delegate = delegate;
    Value values[] = {Value::makeInt(7), Value::makeFloat(-2.75f), Value::makeNull(),
                      key("text"),       Value::makePoint(3, 4),   Value::makeFloat(1e20f)};
    const char* names[] = {"int", "float", "null", "string", "point", "huge"};
    // Only the first five values go into the table. "huge" is set only in the delegate, so it is
    // read through get's delegate search.
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(table->set(key(names[i]), &values[i]), 0);
    ASSERT_EQ(delegate->set(key("huge"), &values[5]), 0);

    // tableGetInt and tableGetFloatOr truncate floats (-2.75 gives -2), clamp 1e20 to INT32_MAX
    // and read null as 0. They return the default, -5, for strings, points and missing keys. The
    // field forms return the raw intValue for strings and points, and 0 for missing keys.
    struct Case {
        const char* name;
        int32_t getInt;
        float getFloat;
        int32_t intField;
        float floatField;
    } cases[] = {
        {"int", 7, 7.0f, 7, 7.0f},
        {"float", -2, -2.75f, -2, -2.75f},
        {"null", 0, 0.0f, 0, 0.0f},
        {"string", -5, -5.0f, values[3].intValue(), static_cast<float>(values[3].intValue())},
        {"point", -5, -5.0f, values[4].intValue(), static_cast<float>(values[4].intValue())},
        {"huge", INT32_MAX, 1e20f, INT32_MAX, 1e20f},
        {"missing", -5, -5.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tableGetInt(table, key(c.name), -5), c.getInt) << c.name;
        EXPECT_EQ(tableGetFloatOr(table, key(c.name), -5.0f), c.getFloat) << c.name;
        EXPECT_EQ(tableIntField(table, key(c.name)), c.intField) << c.name;
        EXPECT_EQ(tableFloatField(table, key(c.name)), c.floatField) << c.name;
    }
    // A null table gives the default for tableGetInt, and 0 for the field forms.
    EXPECT_EQ(tableGetInt(nullptr, key("int"), -5), -5);
    EXPECT_EQ(tableIntField(nullptr, key("int")), 0);
    EXPECT_EQ(tableFloatField(nullptr, key("int")), 0.0f);

    Value out;
    // tableStringField gives the string, null for a value of another type, and an invalid value
    // for a null table.
    tableStringField(&out, table, key("string"));
    EXPECT_STREQ(valueText(out), "text");
    tableStringField(&out, table, key("int"));
    EXPECT_TRUE(out.isNull());
    tableStringField(&out, nullptr, key("string"));
    EXPECT_EQ(out.type, TypeInvalid);
    tableField(&out, table, key("point"));
    EXPECT_EQ(out.type, TypePoint);
    tableField(&out, table, key("missing"));
    EXPECT_TRUE(out.isNull());
    tableField(&out, nullptr, key("point"));
    EXPECT_EQ(out.type, TypeInvalid);

    // The key is an engine string object, released again once the read is done.
    PuxString* engineKey = PuxNewKept<PuxString>("string");
    tableStringFieldByObject(&out, table, engineKey);
    EXPECT_STREQ(valueText(out), "text");
    PuxRelease(engineKey);

    Value closure{TypeClosure, 0x10};
    ASSERT_EQ(delegate->set(key("method"), &closure), 0);
    // The closure-tagged value is found through the delegate. An int field does not count as a
    // function.
    EXPECT_TRUE(tableHasFunction(table, key("method")));
    EXPECT_FALSE(tableHasFunction(table, key("int")));
    EXPECT_FALSE(tableHasFunction(nullptr, key("method")));
    // tableSetChecked returns -1 for a null table and 0 once stored.
    EXPECT_EQ(tableSetChecked(nullptr, key("x"), &values[0]), -1);
    EXPECT_EQ(tableSetChecked(table, key("x"), &values[0]), 0);
}

// Records what recordingCaller last received and sets what it hands back. The test resets it
// before use.
struct ToStringCall {
    Table* self = nullptr;
    Value method{};
    Value result{};
    bool succeed = true;
    int calls = 0;
};
ToStringCall toStringCall;

// Counts the call and records the table and method. It returns the preset result and success flag
// without running anything.
bool recordingCaller(Thread*, Table* self, const Value& method, Value* result) {
    toStringCall.calls++;
    toStringCall.self = self;
    toStringCall.method = method;
    *result = toStringCall.result;
    return toStringCall.succeed;
}

TEST_F(TableTest, TextOfATable) {
    toStringCall = ToStringCall{};
    Table* methods = new Table();
    // methods is the parent, so a _tostring stored there is found for the table.
    Table* table = new Table(methods);
    // With no method caller installed, the text is the default "((table))".
    EXPECT_STREQ(tableToString(table, nullptr)->text, "((table))");

    setTableMethodCaller(recordingCaller);
    EXPECT_STREQ(tableToString(table, nullptr)->text, "((table))");
    EXPECT_EQ(toStringCall.calls, 0) << "no _tostring member, no call";

    Value closure{TypeClosure, 0x20};
    // _tostring is set in the parent; the call still passes the table itself as self.
    ASSERT_EQ(methods->set(key("_tostring"), &closure), 0);
    toStringCall.result = key("my text");
    EXPECT_STREQ(tableToString(table, nullptr)->text, "my text");
    EXPECT_EQ(toStringCall.self, table) << "called as a method of the table itself";
    EXPECT_EQ(toStringCall.method.payload, closure.payload);

    toStringCall.result = Value::makeInt(5);
    // A result that is not a string falls back to the default text.
    EXPECT_STREQ(tableToString(table, nullptr)->text, "((table))");
    toStringCall.result = key("ignored");
    toStringCall.succeed = false;
    // A failed call falls back too, even though a string result is set.
    EXPECT_STREQ(tableToString(table, nullptr)->text, "((table))");
}

TEST_F(TableTest, MarkReachesParentDelegateKeysAndValues) {
    Table* parent = new Table();
    Table* delegate = new Table();
    Table* child = new Table();
    Table* unrelated = new Table(child);
    Table* table = new Table(parent);
    table->delegate = delegate;
    Value childValue = Value::makeTable(child);
    ASSERT_EQ(table->set(key("child"), &childValue), 0);
    // The key is interned before it is used, so the test holds its pointer after removal.
    String* removedKey = internString("removed");
    ASSERT_EQ(table->set(key("removed"), &childValue), 0);
    ASSERT_EQ(table->remove(key("removed")), 0);
    // Marking reaches the table's parent, its delegate, its keys and values in use, but not a
    // removed key.
    table->mark();
    for (RefCounted* reached :
         std::initializer_list<RefCounted*>{table, parent, delegate, child, internString("child")}) {
        EXPECT_TRUE(reached->isMarked()) << reached->typeLabel();
    }
    // unrelated has child as its parent, but nothing points from child to unrelated, so it stays
    // unmarked.
    EXPECT_FALSE(unrelated->isMarked()) << "a parent does not reach its children";
    EXPECT_FALSE(removedKey->isMarked());
}

} // namespace

// The garbage collector: what survives a collection (objects held externally, through the root
// table, delegates, parents, keys, threads the host marks and nested closures) and what is freed;
// marks cleared afterwards; a chain of 200,000 nested tables; a million objects allocated and
// dropped; marking that outgrows the mark queue's room; references given back by objects the sweep
// frees; table entries in whatever node they take; the threshold, the pressure and the trace
// statistics.
#include "SprigVMTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigNativePtr.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigTableFields.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace Sprig;
using namespace Asm;

namespace {

// A heap object that holds an external reference until it is freed, as a native pointer's engine
// object holds the closures it calls.
class ReferenceHolder final : public RefCounted {
public:
    explicit ReferenceHolder(RefCounted* held) : held(held) {
        RefCounted::retain(held);
        registerObject(this);
    }
    ~ReferenceHolder() override { RefCounted::release(held); }

private:
    RefCounted* held;
};

class CollectorTest : public SprigVMTest {
protected:
    void TearDown() override {
        objectTraceLevel = 0;
        PuxLogSetListener(nullptr);
        SprigVMTest::TearDown();
    }

    // A collection as the host runs it, with the given threads as its scheduled ones.
    int32_t collect(std::vector<Thread*> scheduled = {}) {
        return collectGarbage(vm, scheduled.data(), static_cast<int32_t>(scheduled.size()));
    }

    // Whether the registry still holds the object; the pointer is compared, never followed.
    static bool isLive(const void* object) {
        for (int32_t i = 0; i < liveObjectCount(); i++) {
            if (liveObjectList()[i] == object) return true;
        }
        return false;
    }

    static bool noMarksLeft() {
        for (int32_t i = 0; i < liveObjectCount(); i++) {
            if (liveObjectList()[i]->isMarked()) return false;
        }
        return true;
    }

    static std::vector<std::string>& logged() {
        static std::vector<std::string> lines;
        return lines;
    }
};

TEST_F(CollectorTest, ExternalReferencesKeepWhatTheyReach) {
    Array* held = new Array(0);
    Table* inside = new Table();
    String* text = internString("held text");
    Value insideValue = Value::makeTable(inside);
    Value textValue = Value::makeString(text);
    held->append(&insideValue);
    tableSetField(inside, "text", &textValue);
    Table* loose = new Table();
    String* looseText = internString("loose text");
    RefCounted::retain(held);

    collect();
    for (const void* object :
         {static_cast<const void*>(held), static_cast<const void*>(inside), static_cast<const void*>(text),
          static_cast<const void*>(internString("text"))}) {
        EXPECT_TRUE(isLive(object));
    }
    EXPECT_FALSE(isLive(loose));
    EXPECT_FALSE(isLive(looseText));
    EXPECT_TRUE(noMarksLeft());

    RefCounted::release(held);
    collect();
    EXPECT_FALSE(isLive(held));
    EXPECT_FALSE(isLive(inside));
    EXPECT_FALSE(isLive(text));
}

// Freeing the holder moves the held object out of the referenced part in the middle of the sweep;
// the marks of the objects it swaps places with must move along.
TEST_F(CollectorTest, ReferencesGivenBackDuringTheSweep) {
    Table* first = new Table();
    Table* second = new Table();
    Table* third = new Table();
    // The holder's reference is the only one of the first table.
    for (Table* root : {second, third})
        RefCounted::retain(root);
    Table* reached = new Table();
    Value reachedValue = Value::makeTable(reached);
    tableSetField(third, "reached", &reachedValue);
    Table* garbage = new Table();
    new ReferenceHolder(first);
    int32_t roots = externalObjectCount();

    collect();
    EXPECT_EQ(externalObjectCount(), roots - 1) << "the holder gave its reference back";
    for (Table* survivor : {first, second, third, reached})
        EXPECT_TRUE(isLive(survivor));
    EXPECT_FALSE(isLive(garbage));
    EXPECT_TRUE(noMarksLeft());

    collect();
    EXPECT_FALSE(isLive(first)) << "no longer held, and nothing reaches it";
    EXPECT_TRUE(isLive(reached));
    EXPECT_TRUE(noMarksLeft());
    RefCounted::release(second);
    RefCounted::release(third);
}

TEST_F(CollectorTest, MarkingReachesEverythingWhenTheMarkQueueIsFull) {
    // In a fresh process the mark queue has only the room it starts with (the collections of
    // other tests give it more), and a mark outside a collection does not make room first: the
    // objects that find the queue full are reached by the passes over the registry.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int32_t Width = 20000;
            Array* wide = new Array(Width);
            std::vector<RefCounted*> reached{wide};
            for (int32_t i = 0; i < Width; i++) {
                Table* entry = new Table();
                Array* innerArray = new Array(1);
                Value inner = Value::makeArray(innerArray);
                tableSetField(entry, "inner", &inner);
                Value entryValue = Value::makeTable(entry);
                wide->set(i, &entryValue);
                reached.push_back(entry);
                reached.push_back(innerArray);
            }
            wide->mark();
            int32_t unmarked = 0;
            for (RefCounted* object : reached) {
                if (!object->isMarked()) unmarked++;
            }
            std::exit(unmarked == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CollectorTest, RootTableDelegatesParentsAndKeys) {
    Table* parent = new Table();
    Table* global = new Table(parent);
    Table* delegate = new Table();
    global->delegate = delegate;
    Table* child = new Table(global);
    Value one = Value::makeInt(1);
    tableSetField(global, "only a key", &one);
    String* key = internString("only a key");
    setGlobal("global", Value::makeTable(global));
    // A permanent key carries no mark and is never swept.
    Value permanent;
    makePermanentStringValue(&permanent, "permanent key");
    tableSet(global, permanent, &one);

    collect();
    EXPECT_TRUE(isLive(global));
    EXPECT_TRUE(isLive(parent)) << "a table holds its parent";
    EXPECT_TRUE(isLive(delegate)) << "a table holds its delegate";
    EXPECT_TRUE(isLive(key)) << "a key of a reachable table";
    EXPECT_FALSE(isLive(child)) << "a parent does not hold its children";
    EXPECT_FALSE(permanent.string()->isMarked());
    EXPECT_TRUE(noMarksLeft());

    vm->root->remove(string("global"));
    collect();
    EXPECT_FALSE(isLive(global));
    EXPECT_FALSE(isLive(parent));
    EXPECT_FALSE(isLive(delegate));
}

TEST_F(CollectorTest, ScheduledThreadsKeepTheirFramesAndStack) {
    vm->registerNative("wait", 0, 0, [](Thread* thread, int32_t) -> int32_t {
        return thread != nullptr ? (thread->suspend(), 0) : 0;
    });
    // local = [7]; a table left on the stack; wait(); return local[0] + that table's size.
    TestFunction f("holder");
    f.locals = 2;
    f.code = {op1(OP_PUSH_CONST, f.constInt(7)),
              op1(OP_NEW_ARRAY, f.constInt(1)),
              op1(OP_STORE_LOCAL, 1),
              op1(OP_NEW_TABLE, 0),
              op1(OP_PUSH_VAR, f.constString("wait")),
              op1(OP_CALL, 0),
              op1(OP_POP, 1),
              op1(OP_PUSH_LOCAL, 1),
              op1(OP_PUSH_CONST, f.constInt(0)),
              index(),
              ret(1)};
    FunctionProto* holder = load({&f});
    Thread* thread = newThread();
    ASSERT_EQ(callFunction(holder, {}, nullptr, thread), ThreadYielded);
    Array* local = thread->frames[0]->locals[1].array();
    Table* onStack = thread->at(-1)->table();
    Table* garbage = new Table();

    collect({thread});
    EXPECT_TRUE(isLive(local));
    EXPECT_TRUE(isLive(onStack));
    EXPECT_TRUE(isLive(thread->frames[0]));
    EXPECT_FALSE(isLive(garbage));

    ASSERT_EQ(thread->run(1), ThreadReturned);
    Value result;
    thread->pop(&result);
    expectInt(result, 7);

    // A thread the host does not schedule is no root.
    Thread* other = newThread();
    ASSERT_EQ(callFunction(holder, {}, nullptr, other), ThreadYielded);
    Array* unscheduled = other->frames[0]->locals[1].array();
    collect();
    EXPECT_FALSE(isLive(unscheduled));
    EXPECT_TRUE(errors().empty());
}

// outer keeps an array in its local 1 and calls middle, which uses no upvalues and returns inner;
// inner reads outer's local two frames up. Only inner is reachable afterwards.
TEST_F(CollectorTest, NestedClosuresKeepEveryActivationTheyReach) {
    TestFunction inner("inner");
    inner.upvalues = true;
    inner.code = {op12(OP_PUSH_UPVAR, 1, 2), op1(OP_PUSH_CONST, inner.constInt(0)), index(), ret(1)};
    TestFunction middle("middle");
    middle.code = {op1(OP_PUSH_FUNCTION, middle.constString(inner.guid.c_str())), ret(1)};
    TestFunction outer("outer");
    outer.locals = 2;
    outer.code = {op1(OP_PUSH_CONST, outer.constInt(42)),
                  op1(OP_NEW_ARRAY, outer.constInt(1)),
                  op1(OP_STORE_LOCAL, 1),
                  op1(OP_PUSH_FUNCTION, outer.constString(middle.guid.c_str())),
                  op1(OP_FCALL, 0),
                  op12(OP_STORE_ROOT, outer.constString("inner"), 1),
                  ret(0)};
    ASSERT_EQ(callFunction(load({&outer, &middle, &inner}), {}), ThreadReturned);
    Value closure = global("inner");
    ASSERT_EQ(closure.type, TypeClosure);
    FunctionClosure* middleFrame = closure.closure()->parent;
    ASSERT_NE(middleFrame, nullptr);
    FunctionClosure* outerFrame = middleFrame->parent;
    ASSERT_NE(outerFrame, nullptr);
    Array* held = outerFrame->locals[1].array();
    int32_t before = liveObjectCount();

    collect();
    EXPECT_LT(liveObjectCount(), before) << "the collection freed the dead frames and closures";
    EXPECT_TRUE(isLive(middleFrame));
    EXPECT_TRUE(isLive(outerFrame)) << "an activation two levels up";
    EXPECT_TRUE(isLive(held));
    for (int run = 0; run < 2; run++) {
        Value result;
        Thread* thread = newThread();
        ASSERT_EQ(thread->call(nullptr, global("inner").closure(), 0, 1), ThreadReturned);
        thread->pop(&result);
        expectInt(result, 42);
        collect({thread});
    }

    // The same chain made by hand: a closure that uses upvalues under a parent that does not.
    TestFunction plain("plain");
    plain.code = {ret(0)};
    FunctionProto* plainProto = load({&plain});
    TestFunction user("user");
    user.upvalues = true;
    user.code = {ret(0)};
    FunctionProto* userProto = load({&user});
    Table* grandTable = new Table();
    auto* grandparent = new FunctionClosure(plainProto, nullptr, nullptr);
    grandparent->locals[1] = Value::makeTable(grandTable);
    auto* parent = new FunctionClosure(plainProto, grandparent, nullptr);
    auto* kept = new FunctionClosure(userProto, parent, nullptr);
    auto* plainChild =
        new FunctionClosure(plainProto, new FunctionClosure(plainProto, nullptr, nullptr), nullptr);
    FunctionClosure* plainParent = plainChild->parent;
    RefCounted::retain(kept);
    RefCounted::retain(plainChild);
    collect();
    for (const void* object : {static_cast<const void*>(kept), static_cast<const void*>(parent),
                               static_cast<const void*>(grandparent), static_cast<const void*>(grandTable)}) {
        EXPECT_TRUE(isLive(object));
    }
    EXPECT_FALSE(isLive(plainParent)) << "a closure without upvalues does not hold its parent";
    RefCounted::release(kept);
    RefCounted::release(plainChild);
    EXPECT_TRUE(errors().empty());
}

TEST_F(CollectorTest, DeepChainsAreMarkedWithoutRecursion) {
    constexpr int32_t Depth = 200000;
    int32_t start = liveObjectCount();
    Table* head = new Table();
    Table* tail = head;
    String* next = internString("next");
    for (int32_t i = 1; i < Depth; i++) {
        Table* link = new Table();
        Value value = Value::makeTable(link);
        tail->set(Value::makeString(next), &value);
        tail = link;
    }
    // The same depth through arrays and through delegates.
    Array* arrays = new Array(0);
    Array* lastArray = arrays;
    for (int32_t i = 1; i < Depth; i++) {
        Array* link = new Array(0);
        Value value = Value::makeArray(link);
        lastArray->append(&value);
        lastArray = link;
    }
    Value arraysValue = Value::makeArray(arrays);
    tail->set(Value::makeString(next), &arraysValue);
    setGlobal("head", Value::makeTable(head));
    int32_t built = liveObjectCount();

    collect();
    EXPECT_EQ(liveObjectCount(), built);
    EXPECT_TRUE(isLive(tail));
    EXPECT_TRUE(isLive(lastArray));
    EXPECT_TRUE(noMarksLeft());

    vm->root->remove(string("head"));
    collect();
    EXPECT_EQ(liveObjectCount(), start);
}

TEST_F(CollectorTest, MillionObjectsAllocatedAndDropped) {
    constexpr int32_t Total = 1000000;
    collect();
    int32_t start = liveObjectCount();
    int32_t startExternal = externalObjectCount();
    // Every hundredth object is kept in a retained table until the end; the rest is dropped at
    // once, and the loop collects whenever the pressure reaches 1.
    Table* keeper = new Table();
    RefCounted::retain(keeper);
    Array* kept = new Array(0);
    Value keptValue = Value::makeArray(kept);
    tableSetField(keeper, "kept", &keptValue);
    PuxObject* engineObject = PuxNewKept<PuxString>("engine");
    char text[32];
    int32_t collections = 0;
    for (int32_t i = 0; i < Total; i++) {
        Value made;
        switch (i % 4) {
        case 0:
            made = Value::makeTable(new Table());
            break;
        case 1:
            made = Value::makeArray(new Array(2));
            break;
        case 2:
            std::snprintf(text, sizeof text, "text %d", i);
            made = Value::makeString(internString(text));
            break;
        default:
            made = Value::makePointer(new NativePtr(engineObject));
            break;
        }
        if (i % 100 == 0) kept->append(&made);
        if (PuxSprigGCPressure() >= 1.0f) {
            collect();
            collections++;
            PuxAutoreleasePoolDrain();
        }
    }
    EXPECT_GT(collections, 50);
    EXPECT_EQ(kept->count, Total / 100);
    collect();
    EXPECT_EQ(kept->count, Total / 100);
    EXPECT_TRUE(isLive(kept->at(Total / 100 - 1)->object()));

    RefCounted::release(keeper);
    collect();
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(liveObjectCount(), start);
    EXPECT_EQ(externalObjectCount(), startExternal);
    PuxRelease(engineObject);
}

TEST_F(CollectorTest, SweepFreesExactlyTheUnreachableSlots) {
    // The sweep passes over runs of marked slots a word at a time: garbage at the ends of the
    // new objects and between runs of every length around the word's must all be found.
    constexpr int32_t Made = 40;
    struct SweepCase {
        const char* label;
        std::vector<int32_t> dropped; // positions among the objects made, in registry order
    };
    std::vector<int32_t> everyNinth;
    std::vector<int32_t> all;
    for (int32_t i = 0; i < Made; i++) {
        if (i % 9 == 0) everyNinth.push_back(i);
        all.push_back(i);
    }
    const std::vector<SweepCase> cases = {
        {"nothing dropped", {}},
        {"the first one", {0}},
        {"the last one", {Made - 1}},
        {"runs of seven, eight and nine between", {6, 14, 23, 33}},
        {"two next to each other", {15, 16}},
        {"every ninth", everyNinth},
        {"all of them", all},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.label);
        collect();
        Array* holder = new Array(0);
        setGlobal("sweepHolder", Value::makeArray(holder));
        int32_t firstSlot = liveObjectCount();
        std::vector<Array*> made;
        for (int32_t i = 0; i < Made; i++)
            made.push_back(new Array(1));
        for (int32_t i = 0; i < Made; i++) {
            ASSERT_EQ(liveObjectList()[firstSlot + i], made[static_cast<size_t>(i)]);
            if (std::find(c.dropped.begin(), c.dropped.end(), i) != c.dropped.end()) continue;
            Value kept = Value::makeArray(made[static_cast<size_t>(i)]);
            holder->append(&kept);
        }
        collect();
        for (int32_t i = 0; i < Made; i++) {
            bool dropped = std::find(c.dropped.begin(), c.dropped.end(), i) != c.dropped.end();
            EXPECT_EQ(isLive(made[static_cast<size_t>(i)]), !dropped) << "object " << i;
        }
        EXPECT_TRUE(isLive(holder));
        EXPECT_TRUE(noMarksLeft());
        vm->root->remove(string("sweepHolder"));
    }
}

TEST_F(CollectorTest, ThresholdAndPressure) {
    // Objects reachable from the root table but not retained count as unreferenced.
    auto holdArrays = [this](int32_t count) {
        Array* holder = new Array(0);
        for (int32_t i = 0; i < count; i++) {
            Value element = Value::makeArray(new Array(0));
            holder->append(&element);
        }
        setGlobal("holder", Value::makeArray(holder));
    };
    holdArrays(12000);
    int32_t left = collect();
    EXPECT_EQ(left, PuxSprigUnreferencedCount());
    EXPECT_GE(left, 12001);
    EXPECT_EQ(PuxSprigGCThreshold(), left);
    EXPECT_FLOAT_EQ(PuxSprigGCPressure(), 1.0f);

    holdArrays(9000);
    left = collect();
    EXPECT_LT(left, 10000);
    EXPECT_EQ(PuxSprigGCThreshold(), 10000);
    for (int32_t i = 0; i < 1000; i++)
        new Table();
    EXPECT_FLOAT_EQ(PuxSprigGCPressure(), static_cast<float>(left + 1000) / 10000.0f);
    EXPECT_EQ(PuxSprigUnreferencedCount(), liveObjectCount() - externalObjectCount());

    double first = PuxSprigSeconds();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(PuxSprigSeconds(), first);
    EXPECT_EQ(collectGarbage(nullptr, nullptr, 0), 0) << "no machine, no collection";
}

TEST_F(CollectorTest, TraceStatistics) {
    TestFunction f("dropped");
    f.code = {ret(0)};
    FunctionProto* prototype = load({&f});
    PuxLogSetListener([](int32_t, const char* text) { logged().push_back(text); });
    objectTraceLevel = 1;
    collect();
    printed().clear();
    logged().clear();

    // Nothing to free: the timing line only.
    collect();
    EXPECT_EQ(printed(), "");
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_NE(logged().front().find("PuxSprigVM::garbageCollect (optimized mark-and-sweep): "),
              std::string::npos)
        << logged().front();

    new Array(0);
    new Array(1);
    new Table();
    internString("a dropped string");
    new FunctionClosure(prototype, nullptr, nullptr);
    new NativePtr(PuxNew<PuxString>("engine"));
    int32_t before = liveObjectCount();
    logged().clear();
    collect();
    EXPECT_EQ(printed(), "Removed 2 Arrays.\nRemoved 1 Tables.\nRemoved 1 Strings.\nRemoved 1 Closures.\n"
                         "Removed 1 Pointers.\nDeleted: 6 / " +
                             std::to_string(before) + ".\nTotal active: " + std::to_string(before - 6) +
                             ".\n");
    EXPECT_EQ(logged().size(), 1u);
}

// Keys whose main position in a table of eight main positions is the same: they share one chain.
std::vector<std::string> collectorChainedKeys(int32_t count) {
    std::vector<std::string> names;
    uint32_t position = internString("chained 0")->hash() & 7;
    for (int32_t i = 0; static_cast<int32_t>(names.size()) < count; i++) {
        std::string name = "chained " + std::to_string(i);
        if ((internString(name.c_str())->hash() & 7) == position) names.push_back(name);
    }
    return names;
}

TEST_F(CollectorTest, TableEntriesSurviveInEveryNodeTheyTake) {
    struct TableCase {
        const char* label;
        int32_t resizeTo;              // 0 keeps the first eight main positions
        std::vector<std::string> keys; // set in order, each to a table of its own
        std::vector<std::string> removed;
        std::vector<std::string> addedAfter;
        bool cloned;
    };
    std::vector<std::string> chain = collectorChainedKeys(5);
    std::vector<std::string> many;
    for (int32_t i = 0; i < 20; i++)
        many.push_back("entry " + std::to_string(i));
    const std::vector<TableCase> cases = {
        {"spread over the main positions", 0, {"a", "b", "c", "d"}, {}, {}, false},
        {"one chain through the overflow nodes", 0, {chain[0], chain[1], chain[2], chain[3]}, {}, {}, false},
        {"removed from a chain, another added",
         0,
         {chain[0], chain[1], chain[2]},
         {chain[1]},
         {chain[4]},
         false},
        {"everything removed, then added again", 0, {"a", chain[1]}, {"a", chain[1]}, {chain[2], "a"}, false},
        {"rebuilt with seven nodes", 4, {chain[0], chain[1]}, {}, {}, false},
        {"rebuilt with a single node, then grown", 1, {"a"}, {}, {"b"}, false},
        {"grown past the inline nodes", 0, many, {"entry 3"}, {"entry 20"}, false},
        {"a clone of a chain", 0, {chain[0], chain[1], chain[2], chain[3]}, {}, {}, true},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.label);
        Table* table = new Table();
        if (c.resizeTo > 0) table->resize(c.resizeTo);
        std::vector<std::pair<std::string, Table*>> held;
        auto add = [&](const std::string& key) {
            Table* value = new Table();
            Value stored = Value::makeTable(value);
            tableSetField(table, key.c_str(), &stored);
            held.emplace_back(key, value);
        };
        for (const std::string& key : c.keys)
            add(key);
        std::vector<Table*> dropped;
        for (const std::string& key : c.removed) {
            for (auto it = held.begin(); it != held.end(); ++it) {
                if (it->first != key) continue;
                dropped.push_back(it->second);
                held.erase(it);
                break;
            }
            table->remove(string(key.c_str()));
        }
        for (const std::string& key : c.addedAfter)
            add(key);
        Table* reachable = c.cloned ? table->clone() : table;
        setGlobal("holder", Value::makeTable(reachable));

        collect();
        for (const auto& [key, value] : held) {
            EXPECT_TRUE(isLive(value)) << "the value at " << key;
            EXPECT_TRUE(isLive(internString(key.c_str()))) << "the key " << key;
        }
        for (Table* value : dropped)
            EXPECT_FALSE(isLive(value)) << "a removed entry's value";
        EXPECT_TRUE(noMarksLeft());

        vm->root->remove(string("holder"));
        collect();
        for (const auto& entry : held)
            EXPECT_FALSE(isLive(entry.second));
    }
}

TEST_F(CollectorTest, EveryInlineNodeKeepsItsEntry) {
    // Marking reads only the inline nodes that have held a key: an entry in any one of them, a
    // main position or an overflow node, keeps its key and value alive.
    std::set<int32_t> covered;
    std::vector<std::pair<std::string, Table*>> held;
    Table* table = nullptr;
    auto fresh = [&] {
        held.clear();
        table = new Table();
        setGlobal("nodes", Value::makeTable(table));
    };
    auto add = [&](const std::string& key) {
        Table* value = new Table();
        Value stored = Value::makeTable(value);
        tableSetField(table, key.c_str(), &stored);
        held.emplace_back(key, value);
    };
    auto collectAndCheck = [&] {
        collect();
        for (const auto& [key, value] : held) {
            EXPECT_TRUE(isLive(value)) << "the value at " << key;
            EXPECT_TRUE(isLive(internString(key.c_str()))) << "the key " << key;
        }
        EXPECT_TRUE(noMarksLeft());
        for (int32_t index = 0; index < table->nodeCount(); index++) {
            if (table->nodeAt(index)->key != nullptr) covered.insert(index);
        }
    };
    // Each main position, with a key of its own in a table of its own.
    for (uint32_t position = 0; position < Table::InitialSize; position++) {
        std::string key;
        for (int32_t i = 0; key.empty(); i++) {
            std::string name = "main " + std::to_string(i);
            if ((internString(name.c_str())->hash() & 7) == position) key = name;
        }
        fresh();
        add(key);
        collectAndCheck();
    }
    // The overflow nodes, by one chain whose oldest overflow entry is removed whenever the table
    // holds four, so that the free node walks down without the table growing.
    fresh();
    std::vector<std::string> chain = collectorChainedKeys(12);
    add(chain[0]);
    for (size_t i = 1; i < chain.size() && table->freeIndex() >= Table::InitialSize; i++) {
        add(chain[i]);
        collectAndCheck();
        if (table->count() == 4) {
            table->remove(string(held[1].first.c_str()));
            held.erase(held.begin() + 1);
        }
    }
    ASSERT_TRUE(table->usesInlineNodes());
    EXPECT_EQ(static_cast<int32_t>(covered.size()), table->nodeCount());
    vm->root->remove(string("nodes"));
}

} // namespace

// The generic hash table over rows of (key, value, state) whose hash the test chooses, so that
// probe positions are known: growth steps, policies, reuse of deleted rows, rebuilding in place,
// the 25-row table whose probe reaches only 11 rows, and a long random run against std::map.
#include "runtime/KZGenericHashTable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <random>

namespace {

enum RowState : uint32_t { Empty = 0, Deleted = 1, Active = 2 };

struct Row {
    uint64_t key;
    uint64_t value;
    uint32_t state;
};

// callbackCalls counts every callback, and deletes counts only rowDelete.
struct Context {
    uint64_t hashDivisor = 0; // 0: the key is its hash; else key % divisor, to force collisions
    int callbackCalls = 0;
    int deletes = 0;
};

KZRowStatus rowStatus(const void* row, void* context) {
    static_cast<Context*>(context)->callbackCalls++;
    const uint32_t state = static_cast<const Row*>(row)->state;
    // Maps the row's own state field onto the table's three statuses.
    return state == Empty ? KZRowStatusEmpty : state == Deleted ? KZRowStatusDeleted : KZRowStatusActive;
}
uint64_t rowHash(const void* probe, void* context) {
    Context* c = static_cast<Context*>(context);
    c->callbackCalls++;
    const uint64_t key = static_cast<const Row*>(probe)->key;
    // With a divisor of 3, keys 0, 3 and 6 share a hash, which forces long probes.
    return c->hashDivisor == 0 ? key : key % c->hashDivisor;
}
// Rows match on key alone; the value never takes part.
bool rowEqual(const void* row, const void* probe, void* context) {
    static_cast<Context*>(context)->callbackCalls++;
    return static_cast<const Row*>(row)->key == static_cast<const Row*>(probe)->key;
}
void rowInit(void* row, void* context) {
    static_cast<Context*>(context)->callbackCalls++;
    *static_cast<Row*>(row) = Row{0, 0, Empty};
}
// Copies the whole probe, value included, so an insert of an existing key replaces its value.
void rowUpdate(void* row, const void* probe, void* context) {
    static_cast<Context*>(context)->callbackCalls++;
    *static_cast<Row*>(row) = *static_cast<const Row*>(probe);
    static_cast<Row*>(row)->state = Active;
}
// Only marks the row; the key stays in place.
void rowDelete(void* row, void* context) {
    Context* c = static_cast<Context*>(context);
    c->callbackCalls++;
    c->deletes++;
    static_cast<Row*>(row)->state = Deleted;
}

class KZGenericHashTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The context pointer given here reaches every callback.
        KZGenericHashTableInit(&table, sizeof(Row), rowStatus, rowHash, rowEqual, rowInit, rowUpdate,
                               rowDelete, &context);
    }
    void TearDown() override { KZGenericHashTableFinalize(&table); }

    bool insert(uint64_t key, uint64_t value, KZInsertPolicy policy = KZInsertAlways) {
        const Row probe{key, value, Active};
        return KZGenericHashTableInsert(&table, &probe, policy);
    }
    const Row* find(uint64_t key) {
        const Row probe{key, 0, Active};
        return static_cast<const Row*>(KZGenericHashTableFind(&table, &probe));
    }
    void remove(uint64_t key) {
        const Row probe{key, 0, Active};
        KZGenericHashTableRemove(&table, &probe);
    }
    // Row number found by pointer arithmetic from the start of the row storage.
    int64_t rowIndex(const Row* row) { return row - static_cast<const Row*>(table.rows); }

    Context context;
    KZGenericHashTable table{};
};

// The sizes run 11, 17, 25, 61 and 127, and the limit is half the size, rounded down. The 6th
// insert passes limit 5 of 11, the 9th passes 8 of 17, the 13th passes 12 of 25, and the 31st
// passes 30 of 61.
TEST_F(KZGenericHashTableTest, GrowsThroughTheSizeTable) {
    struct Step {
        uint64_t insertNumber;
        uint64_t capacity;
    };
    const Step steps[] = {{1, 11},  {5, 11},  {6, 17},  {8, 17},  {9, 25},
                          {12, 25}, {13, 61}, {30, 61}, {31, 127}};
    uint64_t inserted = 0;
    for (const Step& step : steps) {
        while (inserted < step.insertNumber) {
            inserted++;
            ASSERT_TRUE(insert(inserted * 7, inserted));
        }
        EXPECT_EQ(table.capacity, step.capacity) << "after insert " << inserted;
        EXPECT_EQ(table.limit, step.capacity / 2);
    }
    for (uint64_t key = 1; key <= inserted; key++) {
        const Row* row = find(key * 7);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->value, key);
    }
}

// A table that has never had rows answers find and remove without allocating or calling any
// callback.
TEST_F(KZGenericHashTableTest, AnUnusedTableIsNeverTouched) {
    EXPECT_EQ(find(3), nullptr);
    remove(3);
    EXPECT_EQ(table.capacity, 0u);
    EXPECT_EQ(table.rows, nullptr);
    EXPECT_EQ(context.callbackCalls, 0);
}

// At 5 entries, the limit for 11 rows, even an insert that only replaces key 2 grows the table to
// 17. The active count stays 5.
TEST_F(KZGenericHashTableTest, ReplacingAtTheLimitStillGrows) {
    for (uint64_t key = 0; key < 5; key++)
        insert(key, key);
    EXPECT_EQ(table.capacity, 11u);
    EXPECT_TRUE(insert(2, 200));
    EXPECT_EQ(table.capacity, 17u);
    EXPECT_EQ(table.activeCount, 5u);
    EXPECT_EQ(find(2)->value, 200u);
}

// IfFound only replaces and IfNotFound only adds. A refused insert answers false and changes
// nothing.
TEST_F(KZGenericHashTableTest, PoliciesRefuseWithoutChangingAnything) {
    insert(1, 10);
    EXPECT_FALSE(insert(2, 20, KZInsertIfFound));
    EXPECT_EQ(find(2), nullptr);
    EXPECT_FALSE(insert(1, 11, KZInsertIfNotFound));
    EXPECT_EQ(find(1)->value, 10u);
    EXPECT_TRUE(insert(1, 12, KZInsertIfFound));
    EXPECT_EQ(find(1)->value, 12u);
    EXPECT_TRUE(insert(2, 21, KZInsertIfNotFound));
    EXPECT_EQ(find(2)->value, 21u);
    EXPECT_EQ(table.activeCount, 2u);
}

TEST_F(KZGenericHashTableTest, ADeletedRowOnTheProbeIsReused) {
    // Keys 0, 11 and 22 all start at row 0 of the 11-row table.
    insert(0, 1);
    insert(11, 2);
    // Row 0 is taken by key 0, so key 11 goes to the next row on its probe, row 1.
    EXPECT_EQ(rowIndex(find(11)), 1);
    remove(0);
    EXPECT_EQ(table.deletedCount, 1u);
    EXPECT_EQ(find(0), nullptr);
    EXPECT_EQ(find(11)->value, 2u); // found past the deleted row
    insert(22, 3);
    // Key 22 takes the deleted row 0, which brings the deleted count back to 0.
    EXPECT_EQ(rowIndex(find(22)), 0);
    EXPECT_EQ(table.deletedCount, 0u);
    EXPECT_EQ(table.activeCount, 2u);
}

TEST_F(KZGenericHashTableTest, MostlyDeletedRowsAreRebuiltInPlace) {
    for (uint64_t key = 0; key < 12; key++)
        insert(key, key);
    EXPECT_EQ(table.capacity, 25u);
    for (uint64_t key = 2; key < 12; key++)
        remove(key);
    EXPECT_EQ(table.activeCount, 2u);
    EXPECT_EQ(table.deletedCount, 10u);
    // Two active rows plus ten deleted ones reach the limit of 12 for 25 rows. With so few active
    // rows, the next insert rebuilds into new storage of the same size instead of growing, and the
    // deleted rows are dropped.
    const void* oldRows = table.rows;
    insert(100, 100);
    EXPECT_EQ(table.capacity, 25u);
    EXPECT_NE(table.rows, oldRows);
    EXPECT_EQ(table.deletedCount, 0u);
    EXPECT_EQ(table.activeCount, 3u);
    for (uint64_t key : {0, 1, 100})
        EXPECT_NE(find(key), nullptr) << key;
}

TEST_F(KZGenericHashTableTest, AProbeThatReachesOnlyTakenRowsStillEnds) {
    // From row 0 of 25 the quadratic probe reaches exactly these 11 rows.
    const uint64_t reachable[] = {0, 1, 4, 6, 9, 11, 14, 16, 19, 21, 24};
    // Each of these keys starts at its own row, so every one lands where the hash points. Eleven
    // entries stay under 25's limit of 12.
    for (uint64_t key : reachable)
        insert(key, key);
    ASSERT_EQ(table.capacity, 25u);
    for (uint64_t key : reachable)
        ASSERT_EQ(rowIndex(find(key)), static_cast<int64_t>(key));

    // Keys 25 and 50 start at row 0, and their probe finds only taken rows. The search must still
    // end with no result.
    EXPECT_EQ(find(25), nullptr);
    remove(50);
    EXPECT_FALSE(insert(25, 1, KZInsertIfFound));
    EXPECT_EQ(table.capacity, 25u);
    // No free row lies on the probe, so a plain insert grows the table to 61, after which the key
    // fits.
    EXPECT_TRUE(insert(25, 1));
    EXPECT_EQ(table.capacity, 61u);
    EXPECT_EQ(find(25)->value, 1u);
    for (uint64_t key : reachable)
        EXPECT_NE(find(key), nullptr) << key;
    EXPECT_EQ(table.activeCount, 12u);
}

TEST_F(KZGenericHashTableTest, RemoveAllForeachAndFinalizeDeleteEveryEntryOnce) {
    for (uint64_t key = 0; key < 20; key++)
        insert(key, key);
    remove(3);
    uint64_t sum = 0;
    KZGenericHashTableForeachRow(
        &table,
        [](void* row, void* total) { *static_cast<uint64_t*>(total) += static_cast<Row*>(row)->value; },
        &sum);
    // The keys 0 through 19 sum to 190; the removed key 3 is missing.
    EXPECT_EQ(sum, 190u - 3u);

    const uint64_t capacity = table.capacity;
    context.deletes = 0;
    KZGenericHashTableRemoveAll(&table);
    // RemoveAll calls rowDelete once for each of the 19 active rows, not for the deleted one. It
    // keeps the capacity and resets both counts.
    EXPECT_EQ(context.deletes, 19);
    EXPECT_EQ(table.capacity, capacity);
    EXPECT_EQ(table.activeCount + table.deletedCount, 0u);
    EXPECT_EQ(find(5), nullptr);

    insert(7, 7);
    insert(8, 8);
    context.deletes = 0;
    KZGenericHashTableFinalize(&table);
    // Finalize calls rowDelete for each remaining active row and then frees the rows.
    EXPECT_EQ(context.deletes, 2);
    EXPECT_EQ(table.rows, nullptr);
    EXPECT_EQ(table.capacity, 0u);
}

TEST_F(KZGenericHashTableTest, ARandomRunAgreesWithAMap) {
    // Divisor 0 spreads the keys; 3 sends every key to one of three start rows.
    for (uint64_t divisor : {0, 3}) {
        KZGenericHashTableRemoveAll(&table);
        context.hashDivisor = divisor;
        std::map<uint64_t, uint64_t> model;
        std::mt19937 random(static_cast<uint32_t>(divisor) + 1);
        for (int i = 0; i < 20000; i++) {
            const uint64_t key = random() % 300;
            const uint64_t value = random();
            // Two thirds of the steps insert and one third remove, over 300 keys. The map holds
            // what the table must answer.
            switch (random() % 3) {
            case 0:
            case 1:
                insert(key, value);
                model[key] = value;
                break;
            default:
                remove(key);
                model.erase(key);
                break;
            }
        }
        EXPECT_EQ(table.activeCount, model.size());
        // Active plus deleted rows never exceed the limit.
        EXPECT_LE(table.activeCount + table.deletedCount, table.limit);
        for (uint64_t key = 0; key < 300; key++) {
            const Row* row = find(key);
            const auto expected = model.find(key);
            if (expected == model.end()) {
                EXPECT_EQ(row, nullptr) << key;
            } else {
                ASSERT_NE(row, nullptr) << key;
                EXPECT_EQ(row->value, expected->second) << key;
            }
        }
    }
}

TEST_F(KZGenericHashTableTest, ReservingBeyondTheLargestSizeIsFatal) {
    // The threadsafe style runs the death test in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(KZGenericHashTableReserve(&table, 2000000000), testing::KilledBySignal(SIGABRT),
                "KZGenericHashTable: Exceeded maximum table size \\(~843 million entries\\)\\.");
}

} // namespace

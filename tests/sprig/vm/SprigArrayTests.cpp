// Arrays: room at both ends, how grows rebuild it and how the room grows with the array, inserts,
// removal, element search across number kinds, iteration, resizing, copies and marking.
#include "SprigHeapTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigTable.h"

#include <vector>

using namespace Sprig;

namespace {

// Fixture over the heap test base; its helpers build int arrays by appending and read them back,
// and expectRoom checks the free slots at each end around the elements.
class ArrayTest : public SprigHeapTest {
protected:
    // Builds from an empty array by appends, so the result carries the room an append's grow
    // leaves, not an exact block.
    static Array* intArray(std::initializer_list<int32_t> numbers) {
        Array* array = new Array(0);
        for (int32_t number : numbers) {
            Value value = Value::makeInt(number);
            array->append(&value);
        }
        return array;
    }

    // Reads elements 0 to count-1 through at() and assumes each is an int.
    static std::vector<int32_t> ints(const Array* array) {
        std::vector<int32_t> numbers;
        for (int32_t i = 0; i < array->count; i++)
            numbers.push_back(array->at(i)->intValue());
        return numbers;
    }

    // front and back are the unused slots before and after the count elements.
    static void expectRoom(const Array* array, int32_t front, int32_t count, int32_t back) {
        EXPECT_EQ(array->front, front);
        EXPECT_EQ(array->count, count);
        EXPECT_EQ(array->back, back);
    }
};

TEST_F(ArrayTest, ANewArrayHoldsNullsWithoutRoom) {
    Array* array = new Array(3);
    expectRoom(array, 0, 3, 0);
    for (int32_t i = 0; i < 3; i++)
        EXPECT_TRUE(array->at(i)->isNull());
    EXPECT_EQ(array->typeTag(), TypeArray);
    EXPECT_TRUE(array->isRegistered());
    Value four = Value::makeInt(4);
    array->append(&four);
    // The first append finds no back room and grows; each end gets ten slots and the new value
    // takes one back slot, hence 10, 4, 9.
    expectRoom(array, 10, 4, 9);
    EXPECT_EQ(array->at(3)->intValue(), 4);
    // A negative size gives an empty array rather than failing.
    expectRoom(new Array(-2), 0, 0, 0);
}

TEST_F(ArrayTest, AGrowDropsTheRoomOfAnEndThatHadEnough) {
    Value value = Value::makeInt(1);
    // Front 0, back 12: a prepend grows to front 10 and no back room.
    Array* backHeavy = new Array(0);
    backHeavy->grow(0, 12);
    expectRoom(backHeavy, 0, 0, 12);
    // The grow gives the front ten slots and keeps none of the twelve at the back; the prepended
    // value uses one, leaving 9, 1, 0.
    backHeavy->prepend(&value);
    expectRoom(backHeavy, 9, 1, 0);
    // Front 15, back 0: an append leaves no front room.
    Array* frontHeavy = new Array(1);
    frontHeavy->grow(15, 0);
    expectRoom(frontHeavy, 15, 1, 0);
    // Mirror case: the back gets ten, the fifteen front slots are dropped, and the appended value
    // lands after the original null, giving 0, 2, 9.
    frontHeavy->append(&value);
    expectRoom(frontHeavy, 0, 2, 9);
    EXPECT_TRUE(frontHeavy->at(0)->isNull());
    EXPECT_EQ(frontHeavy->at(1)->intValue(), 1);
}

TEST_F(ArrayTest, PrependAndAppendKeepOrder) {
    Array* array = new Array(0);
    for (int32_t i = 0; i < 25; i++) {
        Value value = Value::makeInt(i);
        // Odd values go to the back in rising order and even ones to the front, so the array reads
        // 24, 22, ... 0, then 1, 3, ... 23.
        if (i % 2) {
            array->append(&value);
        } else {
            array->prepend(&value);
        }
    }
    std::vector<int32_t> expected;
    for (int32_t i = 24; i >= 0; i -= 2)
        expected.push_back(i);
    for (int32_t i = 1; i < 25; i += 2)
        expected.push_back(i);
    EXPECT_EQ(ints(array), expected);
    // Both ends ran out together at the 21st value, whose grow gave each end ten slots again.
    expectRoom(array, 7, 25, 8);
    // A null pointer appends a null value.
    array->append(nullptr);
    EXPECT_TRUE(array->at(array->count - 1)->isNull());
}

TEST_F(ArrayTest, RoomGrowsWithTheArraySoLongRunsRebuildRarely) {
    // An end that runs out gets room for half the elements again (at least ten slots): a long run
    // of appends or prepends rebuilds the block a few dozen times, not once every ten values.
    constexpr int32_t Values = 100000;
    for (bool appending : {true, false}) {
        SCOPED_TRACE(appending ? "append" : "prepend");
        Array* array = new Array(0);
        int32_t rebuilds = 0;
        for (int32_t i = 0; i < Values; i++) {
            // data changes only when an insert rebuilds the block, so comparing the pointer counts
            // rebuilds.
            const Value* before = array->data;
            Value value = Value::makeInt(i);
            if (appending) {
                array->append(&value);
            } else {
                array->prepend(&value);
            }
            if (array->data != before) rebuilds++;
            // With 1000 elements the growing end may hold at most 510 free slots, which bounds the
            // waste the growth rule allows.
            ASSERT_LE(appending ? array->back : array->front, array->count / 2 + 10);
        }
        // Each rebuild makes the block about half again as large, so some two dozen rebuilds reach
        // 100000 values, below the bound of 40.
        EXPECT_LT(rebuilds, 40);
        ASSERT_EQ(array->count, Values);
        // Prepends reverse the order: the last value prepended comes first.
        EXPECT_EQ(array->at(0)->intValue(), appending ? 0 : Values - 1);
        EXPECT_EQ(array->at(Values - 1)->intValue(), appending ? Values - 1 : 0);
    }
}

TEST_F(ArrayTest, AppendingAnOwnElementSurvivesTheGrow) {
    // The appended value lives in the block that each grow replaces.
    Array* array = new Array(3);
    for (int32_t i = 0; i < 3; i++) {
        Value value = Value::makeInt(10 + i);
        array->set(i, &value);
    }
    std::vector<int32_t> expected = {10, 11, 12};
    for (int32_t round = 0; round < 40; round++) {
        // Read before the append: no back room means this append must rebuild.
        const bool grows = array->back == 0;
        // at() returns a pointer into the current block; the test holds only if append takes the
        // value before that block is replaced.
        array->append(array->at(round % 3));
        expected.push_back(10 + round % 3);
        if (grows) {
            // A grow must leave fresh back room, so the following appends run without rebuilding.
            ASSERT_GT(array->back, 0) << "round " << round;
        }
    }
    EXPECT_EQ(ints(array), expected);
}

TEST_F(ArrayTest, InsertsClampToTheEnds) {
    Value nine = Value::makeInt(9);
    struct Case {
        const char* what;
        bool after;
        int32_t index;
        std::vector<int32_t> result;
    } cases[] = {
        {"after the last appends", true, 2, {1, 2, 3, 9}},
        {"after far past the end appends", true, 8, {1, 2, 3, 9}},
        {"after a negative index prepends", true, -1, {9, 1, 2, 3}},
        {"after the first", true, 0, {1, 9, 2, 3}},
        {"before the first", false, 0, {9, 1, 2, 3}},
        {"before the last", false, 2, {1, 2, 9, 3}},
        {"before a negative index prepends", false, -3, {9, 1, 2, 3}},
        {"before past the end appends", false, 3, {1, 2, 3, 9}},
    };
    // For indices 0 to 2, insertAfter puts the value at index + 1 and insertBefore at index; any
    // index past the end appends and any negative index prepends.
    for (const Case& c : cases) {
        Array* array = intArray({1, 2, 3});
        if (c.after) {
            array->insertAfter(c.index, &nine);
        } else {
            array->insertBefore(c.index, &nine);
        }
        EXPECT_EQ(ints(array), c.result) << c.what;
    }
    // Array(2) has no room, so the middle insert rebuilds: both ends get ten slots and the shifted
    // tail spends one back slot, giving 10, 3, 9 as an append would.
    Array* exact = new Array(2);
    exact->insertBefore(1, &nine);
    expectRoom(exact, 10, 3, 9);
    EXPECT_EQ(exact->at(1)->intValue(), 9);
}

TEST_F(ArrayTest, RemoveAtGivesRoomToTheBack) {
    Array* array = intArray({1, 2, 3, 4});
    int32_t back = array->back;
    // removeAt returns 0 on success; the elements after the removed one move toward the front, so
    // the back gains the freed slot.
    EXPECT_EQ(array->removeAt(1), 0);
    EXPECT_EQ(ints(array), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(array->back, back + 1);
    for (int32_t bad : {-1, 3, 100}) {
        // Out-of-range indices return -1007 and leave the count alone.
        EXPECT_EQ(array->removeAt(bad), -1007) << bad;
        EXPECT_EQ(array->count, 3);
    }
    Array* single = new Array(1);
    EXPECT_EQ(single->removeAt(0), 0);
    // Removing the only element turns its slot into back room: 0, 0, 1.
    expectRoom(single, 0, 0, 1);
}

TEST_F(ArrayTest, AtAndSetRefuseOutOfRange) {
    Array* array = intArray({1, 2});
    Value five = Value::makeInt(5);
    // at() and set() return null for an index outside 0 to count-1, and set() writes nothing then.
    EXPECT_EQ(array->at(-1), nullptr);
    EXPECT_EQ(array->at(2), nullptr);
    EXPECT_EQ(array->set(2, &five), nullptr);
    EXPECT_EQ(array->set(-1, &five), nullptr);
    EXPECT_EQ(ints(array), (std::vector<int32_t>{1, 2}));
    // On success set() returns the slot it wrote, the same pointer at() gives.
    EXPECT_EQ(array->set(1, &five), array->at(1));
    EXPECT_EQ(array->at(1)->intValue(), 5);
    // A null pointer stores a null value.
    array->set(0, nullptr);
    EXPECT_TRUE(array->at(0)->isNull());
}

// find compares ints and floats by numeric value with no tolerance, points by both coordinates and
// tables by identity, returning the first matching index or -1.
TEST_F(ArrayTest, FindMatchesNumbersAcrossKindsExactly) {
    Table* table = new Table();
    Array* array = new Array(0);
    Value elements[] = {Value::makeFloat(1.0f),
                        Value::makeInt(2),
                        Value::makePoint(3, 4),
                        Value::makeNull(),
                        Value::makeTable(table),
                        Value::makeFloat(1.00005f),
                        key("s")};
    for (const Value& element : elements)
        array->append(&element);
    struct Case {
        const char* what;
        Value needle;
        int32_t index;
    } cases[] = {
        {"int finds an equal float", Value::makeInt(1), 0},
        {"float finds an equal int", Value::makeFloat(2.0f), 1},
        {"no tolerance", Value::makeFloat(1.00002f), -1},
        {"exact float", Value::makeFloat(1.00005f), 5},
        {"same point", Value::makePoint(3, 4), 2},
        {"another point", Value::makePoint(3, 5), -1},
        {"null", Value::makeNull(), 3},
        {"same table", Value::makeTable(table), 4},
        {"another table", Value::makeTable(nullptr), -1},
        {"interned string", key("s"), 6},
        {"missing", Value::makeInt(7), -1},
    };
    // makeTable(nullptr) matches neither the table at 4 nor the null at 3, so a null table counts
    // as neither.
    for (const Case& c : cases)
        EXPECT_EQ(array->find(c.needle), c.index) << c.what;
}

TEST_F(ArrayTest, NextWalksTheElements) {
    Array* array = intArray({4, 5});
    // next takes a cursor starting at 0, writes the element at it and returns the cursor plus one;
    // at the end or below zero it returns -1.
    Value value;
    EXPECT_EQ(array->next(0, &value), 1);
    EXPECT_EQ(value.intValue(), 4);
    EXPECT_EQ(array->next(1, &value), 2);
    EXPECT_EQ(value.intValue(), 5);
    EXPECT_EQ(array->next(2, &value), -1);
    EXPECT_EQ(array->next(-1, &value), -1);
    // On an empty array it returns -1 without touching the null output pointer.
    EXPECT_EQ((new Array(0))->next(0, nullptr), -1);
}

TEST_F(ArrayTest, ResizeMakesAnExactBlock) {
    Array* shrinking = intArray({1, 2, 3, 4, 5});
    // resize rebuilds to exactly the new count, dropping all room at both ends.
    shrinking->resize(2, nullptr);
    EXPECT_EQ(ints(shrinking), (std::vector<int32_t>{1, 2}));
    expectRoom(shrinking, 0, 2, 0);

    Value seven = Value::makeInt(7);
    Array* growing = intArray({1, 2});
    // New slots take a copy of the fill value, or null when the fill pointer is null.
    growing->resize(4, &seven);
    EXPECT_EQ(ints(growing), (std::vector<int32_t>{1, 2, 7, 7}));
    expectRoom(growing, 0, 4, 0);

    growing->resize(6, nullptr);
    EXPECT_TRUE(growing->at(5)->isNull());
    // A negative count is ignored.
    growing->resize(-1, nullptr);
    EXPECT_EQ(growing->count, 6);
    // Shrinking ignores the fill, even when it points into the array.
    growing->resize(3, growing->at(0));
    EXPECT_EQ(ints(growing), (std::vector<int32_t>{1, 2, 7}));
    // The fill points into the block being replaced, yet both new slots receive 1.
    growing->resize(5, growing->at(0));
    EXPECT_EQ(ints(growing), (std::vector<int32_t>{1, 2, 7, 1, 1}));
    growing->resize(0, nullptr);
    expectRoom(growing, 0, 0, 0);
}

TEST_F(ArrayTest, CopyAndReset) {
    Table* shared = new Table();
    Array* array = intArray({1, 2});
    Value tableValue = Value::makeTable(shared);
    array->prepend(&tableValue);
    // copy builds an exact block with no room even though the source has front room from the
    // prepend; its elements refer to the same table.
    Array* copy = array->copy();
    expectRoom(copy, 0, 3, 0);
    EXPECT_EQ(copy->at(0)->table(), shared);
    EXPECT_EQ(copy->at(2)->intValue(), 2);
    EXPECT_TRUE(copy->isRegistered());
    // reset(2) rebuilds to two nulls without room and leaves the copy untouched.
    array->reset(2);
    expectRoom(array, 0, 2, 0);
    EXPECT_TRUE(array->at(0)->isNull());
    EXPECT_EQ(copy->at(0)->table(), shared);
}

TEST_F(ArrayTest, MarkReachesElementsOnly) {
    Table* inside = new Table();
    Table* removed = new Table();
    Array* array = new Array(0);
    Value insideValue = Value::makeTable(inside);
    Value removedValue = Value::makeTable(removed);
    Value nullTable = Value::makeTable(nullptr);
    array->append(&insideValue);
    array->append(&nullTable);
    array->append(&removedValue);
    // The removed table's value stays in the slot now past count.
    ASSERT_EQ(array->removeAt(2), 0);
    array->mark();
    EXPECT_TRUE(array->isMarked());
    EXPECT_TRUE(inside->isMarked());
    EXPECT_FALSE(removed->isMarked()) << "a slot left behind is not an element";
}

} // namespace

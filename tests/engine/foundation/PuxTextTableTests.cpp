// Tab-separated tables and sorting: the three readers with their split, header, trim, unquote and
// '-' rules and cell values, the signed-byte text comparison, and the quicksort's exact order,
// its safety with unsound comparisons and its bounded stack.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTextTable.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each test runs between the per-thread pool setup and a full drain, so every object the helpers
// below create with PuxNew is made after setup and handed to the drain when the test ends.
class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    static PuxString* text(const char* value) { return PuxNew<PuxString>(value); }

    // Makes one string element per literal, in order. An empty list gives an empty array, which
    // the tests use as "no lines" as opposed to a null array.
    static PuxArray<PuxString*>* lines(std::initializer_list<const char*> texts) {
        PuxArray<PuxString*>* result = PuxStringArrayNew();
        for (const char* line : texts) {
            result->addObject(text(line));
        }
        return result;
    }
};

// A cell as text: "<null>" for the null object, "#n" for integers, "#n.f" for floats.
std::string cellText(PuxObject* cell) {
    // The nullptr check must come before any member call. It separates a key absent from a row
    // ("<missing>") from a cell that holds the null object. Floats go through stringValue, so a
    // 0.25 cell prints as "#0.25".
    if (cell == nullptr) return "<missing>";
    if (cell == PuxNull()) return "<null>";
    if (cell->isIntegerNumber()) return "#" + std::to_string(cell->intValue());
    if (cell->isFloatNumber()) return "#" + std::string(cell->stringValue()->cString());
    return cell->cString();
}

std::vector<std::string> rowTexts(PuxArray<PuxObject*>* row) {
    std::vector<std::string> result;
    for (PuxObject* cell : *row) {
        result.push_back(cellText(cell));
    }
    return result;
}

// The row as "key=value" pairs in sorted key order.
std::vector<std::string> rowTexts(PuxDictionary* row) {
    // Sorted keys make the result independent of dictionary order, which is why expected vectors
    // list "count" before "name".
    std::vector<std::string> result;
    for (PuxString* key : *row->allKeys(true)) {
        result.push_back(std::string(key->cString()) + "=" + cellText(row->objectForKey(key)));
    }
    return result;
}

// Flattens an array to C++ strings so a whole sort result can be compared with a std::vector in
// one assertion.
std::vector<std::string> strings(PuxArray<PuxString*>* array) {
    std::vector<std::string> result;
    for (PuxString* element : *array) {
        result.push_back(element->cString());
    }
    return result;
}

using Texts = std::vector<std::string>;

// Rows of cells

TEST_F(TextTableTest, ArraysSplitAtRunsOfTabs) {
    struct Case {
        const char* line;
        Texts cells;
    };
    // Tab runs merge: "a\t\tb" gives two cells. A leading tab or an empty line yields a null first
    // cell, a trailing tab adds nothing, and " 1" keeps its blank because this reader does not
    // trim.
    const Case cases[] = {
        {"a\t\tb", {"a", "b"}}, {"\ta", {"<null>", "a"}},           {"", {"<null>"}},       {"a\t", {"a"}},
        {"\t\t", {"<null>"}},   {"a\tb c\t 1", {"a", "b c", " 1"}}, {"12\t%", {"12", "%"}},
    };
    for (const Case& c : cases) {
        // Each line is parsed on its own, so every case must produce exactly one row.
        auto* rows = PuxParseTSVArrays(lines({c.line}));
        ASSERT_EQ(rows->count(), 1) << c.line;
        EXPECT_EQ(rowTexts(rows->objectAtIndex(0)), c.cells) << c.line;
    }
    // Cells stay text, even when they spell numbers.
    auto* rows = PuxParseTSVArrays(lines({"12\tx", "y"}));
    EXPECT_EQ(rows->count(), 2);
    EXPECT_TRUE(rows->objectAtIndex(0)->objectAtIndex(0)->isString());
    // A null input gives null, but an empty array gives an empty, non-null result.
    EXPECT_EQ(PuxParseTSVArrays(nullptr), nullptr);
    EXPECT_EQ(PuxParseTSVArrays(lines({}))->count(), 0);
}

// The two dictionary readers

TEST_F(TextTableTest, HeaderAndOneRow) {
    PuxArray<PuxString*>* input = lines({"name\tcount", "x\t3"});
    // The header line only names columns, so two lines make one row. "3" becomes the integer 3
    // while "x" stays text.
    PuxArray<PuxDictionary*>* rows = PuxParseTSVDictionaries(input, nullptr, false);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->count(), 1);
    EXPECT_EQ(rowTexts(rows->objectAtIndex(0)), (Texts{"count=#3", "name=x"}));
    // The table reader keys each row by its first column's text, here "x".
    PuxDictionary* table = PuxParseTSVTable(input, nullptr, false);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count(), 1);
    PuxDictionary* row = table->dictionaryForKey("x", nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(rowTexts(row), (Texts{"count=#3", "name=x"}));
}

TEST_F(TextTableTest, CellValues) {
    // BIG maps to the integer 1000 and "25%" maps to the text "quarter". A case with this lookup
    // shows that a lookup hit wins over percent conversion.
    PuxDictionary* symbols = PuxNew<PuxDictionary>();
    symbols->setIntForKey("BIG", 1000);
    symbols->set(text("25%"), text("quarter"));
    struct Case {
        const char* cell;
        bool percent;
        PuxDictionary* lookup;
        std::string expected;
    };
    // A percent applies only as a trailing '%' with the flag set: "25%" becomes 25/100 = 0.25.
    // "%25", "x25%", "1.2.3", "12abc" and " 7" with its leading blank all stay text.
    const Case cases[] = {
        {"25%", true, nullptr, "#0.25"},    {"%25", true, nullptr, "%25"},
        {"25%", false, nullptr, "25%"},     {"x25%", true, nullptr, "x25%"},
        {"-5", false, nullptr, "#-5"},      {"1.5", false, nullptr, "#1.5"},
        {"1.2.3", false, nullptr, "1.2.3"}, {"12abc", false, nullptr, "12abc"},
        {"BIG", false, symbols, "#1000"},   {"25%", true, symbols, "quarter"},
        {"BIG", false, nullptr, "BIG"},     {" 7", false, nullptr, " 7"},
    };
    for (const Case& c : cases) {
        // Each cell sits under header "key\tvalue" in row "k", so both dictionary readers see the
        // same cell.
        PuxArray<PuxString*>* input = lines({"key\tvalue", (std::string("k\t") + c.cell).c_str()});
        PuxArray<PuxDictionary*>* rows = PuxParseTSVDictionaries(input, c.lookup, c.percent);
        ASSERT_EQ(rows->count(), 1) << c.cell;
        EXPECT_EQ(cellText(rows->objectAtIndex(0)->objectForCStringKey("value")), c.expected) << c.cell;
        PuxDictionary* table = PuxParseTSVTable(input, c.lookup, c.percent);
        EXPECT_EQ(cellText(table->dictionaryForKey("k", nullptr)->objectForCStringKey("value")), c.expected)
            << c.cell;
    }
    // A looked-up value is the lookup dictionary's own object.
    PuxArray<PuxDictionary*>* rows = PuxParseTSVDictionaries(lines({"v", "BIG"}), symbols, false);
    // This compares pointers: the row holds the lookup's object itself.
    EXPECT_EQ(rows->objectAtIndex(0)->objectForCStringKey("v"), symbols->objectForCStringKey("BIG"));
}

TEST_F(TextTableTest, HiddenColumnsAndDashRows) {
    // "-comment" hides its column. The " " cell and the empty cell after the trailing tab name no
    // column, so "x" and "y" are dropped. Row "c" is short, so value is null. Row "-b" is kept
    // here with id "-b".
    PuxArray<PuxString*>* input = lines({"id\t-comment\tvalue\t \t", "a\tnote\t1\tx\ty", "-b\tnote\t2", "c"});
    PuxArray<PuxDictionary*>* rows = PuxParseTSVDictionaries(input, nullptr, false);
    ASSERT_EQ(rows->count(), 3);
    EXPECT_EQ(rowTexts(rows->objectAtIndex(0)), (Texts{"id=a", "value=#1"}));
    EXPECT_EQ(rowTexts(rows->objectAtIndex(1)), (Texts{"id=-b", "value=#2"}));
    EXPECT_EQ(rowTexts(rows->objectAtIndex(2)), (Texts{"id=c", "value=<null>"}));
    // The table reader drops the row whose key starts with '-', leaving keys a and c.
    PuxDictionary* table = PuxParseTSVTable(input, nullptr, false);
    std::vector<std::string> keys;
    for (PuxString* key : *table->allKeys(true)) {
        keys.push_back(key->cString());
    }
    EXPECT_EQ(keys, (Texts{"a", "c"}));
    EXPECT_EQ(rowTexts(table->dictionaryForKey("a", nullptr)), (Texts{"id=a", "value=#1"}));
    EXPECT_EQ(rowTexts(table->dictionaryForKey("c", nullptr)), (Texts{"id=c", "value=<null>"}));
}

// The dictionary reader splits its header at runs of TAB but its rows at every TAB, and keeps
// cells as they are; the table reader splits both at every TAB and trims and unquotes.
TEST_F(TextTableTest, SplitTrimAndQuoteRules) {
    // The dictionary reader sees header columns a and b. Row "1\t2\t3" fills a=1 and b=2, and the
    // third cell has no column. The quoted row keeps its quotes and trailing blanks.
    PuxArray<PuxString*>* input = lines({"a\t\tb", "1\t2\t3", "\"hello\"   \t\"x\""});
    PuxArray<PuxDictionary*>* rows = PuxParseTSVDictionaries(input, nullptr, false);
    ASSERT_EQ(rows->count(), 2);
    EXPECT_EQ(rowTexts(rows->objectAtIndex(0)), (Texts{"a=#1", "b=#2"}));
    EXPECT_EQ(rowTexts(rows->objectAtIndex(1)), (Texts{"a=\"hello\"   ", "b=\"x\""}));

    // The table reader's header has a, an unnamed column and b. So "1\t2\t3" gives a=1 and b=3,
    // with 2 dropped. The quoted row becomes key "hello", and b is null because the row has only
    // two cells.
    PuxDictionary* table = PuxParseTSVTable(input, nullptr, false);
    EXPECT_EQ(rowTexts(table->dictionaryForKey("1", nullptr)), (Texts{"a=#1", "b=#3"}));
    EXPECT_EQ(rowTexts(table->dictionaryForKey("hello", nullptr)), (Texts{"a=hello", "b=<null>"}));

    // Headers lose one pair of quotes, then trailing blanks; a lone quote names no column.
    PuxDictionary* quoted =
        PuxParseTSVTable(lines({"\"key\" \t\"name\"\t\"\tend \r", "k1\t\"v\" \tz\tq \r\n"}), nullptr, false);
    EXPECT_EQ(rowTexts(quoted->dictionaryForKey("k1", nullptr)), (Texts{"\"key\"=k1", "end=q", "name=v"}));
}

TEST_F(TextTableTest, TableKeysAndReplacedRows) {
    // Key "1" appears twice and the later row replaces the earlier, so v is "second". "\t3" has an
    // empty key.
    PuxDictionary* table = PuxParseTSVTable(
        lines({"id\tv", "1\tfirst", "1\tsecond", "\t3", "\"\"\t4", "  \t5"}), nullptr, false);
    // "  " trims to empty; "\"\"" unquotes to empty: both rows are dropped with the empty key.
    EXPECT_EQ(table->count(), 1);
    PuxDictionary* row = table->dictionaryForKey("1", nullptr);
    ASSERT_NE(row, nullptr);
    // The key is the text, although the row's own first cell became a number.
    EXPECT_TRUE(row->objectForCStringKey("id")->isIntegerNumber());
    EXPECT_STREQ(row->stringForKey("v", nullptr)->cString(), "second");
    // A first column that names no column drops every row.
    EXPECT_EQ(PuxParseTSVTable(lines({"-id\tv", "1\ta"}), nullptr, false)->count(), 0);
}

TEST_F(TextTableTest, HeaderKeysAreSharedAndShortOrEmptyLinesGiveNulls) {
    // "1" fills only a, the "" line gives a row of nulls, and "1\t2\t3\t4" keeps only the cells
    // under header columns.
    PuxArray<PuxDictionary*>* rows =
        PuxParseTSVDictionaries(lines({"a\tb", "1", "", "1\t2\t3\t4"}), nullptr, false);
    ASSERT_EQ(rows->count(), 3);
    EXPECT_EQ(rowTexts(rows->objectAtIndex(0)), (Texts{"a=#1", "b=<null>"}));
    EXPECT_EQ(rowTexts(rows->objectAtIndex(1)), (Texts{"a=<null>", "b=<null>"}));
    EXPECT_EQ(rowTexts(rows->objectAtIndex(2)), (Texts{"a=#1", "b=#2"}));
    // Pointer equality across rows: every row uses the same key object made from the header for
    // "a".
    PuxString* firstKey = nullptr;
    for (PuxDictionary* row : *rows) {
        for (const auto& entry : *row) {
            if (std::string(entry.key()->cString()) != "a") continue;
            if (firstKey == nullptr) firstKey = entry.key();
            EXPECT_EQ(entry.key(), firstKey);
        }
    }
}

TEST_F(TextTableTest, MissingHeadersGiveNull) {
    // Unlike the array reader, both dictionary readers give null for an empty line list, because
    // there is no header.
    EXPECT_EQ(PuxParseTSVDictionaries(nullptr, nullptr, false), nullptr);
    EXPECT_EQ(PuxParseTSVTable(nullptr, nullptr, false), nullptr);
    EXPECT_EQ(PuxParseTSVDictionaries(lines({}), nullptr, false), nullptr);
    EXPECT_EQ(PuxParseTSVTable(lines({}), nullptr, false), nullptr);
    // A header string without text gives no header cells.
    PuxArray<PuxString*>* noText = PuxStringArrayNew();
    noText->addObject(PuxNew<PuxMutableString>());
    noText->addObject(text("a"));
    EXPECT_EQ(PuxParseTSVDictionaries(noText, nullptr, false), nullptr);
    EXPECT_EQ(PuxParseTSVTable(noText, nullptr, false), nullptr);
    // Data lines without text give no pieces and are passed over.
    PuxArray<PuxString*>* withEmpty = lines({"h"});
    withEmpty->addObject(PuxNew<PuxMutableString>());
    withEmpty->addObject(text("a"));
    // Only "a" makes a row; the textless line in between is skipped.
    EXPECT_EQ(PuxParseTSVDictionaries(withEmpty, nullptr, false)->count(), 1);
    EXPECT_EQ(PuxParseTSVTable(withEmpty, nullptr, false)->count(), 1);
    // A line without text gives an empty row of cells.
    auto* rowsOfCells = PuxParseTSVArrays(withEmpty);
    ASSERT_EQ(rowsOfCells->count(), 3);
    EXPECT_EQ(rowsOfCells->objectAtIndex(1)->count(), 0);
    // A header of blanks only still makes rows, each empty.
    PuxArray<PuxDictionary*>* rows = PuxParseTSVDictionaries(lines({" ", "a"}), nullptr, false);
    ASSERT_EQ(rows->count(), 1);
    EXPECT_EQ(rows->objectAtIndex(0)->count(), 0);
}

// Comparison and sorting

TEST_F(TextTableTest, CompareTextBySignedBytes) {
    struct Case {
        PuxObject* a;
        PuxObject* b;
        int32_t expected;
    };
    // Bytes compare as signed, so the high byte in "a\x80" is negative and makes it smaller than
    // its prefix "a". "\xC3\xA9" is below "z", and "Z" (90) is below "a" (97). Null compares equal
    // to "". A number ranks below both text and null here.
    const Case cases[] = {
        {text("a"), text("b"), -1},
        {text("b"), text("a"), 1},
        {text("abc"), text("abc"), 0},
        {text(""), text("a"), -1},
        {text("a"), text("ab"), -1},
        {text("a\x80"), text("a"), -1},
        {text("\xC3\xA9"), text("z"), -1},
        {text("Z"), text("a"), -1},
        {PuxNew<PuxMutableString>(), text(""), 0},
        {text(""), nullptr, 0},
        {text("a"), PuxNumberWithInt(1), 1},
        {nullptr, PuxNumberWithInt(1), 1},
        {PuxNumberWithInt(1), text("a"), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PuxStringCompareText(c.a, c.b), c.expected)
            << (c.a != nullptr ? c.a->cString() : "null") << " / "
            << (c.b != nullptr ? c.b->cString() : "null");
    }
}

TEST_F(TextTableTest, SortByTextInBothDirections) {
    // A fixed seed makes the 300 texts the same on every run. The alphabet includes high bytes so
    // that negative signed values occur.
    std::srand(7);
    PuxArray<PuxString*>* array = PuxStringArrayNew();
    std::vector<std::string> expected;
    for (int i = 0; i < 300; i++) {
        std::string value;
        const int length = std::rand() % 6;
        for (int k = 0; k < length; k++) {
            value.push_back(char("aAzZ09\x80\xC3\xFF"[std::rand() % 9]));
        }
        value += std::to_string(i); // distinct texts, so the order is fully determined
        expected.push_back(value);
        array->addObject(text(value.c_str()));
    }
    // A prefix sorts first unless the longer text continues with a negative byte.
    auto signedTextLess = [&](const std::string& a, const std::string& b) {
        // For example, with "a" and "a\x80" the shared length is 1 and b's next byte is negative,
        // so this returns false and "a\x80" goes first.
        const size_t shared = std::min(a.size(), b.size());
        for (size_t i = 0; i < shared; i++) {
            if (a[i] != b[i]) return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]);
        }
        if (a.size() == b.size()) return false;
        return a.size() < b.size() ? static_cast<signed char>(b[shared]) > 0
                                   : static_cast<signed char>(a[shared]) < 0;
    };
    std::sort(expected.begin(), expected.end(), signedTextLess);
    // The argument's sign picks the direction: 0 and 3 sort ascending, -1 and -5 descending.
    array->sortByText(0);
    EXPECT_EQ(strings(array), expected);
    array->sortByText(-1);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(strings(array), expected);
    // Already sorted, and reversed, input.
    array->sortByText(-5);
    EXPECT_EQ(strings(array), expected);
    array->sortByText(3);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(strings(array), expected);
}

// Compares by tens and returns 1 when x's tens are lower, so 1 puts x first. Equal tens return 0,
// so the final order of such elements shows the partition's moves. For example, {12, 11, 10} all
// compare equal and stay as they are.
int32_t byIntValue(PuxObject* x, PuxObject* y) {
    const int32_t a = x->intValue() / 10;
    const int32_t b = y->intValue() / 10;
    return a < b ? 1 : (a == b ? 0 : -1);
}

// Numbers 20, 10, 21, 11 compared by their tens: the partition's exact moves give 11, 10, 21, 20.
TEST_F(TextTableTest, QuicksortPlacesEqualElementsByItsPartition) {
    struct Case {
        std::vector<int32_t> input;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{20, 10, 21, 11}, {11, 10, 21, 20}},
        {{10, 20, 30}, {10, 20, 30}},
        {{30, 20, 10}, {10, 20, 30}},
        {{12, 11, 10}, {12, 11, 10}},
        {{30, 10, 20}, {10, 20, 30}},
        {{5}, {5}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        auto* array = PuxNew<PuxArray<PuxObject*>>();
        for (int32_t value : c.input) {
            array->addObject(PuxNumberWithInt(value));
        }
        array->sortWithComparator(byIntValue);
        std::vector<int32_t> result;
        for (PuxObject* element : *array) {
            result.push_back(element->intValue());
        }
        EXPECT_EQ(result, c.expected);
    }
}

// These comparators break ordering rules. alwaysAfter and alwaysBefore contradict themselves when
// the operands swap, and coinToss returns a random value from -1 to 1.
int32_t alwaysAfter(PuxObject*, PuxObject*) {
    return -1;
}
int32_t alwaysBefore(PuxObject*, PuxObject*) {
    return 1;
}
int32_t coinToss(PuxObject*, PuxObject*) {
    return std::rand() % 3 - 1;
}
// Returns (y - x) * 1000, which is positive when x < y. Only the sign gives the ascending order.
int32_t wideResults(PuxObject* x, PuxObject* y) {
    return (y->intValue() - x->intValue()) * 1000;
}

// Comparisons that are not orders at all still end with every element in the array once.
TEST_F(TextTableTest, UnsoundComparisonsStayInBounds) {
    std::srand(11);
    // Sorting the result and matching it against 0..499 proves each value survives exactly once:
    // nothing lost, duplicated or read from outside the array.
    for (PuxArrayComparison compare : {alwaysAfter, alwaysBefore, coinToss, wideResults}) {
        auto* array = PuxNew<PuxArray<PuxObject*>>();
        for (int32_t i = 0; i < 500; i++) {
            array->addObject(PuxNumberWithInt(i));
        }
        array->sortWithComparator(compare);
        std::vector<int32_t> values;
        for (PuxObject* element : *array) {
            values.push_back(element->intValue());
        }
        std::sort(values.begin(), values.end());
        for (int32_t i = 0; i < 500; i++) {
            ASSERT_EQ(values[size_t(i)], i);
        }
    }
    // Results beyond -1 and 1 count by their sign.
    auto* array = PuxNew<PuxArray<PuxObject*>>();
    for (int32_t value : {3, 1, 2}) {
        array->addObject(PuxNumberWithInt(value));
    }
    array->sortWithComparator(wideResults);
    EXPECT_EQ(array->objectAtIndex(0)->intValue(), 1);
    EXPECT_EQ(array->objectAtIndex(2)->intValue(), 3);
    // A null comparator is accepted, and the already sorted array keeps 1 first.
    array->sortWithComparator(nullptr);
    EXPECT_EQ(array->objectAtIndex(0)->intValue(), 1);
}

// Returns 1 when x < y, so the result is ascending.
int32_t ascending(PuxObject* x, PuxObject* y) {
    return x->intValue() < y->intValue() ? 1 : (x->intValue() == y->intValue() ? 0 : -1);
}

// Sorted input makes every partition one-sided; the sort must not need a call frame per element.
void* sortSortedInput(void* result) {
    PuxAutoreleasePoolSetUpThread();
    {
        PuxAutoreleaseScope scope;
        auto* array = PuxNew<PuxArray<PuxObject*>>();
        for (int32_t i = 0; i < 6000; i++) {
            array->addObject(PuxNumberWithInt(i));
        }
        array->sortWithComparator(ascending);
        bool sorted = true;
        for (int32_t i = 0; i < 6000; i++) {
            sorted = sorted && array->objectAtIndex(i)->intValue() == i;
        }
        *static_cast<bool*>(result) = sorted;
    }
    PuxAutoreleasePoolDrainAll();
    return nullptr;
}

// The thread gets a 256 KiB stack, so recursion whose depth grew with the 6000 elements could
// exhaust it. pthread_join ensures sorted is read only after the thread finishes.
TEST_F(TextTableTest, SortedInputNeedsLittleStack) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    bool sorted = false;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, sortSortedInput, &sorted), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(sorted);
}

} // namespace

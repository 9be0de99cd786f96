// The array natives run from Sprig source: adding, inserting, finding, removing, resizing,
// filtering, mapping and counting, the stable sort with its comparison rules and key functions,
// the shuffle's draws, the error texts, and callbacks that change the array or try to suspend.
#include "tests/sprig/vm/SprigScriptTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"

#include "engine/foundation/PuxRandom.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using Sprig::Value;

namespace {

// A compact text of a value: ints plain, floats always with a point, strings quoted.
std::string show(const Value& value) {
    // Null, ints, floats, strings and arrays each have their own form, and any other type shows as
    // its type name.
    switch (value.type) {
    case Sprig::TypeNull:
        return "null";
    case Sprig::TypeInt:
        return std::to_string(value.intValue());
    case Sprig::TypeFloat: {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(value.floatValue()));
        std::string shown = text;
        // %g drops a whole float's point, so 2.0 would read "2". Adding ".0" when the text has no
        // point, exponent or "n" (as in inf and nan) keeps floats apart from ints: 2.0 shows as
        // "2.0", while 1.5 and 1e+20 stay as they are.
        return shown.find_first_of(".en") == std::string::npos ? shown + ".0" : shown;
    }
    case Sprig::TypeString:
        // The copy takes the string's length in bytes, not a terminator.
        return "'" + std::string(value.string()->text, static_cast<size_t>(value.string()->length)) + "'";
    case Sprig::TypeArray: {
        std::string shown = "[";
        const Sprig::Array* array = value.array();
        for (int32_t i = 0; i < array->count; i++)
            shown += (i > 0 ? ", " : "") + show(*array->at(i));
        return shown + "]";
    }
    default:
        return Sprig::typeName(&value);
    }
}

class ArrayNativesTest : public SprigScriptTest {
protected:
    // Runs the source and shows what it returned, with every run-time error appended. The
    // sources here write strings in single quotes, which become the language's double quotes.
    std::string outcome(std::string source) {
        // Every single quote becomes a double quote, including any inside a string, so these
        // sources cannot hold an apostrophe.
        std::replace(source.begin(), source.end(), '\'', '"');
        // Errors are cleared first so only this run's errors are appended, each after " !". A run
        // stopped by an error returns null, which is why failures read "null !message".
        errors().clear();
        std::string shown = show(run(source));
        for (const std::string& error : errors())
            shown += " !" + error;
        return shown;
    }

    void expectOutcomes(const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [source, expected] : cases)
            EXPECT_EQ(outcome(source), expected) << source;
    }

    // Reads a global from the VM's root table, so a test can inspect an array after the script
    // that changed it has ended.
    Value global(const char* name) {
        Value value{};
        vm->root->getField(name, &value);
        return value;
    }
};

// arrayappend and arrayprepend change the array in place and return it, so the returned value
// compares equal to a, and null is stored as an element like any other. arrayadd returns 0 when an
// equal value is already there, with 2.0 equal to 2, and 1 when it appends.
TEST_F(ArrayNativesTest, AddAndExtend) {
    // Both ends of 0 .. 299 are included, so the loop makes 600 elements. a[0] is -299, a[299] the
    // prepended -0, a[300] the appended 0 and a[599] 299, and each i cancels its -i in the sum.
    // arrayextend with null returns the array unchanged. array(25, 7) extended with itself twice
    // grows to 50 and then 100 sevens.
    expectOutcomes({
        {"local a = [1]\narrayappend(a, 2)\nreturn a", "[1, 2]"},
        {"local a = [1]\nreturn arrayappend(a, 2) == a", "1"},
        {"local a = [1]\narrayprepend(a, 0)\nreturn arrayprepend(a, null)", "[null, 0, 1]"},
        // The result replaces the call's arguments only: the values below it stay in place.
        {"local a = [1]\nreturn [0, sizeof(arrayappend(a, 5)), arrayprepend(a, 4)[0], 9, a]",
         "[0, 2, 4, 9, [4, 1, 5]]"},
        // Runs of appends and prepends through many grows of both ends.
        {"local a = []\nfor (local i = 0 .. 299) { arrayappend(a, i)\narrayprepend(a, -i) }\n"
         "local sum = 0\nforeach (local v in a) { sum += v }\nreturn [sizeof(a), a[0], a[299], a[300], "
         "a[599], sum]",
         "[600, -299, 0, 0, 299, 0]"},
        {"local a = [1, 2]\nreturn [arrayadd(a, 2), arrayadd(a, 3), arrayadd(a, 2.0), a]",
         "[0, 1, 0, [1, 2, 3]]"},
        {"local a = [1, 2]\narrayextend(a, [3, 4])\nreturn arrayextend(a, null)", "[1, 2, 3, 4]"},
        // An array extended with itself gets one copy of what it held, not an endless one.
        {"local a = [1, 2]\nreturn arrayextend(a, a)", "[1, 2, 1, 2]"},
        {"local a = array(25, 7)\narrayextend(a, a)\narrayextend(a, a)\nreturn [sizeof(a), a[99]]",
         "[100, 7]"},
    });
}

// arrayresize keeps the array for a negative size and empties it for a size that is not a number.
// New places take the fill value, or null without one. arrayfind treats ints and floats of equal
// value as equal, matches strings by text and null by null, and returns the index or null.
TEST_F(ArrayNativesTest, ResizeFindAndRemove) {
    // arrayremoveindex truncates a float index (1.9 to 1) and takes null as 0. Past the end it
    // returns null and leaves the array alone. arrayfindremove returns how many elements it
    // removed: one without the third argument, every match with it. So [1, 2, 1, 3] loses both 1s
    // and returns 2, and [1, 1.0, 1] loses all three.
    expectOutcomes({
        {"local a = [1, 2, 3]\nreturn arrayresize(a, 5, 'x')", "[1, 2, 3, 'x', 'x']"},
        {"local a = [1, 2, 3]\narrayresize(a, 1)\nreturn a", "[1]"},
        {"return arrayresize([1, 2], 3)", "[1, 2, null]"},
        {"return arrayresize([1, 2], -1)", "[1, 2]"},
        {"return arrayresize([1, 2], 'a')", "[]"},
        {"return arrayfind([1, 2.0, 3], 2)", "1"},
        {"return arrayfind([1, 2, 3], 2.0)", "1"},
        {"return arrayfind(['a', 'b'], 'b')", "1"},
        {"return arrayfind([1, null], null)", "1"},
        {"return arrayfind([1, 2], 5)", "null"},
        {"return arrayfind([4, 5, 6], @(e) { return e == 5 })", "1"},
        // A float result counts when it truncates to non-zero, any other value by its first
        // payload word: a string stops the search, null and 0.5 do not.
        {"return arrayfind([4, 5], @(e) { return 0.5 })", "null"},
        {"return arrayfind([4, 5], @(e) { return 1.5 })", "0"},
        {"return arrayfind([4, 5], @(e) { return 'x' })", "0"},
        {"return arrayfind([4, 5], @(e) { return null })", "null"},
        {"local a = [1, 2, 3]\narrayremoveindex(a, 1)\nreturn a", "[1, 3]"},
        {"local a = [1, 2, 3]\narrayremoveindex(a, 1.9)\nreturn a", "[1, 3]"},
        {"local a = [1, 2, 3]\narrayremoveindex(a, null)\nreturn a", "[2, 3]"},
        {"local a = [1, 2, 3]\nreturn [arrayremoveindex(a, 10), a]", "[null, [1, 2, 3]]"},
        {"return arrayremoveindex(null, 0)", "null"},
        {"local a = [1, 2, 1, 3]\nreturn [arrayfindremove(a, 1), a]", "[1, [2, 1, 3]]"},
        {"local a = [1, 2, 1, 3]\nreturn [arrayfindremove(a, 1, 1), a]", "[2, [2, 3]]"},
        {"local a = [1, 1.0, 1]\nreturn [arrayfindremove(a, 1.0, 1), a]", "[3, []]"},
        {"local a = [2]\nreturn [arrayfindremove(a, 1, 1), a]", "[0, [2]]"},
        {"return arrayfindremove(null, 1)", "null"},
    });
}

// arrayinsertbefore returns null. An index below zero puts the value first and one past the end
// puts it last: before -5 and after -1 both give the front, before 9 the back.
TEST_F(ArrayNativesTest, InsertAndEnds) {
    // arrayfirst, arraylast and the two removing forms return null for an empty array and for
    // null, rather than reporting an error.
    expectOutcomes({
        {"local a = ['a', 'b']\nreturn [arrayinsertbefore(a, 1, 'x'), a]", "[null, ['a', 'x', 'b']]"},
        {"local a = ['a', 'b']\narrayinsertafter(a, 1, 'x')\nreturn a", "['a', 'b', 'x']"},
        {"local a = ['a', 'b']\narrayinsertafter(a, 0, 'x')\nreturn a", "['a', 'x', 'b']"},
        {"local a = ['a', 'b']\narrayinsertbefore(a, -5, 'x')\nreturn a", "['x', 'a', 'b']"},
        {"local a = ['a', 'b']\narrayinsertafter(a, -1, 'x')\nreturn a", "['x', 'a', 'b']"},
        {"local a = ['a', 'b']\narrayinsertbefore(a, 9, 'x')\nreturn a", "['a', 'b', 'x']"},
        {"return [arrayfirst([1, 2]), arraylast([1, 2]), arrayfirst([]), arraylast([])]",
         "[1, 2, null, null]"},
        {"local a = [1, 2, 3]\nreturn [arrayremovefirst(a), a]", "[1, [2, 3]]"},
        {"local a = [1, 2, 3]\nreturn [arrayremovelast(a), a]", "[3, [1, 2]]"},
        {"return [arrayremovefirst([]), arrayremovelast([]), arrayremovefirst(null), arrayremovelast(null)]",
         "[null, null, null, null]"},
    });
}

// arrayapply writes each callback result back into the array and returns it, so b equals a and a
// holds the products.
TEST_F(ArrayNativesTest, FilterApplyAndCount) {
    // With one argument, arraycount counts the non-null elements. With a value it counts equal
    // ones: 2.0 matches 2, 1.5 matches 1.5, null matches null and strings match by text. With a
    // function, results of 0.5 or a string count for nothing, and a null array gives null.
    expectOutcomes({
        // The index comes first, so returning it drops only the element at index 0.
        {"return arrayfilter([5, 6, 7], @(i, e) { return i })", "[6, 7]"},
        {"return arrayfilter([1, 2, 3, 4], @(i, e) { return e % 2 })", "[1, 3]"},
        {"return arrayfilter([1, 2], @(i, e) { return 0.5 })", "[]"},
        {"return arrayfilter([1, 2], @(i, e) { return 'y' })", "[1, 2]"},
        {"return arrayfilter([1, 2], @(i, e) { return null })", "[]"},
        {"local a = [1, 2, 3]\nlocal b = arrayapply(a, @(e) { return e * 10 })\nreturn [b == a, a]",
         "[1, [10, 20, 30]]"},
        {"return arraycount([1, null, 2])", "2"},
        {"return arraycount([1, 2, 1], 1)", "2"},
        {"return arraycount([1, 2.0, 2], 2)", "2"},
        {"return arraycount([1.5, 1.5, 2], 1.5)", "2"},
        {"return arraycount([null, 1, null], null)", "2"},
        {"return arraycount(['a', 'b', 'a'], 'a')", "2"},
        {"return arraycount([1, 2, 3], @(e) { return e > 1 })", "2"},
        {"return arraycount([1, 2, 3], @(e) { return 0.5 })", "0"},
        {"return arraycount([1, 2, 3], @(e) { return 'x' })", "0"},
        {"return arraycount(null)", "null"},
    });
}

// Ascending order puts null before every number and orders ints and floats by value. Equal values
// keep their input order, so 2 stays before 2.0 in arraysort and 2.0 before 2 in arrayrsort, which
// reverses the keys but not the order of equal ones.
TEST_F(ArrayNativesTest, SortOrdersByTheComparisonTable) {
    // A string sorts before its longer extensions, so app comes before apple. The sort works in
    // place and returns the array, and null gives null.
    expectOutcomes({
        {"return arraysort([3, null, 1, 2.5])", "[null, 1, 2.5, 3]"},
        {"return arrayrsort([3, null, 1, 2.5])", "[3, 2.5, 1, null]"},
        {"return arraysort([2, 1.5, 1, 0.5, 2.0])", "[0.5, 1, 1.5, 2, 2.0]"},
        {"return arrayrsort([2.0, 1, 2, 1.5])", "[2.0, 2, 1.5, 1]"},
        // No adjacent pair is of one type, so nothing moves.
        {"return arraysort(['b', 2, 'a'])", "['b', 2, 'a']"},
        // Bytes compare signed: the UTF-8 lead byte 0xC3 comes before every ASCII letter.
        {"return arraysort(['pear', 'apple', 'app', 'Zed', '\xC3\xA9t\xC3\xA9', ''])",
         "['', '\xC3\xA9t\xC3\xA9', 'Zed', 'app', 'apple', 'pear']"},
        {"return arrayrsort(['app', 'apple', 'b'])", "['b', 'apple', 'app']"},
        {"return arraysort([])", "[]"},
        {"return arraysort(null)", "null"},
        {"local a = [2, 1]\nreturn arraysort(a) == a", "1"},
    });
}

// The key function's result orders the elements: the null key first, then 0 and 1. b stays before
// d and a before c, as in the list. arrayrsort reverses the keys but keeps equal ones in list
// order, so a still precedes c.
TEST_F(ArrayNativesTest, SortKeepsEqualKeysInOrderAndUsesSortKeys) {
    // names turns a sorted list of tables into their n fields, so the order can be compared as
    // text.
    const std::string people = "local people = [{k = 1, n = 'a'}, {k = 0, n = 'b'}, {k = 1, n = 'c'}, "
                               "{k = 0, n = 'd'}, {k = null, n = 'e'}]\n"
                               "function names(list) {\n"
                               "    local result = []\n"
                               "    foreach (local p in list) { arrayappend(result, p.n) }\n"
                               "    return result\n"
                               "}\n";
    // The last case shows that an int _sortkey does not order the tables, so 2 stays before 1.
    expectOutcomes({
        {people + "return names(arraysort(people, @(p) { return p.k }))", "['e', 'b', 'd', 'a', 'c']"},
        {people + "return names(arrayrsort(people, @(p) { return p.k }))", "['a', 'c', 'b', 'd', 'e']"},
        // Tables order by their "_sortkey" strings, found through the delegate too; a table
        // without one keeps its place against its neighbours.
        {"local d = {_sortkey = 'b', n = 'd'}\n"
         "local viaDelegate = {n = 'v'}\n"
         "setdelegate(viaDelegate, d)\n"
         "local list = [{_sortkey = 'c', n = 'c'}, viaDelegate, {_sortkey = 'a', n = 'a'}]\n"
         "local result = []\n"
         "foreach (local t in arraysort(list)) { arrayappend(result, t.n) }\n"
         "return result",
         "['a', 'v', 'c']"},
        {"local list = [{_sortkey = 'b'}, {n = 1}, {_sortkey = 'a'}]\n"
         "arraysort(list)\n"
         "return [list[0]._sortkey, list[2]._sortkey]",
         "['b', 'a']"},
        {"local list = [{_sortkey = 2}, {_sortkey = 1}]\narraysort(list)\nreturn list[0]._sortkey", "2"},
    });
}

TEST_F(ArrayNativesTest, KeyFunctionRunsForBothKeysOfEveryComparison) {
    // Sorted input takes one pass of n - 1 comparisons, reversed input n(n - 1) / 2.
    const char* counting = "calls <- 0\nfunction key(e) { ::calls += 1\nreturn e }\n";
    // Each comparison calls the key function for both elements. Four sorted keys take 3
    // comparisons and 6 calls, and four reversed ones take 6 comparisons and 12 calls. Ascending
    // input is the reversed case for arrayrsort.
    expectOutcomes({
        {std::string(counting) + "arraysort([1, 2, 3, 4], key)\nreturn calls", "6"},
        {std::string(counting) + "arraysort([4, 3, 2, 1], key)\nreturn calls", "12"},
        {std::string(counting) + "arrayrsort([1, 2, 3, 4], key)\nreturn calls", "12"},
    });
}

// The shapes of input a sort meets: n keys from a few distinct values up to all distinct.
std::vector<int32_t> sortInput(const std::string& shape, int32_t n) {
    // Any shape not named keeps key = i. reversed counts down from n to 1, and few cycles through
    // 0 to 4. pipe rises to n / 2 and falls back: 11 gives 0, 1, 2, 3, 4, 6, 5, 4, 3, 2, 1. random
    // draws keys from 0 to 49, so they repeat.
    std::vector<int32_t> keys(static_cast<size_t>(n));
    uint32_t state = 12345;
    for (int32_t i = 0; i < n; i++) {
        int32_t key = i;
        if (shape == "reversed") key = n - i;
        if (shape == "few") key = (i * 7) % 5;
        if (shape == "pipe") key = i < n / 2 ? i : n - i;
        if (shape == "random") {
            // A fixed start state and a linear congruential step give the same keys on every run.
            // The high bits are taken because the low bits of such a step cycle quickly.
            state = state * 1103515245u + 12345u;
            key = static_cast<int32_t>((state >> 16) % 50);
        }
        keys[static_cast<size_t>(i)] = key;
    }
    return keys;
}

// Sources that sort pairs [key, place] and return the places in their sorted order.
std::string pairsSource(const std::vector<int32_t>& keys, const std::string& sortCall) {
    // Each element is a pair [key, place], where place is its input index, so the returned places
    // give the order the sort made.
    std::string source = "local list = [";
    for (size_t i = 0; i < keys.size(); i++)
        source += (i > 0 ? ", [" : "[") + std::to_string(keys[i]) + ", " + std::to_string(i) + "]";
    source += "]\n" + sortCall +
              "\nlocal places = []\n"
              "foreach (local p in list) { arrayappend(places, p[1]) }\n"
              "return places";
    return source;
}

// Writes the places the way show writes an int array, so the two texts compare directly.
std::string placesText(const std::vector<size_t>& places) {
    std::string text = "[";
    for (size_t i = 0; i < places.size(); i++)
        text += (i > 0 ? ", " : "") + std::to_string(places[i]);
    return text + "]";
}

TEST_F(ArrayNativesTest, SortGivesTheStableOrderOnEveryShape) {
    // Sizes around the sort's short runs and merges; equal keys must keep their places.
    for (const char* shape : {"sorted", "reversed", "few", "pipe", "random"}) {
        for (const int32_t n : {2, 3, 11, 12, 13, 24, 25, 49, 100, 200}) {
            const std::vector<int32_t> keys = sortInput(shape, n);
            std::vector<size_t> ascending(keys.size());
            for (size_t i = 0; i < ascending.size(); i++)
                ascending[i] = i;
            std::vector<size_t> descending = ascending;
            // The expected orders come from std::stable_sort over the input places, by ascending
            // and then descending key. Equal keys keep their input order in both, which the
            // natives must match.
            std::stable_sort(ascending.begin(), ascending.end(),
                             [&](size_t a, size_t b) { return keys[a] < keys[b]; });
            std::stable_sort(descending.begin(), descending.end(),
                             [&](size_t a, size_t b) { return keys[a] > keys[b]; });
            const std::string where = std::string(shape) + " " + std::to_string(n);
            EXPECT_EQ(outcome(pairsSource(keys, "arraysort(list, @(p) { return p[0] })")),
                      placesText(ascending))
                << where;
            EXPECT_EQ(outcome(pairsSource(keys, "arrayrsort(list, @(p) { return p[0] })")),
                      placesText(descending))
                << where;

            // Without a key function: ints and equal floats interleaved show that equal
            // elements keep their places; the key 0 written as null goes first ascending and
            // last descending, as the smallest key does.
            const auto element = [&](size_t place) {
                if (keys[place] == 0) return std::string("null");
                // Keys at odd places become floats written with ".0", the text show gives a whole
                // float. The same text therefore serves as the source literal and the expected
                // output, and an int and a float of one value reveal whether their order was kept.
                return std::to_string(keys[place]) + (place % 2 == 1 ? ".0" : "");
            };
            std::string elements;
            for (size_t i = 0; i < keys.size(); i++)
                elements += (i > 0 ? ", " : "") + element(i);
            for (const auto& [call, order] :
                 {std::pair{"arraysort", &ascending}, std::pair{"arrayrsort", &descending}}) {
                // The expected text lists the elements in the reference order for that direction.
                std::string expected = "[";
                for (size_t i = 0; i < order->size(); i++)
                    expected += (i > 0 ? ", " : "") + element((*order)[i]);
                EXPECT_EQ(outcome("return " + std::string(call) + "([" + elements + "])"), expected + "]")
                    << call << " " << where;
            }
        }
    }
}

// Key functions that fail, suspend, change the array or contradict themselves part way through a
// long sort: the native fails or finishes, and the array holds each element it should exactly
// once.
TEST_F(ArrayNativesTest, SortSurvivesKeyFunctionsThatMisbehave) {
    struct Case {
        const char* keyFunction;
        const char* error;
        int32_t expectedCount;
    };
    // Each case gives a key function, the one error text expected (or null for none), and the
    // count the list must end with, where -1 leaves the count unchecked. With 100 reversed keys
    // the sort makes far more than 40 key calls, so call 40 comes part way through.
    const std::vector<Case> cases = {
        {"@(p) { ::calls += 1\nif (calls == 40) { error('boom') }\nreturn p[0] }", "boom", 100},
        {"@(p) { ::calls += 1\nif (calls == 40) { suspendthread() }\nreturn p[0] }",
         "Can't suspend inside arraysort.", 100},
        {"@(p) { ::calls += 1\nif (calls == 40) { arrayremovelast(::list) }\nreturn p[0] }", nullptr, 99},
        {"@(p) { ::calls += 1\nif (calls % 50 == 0) { arrayremovefirst(::list) }\nreturn p[0] }", nullptr,
         -1},
        {"@(p) { ::calls += 1\nif (calls == 40) { arrayappend(::list, [0, 100]) }\nreturn p[0] }", nullptr,
         101},
        {"@(p) { ::calls += 1\nif (calls == 40) { arrayresize(::list, 0) }\nreturn p[0] }", nullptr, 0},
        // Elements replaced, or the whole array sorted again, from inside the key function.
        {"@(p) { ::calls += 1\nif (calls == 40) { ::list[0] = [0, 100] }\nreturn p[0] }", nullptr, 100},
        {"@(p) { ::calls += 1\nif (calls == 40) { arrayrsort(::list, @(q) { return q[1] }) }\nreturn p[0] }",
         nullptr, 100},
        // Keys that change with every call.
        {"@(p) { ::calls += 1\nreturn (calls * 7919) % 13 }", nullptr, 100},
        {"@(p) { ::calls += 1\nreturn calls % 2 == 0 ? 'text' : calls }", nullptr, 100},
    };
    const std::vector<int32_t> keys = sortInput("reversed", 100);
    for (const Case& test : cases) {
        std::string script = "calls <- 0\nlist <- [";
        for (size_t i = 0; i < keys.size(); i++)
            script += (i > 0 ? ", [" : "[") + std::to_string(keys[i]) + ", " + std::to_string(i) + "]";
        // The list is a global so that the key function can change it through ::list.
        script += "]\narraysort(list, " + std::string(test.keyFunction) + ")\nreturn 1";
        std::replace(script.begin(), script.end(), '\'', '"');
        errors().clear();
        run(script);
        if (test.error != nullptr) {
            ASSERT_EQ(errors().size(), 1u) << test.keyFunction;
            EXPECT_EQ(errors()[0], test.error);
        } else {
            // The text after << is built only when the check fails, that is when errors() has an
            // entry, so errors()[0] is read only then.
            EXPECT_TRUE(errors().empty()) << test.keyFunction << ": " << errors()[0];
        }
        const Value list = global("list");
        ASSERT_EQ(list.type, Sprig::TypeArray);
        const Sprig::Array* array = list.array();
        if (test.expectedCount >= 0) {
            EXPECT_EQ(array->count, test.expectedCount) << test.keyFunction;
        }
        std::vector<int32_t> places;
        for (int32_t i = 0; i < array->count; i++) {
            const Value* pair = array->at(i);
            ASSERT_EQ(pair->type, Sprig::TypeArray);
            places.push_back(pair->array()->at(1)->intValue());
        }
        // After sorting, no equal neighbours means no place appears twice. Each place must be one
        // of the input's 0 to 99, or the 100 that the appending and replacing cases add.
        std::sort(places.begin(), places.end());
        EXPECT_EQ(std::adjacent_find(places.begin(), places.end()), places.end()) << test.keyFunction;
        for (int32_t place : places) {
            EXPECT_GE(place, 0);
            EXPECT_LE(place, 100);
        }
    }
}

TEST_F(ArrayNativesTest, ShuffleDrawsFromTheEngineGenerator) {
    constexpr uint32_t seed = 20240611;
    // The expected order, drawn here from the same generator: for each place, a small draw
    // remainder the number of places left picks the element to swap in.
    PuxRandomSetSeed(seed);
    std::vector<int32_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Ten elements take nine draws, since the last place has nothing to swap with, and each draw
    // is the top 16 bits of a step.
    for (size_t i = 0; i + 1 < expected.size(); i++) {
        const auto draw = static_cast<int32_t>(PuxRandomStep() >> 16);
        const auto offset = static_cast<size_t>(draw % static_cast<int32_t>(expected.size() - i));
        std::swap(expected[i], expected[i + offset]);
    }
    // The native must leave the generator at this same point, so it must make exactly as many
    // draws.
    const uint32_t seedAfter = PuxRandomSeed();
    std::string expectedText = "[";
    for (size_t i = 0; i < expected.size(); i++)
        expectedText += (i > 0 ? ", " : "") + std::to_string(expected[i]);
    expectedText += "]";

    PuxRandomSetSeed(seed);
    EXPECT_EQ(outcome("local a = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]\nreturn arrayshuffle(a)"), expectedText);
    EXPECT_EQ(PuxRandomSeed(), seedAfter);
    // This checks that the draws moved elements, so a shuffle that changed nothing could not pass.
    EXPECT_NE(expectedText, "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]");

    // One element, none and null make no draw.
    PuxRandomSetSeed(seed);
    EXPECT_EQ(outcome("return [arrayshuffle([7]), arrayshuffle([]), arrayshuffle(null)]"), "[[7], [], null]");
    EXPECT_EQ(PuxRandomSeed(), seed);
}

// Each misuse ends the run, so the outcome is null followed by one error. The VM's last error code
// tells argument-type errors from general ones. The insert natives refuse a float or null index,
// which arrayremoveindex accepts.
TEST_F(ArrayNativesTest, ReportsMisuseWithItsTextAndCode) {
    const std::vector<std::tuple<std::string, std::string, int32_t>> cases = {
        {"arrayappend(1, 2)", "Appending to non-array.", Sprig::ErrorArgumentType},
        {"arrayprepend(null, 2)", "Prepending to non-array.", Sprig::ErrorArgumentType},
        {"arrayadd('a', 2)", "Adding to non-array.", Sprig::ErrorArgumentType},
        {"arrayextend(1, [1])", "arrayextend on non-array", Sprig::ErrorArgumentType},
        {"arrayextend([1], 2)", "arrayextend using non-array", Sprig::ErrorArgumentType},
        {"arrayresize({}, 2)", "arrayresize on non-array", Sprig::ErrorArgumentType},
        {"arrayresize([], 100000000)", "Array of 100000000 elements is larger than the limit of 4194304.",
         Sprig::ErrorGeneral},
        {"arrayfind(1, 1)", "arrayfind in non-array.", Sprig::ErrorArgumentType},
        {"arrayremoveindex(1, 0)", "arrayremove in non-array.", Sprig::ErrorArgumentType},
        {"arrayremoveindex([1], 'a')", "using non-int as an array index.", Sprig::ErrorArgumentType},
        {"arrayfindremove(1, 1)", "arrayfindremove in non-array.", Sprig::ErrorArgumentType},
        {"arrayinsertbefore(['a', 'b'], 1.0, 'x')", "using non-int as an array index.",
         Sprig::ErrorArgumentType},
        {"arrayinsertafter([], null, 'x')", "using non-int as an array index.", Sprig::ErrorArgumentType},
        {"arrayinsertafter(null, 0, 'x')", "arrayremove in non-array.", Sprig::ErrorArgumentType},
        {"arrayshuffle(3)", "shuffling non-array", Sprig::ErrorGeneral},
        {"arrayfirst(null)", "arrayfirst on non-array.", Sprig::ErrorArgumentType},
        {"arraylast(1)", "arraylast on non-array.", Sprig::ErrorArgumentType},
        {"arrayremovefirst(1)", "arrayremovefirst on non-array.", Sprig::ErrorArgumentType},
        {"arrayremovelast('a')", "arrayremovelast on non-array.", Sprig::ErrorArgumentType},
        {"arrayfilter(null, @(i, e) { return 1 })", "Using arrayfilter on non-array.", Sprig::ErrorGeneral},
        {"arrayfilter([1], 1)", "Using arrayfilter with a non-function.", Sprig::ErrorGeneral},
        {"arrayapply(1, @(e) { return e })", "Using arrayapply on non-array.", Sprig::ErrorGeneral},
        {"arrayapply([1], null)", "Using arrayapply with a non-function.", Sprig::ErrorGeneral},
        {"arraycount(3)", "arraycount on non-array.", Sprig::ErrorArgumentType},
        {"arraysort(3)", "Using arrayrsort on non-array.", Sprig::ErrorGeneral},
        {"arrayrsort('a')", "Using arrayrsort on non-array.", Sprig::ErrorGeneral},
    };
    // The appended return 1 is never reached, because a misuse ends the run with null.
    for (const auto& [source, message, code] : cases) {
        EXPECT_EQ(outcome(source + "\nreturn 1"), "null !" + message) << source;
        EXPECT_EQ(vm->lastErrorCode, code) << source;
    }
}

TEST_F(ArrayNativesTest, SortWithANonFunctionReportsAndStillSorts) {
    // A key that is not a function is reported, yet the list is still sorted as if no key were
    // given: ascending by arraysort, descending by arrayrsort.
    EXPECT_EQ(outcome("list <- [3, 1, 2]\narraysort(list, 5)\nreturn 1"), "null !arraysort(array,func)");
    EXPECT_EQ(show(global("list")), "[1, 2, 3]");
    EXPECT_EQ(outcome("list <- [3, 1, 2]\narrayrsort(list, 'key')\nreturn 1"), "null !arraysort(array,func)");
    EXPECT_EQ(show(global("list")), "[3, 2, 1]");
}

// arraycount, arrayfilter and arrayfind stop when the elements run out. A sort whose key function
// removes or appends elements ends with what the array holds then: [3], or more than three
// elements.
TEST_F(ArrayNativesTest, CallbacksThatChangeTheArrayStopAtItsEnd) {
    // With [1, 2, 3, 4], the call on 1 removes 4 and stores 2. The next reads the count 3 and, on
    // 2, removes 3 and stores 4. The count is now 2, so the array ends as [2, 4].
    expectOutcomes({
        // arrayapply reads the count before each element.
        {"local a = [1, 2, 3, 4]\narrayapply(a, @(e) { arrayremovelast(a)\nreturn e * 2 })\nreturn a",
         "[2, 4]"},
        // arraycount reads it once and stops where the elements run out.
        {"local a = [1, 2, 3, 4]\nreturn arraycount(a, @(e) { arrayremovelast(a)\nreturn 1 })", "2"},
        {"local a = [1, 2, 3, 4]\nreturn arrayfilter(a, @(i, e) { arrayremovelast(a)\nreturn 1 })", "[1, 2]"},
        {"local a = [1, 2, 3]\nreturn arrayfind(a, @(e) { arrayremovelast(a)\nreturn 0 })", "null"},
        {"local a = [3, 2, 1]\narraysort(a, @(e) { arrayremovelast(a)\nreturn e })\nreturn a", "[3]"},
        {"local a = [3, 2, 1]\narraysort(a, @(e) { arrayappend(a, 0)\nreturn e })\nreturn sizeof(a) > 3",
         "1"},
    });
}

// A callback that suspends fails the native with a text naming it. An error raised in the callback
// ends the run with that error's own text.
TEST_F(ArrayNativesTest, CallbackErrorsAndSuspensionsFailTheNative) {
    // arrayfilter passes both the index and the element, so a one-parameter callback fails with
    // the arity message.
    expectOutcomes({
        {"arrayapply([1], @(e) { suspendthread()\nreturn e })\nreturn 1",
         "null !Can't suspend inside arrayapply."},
        {"arraysort([2, 1], @(e) { suspendthread()\nreturn e })\nreturn 1",
         "null !Can't suspend inside arraysort."},
        {"arrayrsort([1, 2], @(e) { if (e == 2) { error('late') }\nreturn e })\nreturn 1", "null !late"},
        {"arrayrsort([1, 2], @(e) { suspendthread()\nreturn e })\nreturn 1",
         "null !Can't suspend inside arrayrsort."},
        {"arrayfilter([1], @(e) { return e })\nreturn 1", "null !Passed 2 values to lamda, expected 1"},
        {"arrayfind([1], @(e) { error('boom') })\nreturn 1", "null !boom"},
    });
}

} // namespace

// Long strings that concatenation builds outside the string table: they compare, index tables,
// iterate, match and search exactly as interned strings do; the table takes them in when they
// are first used as keys, and the collector frees the ones left outside. A chain of additions
// to a string joins its whole text at once.
#include "SprigScriptTest.h"

#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigValue.h"

#include <string>

using namespace Sprig;

namespace {

// Builds "abcd0abcd1...abcd9" (50 bytes) step by step into the local `name`.
std::string built(const char* name) {
    return std::string("local ") + name + " = \"\"\nfor (local i = 0 .. 9) { " + name + " = " + name +
           " + \"abcd\" + i }\n";
}

constexpr const char* Literal = "\"abcd0abcd1abcd2abcd3abcd4abcd5abcd6abcd7abcd8abcd9\"";

class JoinedStringTest : public SprigScriptTest {
protected:
    // Runs the source and gives what it printed, with every run-time error appended.
    std::string printedBy(const std::string& source) {
        errors().clear();
        printed().clear();
        run(source);
        std::string shown = printed();
        for (const std::string& error : errors())
            shown += " !" + error;
        return shown;
    }
};

TEST_F(JoinedStringTest, BehavesAsTheInternedString) {
    std::string literal = std::string("local lit = ") + Literal + "\n";
    struct Case {
        std::string source;
        std::string printed;
    } cases[] = {
        {built("s") + literal + "print(s == lit, s != lit, lit == s, strlen(s))", "10150\n"},
        {built("s") + built("u") + "print(s == u, s != u)", "10\n"},
        {built("s") + literal + "local t = {}\nt[s] <- 5\nprint(t[lit])", "5\n"},
        {built("s") + literal + "local t = {}\nt[lit] <- 6\nprint(t[s])", "6\n"},
        {built("s") + built("u") + "local t = {}\nt[s] <- 7\nt[u] <- 8\nprint(t[s], sizeof(t))", "81\n"},
        {built("s") + literal + "print(arrayfind([1, lit, 3], s), arrayfind([s], lit))", "10\n"},
        {built("s") + "print(match (s) { \"x\": 1\n" + Literal + ": 2\ndefault: 3 })", "2\n"},
        {built("s") + literal + "local t = {}\nt[lit] <- 1\nt[s] <- 2\nprint(sizeof(t), t[lit])", "12\n"},
        {built("s") + "print(s + \"\" == s, strslice(s, 0, 4) == \"abcd0\")", "11\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printedBy(c.source), c.printed) << c.source;
}

TEST_F(JoinedStringTest, IterationOrderIsThatOfInternedKeys) {
    // The same keys, once literal and once built, in the same insertion order: the hash that
    // places them is the same, so is the order.
    std::string keys;
    for (int i = 0; i < 12; i++)
        keys += std::string(i > 0 ? ", " : "") + "\"key number " + std::to_string(i) +
                " that is long enough to be built\"";
    std::string source = "local names = [" + keys +
                         "]\n"
                         "local literal = {}\nlocal joined = {}\n"
                         "foreach (local name in names) {\n"
                         "    literal[name] <- 1\n"
                         "    local piece = strslice(name, 0, 10)\n"
                         "    joined[piece + strslice(name, 11, strlen(name) - 1)] <- 1\n"
                         "}\n"
                         "local a = \"\"\nlocal b = \"\"\n"
                         "foreach (local k, v in literal) { a = a + k + \";\" }\n"
                         "foreach (local k, v in joined) { b = b + k + \";\" }\n"
                         "print(a == b, sizeof(joined))";
    EXPECT_EQ(printedBy(source), "112\n");
}

TEST_F(JoinedStringTest, ChainedAdditionsGiveTheStepByStepText) {
    const std::string locals = "local a = \"head\"\nlocal i = 7\nlocal f = 2.5\nlocal n = null\n"
                               "local x = \"x\"\nlocal y = \"y\"\nlocal e = \"e\"\n"
                               "local long = \"0123456789012345678901234567890123456789\"\n";
    std::string many = "e";
    for (int k = 0; k < 33; k++)
        many += " + e";
    struct Case {
        std::string source;
        std::string printed;
    } cases[] = {
        {"print(a + i + f + n + [1, 2] + \"tail\")", "head72.5(null)(array)tail\n"},
        {"print(long + \"x\" + i, strlen(long + x + y))", "0123456789012345678901234567890123456789x742\n"},
        {"local s = \"\"\nfor (local k = 0 .. 12) { s = s + \"ab\" + k }\nprint(s)",
         "ab0ab1ab2ab3ab4ab5ab6ab7ab8ab9ab10ab11ab12\n"},
        // A short result is the interned string, a long one equals and finds its twin.
        {"local t = {}\nt[\"headxy\"] <- 1\nt[long + \"xy\"] <- 2\nprint(t[a + x + y], t[long + x + y])",
         "12\n"},
        {"local u = long + x + y\nprint(u == long + \"xy\", u == long + x + \"y\")", "11\n"},
        // A table's text runs its script in order between the other operands.
        {"local tt = { _tostring = function() { return \"TT\" } }\nprint(a + x + tt + y)", "headxTTy\n"},
        // More operands than one join takes, and number additions that stay numbers.
        {"local m = " + many + "\nprint(strlen(m), m == strslice(m, 0, 33))", "341\n"},
        {"print(a + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11, 1 + 2 + 3)", "head12345678910116\n"},
        // The step that meets an operand that does not append fails as before.
        {"local c = function() { return 1 }\nprint(a + x + c + y)", " !+ between 'string' and 'closure' (3)"},
        {"local c = function() { return 1 }\nprint(a + c + x + y)", " !+ between 'string' and 'closure' (3)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printedBy(locals + c.source), c.printed) << c.source;
}

TEST_F(JoinedStringTest, ChainedAdditionsMakeOneStringOutsideTheTable) {
    StringTable* strings = currentStringTable();
    ASSERT_NE(strings, nullptr);
    const std::string locals =
        "local long = strslice(\"0123456789012345678901234567890123456789ab\", 0, 40)\n"
        "local x = strslice(\"xz\", 0, 0)\nlocal y = strslice(\"yz\", 0, 0)\n";
    int32_t outsideBefore = strings->outsideCount();
    EXPECT_EQ(printedBy(locals + "local u = long + x + y + x + y\nprint(strlen(u))"), "45\n");
    EXPECT_EQ(strings->outsideCount(), outsideBefore + 1) << "no string for the steps between";

    // A table's text is made between the steps, so those steps stay separate strings.
    outsideBefore = strings->outsideCount();
    EXPECT_EQ(printedBy(locals + "local t = { _tostring = function() { return \"T\" } }\n"
                                 "local u = long + x + t + y\nprint(strlen(u))"),
              "44\n");
    EXPECT_EQ(strings->outsideCount(), outsideBefore + 3);
}

TEST_F(JoinedStringTest, TheTableTakesThemInAsKeysAndFreesTheRest) {
    StringTable* strings = currentStringTable();
    ASSERT_NE(strings, nullptr);
    collectGarbage(vm, nullptr, 0);
    int32_t countBefore = strings->count();
    int32_t outsideBefore = strings->outsideCount();
    String* shortJoin = strings->join("ab", 2, "cd", 2);
    EXPECT_TRUE(shortJoin->interned);
    EXPECT_EQ(shortJoin, internString("abcd"));

    std::string head(20, 'x');
    std::string tail(20, 'y');
    String* first = strings->join(head.data(), 20, tail.data(), 20);
    String* twin = strings->join(head.data(), 20, tail.data(), 20);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->interned);
    EXPECT_NE(first, twin);
    EXPECT_EQ(strings->outsideCount(), outsideBefore + 2);
    EXPECT_TRUE(valuesEqual(Value::makeString(first), Value::makeString(twin)));
    EXPECT_EQ(first->hash(), static_cast<uint32_t>(sourceHash((head + tail).data(), 40)));

    EXPECT_EQ(strings->intern(first), first) << "no twin in the table: the string itself joins it";
    EXPECT_TRUE(first->interned);
    EXPECT_EQ(strings->count(), countBefore + 2) << "abcd and the string that joined";
    EXPECT_EQ(strings->intern(twin), first) << "the interned twin";
    EXPECT_FALSE(twin->interned);
    EXPECT_EQ(internString((head + tail).c_str()), first);
    EXPECT_EQ(strings->outsideCount(), outsideBefore + 1);

    // Nothing holds them: the collector frees them all, the one outside included.
    collectGarbage(vm, nullptr, 0);
    EXPECT_EQ(strings->outsideCount(), outsideBefore);
    EXPECT_EQ(strings->count(), countBefore);
}

} // namespace

// The interpreter's fast paths against the general rules they shortcut: calls that reuse the
// activations of returned calls and switch frames without leaving the loop, the int and float
// operators done in place (also when a pushed operand goes straight into its operator and a
// comparison straight into its jump), and compound assignments on numbers.
#include "tests/sprig/vm/SprigScriptTest.h"

#include <string>
#include <vector>

namespace {

class FastPathTest : public SprigScriptTest {};

TEST_F(FastPathTest, ClosuresKeepTheirFramesWhileOtherCallsReuseReturnedOnes) {
    Sprig::Value result = run(R"(
function makeCounter(start) {
    local count = start
    return function() {
        count += 1
        return count
    }
}
function square(x) {
    return x * x
}
local counters = [makeCounter(0), makeCounter(10), makeCounter(100)]
local total = 0
for (local round = 0 .. 9) {
    foreach (local counter in counters) {
        total += square(2)
        counter()
    }
}
return "" + counters[0]() + "," + counters[1]() + "," + counters[2]() + "," + total
)");
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(result.type, Sprig::TypeString);
    EXPECT_STREQ(Sprig::valueText(result), "11,21,111,120");
}

TEST_F(FastPathTest, DeepCallsReturnThroughEveryFrame) {
    Sprig::Value result = run(R"(
function depth(n) {
    if (n == 0) return 0
    return depth(n - 1) + 1
}
return depth(90) * 1000 + depth(3)
)");
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(result.type, Sprig::TypeInt);
    EXPECT_EQ(result.intValue(), 90003);
}

TEST_F(FastPathTest, ScriptsRunFromANativeInsideACallReturnToIt) {
    // print runs _tostring on the calling thread, which calls a further function, all inside a
    // call of the script.
    run(R"(
function label(x) {
    return "v" + x
}
function show() {
    local t = {
        function _tostring() {
            return label(3)
        }
    }
    print(t, label(4))
    return 1
}
show()
)");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(printed(), "v3v4\n");
}

TEST_F(FastPathTest, AnErrorAfterReturnedCallsStopsTheScript) {
    run(R"(
function one() {
    return 1
}
local a = one() + one()
local t = null
print(t.x)
print("not reached")
)");
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_EQ(printed(), "");
}

struct OperatorCase {
    const char* source;
    int32_t type;
    // The int, or the float as an int when type is float (values are exact).
    int32_t value;
};

TEST_F(FastPathTest, OperatorsOnLocalsAndConstantsFollowTheGeneralRules) {
    const std::vector<OperatorCase> cases = {
        {"local a = 7\nreturn a / 2", Sprig::TypeInt, 3},
        {"local a = -7\nreturn a / 2", Sprig::TypeInt, -3},
        {"local a = -7\nreturn a % 2", Sprig::TypeInt, -1},
        {"local a = 7\nreturn a / -1", Sprig::TypeInt, -7},
        {"local a = 7\nlocal b = -1\nreturn a % b", Sprig::TypeInt, 0},
        {"local a = 2147483647\nreturn a + 1", Sprig::TypeInt, -2147483647 - 1},
        {"local a = 1\nreturn a << 33", Sprig::TypeInt, 2},
        {"local a = -8\nlocal b = 1\nreturn a >> b", Sprig::TypeInt, -4},
        {"local a = 6\nreturn a & 3", Sprig::TypeInt, 2},
        {"local a = 6\nreturn a | 1", Sprig::TypeInt, 7},
        {"local a = 5\nreturn a < 6", Sprig::TypeInt, 1},
        {"local a = 5\nlocal b = 4\nreturn a <= b", Sprig::TypeInt, 0},
        {"local a = 5\nlocal b = 2.0\nreturn a < b", Sprig::TypeFloat, 0},
        {"local a = 1.5\nreturn a >= 1", Sprig::TypeFloat, 1},
        {"local a = 1.5\nreturn a * 2", Sprig::TypeFloat, 3},
        {"local a = 6\nlocal b = 2.0\nreturn a / b", Sprig::TypeFloat, 3},
        {"local a = 3\nif (a > 2) return 1\nreturn 0", Sprig::TypeInt, 1},
        {"local a = 3\nif (a > 2.5) return 1\nreturn 0", Sprig::TypeInt, 1},
        {"local a = 3\nwhile (a != 0) {\n    a--\n}\nreturn a", Sprig::TypeInt, 0},
        {"local a = 3\nlocal b = a == 3.0\nreturn b", Sprig::TypeInt, 1},
        {"local x = 1\nx += 0.5\nreturn x * 2", Sprig::TypeFloat, 3},
        {"local x = 2\nx *= 3\nreturn x", Sprig::TypeInt, 6},
        {"local x = 2.5\nx -= 1\nreturn x * 2", Sprig::TypeFloat, 3},
        {"local x = 2\nreturn ++x", Sprig::TypeInt, 3},
    };
    for (const OperatorCase& c : cases) {
        errors().clear();
        Sprig::Value result = run(c.source);
        EXPECT_TRUE(errors().empty()) << c.source;
        ASSERT_EQ(result.type, c.type) << c.source;
        if (c.type == Sprig::TypeFloat) {
            EXPECT_EQ(result.floatValue(), static_cast<float>(c.value)) << c.source;
        } else {
            EXPECT_EQ(result.intValue(), c.value) << c.source;
        }
    }
}

TEST_F(FastPathTest, ZeroDivisorsStillFail) {
    for (const char* source : {"local a = 5\nreturn a % 0", "local a = 5\nreturn a / 0",
                               "local a = 5\nreturn a / 0.0", "local a = 5.0\nlocal z = 0\nreturn a / z"}) {
        errors().clear();
        Sprig::Value result = run(source);
        EXPECT_EQ(errors().size(), 1u) << source;
        EXPECT_EQ(result.type, Sprig::TypeNull) << source;
    }
}

} // namespace

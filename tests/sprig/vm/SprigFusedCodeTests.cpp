// The interpreter's fused instruction runs against the same operations run word by word: every
// operator on every kind of operand through each fused shape (pushes of locals and constants
// feeding an operator, the operator feeding a store, a push or a conditional jump, both operands
// already on the stack), the counting loop's step and test, constant-key indexing and method
// lookup, jumps into the middle of a fused run, a native bound at a call next to fused words,
// errors raised inside a fused run and a breakpoint right after one.
#include "tests/sprig/vm/SprigScriptTest.h"
#include "tests/sprig/vm/SprigVMTest.h"

#include "sprig/vm/SprigDecodedCode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs scripts and records each error's message with its line, so the outcomes of fused and
// word-by-word runs can be compared as text.
class FusedCodeTest : public SprigScriptTest {
protected:
    // A reported error's message and the line the engine gave for it.
    struct FusedCodeError {
        std::string message;
        int32_t line;
    };

    // Replaces the base error callback so each error lands both in errors(), which outcome reads,
    // and in reported() with its line.
    void SetUp() override {
        SprigScriptTest::SetUp();
        reported().clear();
        // A null message is stored as an empty string in both lists.
        vm->setErrorCallback([](Sprig::Thread*, const char* message, const char*, int32_t line) {
            errors().push_back(message != nullptr ? message : "");
            reported().push_back({message != nullptr ? message : "", line});
        });
    }

    // A function-local static so the captureless callback can append to it; cleared in SetUp and
    // before each case that reads it.
    static std::vector<FusedCodeError>& reported() {
        static std::vector<FusedCodeError> list;
        return list;
    }

    // What a run returned as text (its returned string, else "<type>") and its first error.
    std::string outcome(const std::string& source) {
        errors().clear();
        Sprig::Value result = run(source);
        // A result that is not a string becomes "<not a string>", so failing runs are told apart
        // only by their errors.
        std::string text = result.type == Sprig::TypeString ? Sprig::valueText(result) : "<not a string>";
        // The first error joins the text, so two runs agree only with the same value and the same
        // first error.
        if (!errors().empty()) text += " error: " + errors().front();
        return text;
    }
};

// The operands of a script that computes "a OP b" through every fused shape, or through stack
// values only, which run word by word. The left operand is X, the right Y; b is always Y.
std::string fusedCodeShapes(const std::string& op, const std::string& x, const std::string& y, bool fused) {
    // In the fused script a and b are parameters, so pushes of locals feed the operator. In the
    // plain one every operand is read from array v, which leaves nothing for the fused shapes to
    // join.
    const std::string a = fused ? "a" : "v[0]";
    const std::string b = fused ? "b" : "v[1]";
    // k splices Y into the source as a literal, giving the constant-operand shape.
    const std::string k = fused ? y : "v[1]";
    // top puts a call's result on the stack as the left operand; both puts both operands there.
    const std::string top = fused ? "id(a)" : "v[0]";
    const std::string both = fused ? "id(a) " + op + " id(b)" : "(v[0] " + op + " v[1])";
    // Appends the expression's value and a comma to out.
    auto step = [&](const std::string& expression) {
        return "    out += \"\" + (" + expression + ") + \",\"\n";
    };
    int storedCount = 0;
    // Stores the expression in a fresh local r0, r1 and so on, then appends it with a comma.
    auto stored = [&](const std::string& expression) {
        const std::string name = "r" + std::to_string(storedCount++);
        return "    local " + name + " = " + expression + "\n    out += \"\" + " + name + " + \",\"\n";
    };
    std::string source = "function id(v) {\n    return v\n}\nfunction shapes(a, b) {\n    local v = [a, b]\n"
                         "    local out = \"\"\n";
    // The fused script first stores four results, from left a or id(a) and right b or the
    // constant, then the stack-only shape. It then keeps the same four on the stack as array
    // elements. Last, four conditional jumps add 1, 2, 4 and 8 to j.
    if (fused) {
        // The result stored in a local, kept on the stack and tested by a jump.
        for (const std::string& left : {a, top})
            for (const std::string& right : {b, k})
                source += stored(left + " " + op + " " + right);
        source += stored(both);
        source += "    local arr = [" + a + " " + op + " " + b + ", " + a + " " + op + " " + k + ", " + top +
                  " " + op + " " + b + ", " + top + " " + op + " " + k + "]\n";
        source += "    out += \"\" + arr[0] + \",\" + arr[1] + \",\" + arr[2] + \",\" + arr[3] + \",\"\n";
        source += "    local j = 0\n    if (" + a + " " + op + " " + b + ") j += 1\n    if (" + a + " " + op +
                  " " + k + ") j += 2\n    if (" + top + " " + op + " " + b + ") j += 4\n    if (" + top +
                  " " + op + " " + k + ") j += 8\n";
    } else {
        // The plain script gives five values, then four in one expression, then four tests. This
        // matches the fused script value for value, so with 7 < 3 both give "0,0,0,0,0,0,0,0,0,0".
        const std::string plain = "(" + a + " " + op + " " + b + ")";
        for (int i = 0; i < 5; i++)
            source += step(plain);
        source += "    out += \"\" + " + plain + " + \",\" + " + plain + " + \",\" + " + plain +
                  " + \",\" + " + plain + " + \",\"\n";
        source += "    local j = 0\n    if " + plain + " j += 1\n    if " + plain + " j += 2\n    if " +
                  plain + " j += 4\n    if " + plain + " j += 8\n";
    }
    // Calling shapes makes X and Y its parameters a and b; Y also appears as the literal k.
    source += "    return out + j\n}\nreturn shapes(" + x + ", " + y + ")\n";
    return source;
}

// Runs every operator on every pair both ways and expects the same values and first error.
TEST_F(FusedCodeTest, EveryOperatorAndOperandKindGivesWhatTheWordsGiveOneByOne) {
    const char* const operators[] = {
        "+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&", "|", "<<", ">>"};
    struct Operands {
        const char* x;
        const char* y;
    };
    // The pairs reach the int limits, a shift of 33, zero divisors and mixed int and float, with
    // strings, null and tables as operands.
    const Operands pairs[] = {
        {"7", "3"},          {"-7", "3"},           {"3", "-7"},        {"0", "0"},
        {"2147483647", "1"}, {"-2147483648", "-1"}, {"65536", "65536"}, {"1", "33"},
        {"1.5", "0.25"},     {"0.25", "1.5"},       {"-0.5", "0.5"},    {"0.0", "0.0"},
        {"3", "0.5"},        {"0.5", "3"},          {"2", "2.0"},       {"\"ab\"", "3"},
        {"3", "\"ab\""},     {"\"ab\"", "\"cd\""},  {"null", "1"},      {"1", "null"},
        {"null", "null"},    {"{}", "1"},           {"1", "{}"},
    };
    for (const char* op : operators) {
        for (const Operands& pair : pairs) {
            SCOPED_TRACE(std::string(pair.x) + " " + op + " " + pair.y);
            const std::string fused = outcome(fusedCodeShapes(op, pair.x, pair.y, true));
            // The plain script runs the same operations word by word; its text is the reference.
            const std::string plain = outcome(fusedCodeShapes(op, pair.x, pair.y, false));
            EXPECT_EQ(fused, plain);
        }
    }
}

// A loop stepping a local up or down by one and testing it against a constant limit, or the same
// loop on an array element, which runs word by word.
std::string fusedCodeLoop(const std::string& op, const std::string& start, bool up, const std::string& limit,
                          bool fused) {
    // The fused loop tests local i against the limit and steps it with ++ or --; the plain one
    // does the same on v[0] through plain assignments.
    const std::string i = fused ? "i" : "v[0]";
    const std::string stepped = fused ? (up ? "i++" : "i--") : (up ? "v[0] = v[0] + 1" : "v[0] = v[0] - 1");
    // n is capped: after the 41st pass the loop breaks, so a test that never turns false still
    // ends. Start 0 going up with "<" and limit 10 gives "10,10".
    return "local v = [" + start + "]\nlocal i = " + start + "\nlocal n = 0\nwhile (" + i + " " + op + " " +
           limit + ") {\n    n += 1\n    if (n > 40) break\n    " + stepped +
           "\n}\nreturn \"\" + n + \",\" + " + i + "\n";
}

TEST_F(FusedCodeTest, LoopsTestingACounterGiveWhatTheWordsGiveOneByOne) {
    struct Loop {
        const char* start;
        bool up;
        const char* limit;
    };
    // Starts and limits mix int and float, reach the int maximum, set start equal to limit, and
    // include a string limit and a null start.
    const Loop loops[] = {
        {"0", true, "10"},    {"10", false, "0"},          {"5", true, "5"},
        {"0", true, "10.5"},  {"0.5", true, "5"},          {"2147483640", true, "2147483647"},
        {"-3", false, "-3"},  {"-2147483647", false, "0"}, {"0", true, "\"ab\""},
        {"null", false, "0"},
    };
    for (const char* op : {"<", ">", "<=", ">=", "==", "!="}) {
        for (const Loop& loop : loops) {
            SCOPED_TRACE(std::string(loop.start) + " " + op + " " + loop.limit + (loop.up ? " up" : " down"));
            const std::string fused = outcome(fusedCodeLoop(op, loop.start, loop.up, loop.limit, true));
            const std::string plain = outcome(fusedCodeLoop(op, loop.start, loop.up, loop.limit, false));
            EXPECT_EQ(fused, plain);
        }
    }
}

// "(x op1 y) op2 z" with its first result on the stack and z a local or a constant, stored or
// kept on the stack; or the same on array elements, which runs word by word.
std::string fusedCodeChain(const std::string& first, const std::string& second, const std::string& x,
                           const std::string& y, const std::string& z, bool fused) {
    // Both operands of the first operator come from id calls, so its result sits on the stack; the
    // second operand is local c or the literal Z.
    const std::string left =
        fused ? "(id(a) " + first + " id(b)) " + second + " " : "(v[0] " + first + " v[1]) " + second + " ";
    const std::string local = fused ? left + "c" : left + "v[2]";
    const std::string constant = fused ? left + z : left + "v[2]";
    // r0 and r1 are stored results, and arr keeps the same two on the stack; with 7, 3, 5 and +
    // then *, all four read 50.
    return "function id(v) {\n    return v\n}\nlocal a = " + x + "\nlocal b = " + y + "\nlocal c = " + z +
           "\nlocal v = [a, b, c]\nlocal r0 = " + local + "\nlocal r1 = " + constant + "\nlocal arr = [" +
           local + ", " + constant + "]\nreturn \"\" + r0 + \",\" + r1 + \",\" + arr[0] + \",\" + arr[1]\n";
}

TEST_F(FusedCodeTest, ChainedOperatorsGiveWhatTheWordsGiveOneByOne) {
    struct Operands {
        const char* x;
        const char* y;
        const char* z;
    };
    const Operands triples[] = {
        {"7", "3", "5"},      {"2147483647", "1", "3"}, {"-7", "3", "-2"},  {"7", "3", "0"},
        {"1.5", "0.25", "2"}, {"3", "0.5", "2"},        {"2", "2", "0.5"},  {"\"ab\"", "3", "1"},
        {"1", "2", "\"x\""},  {"null", "1", "1"},       {"1", "2", "null"},
    };
    // Twelve pairs of first and second operators, each run on every triple.
    for (const char* first : {"+", "-", "*"}) {
        for (const char* second : {"+", "-", "*", "%"}) {
            for (const Operands& t : triples) {
                SCOPED_TRACE(std::string("(") + t.x + " " + first + " " + t.y + ") " + second + " " + t.z);
                const std::string fused = outcome(fusedCodeChain(first, second, t.x, t.y, t.z, true));
                const std::string plain = outcome(fusedCodeChain(first, second, t.x, t.y, t.z, false));
                EXPECT_EQ(fused, plain);
            }
        }
    }
}

// Compiles small scripts without running them. Decoding the root function must yield each fused
// record kind of the operator's group.
TEST_F(FusedCodeTest, CommonOperatorsHaveKindsOfTheirOwnInEveryShape) {
    using namespace Sprig;
    struct Operator {
        const char* text;
        int index;
        bool comparison;
    };
    // index is the operator's place within its own family, used to find its group of kinds: + to %
    // for arithmetic, < to != for comparisons.
    const Operator operators[] = {{"+", 0, false}, {"-", 1, false}, {"*", 2, false}, {"%", 3, false},
                                  {"<", 0, true},  {">", 1, true},  {"<=", 2, true}, {">=", 3, true},
                                  {"==", 4, true}, {"!=", 5, true}};
    for (const Operator& op : operators) {
        SCOPED_TRACE(op.text);
        const std::string o = std::string(" ") + op.text + " ";
        std::string source = "function id(v) {\n    return v\n}\nlocal a = 7\nlocal b = 3\n";
        // Comparisons appear as if conditions, so they feed a conditional jump in four operand
        // shapes.
        if (op.comparison) {
            source += "local j = 0\nif (a" + o + "b) j += 1\nif (a" + o + "3) j += 1\nif (id(a)" + o +
                      "b) j += 1\nif (id(a)" + o + "3) j += 1\n";
        } else {
            // Arithmetic results are stored in locals in five shapes and kept on the stack as
            // array elements in four.
            source += "local r0 = a" + o + "b\nlocal r1 = a" + o + "3\nlocal r2 = id(a)" + o +
                      "b\nlocal r3 = id(a)" + o + "3\nlocal r4 = id(a)" + o + "id(b)\nlocal arr = [a" + o +
                      "b, a" + o + "3, id(a)" + o + "b, id(a)" + o + "3]\n";
        }
        // Compiled and loaded directly rather than run, so the root prototype's records can be
        // decoded and read.
        auto* compiler = PuxNew<Compiler>(this, nullptr, nullptr);
        compiler->setStages(parserStages());
        PuxData* unit = compiler->compile(source.c_str(), "kinds.sprig", 1);
        ASSERT_NE(unit, nullptr);
        FunctionProto* root = vm->loadUnit(unit);
        ASSERT_NE(root, nullptr);
        // Fills root->records. Only the root is scanned, so the shapes sit at the top level of the
        // script while id is a separate function.
        decodeCode(root);
        std::vector<int> found;
        for (const DecodedRecord& record : root->records)
            found.push_back(record.kind);
        // Kinds are laid out as a base plus one fixed-size group per operator; for example, <=
        // starts at DecodedFixedComparison + 2 * DecodedComparisonGroup.
        const int first = op.comparison ? DecodedFixedComparison + op.index * DecodedComparisonGroup
                                        : DecodedFixedArithmetic + op.index * DecodedArithmeticGroup;
        // A comparison's loop form is made from words the optimizer joins (see the counting loops
        // below).
        const int size = op.comparison ? DecodedComparisonForLoop : DecodedArithmeticGroup;
        // Each kind of the range must occur at least once; the message gives its offset within the
        // group.
        for (int kind = first; kind < first + size; kind++)
            EXPECT_NE(std::find(found.begin(), found.end(), kind), found.end()) << "kind " << kind - first;
    }
}

TEST_F(FusedCodeTest, ChainedOperatorsHaveKindsOfTheirOwnInEveryShape) {
    using namespace Sprig;
    // Counts the pairs in loop order, so chain groups follow + then +, + then -, up to * then %; -
    // then * is pair 6.
    int pair = 0;
    for (const char* first : {"+", "-", "*"}) {
        for (const char* second : {"+", "-", "*", "%"}) {
            SCOPED_TRACE(std::string(first) + " then " + second);
            auto* compiler = PuxNew<Compiler>(this, nullptr, nullptr);
            compiler->setStages(parserStages());
            // Only the fused script is compiled; its kinds must cover a whole group of
            // DecodedChainGroup kinds.
            PuxData* unit = compiler->compile(fusedCodeChain(first, second, "7", "3", "5", true).c_str(),
                                              "chains.sprig", 1);
            ASSERT_NE(unit, nullptr);
            FunctionProto* root = vm->loadUnit(unit);
            ASSERT_NE(root, nullptr);
            decodeCode(root);
            std::vector<int> found;
            for (const DecodedRecord& record : root->records)
                found.push_back(record.kind);
            const int group = DecodedFixedChain + pair * DecodedChainGroup;
            for (int kind = group; kind < group + DecodedChainGroup; kind++)
                EXPECT_NE(std::find(found.begin(), found.end(), kind), found.end())
                    << "kind " << kind - group;
            pair++;
        }
    }
}

TEST_F(FusedCodeTest, ScriptsThroughFusedRunsGiveTheirResults) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    // Ranges include both ends: 0 .. 9 sums to 45, and 5 .. 4 runs twice, counting down. A counter
    // changed in the body carries the change into the next step, so 0, 1, 3, 7 and 15 sum to 26.
    // The ternary's branches meet at the + 10, so a jump lands inside what would be a fused run.
    // s[1] of "hey" gives the character code 101.
    const Case cases[] = {
        {"counting loop", "local s = 0\nfor (local i = 0 .. 9) {\n    s += i\n}\nreturn \"\" + s", "45"},
        {"counting loop down", "local s = 0\nfor (local i = 5 .. 4) {\n    s += 1\n}\nreturn \"\" + s", "2"},
        {"float counter", "local s = 0.0\nfor (local i = 0.5 .. 3) {\n    s += i\n}\nreturn \"\" + s", "4.5"},
        {"float limit", "local s = 0\nfor (local i = 0 .. 2.5) {\n    s += i\n}\nreturn \"\" + s", "3"},
        {"counter changed in the body",
         "local s = 0\nfor (local i = 0 .. 20) {\n    s += i\n    i = i * 2\n}\nreturn \"\" + s", "26"},
        {"counter made a float in the body",
         "local s = 0.0\nfor (local i = 0 .. 4) {\n    s += i\n    i = i + 0.5\n}\nreturn \"\" + s", "4.5"},
        {"while loop on a local",
         "local n = 10\nlocal s = 0\nwhile (n > 0) {\n    s = s + n * 2\n    n = n - 3\n}\nreturn \"\" + s",
         "44"},
        {"a jump into the middle of a fused run",
         "local x = 5\nlocal r = (1 ? 1000 : x) + 10\nlocal q = (0 ? 1000 : x) + 10\nreturn \"\" + r + \",\" "
         "+ q",
         "1010,15"},
        {"a native bound at a call next to fused words",
         "local s = 0\nfor (local i = 0 .. 9) {\n    s = s + abs(i - 5)\n}\nreturn \"\" + s", "25"},
        {"constant keys of a table's own and its delegate's entries",
         "local base = {\n    k = 3\n}\nlocal t = {\n    w = 4\n}\nsetdelegate(t, base)\nreturn \"\" + t.w + "
         "t.k",
         "43"},
        {"methods found in the table and through its delegate",
         "local base = {\n    function twice() {\n        return this.n * 2\n    }\n}\nlocal t = {\n    n = "
         "5\n    "
         "function inc() {\n        return this.n + 1\n    }\n}\nsetdelegate(t, base)\nreturn \"\" + t.inc() "
         "+ "
         "\",\" + t.twice()",
         "6,10"},
        {"a table's text in an addition",
         "local t = {\n    function _tostring() {\n        return \"T\"\n    }\n}\nlocal s = \"a\"\nlocal r "
         "= s + "
         "t\nreturn r",
         "aT"},
        {"strings and arrays indexed by constants",
         "local s = \"hey\"\nlocal a = [4, 5]\nreturn \"\" + s[1] + \",\" + a[1]", "101,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.source), c.expected);
    }
}

TEST_F(FusedCodeTest, ErrorsInsideFusedRunsReportTheirLineAndMessage) {
    struct Case {
        const char* source;
        const char* message;
        int32_t line;
    };
    const Case cases[] = {
        {"local a = 7\nlocal b = {}\nlocal r = a + b\n", "+ between 'int' and 'table' (3)", 3},
        {"local a = 7\nlocal b = 0\n\nlocal r = a / b\n", "Divide by zero", 4},
        {"function id(v) {\n    return v\n}\nlocal a = 7\nlocal b = 0\nlocal r = id(a) % b\n", "Mod by zero",
         6},
        {"local a = {}\nlocal b = 1\nif (a < b) print(\"x\")\n", "< between 'table' and 'int' (3)", 3},
        {"local a = \"s\"\nlocal b = null\nfor (local i = 0 .. 3) {\n    local r = b - a\n}\n",
         "- between 'null' and 'string' (3)", 4},
        {"local t = {}\nlocal v = t.missing\n", "Can't find index missing.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        reported().clear();
        run(c.source);
        // Exactly one report per script: the first error stops the run, even inside the loop.
        ASSERT_EQ(reported().size(), 1u);
        EXPECT_EQ(reported()[0].message, c.message);
        EXPECT_EQ(reported()[0].line, c.line);
    }
}

// Builds functions word by word, so the tests control exactly which words stand next to each
// other.
class FusedCodeAsmTest : public SprigVMTest {};

TEST_F(FusedCodeAsmTest, BreakpointRightAfterAFusedRunStopsWithItsResultStored) {
    using namespace Sprig;
    using namespace Asm;
    // Static so the captureless hook can count; reset because it outlives each run.
    static int32_t fusedCodeStops;
    fusedCodeStops = 0;
    // The hook counts each stop; with it returning true, the call ends in ThreadBreakpoint as
    // checked below.
    breakpointHook = [](Thread*, const char*, int32_t, const char*) {
        fusedCodeStops++;
        return true;
    };
    TestFunction f("fusedstop");
    f.parameters = 1;
    f.locals = 3;
    int32_t ten = f.constInt(10);
    // local 2 = local 1 + 10, a breakpoint, then local 2 * local 2 returned.
    f.code = {op1(OP_PUSH_LOCAL, 1),  op1(OP_PUSH_CONST, ten), op1(OP_MATH, MATH_ADD),
              op1(OP_STORE_LOCAL, 2), OP_BREAKPOINT,           op1(OP_PUSH_LOCAL, 2),
              op1(OP_PUSH_LOCAL, 2),  op1(OP_MATH, MATH_MUL),  ret(1)};
    f.lines = {{1, 0, 4}, {2, 4, 5}, {3, 5, 9}};
    FunctionProto* prototype = load({&f});
    Thread* thread = newThread();
    Value result;
    // The parameter 2 makes local 2 equal 2 + 10 = 12 before the breakpoint.
    EXPECT_EQ(callFunction(prototype, {Value::makeInt(2)}, &result, thread), ThreadBreakpoint);
    EXPECT_EQ(fusedCodeStops, 1);
    ASSERT_GE(thread->frameCount, 1);
    FunctionClosure* frame = thread->frames[thread->frameCount - 1];
    // Five is one past the breakpoint word at 4, so the store before it has been done.
    EXPECT_EQ(frame->instructionPointer - frame->codeStart, 5) << "stopped after the breakpoint word";
    expectInt(frame->locals[2], 12);
    // The records were made for every word; the breakpoint keeps its own.
    ASSERT_EQ(prototype->records.size(), prototype->code.size());
    EXPECT_EQ(prototype->records[4].kind, OP_BREAKPOINT);
    // Kinds past the last opcode are fused kinds.
    EXPECT_GT(prototype->records[0].kind, DecodedOpcodeCount - 1) << "the push, add and store are fused";
    // Resuming runs the multiply and return without stopping again, so the count stays 1.
    EXPECT_EQ(thread->run(0), ThreadFinished);
    EXPECT_EQ(fusedCodeStops, 1);
}

// A loop's step whose jump goes back to the step itself, or to another step that jumps back to
// it, is not a counting loop's test: making its records must not chase the jumps round forever.
TEST_F(FusedCodeAsmTest, StepsJumpingBackToStepsDecodeAndRun) {
    using namespace Sprig;
    using namespace Asm;
    struct Case {
        const char* name;
        std::vector<uint32_t> loop;
    };
    // Local 1 is the parameter; local 2 is stepped. Both loops start at word 2 and the return
    // follows them; a parameter of 0 jumps past the loop.
    const Case cases[] = {
        {"a step jumping to itself", {op12(OP_ADD_LOCAL, 0, 2), jump(OP_JUMP, -2)}},
        {"two steps jumping to each other",
         {op12(OP_ADD_LOCAL, 0, 2), jump(OP_JUMP, 0), op12(OP_ADD_LOCAL, 0, 2), jump(OP_JUMP, -4)}},
    };
    // Jump offsets count from the word after the jump. In the first case, -2 at word 3 returns to
    // word 2. In the second, 0 at word 3 goes to word 4, and -4 at word 5 goes back to word 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFunction f("fusedselfstep");
        f.parameters = 1;
        f.locals = 3;
        const int32_t one = f.constInt(1);
        // The steps add constant 0 to local 2 by index, so the constant 1 must be the first one
        // made.
        ASSERT_EQ(one, 0);
        // The conditional jump skips exactly the loop's words, landing on the push of local 1
        // before the return.
        f.code = {op1(OP_PUSH_LOCAL, 1), jump(OP_JUMP_FALSE, static_cast<int32_t>(c.loop.size()))};
        f.code.insert(f.code.end(), c.loop.begin(), c.loop.end());
        f.code.push_back(op1(OP_PUSH_LOCAL, 1));
        f.code.push_back(ret(1));
        f.lines = {{1, 0, static_cast<int32_t>(f.code.size())}};
        FunctionProto* prototype = load({&f});
        ASSERT_NE(prototype, nullptr);
        Value result;
        // With 0 the loop, which has no exit, is never entered, yet its records must still be
        // made; the call returns the parameter.
        EXPECT_EQ(callFunction(prototype, {Value::makeInt(0)}, &result, newThread()), ThreadReturned);
        expectInt(result, 0);
        ASSERT_EQ(prototype->records.size(), prototype->code.size());
        // The step at word 2 takes the step-and-jump kind, not a counting loop's test kind.
        EXPECT_EQ(prototype->records[2].kind, DecodedAddLocalJump);
    }
}

} // namespace

namespace {

// Runs hand-built counting loops twice for each comparison and start. Once the step stands
// directly before the jump back, which decodes as the comparison's loop kind; once a NOP stands
// between them and keeps the words apart.
TEST_F(FusedCodeAsmTest, CountingLoopsOfEveryComparisonGiveWhatTheWordsGiveOneByOne) {
    using namespace Sprig;
    using namespace Asm;
    struct Loop {
        Value start;
        int32_t step;
        Value limit;
    };
    const Loop loops[] = {
        {Value::makeInt(0), 1, Value::makeInt(10)},
        {Value::makeInt(10), -1, Value::makeInt(0)},
        {Value::makeInt(5), 3, Value::makeInt(5)},
        {Value::makeInt(0), 1, Value::makeFloat(10.5f)},
        {Value::makeFloat(0.5f), 1, Value::makeInt(5)},
        {Value::makeInt(2147483640), 3, Value::makeInt(2147483647)},
        {Value::makeInt(-2147483647), -2, Value::makeInt(0)},
        {Value::makeInt(-3), -1, Value::makeInt(-3)},
    };
    // Ordered as the comparison groups are, so index c picks the group of the same operator.
    const int32_t comparisons[] = {MATH_LT, MATH_GT, MATH_LE, MATH_GE, MATH_EQ, MATH_NE};
    for (size_t c = 0; c < std::size(comparisons); c++) {
        for (const Loop& loop : loops) {
            SCOPED_TRACE(std::string(mathCodeName(comparisons[c])) + " step " + std::to_string(loop.step));
            Value results[2];
            for (int fused = 0; fused < 2; fused++) {
                // Local 1 the counter, local 2 n: n = 0; while (counter OP limit) { n++; if (n > 40) break;
                // counter += step } return n * 1000 + counter. The plain run has a word between the step and
                // the jump back.
                TestFunction f(fused != 0 ? "fusedloop" : "plainloop");
                f.parameters = 1;
                f.locals = 3;
                const int32_t zero = f.constInt(0);
                const int32_t one = f.constInt(1);
                const int32_t forty = f.constInt(40);
                const int32_t thousand = f.constInt(1000);
                // The step is a constant added to local 1 by OP_ADD_LOCAL; the limit is an int or
                // float constant to match the case.
                const int32_t step = f.constInt(loop.step);
                const int32_t limit = loop.limit.type == TypeInt ? f.constInt(loop.limit.intValue())
                                                                 : f.constFloat(loop.limit.floatValue());
                // The NOP makes the forward jumps land one word later and the backward jump reach
                // one word further.
                const int32_t gap = fused != 0 ? 0 : 1;
                // Offsets count from the next word. The JUMP_FALSE at word 5 goes to 6 + 7 = 13,
                // the exit, and the jump back at word 12 goes to 13 - 11 = 2, the test.
                f.code = {op1(OP_PUSH_CONST, zero),    op1(OP_STORE_LOCAL, 2),
                          op1(OP_PUSH_LOCAL, 1),       op1(OP_PUSH_CONST, limit),
                          math(comparisons[c]),        jump(OP_JUMP_FALSE, 7 + gap),
                          op12(OP_ADD_LOCAL, one, 2),  op1(OP_PUSH_LOCAL, 2),
                          op1(OP_PUSH_CONST, forty),   math(MATH_GT),
                          jump(OP_JUMP_TRUE, 2 + gap), op12(OP_ADD_LOCAL, step, 1)};
                if (gap != 0) f.code.push_back(OP_NOP);
                f.code.insert(f.code.end(),
                              {jump(OP_JUMP, -11 - gap), op1(OP_PUSH_LOCAL, 2), op1(OP_PUSH_CONST, thousand),
                               math(MATH_MUL), op1(OP_PUSH_LOCAL, 1), math(MATH_ADD), ret(1)});
                f.lines = {{1, 0, static_cast<int32_t>(f.code.size())}};
                FunctionProto* prototype = load({&f});
                ASSERT_NE(prototype, nullptr);
                // The result is n * 1000 + counter, e.g. 10010 for start 0, step 1 and < 10.
                EXPECT_EQ(callFunction(prototype, {loop.start}, &results[fused]), ThreadReturned);
                ASSERT_EQ(prototype->records.size(), prototype->code.size());
                // Word 11 is the step. When fused, it carries the comparison's loop kind, at
                // offset DecodedComparisonForLoop within the group.
                const int kind = prototype->records[11].kind;
                if (fused != 0) {
                    EXPECT_EQ(kind, DecodedFixedComparison + static_cast<int>(c) * DecodedComparisonGroup +
                                        DecodedComparisonForLoop);
                } else {
                    EXPECT_EQ(kind, OP_ADD_LOCAL);
                }
            }
            // Both runs must agree on type and raw payload.
            EXPECT_EQ(results[1].type, results[0].type);
            EXPECT_EQ(results[1].payload, results[0].payload);
        }
    }
}

} // namespace

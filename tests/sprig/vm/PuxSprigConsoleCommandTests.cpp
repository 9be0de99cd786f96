// The debug console's command interpreter on the script host: watch slots, running code, the
// debug windows' show flags, the trace switches and the warnings for what it does not know.
#include "tests/sprig/vm/PuxSprigHostTest.h"

#include "sprig/vm/PuxDebugWindowFlags.h"
#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/SprigThread.h"

#include <cstring>

namespace {

// Each test saves the trace hook after the host starts and restores it after the host stops. The
// watch slots, window flags and trace word are cleared both before and after every test.
class ConsoleCommandTest : public PuxSprigHostTest {
protected:
    void SetUp() override {
        PuxSprigHostTest::SetUp();
        // This runs after the base SetUp, so it captures the hook as the started host leaves it.
        // TraceTogglesWithTheHookInstalled asserts that this hook is non-null.
        savedHook = Sprig::traceHook;
        resetDebugState();
    }
    void TearDown() override {
        PuxSprigHostTest::TearDown();
        // Restoring the hook after the base TearDown keeps the null set by
        // TraceWithoutAHookOnlyTurnsOff from reaching later tests.
        Sprig::traceHook = savedHook;
        resetDebugState();
    }
    // Slots, flags and the trace word are process-wide; each test starts from nothing.
    static void resetDebugState() {
        // Only used, isExpression and the first byte of the name are cleared. A slot's old value
        // stays until a new watch fills it.
        for (PuxSprigWatchSlot& slot : PuxSprigWatchSlots) {
            slot.used = 0;
            slot.isExpression = 0;
            slot.name[0] = 0;
        }
        // Every show flag goes back to false.
        std::memset(PuxDebugWindowShown, 0, sizeof PuxDebugWindowShown);
        Sprig::traceFlags = 0;
    }

    // Reads a root variable by running code; global("x") runs "return x".
    int32_t global(const char* name) { return exec(std::string("return ") + name).intValue(); }
    // Gives (0, "") when nothing was logged, so comparisons fail plainly instead of calling back()
    // on an empty vector.
    std::pair<int32_t, std::string> lastLog() const {
        return console.logTexts.empty() ? std::make_pair(0, std::string()) : console.logTexts.back();
    }

    Sprig::TraceHook savedHook = nullptr;
};

// "@" and "watch" both watch a name. The value is read at watch time (7) and read again when the
// same name is watched again (9).
TEST_F(ConsoleCommandTest, AtWatchesANameInTheFirstFreeSlot) {
    exec("hp <- 7");
    PuxSprigConsoleCommand("@hp");
    const PuxSprigWatchSlot& slot = PuxSprigWatchSlots[0];
    EXPECT_EQ(slot.used, 1);
    EXPECT_EQ(slot.isExpression, 0);
    EXPECT_STREQ(slot.name, "hp");
    EXPECT_EQ(slot.value.type, Sprig::TypeInt);
    EXPECT_EQ(slot.value.intValue(), 7);
    // The same name again takes its own slot, not a new one.
    exec("hp = 9");
    PuxSprigConsoleCommand("watch hp");
    EXPECT_EQ(PuxSprigWatchSlots[0].value.intValue(), 9);
    EXPECT_EQ(PuxSprigWatchSlots[1].used, 0);
}

// After a through e fill every slot, a sixth name lands nowhere. No slot is evicted: slot 4 still
// holds e.
TEST_F(ConsoleCommandTest, ASixthDistinctWatchFindsNoSlot) {
    exec("a <- 1\nb <- 2\nc <- 3\nd <- 4\ne <- 5\nf <- 6");
    for (const char* name : {"a", "b", "c", "d", "e"})
        PuxSprigConsoleCommand((std::string("@") + name).c_str());
    for (int32_t i = 0; i < PuxSprigWatchSlotCount; i++)
        EXPECT_EQ(PuxSprigWatchSlots[i].used, 1) << i;
    PuxSprigConsoleCommand("@f");
    for (const PuxSprigWatchSlot& slot : PuxSprigWatchSlots)
        EXPECT_STRNE(slot.name, "f");
    EXPECT_STREQ(PuxSprigWatchSlots[4].name, "e");
}

// The parentheses make it an expression, and the slot keeps the whole text. No value is checked
// because list is not defined.
TEST_F(ConsoleCommandTest, AWatchThatLooksLikeACallIsAnExpression) {
    PuxSprigConsoleCommand("@count(list)");
    EXPECT_EQ(PuxSprigWatchSlots[0].used, 1);
    EXPECT_EQ(PuxSprigWatchSlots[0].isExpression, 1);
    EXPECT_STREQ(PuxSprigWatchSlots[0].name, "count(list)");
}

// A successful run logs nothing.
TEST_F(ConsoleCommandTest, BangRunsTheRestOfTheLine) {
    exec("x <- 0");
    PuxSprigConsoleCommand("!x = 5");
    EXPECT_EQ(global("x"), 5);
    EXPECT_TRUE(console.logTexts.empty());
}

// A missing argument is reported as "(null)". Code that fails to compile, whether after exec or
// print, is reported with its text. Colour 2 is the warning colour, as for PuxLogWarning.
TEST_F(ConsoleCommandTest, UnknownWordsAndFailedCodeWarn) {
    const std::pair<const char*, const char*> cases[] = {
        {"exec", "Unknown: (null)"}, {"!", "Unknown: (null)"},    {"exec )(", "Unknown: )("},
        {"frob", "Unknown: frob"},   {"print 1+", "Unknown: 1+"},
    };
    for (const auto& [line, warning] : cases) {
        console.logTexts.clear();
        PuxSprigConsoleCommand(line);
        ASSERT_FALSE(console.logTexts.empty()) << line;
        EXPECT_EQ(lastLog(), std::make_pair(2, std::string(warning))) << line;
    }
}

// Empty, blank, newline-only and null lines all leave the log untouched.
TEST_F(ConsoleCommandTest, EmptyLinesDoNothing) {
    for (const char* line : {"", "  \t", "\n"})
        PuxSprigConsoleCommand(line);
    PuxSprigConsoleCommand(nullptr);
    EXPECT_TRUE(console.logTexts.empty());
}

// A word followed by parentheses runs as code rather than being reported as unknown.
TEST_F(ConsoleCommandTest, ACallRunsAsCode) {
    exec("function foo() { ::called <- 1 }\ncalled <- 0");
    PuxSprigConsoleCommand("foo()");
    EXPECT_EQ(global("called"), 1);
    EXPECT_TRUE(console.logTexts.empty());
}

// Only a substring is checked, so the dump's formatting around 12 is free to change.
TEST_F(ConsoleCommandTest, PrintDumpsTheValue) {
    exec("hp <- 12");
    PuxSprigConsoleCommand("print hp");
    EXPECT_NE(console.output.find("12"), std::string::npos);
    EXPECT_TRUE(console.logTexts.empty());
}

TEST_F(ConsoleCommandTest, ClearEmptiesTheConsole) {
    console.output = "old";
    PuxSprigConsoleCommand("clear");
    EXPECT_EQ(console.output, "");
}

TEST_F(ConsoleCommandTest, ShowAndHideSetTheWindowFlags) {
    const std::pair<const char*, PuxDebugWindow> names[] = {
        {"console", PuxDebugWindowConsole},
        {"sounds", PuxDebugWindowSounds},
        {"cache", PuxDebugWindowCache},
        {"performace", PuxDebugWindowPerformance},
        {"renderstats", PuxDebugWindowRenderStats},
        {"globals", PuxDebugWindowGlobals},
        {"imgui", PuxDebugWindowUserUI},
        {"threads", PuxDebugWindowScriptThreads},
    };
    // The pairs give each window name as the command spells it. Every flag starts cleared and each
    // hide clears its flag again, so each show starts from none.
    for (const auto& [name, window] : names) {
        PuxSprigConsoleCommand((std::string("show ") + name).c_str());
        EXPECT_TRUE(PuxDebugWindowShown[window]) << name;
        // Counting every flag proves that show sets only the named window.
        int32_t shown = 0;
        for (bool flag : PuxDebugWindowShown)
            shown += flag ? 1 : 0;
        EXPECT_EQ(shown, 1) << name;
        PuxSprigConsoleCommand((std::string("hide ") + name).c_str());
        EXPECT_FALSE(PuxDebugWindowShown[window]) << name;
    }
    EXPECT_TRUE(console.logTexts.empty());
}

// Names match case-sensitively, so "Sounds" leaves the flag clear. A missing name is reported as
// "(null)".
TEST_F(ConsoleCommandTest, ShowWarnsForAnUnknownWindow) {
    PuxSprigConsoleCommand("show bogus");
    EXPECT_EQ(lastLog(), std::make_pair(2, std::string("Unknown debug window: bogus")));
    PuxSprigConsoleCommand("hide");
    EXPECT_EQ(lastLog(), std::make_pair(2, std::string("Unknown debug window: (null)")));
    PuxSprigConsoleCommand("show Sounds");
    EXPECT_FALSE(PuxDebugWindowShown[PuxDebugWindowSounds]);
}

// From zero, a bare "trace" turns on line tracing and logs at colour 3, the info colour. A second
// "trace" clears the word.
TEST_F(ConsoleCommandTest, TraceTogglesWithTheHookInstalled) {
    ASSERT_NE(Sprig::traceHook, nullptr);
    PuxSprigConsoleCommand("trace");
    EXPECT_EQ(lastLog(), std::make_pair(3, std::string("Tracing on")));
    EXPECT_EQ(Sprig::traceFlags, PuxSprigTraceLines);
    PuxSprigConsoleCommand("trace");
    EXPECT_EQ(lastLog(), std::make_pair(3, std::string("Tracing off")));
    EXPECT_EQ(Sprig::traceFlags, 0);
}

// With no hook, the toggle from zero still leaves the word at zero and reports off.
TEST_F(ConsoleCommandTest, TraceWithoutAHookOnlyTurnsOff) {
    Sprig::traceHook = nullptr;
    PuxSprigConsoleCommand("trace");
    EXPECT_EQ(lastLog(), std::make_pair(3, std::string("Tracing off")));
    EXPECT_EQ(Sprig::traceFlags, 0);
}

// Each word ORs in its flag, and "calls" is reported as "Tracing closures". "off" clears every
// flag at once.
TEST_F(ConsoleCommandTest, TraceWords) {
    PuxSprigConsoleCommand("trace on");
    PuxSprigConsoleCommand("trace calls");
    EXPECT_EQ(lastLog(), std::make_pair(3, std::string("Tracing closures")));
    PuxSprigConsoleCommand("trace source");
    PuxSprigConsoleCommand("trace opcodes");
    EXPECT_EQ(Sprig::traceFlags,
              PuxSprigTraceLines | Sprig::TraceCalls | PuxSprigTraceSource | PuxSprigTraceOpcodes);
    // A snapshot of the log size shows that an unknown word adds no entry.
    const size_t logged = console.logTexts.size();
    PuxSprigConsoleCommand("trace sideways");
    EXPECT_EQ(console.logTexts.size(), logged);
    PuxSprigConsoleCommand("trace closures");
    PuxSprigConsoleCommand("trace off");
    EXPECT_EQ(lastLog(), std::make_pair(3, std::string("Tracing off")));
    EXPECT_EQ(Sprig::traceFlags, 0);
    // Any flag set makes the toggle turn tracing off.
    PuxSprigConsoleCommand("trace opcodes");
    PuxSprigConsoleCommand("trace");
    EXPECT_EQ(Sprig::traceFlags, 0);
}

} // namespace

// The compiler driver: the error exit in its three forms (the machine's callback, quiet, the
// last error), running out of memory, the compile entry's pool and current compiler, the import
// queue with its order, errors and cycles, add-folder, the pragmas, the constant table across
// compiles, labels and seeds.
#include "SprigCompilerTestSupport.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigTokens.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"
#include "tests/support/RecordingApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

using namespace Sprig;
using SprigTest::RecordingMachine;
using SprigTest::RecordingStages;
using SprigTest::Token;

namespace {

// The texts the include loader serves, by file name; a name that is absent cannot be opened.
std::map<std::string, std::string> files;
// Records each name the loader is asked for, in order and repeats included, even names absent from
// files; tests compare it to check import order and that nothing is deduplicated.
std::vector<std::string> loadedNames;

// The default include loader. It records the name first, so a failed open is still counted, then
// returns a new string holding the text, or null when files has no such name. The compile turns a
// null into "Can't open file '<name>'".
PuxObject* loadFile(PuxString* name) {
    loadedNames.push_back(name->cString());
    auto found = files.find(name->cString());
    if (found == files.end()) return nullptr;
    return PuxNew<PuxString>(found->second.c_str());
}

// The folder names addFolder passed on through recordFolder, in call order.
std::vector<std::string> folders;

void recordFolder(PuxString* folder) {
    folders.push_back(folder->cString());
}

// The fixture's members are fresh for each test, but files, loadedNames and folders live at
// namespace level so the free functions loadFile and recordFolder can reach them. That is why
// SetUp empties them.
class CompilerTest : public ::testing::Test {
protected:
    // The pool is set up before the test creates anything, so every object made with PuxNew is
    // autoreleased into it and freed by the drain in TearDown.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        files.clear();
        loadedNames.clear();
        folders.clear();
    }
    void TearDown() override {
        // The constant table is static and outlives compiles and compilers. It is cleared here so
        // one test's constants never make another test's definitions fail as duplicates.
        Compiler::clearConsts();
        PuxAutoreleasePoolDrainAll();
    }

    // Every compiler made here shares the one stages object, so counters and scanned texts add up
    // across compilers within a test: for example endCount reaches 2 after two compiles. Pass a
    // null loader to get a compiler that cannot open imports.
    Compiler* newCompiler(CompileErrorSink* sink, IncludeLoader loader = loadFile) {
        Compiler* compiler = PuxNew<Compiler>(sink, loader, recordFolder);
        compiler->setStages(&stages);
        return compiler;
    }
    // Every identifier "import_x" queues the file "x"; every identifier "fail" is an error.
    void actOnNames() {
        // Runs once per token as it is scanned. rfind with position 0 is a prefix test, and the +7
        // skips "import_", so "import_ab" queues "ab". Other tokens are ignored.
        stages.onToken = [](Compiler& compiler, const Token& token) {
            if (token.code != TK_IDENTIFIER) return;
            if (token.text.rfind("import_", 0) == 0) {
                compiler.queueImport(PuxNew<PuxString>(token.text.c_str() + 7));
            } else if (token.text == "fail") {
                compiler.error("failed here");
            }
        };
    }

    RecordingApp app;
    RecordingMachine machine;
    RecordingStages stages;
};

TEST_F(CompilerTest, ErrorGoesToTheMachineCallbackWithFileAndLine) {
    actOnNames();
    Compiler* compiler = newCompiler(&machine);
    EXPECT_EQ(compiler->compile("a\n\nb fail", "scripts/main.sprig", 1), nullptr);
    ASSERT_EQ(machine.errors.size(), 1u);
    EXPECT_EQ(machine.errors[0].message, "failed here");
    EXPECT_EQ(machine.errors[0].fileName, "scripts/main.sprig");
    EXPECT_EQ(machine.errors[0].line, 3);
    // Nothing is stored or logged besides.
    EXPECT_EQ(compiler->lastError(), nullptr);
    EXPECT_TRUE(app.errors.empty());

    // An unnamed text reports the empty name, never null.
    RecordingMachine other;
    // A null file name still gives the callback a string, the empty one, so the sink's std::string
    // construction from it is well-defined.
    EXPECT_EQ(newCompiler(&other)->compile("fail", nullptr, 1), nullptr);
    ASSERT_EQ(other.errors.size(), 1u);
    EXPECT_EQ(other.errors[0].fileName, "");
}

TEST_F(CompilerTest, WithoutACallbackTheErrorBecomesTheLastErrorAndIsLogged) {
    actOnNames();
    // The case without a sink and the case with a sink whose callback is off must behave alike:
    // the message is prefixed with "Line N: ", stored as the last error and logged once to the
    // app.
    for (bool withMachine : {false, true}) {
        SCOPED_TRACE(withMachine);
        app.errors.clear();
        // With this off, reportCompileError returns false, which the compiler treats as having no
        // callback.
        machine.callbackSet = false;
        Compiler* compiler = newCompiler(withMachine ? &machine : nullptr);
        EXPECT_EQ(compiler->compile("a\nb\n  fail", "main.sprig", 1), nullptr);
        ASSERT_NE(compiler->lastError(), nullptr);
        EXPECT_STREQ(compiler->lastError()->cString(), "Line 3: failed here");
        ASSERT_EQ(app.errors.size(), 1u);
        EXPECT_EQ(app.errors[0], "Line 3: failed here");
        EXPECT_TRUE(machine.errors.empty());
    }
}

// A quiet compile neither calls the sink nor logs, and it does not overwrite an earlier last error
// either. The second, different failing text shows this holds beyond the one error kind.
TEST_F(CompilerTest, QuietCompilesReportNothing) {
    actOnNames();
    Compiler* compiler = newCompiler(&machine);
    compiler->setQuiet(true);
    PuxString* earlier = PuxNew<PuxString>("earlier");
    compiler->setLastError(earlier);
    EXPECT_EQ(compiler->compile("fail", "main.sprig", 1), nullptr);
    EXPECT_EQ(compiler->compile("'ab'", "main.sprig", 1), nullptr);
    EXPECT_TRUE(machine.errors.empty());
    EXPECT_TRUE(app.errors.empty());
    EXPECT_EQ(compiler->lastError(), earlier);
}

// compileError is the free entry used by stages that hold no compiler reference. It reaches the
// running compiler, ends the compile and still lets endCompile run once.
TEST_F(CompilerTest, ErrorsFromLaterStagesEndTheCompileToo) {
    stages.onWrite = [](Compiler& compiler) { compileError("function static is empty"); };
    Compiler* compiler = newCompiler(&machine);
    EXPECT_EQ(compiler->compile("a\nb", "main.sprig", 1), nullptr);
    ASSERT_EQ(machine.errors.size(), 1u);
    EXPECT_EQ(machine.errors[0].message, "function static is empty");
    // The line of the last token read: the text's end.
    EXPECT_EQ(machine.errors[0].line, 2);
    EXPECT_EQ(stages.writeCount, 1);
    EXPECT_EQ(stages.endCount, 1);
}

// With no compile running there is no current compiler. Both the free function and a compiler's
// error method then only log: they never call the sink or set lastError.
TEST_F(CompilerTest, OutsideACompileErrorsAreOnlyLogged) {
    EXPECT_EQ(Compiler::current(), nullptr);
    compileError("no compile");
    Compiler* compiler = newCompiler(&machine);
    compiler->error("still none");
    EXPECT_EQ(app.errors, (std::vector<std::string>{"no compile", "still none"}));
    EXPECT_TRUE(machine.errors.empty());
    EXPECT_EQ(compiler->lastError(), nullptr);
}

// compile pushes its own autorelease pool (depth + 1 inside the stages) and pops it before
// returning. The current compiler is set only while the compile runs.
TEST_F(CompilerTest, TheCompileEntryOwnsItsPoolAndTheCurrentCompiler) {
    Compiler* compiler = newCompiler(&machine);
    Compiler* seenCurrent = nullptr;
    int32_t poolDepthInside = -1;
    stages.onParse = [&](Compiler& running) {
        seenCurrent = Compiler::current();
        poolDepthInside = PuxAutoreleasePoolTopIndex();
    };
    const int32_t depth = PuxAutoreleasePoolTopIndex();
    // Measured after the compiler was made, so the only object the compile may leave in the outer
    // pool is its result.
    const std::size_t pending = PuxAutoreleasePoolCurrent()->count();

    PuxData* unit = compiler->compile("name \"text\" other", "main.sprig", 1);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(seenCurrent, compiler);
    EXPECT_EQ(poolDepthInside, depth + 1);
    EXPECT_EQ(Compiler::current(), nullptr);
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), depth);
    // The token strings went with the compile's pool; only the unit is left, autoreleased.
    EXPECT_EQ(PuxAutoreleasePoolCurrent()->count(), pending + 1);
    // The pool's reference is the only one, so the unit lives until the test's pool drains.
    EXPECT_EQ(unit->retainCount(), 1u);
    EXPECT_EQ(unit->length, 0u);
    // The stages write nothing, so the unit stays empty but has the unit writer's buffer sizes.
    EXPECT_EQ(unit->capacity, UnitBufferCapacity);
    EXPECT_EQ(unit->increment, UnitBufferIncrement);
    EXPECT_EQ(stages.writeCount, 1);
    EXPECT_EQ(stages.endCount, 1);

    // A failed compile leaves nothing behind either: the pool holds the first unit and the
    // second compiler.
    actOnNames();
    EXPECT_EQ(newCompiler(&machine)->compile("a fail", "main.sprig", 1), nullptr);
    EXPECT_EQ(Compiler::current(), nullptr);
    EXPECT_EQ(PuxAutoreleasePoolTopIndex(), depth);
    // pending + 2 counts the first unit plus the second compiler made by newCompiler; a failed
    // compile adds nothing.
    EXPECT_EQ(PuxAutoreleasePoolCurrent()->count(), pending + 2);
    EXPECT_EQ(stages.endCount, 2);
}

// A null text returns before any stage runs: beginText and endCompile are not called and no error
// is raised.
TEST_F(CompilerTest, ANullTextCompilesNothing) {
    Compiler* compiler = newCompiler(&machine);
    EXPECT_EQ(compiler->compile(nullptr, "main.sprig", 1), nullptr);
    EXPECT_EQ(stages.beginCount, 0);
    EXPECT_EQ(stages.endCount, 0);
    EXPECT_TRUE(machine.errors.empty());
}

TEST_F(CompilerTest, ImportsCompileBreadthFirstEachAsItsOwnText) {
    files = {{"a", "import_c\nx"}, {"b", "y"}, {"c", "z"}};
    actOnNames();
    std::vector<int32_t> labels;
    stages.onParse = [&](Compiler& compiler) { labels.push_back(compiler.newLabelNumber()); };
    Compiler* compiler = newCompiler(&machine);
    ASSERT_NE(compiler->compile("import_a import_b\n", "main", 7), nullptr);

    EXPECT_EQ(loadedNames, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(stages.texts.size(), 4u);
    EXPECT_EQ(stages.beginCount, 4);
    const char* const names[] = {"main", "a", "b", "c"};
    for (size_t index = 0; index < 4; index++) {
        SCOPED_TRACE(names[index]);
        const SprigTest::ScannedText& scanned = stages.texts[index];
        EXPECT_EQ(scanned.fileName, names[index]);
        // Every text starts at the first line and ends with one line end, then the end.
        EXPECT_EQ(scanned.tokens.front().line, 7);
        ASSERT_GE(scanned.tokens.size(), 2u);
        // A line end is added even to a text with no trailing newline, such as "y", so the last
        // two tokens are always a line end and the 0 end.
        EXPECT_EQ(scanned.tokens[scanned.tokens.size() - 2].code, TK_EOL);
        EXPECT_EQ(scanned.tokens.back().code, 0);
    }
    EXPECT_EQ(stages.texts[1].tokens[2].text, "x");
    EXPECT_EQ(stages.texts[1].tokens[2].line, 8);
    // Label numbers run on across the texts.
    EXPECT_EQ(labels, (std::vector<int32_t>{1, 2, 3, 4}));
    // writeFunctions runs once for the whole compile, after every queued text has been parsed.
    EXPECT_EQ(stages.writeCount, 1);
}

// Imports are not deduplicated: both queue entries load "a", giving three parsed texts.
TEST_F(CompilerTest, AFileImportedTwiceIsCompiledTwice) {
    files = {{"a", "x"}};
    actOnNames();
    ASSERT_NE(newCompiler(&machine)->compile("import_a import_a", "main", 1), nullptr);
    EXPECT_EQ(loadedNames, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(stages.texts.size(), 3u);
}

// With no loader, a queued import stops the compile before writeFunctions, with no message
// anywhere. endCompile still runs.
TEST_F(CompilerTest, AnImportWithoutALoaderEndsTheCompileSilently) {
    actOnNames();
    Compiler* compiler = newCompiler(&machine, nullptr);
    EXPECT_EQ(compiler->compile("import_a", "main", 1), nullptr);
    EXPECT_TRUE(machine.errors.empty());
    EXPECT_TRUE(app.errors.empty());
    EXPECT_EQ(compiler->lastError(), nullptr);
    EXPECT_EQ(stages.writeCount, 0);
    EXPECT_EQ(stages.endCount, 1);
}

// The error carries the file and line of the import statement in a, not those of b, the text
// scanned last.
TEST_F(CompilerTest, AnImportThatCannotBeOpenedIsAnErrorAtItsImportStatement) {
    // 'a' names the missing file on its first line; 'b' is compiled after 'a', so it is the text
    // just parsed when the missing file's turn comes.
    files = {{"a", "import_missing\nx\ny"}, {"b", "z\n\n\nw"}};
    actOnNames();
    EXPECT_EQ(newCompiler(&machine)->compile("import_a import_b", "main", 1), nullptr);
    ASSERT_EQ(machine.errors.size(), 1u);
    EXPECT_EQ(machine.errors[0].message, "Can't open file 'missing'");
    EXPECT_EQ(machine.errors[0].fileName, "a");
    EXPECT_EQ(machine.errors[0].line, 1);
}

// A cycle is a file reached again on its own import chain, and the message spells the chain out.
// In diamond, a is imported by both main and b but never by one of its own descendants, so it
// simply compiles twice.
TEST_F(CompilerTest, AFileImportedOnItsOwnChainIsAnImportCycle) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        const char* main;
        const char* message; // null: the compile succeeds
        const char* fileName;
        int32_t line;
    };
    const Case cases[] = {
        {"self", {}, "x\nimport_main", "Import cycle: main -> main", "main", 2},
        {"imported self", {{"a", "import_a"}}, "import_a", "Import cycle: main -> a -> a", "a", 1},
        {"two files",
         {{"a", "import_b"}, {"b", "\nimport_a"}},
         "import_a",
         "Import cycle: main -> a -> b -> a",
         "b",
         2},
        {"back to the main text",
         {{"a", "import_main"}},
         "import_a",
         "Import cycle: main -> a -> main",
         "a",
         1},
        // Imported from two places, but never on its own chain.
        {"diamond", {{"a", "x"}, {"b", "import_a"}}, "import_a import_b", nullptr, "", 0},
    };
    // The hook is set once; files and the sink's errors are reset for each case.
    actOnNames();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        files = test.files;
        machine.errors.clear();
        PuxData* unit = newCompiler(&machine)->compile(test.main, "main", 1);
        if (test.message == nullptr) {
            EXPECT_NE(unit, nullptr);
            EXPECT_TRUE(machine.errors.empty());
            continue;
        }
        EXPECT_EQ(unit, nullptr);
        ASSERT_EQ(machine.errors.size(), 1u);
        EXPECT_EQ(machine.errors[0].message, test.message);
        EXPECT_EQ(machine.errors[0].fileName, test.fileName);
        EXPECT_EQ(machine.errors[0].line, test.line);
    }
}

TEST_F(CompilerTest, RunningOutOfMemoryEndsTheCompileWithAnError) {
    // What a failed allocation does: a standard container throws, an engine container calls its
    // out-of-memory path, which a compile turns into the same failure instead of ending the
    // program.
    const std::function<void()> failures[] = {[] { throw std::bad_alloc(); },
                                              [] { PuxContainerOutOfMemory(); }};
    for (const auto& fail : failures) {
        machine.errors.clear();
        stages.onToken = [&](Compiler&, const Token& token) {
            if (token.code == TK_IDENTIFIER && token.text == "grow") fail();
        };
        Compiler* compiler = newCompiler(&machine);
        EXPECT_EQ(compiler->compile("a\nb grow", "main.sprig", 1), nullptr);
        ASSERT_EQ(machine.errors.size(), 1u);
        EXPECT_EQ(machine.errors[0].message, "Out of memory while compiling");
        EXPECT_EQ(machine.errors[0].fileName, "main.sprig");
        EXPECT_EQ(machine.errors[0].line, 2);
        EXPECT_EQ(Compiler::current(), nullptr);
        // The compiler works again once memory is there.
        EXPECT_NE(compiler->compile("a b", "main.sprig", 1), nullptr);
    }
    // A quiet compile reports nothing, as for any other error.
    Compiler* quiet = newCompiler(&machine);
    quiet->setQuiet(true);
    machine.errors.clear();
    EXPECT_EQ(quiet->compile("grow", "main.sprig", 1), nullptr);
    EXPECT_TRUE(machine.errors.empty());
}

// include is handled by the scanner: the stage sees only the tokens before it and then the 0 end,
// with no added line end, and the rest of that text is skipped. So main yields import_a and the
// end, and a yields x and the end. The queued import still compiles.
TEST_F(CompilerTest, IncludeEndsOnlyItsOwnText) {
    files = {{"a", "x include(\"other\") y"}};
    actOnNames();
    ASSERT_NE(newCompiler(&machine)->compile("import_a include(\"z\")\nafter", "main", 1), nullptr);
    ASSERT_EQ(stages.texts.size(), 2u);
    EXPECT_EQ(stages.texts[0].tokens.size(), 2u);
    ASSERT_EQ(stages.texts[1].tokens.size(), 2u);
    EXPECT_EQ(stages.texts[1].tokens[0].text, "x");
}

// addFolder forwards to the folder callback when one was given. The compiler built with no
// callback drops the call, so folders keeps one entry.
TEST_F(CompilerTest, AddFolderReachesTheCallbackWhenThereIsOne) {
    Compiler* compiler = newCompiler(&machine);
    compiler->addFolder(PuxNew<PuxString>("levels"));
    EXPECT_EQ(folders, (std::vector<std::string>{"levels"}));
    Compiler* without = PuxNew<Compiler>(&machine, nullptr, nullptr);
    without->addFolder(PuxNew<PuxString>("ignored"));
    EXPECT_EQ(folders.size(), 1u);
}

TEST_F(CompilerTest, Pragmas) {
    stages.onParse = [](Compiler& compiler) {
        compiler.pragma(PuxNew<PuxString>("dumpFunction"));
        compiler.pragma(PuxNew<PuxString>("dumpfunction"));
        compiler.pragma(PuxNew<PuxString>("CapsGlobal"));
    };
    ASSERT_NE(newCompiler(&machine)->compile("x", "main", 1), nullptr);
    EXPECT_EQ(stages.dumpRequests, 1);
    EXPECT_TRUE(capsGlobal());
    // An unknown pragma is logged and the compile goes on.
    EXPECT_EQ(app.errors, (std::vector<std::string>{"Unknown PRAGMA(\"dumpfunction\")"}));
    EXPECT_TRUE(machine.errors.empty());
    // The flag outlives the compile.
    stages.onParse = nullptr;
    ASSERT_NE(newCompiler(&machine)->compile("x", "main", 1), nullptr);
    EXPECT_TRUE(capsGlobal());
}

// Constants go into a table that outlives compiles. The node made before any compile still has
// line -1 after being defined inside one.
TEST_F(CompilerTest, ConstantsOutliveCompilesUntilCleared) {
    PuxString* name = PuxNew<PuxString>("A");
    ConstExpression* one = newIntConst(1);
    stages.onParse = [&](Compiler&) { Compiler::defineConst(name, one); };
    ASSERT_NE(newCompiler(&machine)->compile("x", "main", 1), nullptr);
    EXPECT_EQ(Compiler::findConst(PuxNew<PuxString>("A")), one);
    EXPECT_EQ(one->line, -1);

    // The same definition in a later compile is an error; the first definition stays.
    ConstExpression* two = newIntConst(2);
    stages.onParse = [&](Compiler&) { Compiler::defineConst(name, two); };
    // Redefining a name during a compile is a compile error that fails that compile; the table
    // keeps the first definition.
    EXPECT_EQ(newCompiler(&machine)->compile("x", "main", 1), nullptr);
    ASSERT_EQ(machine.errors.size(), 1u);
    EXPECT_EQ(machine.errors[0].message, "const A already defined.");
    EXPECT_EQ(Compiler::findConst(name), one);

    // Constants defined before a failure are kept.
    actOnNames();
    // B is defined before "fail" ends the compile, and the failure does not undo the definition.
    stages.onParse = [](Compiler&) { Compiler::defineIntConst(PuxNew<PuxString>("B"), 3); };
    EXPECT_EQ(newCompiler(&machine)->compile("fail", "main", 1), nullptr);
    EXPECT_NE(Compiler::findConst(PuxNew<PuxString>("B")), nullptr);

    Compiler::clearConsts();
    EXPECT_EQ(Compiler::findConst(name), nullptr);
    EXPECT_EQ(Compiler::findConst(PuxNew<PuxString>("B")), nullptr);
}

// Outside a compile, a redefinition is only logged and the new node replaces the old. An unknown
// name finds null.
TEST_F(CompilerTest, ARedefinitionOutsideACompileIsLoggedAndReplaces) {
    PuxString* name = PuxNew<PuxString>("LIMIT");
    Compiler::defineIntConst(name, 1);
    ConstExpression* two = newBoolConst(1);
    Compiler::defineConst(name, two);
    EXPECT_EQ(app.errors, (std::vector<std::string>{"const LIMIT already defined."}));
    EXPECT_EQ(Compiler::findConst(name), two);
    EXPECT_EQ(Compiler::findConst(PuxNew<PuxString>("OTHER")), nullptr);
}

// Each new compiler takes the seed after the previous one's.
TEST_F(CompilerTest, EachCompilerTakesTheNextSeed) {
    Compiler* first = newCompiler(&machine);
    Compiler* second = newCompiler(&machine);
    EXPECT_EQ(second->seed(), first->seed() + 1);
}

} // namespace

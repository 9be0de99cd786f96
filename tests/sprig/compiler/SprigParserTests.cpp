// The parser: the trees the grammar builds (operator precedence and grouping, statements, loops,
// functions, tables, arrays, switch and match), where line breaks are allowed, the syntax-error
// messages with their lines, the limits of the parse stack and of nesting, compile errors from
// rule actions, and where import errors are reported.
#include "SprigCompilerTestSupport.h"
#include "SprigParseTree.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"
#include "tests/support/RecordingApp.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using SprigTest::KeepingParserStages;
using SprigTest::RecordingMachine;
using SprigTest::TreePrinter;

namespace {

// Maps an import name to the text the loader hands back. It is shared by every test, so SetUp
// empties it and a test sees only the files it sets.
std::map<std::string, std::string> importedFiles;

// Looks the name up by its C string and returns a fresh PuxString of the stored text. It returns
// nullptr for an unknown name, which the import test expects to end in "Can't open file
// 'missing.sprig'".
PuxObject* loadImported(PuxString* name) {
    auto found = importedFiles.find(name->cString());
    return found != importedFiles.end() ? PuxNew<PuxString>(found->second.c_str()) : nullptr;
}

class ParserTest : public ::testing::Test {
protected:
    // The thread's autorelease pool is set up before any PuxNew runs in the test.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        importedFiles.clear();
    }
    // Kept trees are released before the pool drains. The consts are cleared because they outlive
    // a Compiler: otherwise a const from one test would make the next test's same name "already
    // defined".
    void TearDown() override {
        stages.clearKept();
        Sprig::Compiler::clearConsts();
        PuxAutoreleasePoolDrainAll();
    }

    // Compiles the text; true when a unit came out.
    bool compile(const std::string& text) {
        // Kept trees and recorded errors are cleared first, so kept[0] and errors[0] always belong
        // to this text and not to an earlier compile in the same test.
        stages.clearKept();
        machine.errors.clear();
        // Each call builds a new compiler that loads imports from importedFiles and has no
        // addfolder callback. The caller's errors go to machine.
        Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(&machine, loadImported, nullptr);
        compiler->setStages(&stages);
        // unit stays null when compiling fails, so the return value is the success flag.
        unit = compiler->compile(text.c_str(), "test.sprig", 1);
        return unit != nullptr;
    }

    // The tree of the text's one statement (the line feed that ends every text adds none).
    std::string statementTree(const std::string& text) {
        // A failed compile returns "error: " plus the first message instead of a tree. This lets a
        // case such as "x = a[\n1]" expect the error text in the same column as the trees.
        if (!compile(text)) return "error: " + firstError();
        if (stages.kept.empty()) return "no tree";
        // kept[0] is the main text's tree; imported files add later entries.
        auto* list = dynamic_cast<Sprig::StatementList*>(stages.kept[0]);
        if (list == nullptr) return "not a list";
        std::string trees;
        for (Sprig::Statement* statement : list->statements) {
            // Null statements are skipped, and the rest are joined with " | ", giving "(= a 1) |
            // (= b 2)" for two statements.
            if (statement == nullptr) continue;
            if (!trees.empty()) trees += " | ";
            trees += TreePrinter::print(statement);
        }
        return trees;
    }

    // The tree of the value assigned in 'x = ...'.
    std::string valueTree(const std::string& expression) {
        // Wraps the expression as an assignment and strips the "(= x " prefix and the final ')'.
        // For example, "a + b * c" prints "(= x (+ a (* b c)))" and yields "(+ a (* b c))". Any
        // other shape, an error string included, is returned as it is.
        const std::string tree = statementTree("x = " + expression);
        const std::string prefix = "(= x ";
        if (tree.compare(0, prefix.size(), prefix) != 0 || tree.back() != ')') return tree;
        return tree.substr(prefix.size(), tree.size() - prefix.size() - 1);
    }

    // An empty string and -1 mean no error was recorded; -1 is never a real line.
    std::string firstError() const { return machine.errors.empty() ? "" : machine.errors[0].message; }
    int32_t firstErrorLine() const { return machine.errors.empty() ? -1 : machine.errors[0].line; }

    RecordingApp app;
    // machine receives compile errors with their message, line and file name.
    RecordingMachine machine;
    // stages keeps the parse tree of each compiled text, main text first, for the tree printers to
    // read.
    KeepingParserStages stages;
    PuxData* unit = nullptr;
};

struct TreeCase {
    const char* source;
    const char* tree;
};

TEST_F(ParserTest, OperatorPrecedenceAndGrouping) {
    // The expectations pin the grammar's levels. && and || share one left-associative level, & and
    // | bind looser than ==, in binds looser than <, and compound assignments nest to the right
    // inside an expression.
    const TreeCase cases[] = {
        {"a + b * c", "(+ a (* b c))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a || b && c", "(&& (|| a b) c)"},
        {"a && b || c", "(|| (&& a b) c)"},
        {"a == b == c", "(== (== a b) c)"},
        {"a | b & c", "(| a (& b c))"},
        {"a & b == c", "(& a (== b c))"},
        {"a == b << c", "(== a (<< b c))"},
        {"a << b + c", "(<< a (+ b c))"},
        {"a < b in c", "(in (< a b) c)"},
        {"a ?? b ?? c", "(?? (?? a b) c)"},
        {"a ? b : c ? d : e", "(? a b (? c d e))"},
        {"a ? b : c || d", "(? a b (|| c d))"},
        {"a || b ? c : d", "(? (|| a b) c d)"},
        {"-a * b", "(* (- a) b)"},
        {"!a == b", "(== (! a) b)"},
        {"!a in b", "(in (! a) b)"},
        {"~a + b", "(+ (~ a) b)"},
        {"-a.b", "(- (. a \"b\"))"},
        {"a.b.c", "(. (. a \"b\") \"c\")"},
        {"a[b](c)", "(call ([] a b) c)"},
        {"a?.b?[c]", "(?[] (?. a \"b\") c)"},
        {"a + b += c * d", "(+ a (+= b (* c d)))"},
        {"a += b -= c", "(+= a (-= b c))"},
        {"a * b !in c", "(* a (! (in b c)))"},
        {"a || b !in c", "(|| a (! (in b c)))"},
        {"a !in b || c", "(|| (! (in a b)) c)"},
        {"a !in b + c", "(! (in a (+ b c)))"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"a % b / c", "(/ (% a b) c)"},
        {"a >= b != c <= d", "(<= (!= (>= a b) c) d)"},
        {"a >> b << c", "(<< (>> a b) c)"},
        {"::a + b", "(+ ::a b)"},
        {"++a + b--", "(+ (++ a) (post-- b))"},
        {"f()", "(call f)"},
        {"f(a, b)(c)", "(call (call f a b) c)"},
        {"a.b(c)", "(call (. a \"b\") c)"},
    };
    // SCOPED_TRACE adds the source text to any failure, so the failing row of the table can be
    // found.
    for (const TreeCase& test : cases) {
        SCOPED_TRACE(test.source);
        EXPECT_EQ(valueTree(test.source), test.tree);
    }
}

TEST_F(ParserTest, ConstantsAndLiterals) {
    // Constant operands are folded while parsing. For example, "8 - 2 - 1" gives 5, which is (8 -
    // 2) - 1; grouping to the right would give 7. Separators in arrays and tables may be commas,
    // spaces or line breaks, and match arms print their cases before the colon.
    const TreeCase cases[] = {
        {"8 - 2 - 1", "5"},
        {"1 + 2 * 3", "7"},
        {"1.5", "1.5f"},
        {"\"s\"", "\"s\""},
        {"null", "null"},
        {"true", "true"},
        {"no", "false"},
        {"[1, 2, 3]", "[array 1 2 3]"},
        {"[1 2 3]", "[array 1 2 3]"},
        {"[\n1\n2,\n3\n]", "[array 1 2 3]"},
        {"[]", "[array]"},
        {"{}", "{table}"},
        {"{ a = 1, \"b\": 2, c <- 3, }", "{table a=1 b=2 c=3}"},
        {"{ a = 1 b = 2 }", "{table a=1 b=2}"},
        {"{\n a = 1\n\n b = 2\n}", "{table a=1 b=2}"},
        {"@(a) { return a }", "(fn (a) {(return a)})"},
        {"function(a, b = 2) {}", "(fn (a b=2) {})"},
        {"@{ return 1 }", "(fn () {(return 1)})"},
        {"@ a + 1", "(fn () (return (+ a 1)))"},
        {"match (a) { 1: \"x\"\n 2, 3: \"y\" default: \"z\" }",
         "(match a (case 1 : \"x\") (case 2 3 : \"y\") (default : \"z\"))"},
        {"match (a) { }", "(match a)"},
        {"match (a) {\n}", "(match a)"},
    };
    for (const TreeCase& test : cases) {
        SCOPED_TRACE(test.source);
        EXPECT_EQ(valueTree(test.source), test.tree);
    }
}

TEST_F(ParserTest, Statements) {
    // Statements are separated by spaces, ';' or line feeds. Bare increments and compound
    // assignments become (do ...), and "local a, b" builds a block of two locals. The range forms
    // of for and foreach give one range node, and a do with no while or until condition prints
    // "_".
    const TreeCase cases[] = {
        {"a = 1 b = 2", "(= a 1) | (= b 2)"},
        {"a = 1; b = 2", "(= a 1) | (= b 2)"},
        {"x++", "(do (++ x))"},
        {"++x", "(do (++ x))"},
        {"a.b--", "(do (-- (. a \"b\")))"},
        {"a[1] += 2", "(do (+= ([] a 1) 2))"},
        {"a %= 2", "(do (%= a 2))"},
        {"a |= 2", "(do (|= a 2))"},
        {"a &= 2", "(do (&= a 2))"},
        {"a.b <- 1", "(<- (. a \"b\") 1)"},
        {"a.b <- delete", "(<- (. a \"b\") delete)"},
        {"f(1)", "(callstmt f 1)"},
        {"f(a,\nb)", "(callstmt f a b)"},
        {"f(\na\n)", "(callstmt f a)"},
        {"a.b(1).c = 2", "(= (. (call (. a \"b\") 1) \"c\") 2)"},
        {"local a, b = 2", "{(local a); (local b 2)}"},
        {"global g", "(global g null)"},
        {"global g = 1", "(global g 1)"},
        {"const K = 4", "(const K 4)"},
        {"return", "(return)"},
        {"return 1", "(return 1)"},
        {"_breakpoint_", "(breakpoint)"},
        {"if (a) b() else c()", "(if a (callstmt b) else (callstmt c))"},
        {"if (a) if (b) c() else d()", "(if a (if b (callstmt c) else (callstmt d)))"},
        {"if (a)\n{ b() } else { c() }", "(if a {(callstmt b)} else {(callstmt c)})"},
        {"if (a) b()\n", "(if a (callstmt b))"},
        {"while (a) { break }", "(while a {(break)})"},
        {"while (a)\n{ continue }", "(while a {(continue)})"},
        {"do { a() } while (b)", "(dowhile {(callstmt a)} b)"},
        {"do { a() } until (b)", "(dowhile {(callstmt a)} (! b))"},
        {"do\n{ a() }\n", "(dowhile {(callstmt a)} _)"},
        {"for (i = 1 .. 10) { f(i) }", "(range i 1 10 {(callstmt f i)})"},
        {"for (local i = 1 .. 10) {}", "(range i 1 10 {})"},
        {"foreach (local i in 1 .. 10) {}", "(range i 1 10 {})"},
        {"foreach (i in 1 .. 10) {}", "(range i 1 10 {})"},
        {"for (i = 0; i < 3; i++) {}", "(for i 0 (< i 3) (post++ i) {})"},
        {"for (local i = 0; i < 3; i += 1) {}", "(for i 0 (< i 3) (+= i 1) {})"},
        {"foreach (v in t) {}", "(foreach _ v t {})"},
        {"foreach (k, v in t) {}", "(foreach k v t {})"},
        {"foreach (local v in t) {}", "(foreach _ v t {})"},
        {"foreach (local k, v in t) { f(k, v) }", "(foreach k v t {(callstmt f k v)})"},
        {"switch (a) {\n1, 2: f()\ndefault: { g() }\n}",
         "(switch a (case 1 2 : (callstmt f)) (default : {(callstmt g)}))"},
        {"switch (a) {\n}", "(switch a)"},
        {"switch (a)\n{;\"x\": f();}", "(switch a (case \"x\" : (callstmt f)))"},
        {"function f(a, b = 1) { return a }", "(function f (a b=1) {(return a)})"},
        {"function f()\n{ }", "(function f () {})"},
        {"local function f() { }", "(function f local () {})"},
        {"{ a = 1 }", "{(= a 1)}"},
        {"x = { function m() { return this } }", "(= x {table m=(fn () {(return this)})})"},
    };
    for (const TreeCase& test : cases) {
        SCOPED_TRACE(test.source);
        EXPECT_EQ(statementTree(test.source), test.tree);
    }
}

TEST_F(ParserTest, LineBreaksWhereTheGrammarAllowsThem) {
    // Line breaks are accepted after binary operators, '=', '<-' and ':', inside argument lists,
    // and before the '{' of if, while, switch, match, function and do. The last case shows that a
    // line break inside an index is refused.
    const TreeCase cases[] = {
        {"x = a +\nb", "(= x (+ a b))"},
        {"x = a ||\n\nb", "(= x (|| a b))"},
        {"x = a ?\nb :\nc", "(= x (? a b c))"},
        {"x =\n1", "(= x 1)"},
        {"local a =\n1", "{(local a 1)}"},
        {"global g =\n1", "(global g 1)"},
        {"a.b <-\n1", "(<- (. a \"b\") 1)"},
        {"x = { a =\n1 }", "(= x {table a=1})"},
        {"x = { \"k\":\n1 }", "(= x {table k=1})"},
        {"x = { c <-\n1 }", "(= x {table c=1})"},
        {"x = f(\na\n,\nb\n)", "(= x (call f a b))"},
        {"if (a)\nb()", "(if a (callstmt b))"},
        {"while (a)\n{}", "(while a {})"},
        {"switch (a)\n{\n}", "(switch a)"},
        {"x = match (a)\n{\n1: 2\n}", "(= x (match a (case 1 : 2)))"},
        {"function f()\n{}", "(function f () {})"},
        {"x = function()\n{}", "(= x (fn () {}))"},
        {"do\n{} while (a)", "(dowhile {} a)"},
        {"x = a[\n1]", "error: syntax error, unexpected TK_EOL"},
    };
    for (const TreeCase& test : cases) {
        SCOPED_TRACE(test.source);
        EXPECT_EQ(statementTree(test.source), test.tree);
    }
}

// The compiler statements reach the driver while the text is parsed: PRAGMA inside a function
// marks that function only, an unknown pragma is logged and the compile goes on, addfolder calls
// the callback, and include ends the text where it stands.
TEST_F(ParserTest, CompilerStatements) {
    ASSERT_TRUE(compile("function f() {\nPRAGMA(\"dumpFunction\")\n}\nfunction g() {}\n"));
    auto* body = dynamic_cast<Sprig::StatementList*>(stages.kept[0]);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->statements.count(), 2);
    auto* f = dynamic_cast<Sprig::DefFunctionStatement*>(body->statements.objectAtIndex(0));
    auto* g = dynamic_cast<Sprig::DefFunctionStatement*>(body->statements.objectAtIndex(1));
    ASSERT_TRUE(f != nullptr && g != nullptr);
    EXPECT_EQ(f->function->dumpRequested, 1);
    EXPECT_EQ(g->function->dumpRequested, 0);

    EXPECT_TRUE(compile("PRAGMA(\"nothing\")\nx = 1\n"));
    EXPECT_EQ(app.errors, (std::vector<std::string>{"Unknown PRAGMA(\"nothing\")"}));

    // The vector is static because the lambda captures nothing and is passed where a plain
    // callback goes. It is cleared because a static survives earlier runs.
    static std::vector<std::string> folders;
    folders.clear();
    // There is no import loader here; the third argument receives each addfolder name, in text
    // order.
    Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(
        &machine, nullptr, [](PuxString* folder) { folders.push_back(folder->cString()); });
    compiler->setStages(&stages);
    EXPECT_NE(compiler->compile("addfolder(\"levels\")\naddfolder(\"more\")\n", "test.sprig", 1), nullptr);
    EXPECT_EQ(folders, (std::vector<std::string>{"levels", "more"}));

    // include ends the text, so the invalid "y = = 2" after it is never parsed, and only x's
    // assignment is kept.
    EXPECT_EQ(statementTree("x = 1\ninclude(\"other\")\ny = = 2"), "(= x 1)");
}

// Texts that the line-break rules and the rules without a use for a token refuse, with the
// message and line of the error.
struct ErrorCase {
    const char* source;
    const char* message;
    int32_t line;
};

TEST_F(ParserTest, SyntaxErrorsNameTheTokenAndTheExpectedOnes) {
    const ErrorCase cases[] = {
        {"if (a) b()\nelse c()", "syntax error, unexpected TK_ELSE, expecting $end", 2},
        {"x = [1, ]", "syntax error, unexpected ']'", 1},
        {"x = a ^ b", "syntax error, unexpected '^', expecting $end", 1},
        {"x = a <=> b", "syntax error, unexpected TK_3WAYSCMP, expecting $end", 1},
        {"x = a >>> b", "syntax error, unexpected TK_USHIFTR, expecting $end", 1},
        {"case 1:", "syntax error, unexpected TK_CASE, expecting $end", 1},
        {"x = a\n+ b", "syntax error, unexpected '+', expecting $end", 2},
        {"x = a\n? b : c", "syntax error, unexpected '?', expecting $end", 2},
        {"f(\n)", "syntax error, unexpected ')'", 2},
        {"x = [\n]", "syntax error, unexpected ']'", 2},
        {"import(\"a\");", "syntax error, unexpected ';', expecting TK_EOL", 1},
        {"PRAGMA(\"CapsGlobal\") x = 1", "syntax error, unexpected TK_IDENTIFIER, expecting TK_EOL", 1},
        {"x = (\na)", "syntax error, unexpected TK_EOL", 1},
        {"const A =\n1", "syntax error, unexpected TK_EOL", 1},
        {"for (i = 1 .. 2)\n{}", "syntax error, unexpected TK_EOL, expecting '{'", 1},
        {"do {}\nwhile (a)", "syntax error, unexpected $end, expecting '{'", 2},
        {"x = a.b++", "syntax error, unexpected TK_EOL, expecting TK_IDENTIFIER or TK_DOUBLE_COLON", 1},
        {"x = #", "syntax error, unexpected $undefined", 1},
        {"f(", "syntax error, unexpected $end", 1},
        {"switch (a) { 1: f()\n}", "syntax error, unexpected TK_INTEGER, expecting TK_EOL or ';'", 1},
        {"function f() {\n\n", "syntax error, unexpected $end", 3},
    };
    for (const ErrorCase& test : cases) {
        SCOPED_TRACE(test.source);
        EXPECT_FALSE(compile(test.source));
        // Exactly one error is recorded, so parsing stops at the first syntax error.
        ASSERT_EQ(machine.errors.size(), 1u);
        EXPECT_EQ(machine.errors[0].message, test.message);
        EXPECT_EQ(machine.errors[0].line, test.line);
        // The file name is the one passed to compile, not taken from the text.
        EXPECT_EQ(machine.errors[0].fileName, "test.sprig");
    }
}

TEST_F(ParserTest, WithoutACallbackTheErrorBecomesTheLastError) {
    // Without a callback, the error is formatted as "Line N: message", kept as lastError, and also
    // logged to app.errors.
    Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(nullptr, nullptr, nullptr);
    compiler->setStages(&stages);
    EXPECT_EQ(compiler->compile("a = 1\nb = 2\nc = = 3\n", "test.sprig", 1), nullptr);
    ASSERT_NE(compiler->lastError(), nullptr);
    EXPECT_STREQ(compiler->lastError()->cString(), "Line 3: syntax error, unexpected '='");
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors[0], "Line 3: syntax error, unexpected '='");
}

TEST_F(ParserTest, AQuietCompilerReportsNothing) {
    // A quiet compiler reports nowhere and leaves lastError null, though it still fails.
    Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(&machine, nullptr, nullptr);
    compiler->setStages(&stages);
    compiler->setQuiet(true);
    EXPECT_EQ(compiler->compile("x = = 1", "test.sprig", 1), nullptr);
    EXPECT_TRUE(machine.errors.empty());
    EXPECT_TRUE(app.errors.empty());
    EXPECT_EQ(compiler->lastError(), nullptr);
}

// Errors that rule actions and the nodes they build raise reach the callback with the line of
// the token being read when they were found.
TEST_F(ParserTest, CompileErrorsFromRuleActionsCarryTheirLine) {
    const ErrorCase cases[] = {
        {"local a\nlocal a\n", "local a already defined", 2},
        {"const A = 1\n\nconst A = 2\n", "const A already defined.", 3},
        {"x = 1\ny = 2 / 0\n", "divide by 0", 2},
        {"x = 1\nbreak\n", "Using 'break' in a non-breakable block.", 2},
        {"\n\nx = \"abc\n", "newline in a constant", 3},
        {"function f(a = b) {}", "Default params must evaluate to a const.", 1},
    };
    for (const ErrorCase& test : cases) {
        SCOPED_TRACE(test.source);
        // Consts persist between compilers, so they are cleared per case; otherwise "const A" from
        // an earlier row could fail the next one for the wrong reason.
        Sprig::Compiler::clearConsts();
        EXPECT_FALSE(compile(test.source));
        ASSERT_EQ(machine.errors.size(), 1u);
        EXPECT_EQ(machine.errors[0].message, test.message);
        EXPECT_EQ(machine.errors[0].line, test.line);
    }
}

TEST_F(ParserTest, ImportStatementsQueueTheirFilesAfterTheText) {
    // a.sprig imports c.sprig, and c.sprig ends after a '+', so it can only fail with an
    // unexpected end.
    importedFiles["a.sprig"] = "function fa() {}\nimport(\"c.sprig\")\n";
    importedFiles["b.sprig"] = "function fb() {}";
    importedFiles["c.sprig"] = "x = 1 +\n";
    // The main text finishes first, then a and b in queue order, then c, which a queued. Only c
    // fails.
    ASSERT_FALSE(compile("import(\"a.sprig\")\nimport(\"b.sprig\")\n"));
    // c.sprig is compiled last, and its error is reported under its own name.
    ASSERT_EQ(machine.errors.size(), 1u);
    EXPECT_EQ(machine.errors[0].fileName, "c.sprig");
    EXPECT_EQ(machine.errors[0].message, "syntax error, unexpected $end");

    // With c.sprig valid, four trees are kept: the main text, a, b and c.
    importedFiles["c.sprig"] = "x = 1\n";
    ASSERT_TRUE(compile("import(\"a.sprig\")\nimport(\"b.sprig\")\n"));
    EXPECT_EQ(stages.kept.size(), 4u);
}

TEST_F(ParserTest, EmptyTextsCompile) {
    // Empty texts, line feeds alone and bare ';' all compile to a list with no printed statement.
    for (const char* text : {"", "\n", ";;;", "\n\n;\n"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(compile(text));
        EXPECT_EQ(statementTree(text), "");
    }
}

// The parse stack holds 10,000 entries at most; deeper nesting is "memory exhausted". Nesting
// that fits moves the stack to the heap, which the parse frees whether it ends well or not.
TEST_F(ParserTest, ParseStackLimit) {
    // Builds "x = " followed by depth opening parentheses, 1, and depth closing ones; depth 2
    // gives "x = ((1))".
    auto nested = [](int depth) {
        return "x = " + std::string(size_t(depth), '(') + "1" + std::string(size_t(depth), ')');
    };
    EXPECT_TRUE(compile(nested(2000)));
    EXPECT_FALSE(compile(nested(3000) + "\n+"));
    EXPECT_EQ(firstError(), "syntax error, unexpected '+', expecting $end");
    EXPECT_FALSE(compile(nested(20000)));
    EXPECT_EQ(firstError(), "memory exhausted");
    EXPECT_EQ(firstErrorLine(), 1);
}

TEST_F(ParserTest, NestingDeeperThanTheLimitIsAnErrorAtItsLine) {
    // Returns piece repeated count times.
    auto repeated = [](const std::string& piece, size_t count) {
        std::string text;
        for (size_t index = 0; index < count; index++)
            text += piece;
        return text;
    };
    // Each level an array holding a table holding a function that returns the level below
    // followed by 200 more terms.
    auto nestedChains = [&](int levels) {
        // Each level wraps the previous text, so the innermost level holds plain x.
        std::string text = "x";
        for (int level = 0; level < levels; level++)
            text = "[{a = function() { return " + text + repeated(" + x", 200) + " }}]";
        return text;
    };
    // Left-deep chains cost the parse stack nothing, so only the nesting limit bounds them.
    struct Case {
        const char* name;
        std::string text;
        bool compiles;
    };
    const Case cases[] = {
        {"a sum of 200,000 terms", "y = 1\ny = x" + repeated(" + x", 199999), false},
        {"a sum just below the limit", "y = x" + repeated(" + x", 9990), true},
        {"member after member", "y = 1\ny = x" + repeated(".a", 20000), false},
        {"call after call", "y = 1\ny = f" + repeated("()", 20000), false},
        // Levels of every kind add up: each literal and function holds a chain of its own.
        {"chains inside nested literals", "y = 1\ny = " + nestedChains(60), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(compile(test.text), test.compiles);
        // Only the failing cases check the message and line.
        if (test.compiles) continue;
        EXPECT_EQ(firstError(), "Nesting too deep: more than 10000 levels");
        EXPECT_EQ(firstErrorLine(), 2);
    }
}

TEST_F(ParserTest, AnImportIsReportedAtItsStatement) {
    importedFiles = {{"a.sprig", "x = 1\nimport(\"b.sprig\")\n"}, {"b.sprig", "\n\nimport(\"a.sprig\")\n"}};
    EXPECT_FALSE(compile("y = 1\nimport(\"missing.sprig\")\ny = 2\n\ny = 3\n"));
    EXPECT_EQ(firstError(), "Can't open file 'missing.sprig'");
    EXPECT_EQ(firstErrorLine(), 2);
    EXPECT_FALSE(compile("import(\"a.sprig\")\n"));
    EXPECT_EQ(firstError(), "Import cycle: test.sprig -> a.sprig -> b.sprig -> a.sprig");
    EXPECT_EQ(machine.errors[0].fileName, "b.sprig");
    EXPECT_EQ(firstErrorLine(), 3);
}

TEST_F(ParserTest, ScopesOfLoopsAndBlocksEndWithThem) {
    // Each loop's local lives in its own scope, so the same name may be declared again after it.
    EXPECT_TRUE(compile("for (local i = 1 .. 2) {}\nfor (local i = 0; i < 2; i++) {}\n"
                        "foreach (local i in t) {}\nforeach (local k, i in t) {}\nlocal i = 1\n"));
    // Locals in a braced block end with it, so the same name can be declared in two blocks and
    // again after them.
    EXPECT_TRUE(compile("{ local a }\n{ local a }\nlocal a\n"));
    // Naming the key and value alike in one foreach header declares the same local twice in a
    // single scope.
    EXPECT_FALSE(compile("foreach (local k, k in t) {}"));
    EXPECT_EQ(firstError(), "local k already defined");
}

} // namespace

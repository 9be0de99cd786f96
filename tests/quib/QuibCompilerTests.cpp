// The Quib compiler: line forms, choice blocks with their labels, nested choice code, branches,
// conditions and once keys, code blocks, compile errors (logged as "file(line) message" with the
// application's script-error hook called), and structures left open at the end of the text.
#include "QuibTestSupport.h"

#include "engine/foundation/PuxLog.h"

namespace {

using Lines = std::vector<std::string>;

// Test fixture that adds expectError, which checks that a failing compile returns null, logs
// exactly one message and raises the script-error hook count by exactly one.
class QuibCompilerTest : public QuibTest {
protected:
    // Compiling the text fails with exactly this logged error.
    void expectError(const std::string& source, const char* fileName, const std::string& error) {
        // Earlier expectError calls in the same test leave their messages behind, so clearing the
        // recorded errors first lets the single-entry check see only this compile's messages.
        app.errors.clear();
        // The hook counter is not reset between calls, so the check is relative: it must rise by
        // exactly one, which also catches a compile that reports the same error twice.
        const int before = app.scriptErrorCount;
        EXPECT_EQ(compile(source, fileName), nullptr) << source;
        ASSERT_EQ(app.errors.size(), 1u) << source;
        EXPECT_EQ(app.errors[0], error) << source;
        EXPECT_EQ(app.scriptErrorCount, before + 1) << source;
    }
};

TEST_F(QuibCompilerTest, ChoiceWithOnceConditionsIsClosedAtTheEnd) {
    // The whole source is one line with no "-" line, so the end of the text must close the block;
    // the four commands are the start, the choice, the show and the end label.
    PuxArray<QuibCommand*>* commands = compile("1 Hello -> start [once] [once 5]", "a.quib");
    ASSERT_NE(commands, nullptr);
    ASSERT_EQ(commands->count(), 4);
    QuibCommand* start = commands->objectAtIndex(0);
    EXPECT_EQ(start->type, QuibStartChoices);
    EXPECT_EQ(start->line, 1);
    QuibCommand* choice = commands->objectAtIndex(1);
    EXPECT_EQ(choice->type, 100);
    // The choice carries the number of the line after it, here 2 for a one-line source, as in the
    // nested-code test below.
    EXPECT_EQ(choice->line, 2);
    EXPECT_EQ(choice->value, 0);
    EXPECT_STREQ(choice->text->cString(), "Hello");
    EXPECT_STREQ(choice->target->cString(), "start");
    ASSERT_EQ(choice->conditions->count(), 2);
    // Each [once] becomes a key made of "?", the file name, a per-file counter and ":" followed by
    // the minutes, if any; the two conditions on this line take counter values 1 and 2, and the
    // bare [once] has nothing after the colon.
    EXPECT_STREQ(choice->conditions->objectAtIndex(0)->cString(), "?a.quib1:");
    EXPECT_STREQ(choice->conditions->objectAtIndex(1)->cString(), "?a.quib2:5");
    EXPECT_EQ(commands->objectAtIndex(2)->type, QuibShowChoices);
    EXPECT_EQ(commands->objectAtIndex(3)->type, QuibLabel);
    // The end label's counter starts at 1 for the first choice block of a compile.
    EXPECT_STREQ(commands->objectAtIndex(3)->text->cString(), "$endchoicenode1");
}

TEST_F(QuibCompilerTest, SpokenLinesAndSimpleForms) {
    const std::string source = "=== start ===\n"
                               "bob: \"Hello there\" [x > 1]\n"
                               "amy: $name + \"!\"\n"
                               "waitfortalking\n"
                               "pause 1.5\n"
                               "limit 2\n"
                               "limit\t3\n"
                               "limit4\n"
                               "waitfor b\n"
                               "override other_node\n"
                               "shutup [debug]\n"
                               "parrot NO\n"
                               "parrot yes\n"
                               "{{ x <- 1 }} [y]\n"
                               "-> exit\n";
    // In the expected descriptions, "limit4" without a space and "limit\t3" both become
    // choicelimit, "parrot NO" is written as "parrot off" while "parrot yes" stays as written,
    // waitfor gets an "@" before its name, and a say without a condition ends in two spaces.
    EXPECT_EQ(describe(compile(source)), (Lines{
                                             "( === start === )",
                                             "( say bob: \"Hello there\" [x > 1] )",
                                             "( say amy: $name + \"!\"  )",
                                             "( waitfortalking  )",
                                             "( pause 1.5 )",
                                             "( choicelimit 2  )",
                                             "( choicelimit 3  )",
                                             "( choicelimit 4  )",
                                             "( waitfor @ b )",
                                             "( override other_node  )",
                                             "( shutup [debug] )",
                                             "( parrot off  )",
                                             "( parrot yes  )",
                                             "( exec block [y] )",
                                             "( -> exit  )",
                                         }));
    // The source is compiled a second time to reach the command fields that describe does not
    // show.
    PuxArray<QuibCommand*>* commands = compile(source);
    // A spoken line whose text starts with "$" rather than a quote compiles to a say-expression
    // command.
    EXPECT_EQ(commands->objectAtIndex(2)->type, QuibSayExpression);
    // A one-line {{ }} block keeps the spaces inside the braces, unlike the trimmed lines of a
    // multi-line block.
    EXPECT_STREQ(commands->objectAtIndex(13)->text->cString(), " x <- 1 ");
    // Outside choice blocks a command keeps its own source line: "-> exit" is the fifteenth line.
    EXPECT_EQ(commands->objectAtIndex(14)->line, 15);
}

TEST_F(QuibCompilerTest, CodeBlockDropsCommentsAndTrimsLines) {
    // The lines starting with "//" and "#" are dropped; every other line is trimmed on both sides
    // and ends with "\n".
    PuxArray<QuibCommand*>* commands = compile("{{\n   a <- 1   \n  // a comment\n# another\n\tb <- 2\n}}\n");
    ASSERT_NE(commands, nullptr);
    ASSERT_EQ(commands->count(), 1);
    EXPECT_EQ(commands->objectAtIndex(0)->type, QuibExecBlock);
    // A multi-line block takes the line number of its closing "}}", here 6.
    EXPECT_EQ(commands->objectAtIndex(0)->line, 6);
    EXPECT_STREQ(commands->objectAtIndex(0)->text->cString(), "a <- 1\nb <- 2\n");
}

TEST_F(QuibCompilerTest, ChoiceBlockClosesBeforeTheNextLineOfAnotherKind) {
    // The block ends on the first line that is neither a choice nor a block line: the "bob:" line
    // makes the compiler emit the show command and the end label before the say.
    EXPECT_EQ(describe(compile("1 Yes -> yes\n2 No -> no\n0 Zero -> z\nbob: \"after\"\n")),
              (Lines{"( startchoices )", "[1 Yes -> yes )", "[2 No -> no )", "( unknown command )",
                     "( showchoices )", "( === $endchoicenode1 === )", "( say bob: \"after\"  )"}));
    // Choice 0 compiles to a command of type QuibChoiceBase, which describe prints as an unknown
    // command; here a "-" line closes the block, and the show command takes that line's number, 3.
    PuxArray<QuibCommand*>* commands = compile("1 Yes -> yes\n0 Zero -> z\n-\n");
    EXPECT_EQ(commands->objectAtIndex(2)->type, QuibChoiceBase);
    EXPECT_EQ(commands->objectAtIndex(3)->line, 3);
}

TEST_F(QuibCompilerTest, NestedChoiceCodeUsesThreeLabels) {
    // Label names share one counter per compile: the end label takes 1, the skip label 2 and the
    // nested label 3 when the first block opens, so the next block's end label is $endchoicenode4.
    PuxArray<QuibCommand*>* commands = compile("1 Go ->\n"
                                               "  | bob: \"inside\"\n"
                                               "2 No -> no\n"
                                               "-\n"
                                               "1 Again -> again\n"
                                               "-\n");
    // A choice with nested code gets the nested label as its target and is followed by a jump to
    // the skip label, which steps over the code; the nested code ends by jumping to the block's
    // end label.
    EXPECT_EQ(describe(commands), (Lines{
                                      "( startchoices )",
                                      "[1 Go -> $nestednode3 )",
                                      "( -> $skipnode2  )",
                                      "( === $nestednode3 === )",
                                      "( say bob: \"inside\"  )",
                                      "( -> $endchoicenode1  )",
                                      "( === $skipnode2 === )",
                                      "[2 No -> no )",
                                      "( showchoices )",
                                      "( === $endchoicenode1 === )",
                                      "( startchoices )",
                                      "[1 Again -> again )",
                                      "( showchoices )",
                                      "( === $endchoicenode4 === )",
                                  }));
    // The choice and its goto carry the next line's number.
    EXPECT_EQ(commands->objectAtIndex(1)->line, 2);
    EXPECT_EQ(commands->objectAtIndex(2)->line, 2);
    // The nested label itself keeps the line of the choice that opened it, 1.
    EXPECT_EQ(commands->objectAtIndex(3)->line, 1);
}

// In the second block the counter goes on from 4: end 4, skip 5 and nested 6 for "More", then skip
// 7 and nested 8 for "Deeper", and both nested parts jump to $endchoicenode4.
TEST_F(QuibCompilerTest, ChoiceWrittenInsideNestedCodeEndsThatCode) {
    // Each "|" choice closes the nested code before it with its jump and skip label, so no label
    // is left behind for a later block to take.
    EXPECT_EQ(describe(compile("1 Go ->\n"
                               "  | bob: \"in\"\n"
                               "  | 2 No -> no\n"
                               "bob: \"after\"\n"
                               "1 More ->\n"
                               "  | bob: \"more\"\n"
                               "  | 2 Deeper ->\n"
                               "  | bob: \"deeper\"\n"
                               "-\n")),
              (Lines{
                  "( startchoices )",
                  "[1 Go -> $nestednode3 )",
                  "( -> $skipnode2  )",
                  "( === $nestednode3 === )",
                  "( say bob: \"in\"  )",
                  "( -> $endchoicenode1  )",
                  "( === $skipnode2 === )",
                  "[2 No -> no )",
                  "( showchoices )",
                  "( === $endchoicenode1 === )",
                  "( say bob: \"after\"  )",
                  "( startchoices )",
                  "[1 More -> $nestednode6 )",
                  "( -> $skipnode5  )",
                  "( === $nestednode6 === )",
                  "( say bob: \"more\"  )",
                  "( -> $endchoicenode4  )",
                  "( === $skipnode5 === )",
                  "[2 Deeper -> $nestednode8 )",
                  "( -> $skipnode7  )",
                  "( === $nestednode8 === )",
                  "( say bob: \"deeper\"  )",
                  "( -> $endchoicenode4  )",
                  "( === $skipnode7 === )",
                  "( showchoices )",
                  "( === $endchoicenode4 === )",
              }));
}

TEST_F(QuibCompilerTest, OpenChoiceBlockAndNestedCodeCloseAtTheEnd) {
    // The text ends inside the nested code without a newline; both the nested code and the block
    // are closed, giving the same commands as if a "-" line followed.
    EXPECT_EQ(describe(compile("1 Go ->\n  | bob: \"inside\"")),
              (Lines{"( startchoices )", "[1 Go -> $nestednode3 )", "( -> $skipnode2  )",
                     "( === $nestednode3 === )", "( say bob: \"inside\"  )", "( -> $endchoicenode1  )",
                     "( === $skipnode2 === )", "( showchoices )", "( === $endchoicenode1 === )"}));
}

TEST_F(QuibCompilerTest, IfElseEndifBecomeLabelsAndJumps) {
    // The if names the else label $if0$ as its target and the first branch ends with a jump to
    // $if1$, the endif label; these labels count from 0 on a counter of their own, apart from the
    // choice labels.
    EXPECT_EQ(describe(compile("if [x == 1]\nbob: \"one\"\nelse\nbob: \"other\"\nendif\n")),
              (Lines{"( if [x == 1] -> $if0$ )", "( say bob: \"one\"  )", "( -> $if1$  )",
                     "( === $if0$ === )", "( say bob: \"other\"  )", "( === $if1$ === )"}));
    // An if right after choice lines keeps the block open, so choices can be conditional.
    EXPECT_EQ(describe(compile("1 Yes -> yes\nif [debug]\n2 Cheat -> cheat\nendif\n-\n")),
              (Lines{"( startchoices )", "[1 Yes -> yes )", "( if [debug] -> $if0$ )", "[2 Cheat -> cheat )",
                     "( === $if0$ === )", "( showchoices )", "( === $endchoicenode1 === )"}));
}

TEST_F(QuibCompilerTest, OnceKeysOfEveryKind) {
    // One compiler object serves both compiles, so that the tempshowonce counter can be seen to
    // carry over from one to the next.
    QuibCompiler* compiler = PuxNew<QuibCompiler>();
    PuxArray<QuibCommand*>* commands = compiler->compile(
        PuxNew<PuxString>("bob: \"a\" [once] [showonce 3]\nbob: \"b\" [temponce 0x10] [tempshowonce]\n"
                          "bob: \"c\" [once 10] [x < 2]\n"),
        PuxNew<PuxString>("intro.quib"));
    ASSERT_NE(commands, nullptr);
    // The prefix marks the kind: "?" for once, "#" for showonce and "*" for tempshowonce; once and
    // showonce count separately, each from 1, tempshowonce starts at 0, and [temponce 0x10] is
    // left as written.
    EXPECT_EQ(describe(commands), (Lines{"( say bob: \"a\" [?intro.quib1:] [#intro.quib1:3] )",
                                         "( say bob: \"b\" [temponce 0x10] [*intro.quib0:] )",
                                         "( say bob: \"c\" [?intro.quib2:10] [x < 2] )"}));
    // The tempshowonce counter goes on across compiles; the others start again at 1.
    commands = compiler->compile(PuxNew<PuxString>("bob: \"d\" [tempshowonce] [once]\n"),
                                 PuxNew<PuxString>("intro.quib"));
    EXPECT_EQ(describe(commands), (Lines{"( say bob: \"d\" [*intro.quib1:] [?intro.quib1:] )"}));
}

TEST_F(QuibCompilerTest, CodeLineThatTheTrimPatternGivesUpOnIsKept) {
    // The trim pattern's lazy capture backtracks over a long run of spaces until the library
    // gives up; the line is still code, trimmed by hand.
    const std::string spaces(20000, ' ');
    PuxArray<QuibCommand*>* commands =
        compile("{{\na <- 1\n  b <- 2" + spaces + "+ 3" + spaces + "\n\tc <- 4\n}}\n");
    ASSERT_NE(commands, nullptr);
    ASSERT_EQ(commands->count(), 1);
    const std::string code = commands->objectAtIndex(0)->text->cString();
    // The inner run of spaces survives, the trailing one is cut and the tab before "c <- 4" is
    // gone; the message streams only the size, so a failure does not print tens of thousands of
    // spaces.
    EXPECT_TRUE(code == "a <- 1\nb <- 2" + spaces + "+ 3\nc <- 4\n") << code.size() << " bytes";
}

TEST_F(QuibCompilerTest, NullSourceOrNameIsACompileError) {
    // Each of the four null calls below must raise the hook once, hence before + 4 at the end.
    const int before = app.scriptErrorCount;
    QuibCompiler* compiler = PuxNew<QuibCompiler>();
    EXPECT_EQ(compiler->compile(nullptr, PuxNew<PuxString>("a.quib")), nullptr);
    EXPECT_EQ(compiler->compile(PuxNew<PuxString>("bob: \"hi\""), nullptr), nullptr);
    EXPECT_EQ(QuibCompileDialogueSource(nullptr, PuxNew<PuxString>("b"), nullptr), nullptr);
    PuxObject* error = nullptr;
    // The failure goes to the log, not into the error out-parameter, which stays null.
    EXPECT_EQ(QuibCompileDialogueSource(PuxNew<PuxString>("bob: \"hi\""), nullptr, &error), nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(app.errors,
              (Lines{"a.quib(0) Dialogue without source text.", "(0) Dialogue without a file name.",
                     "b.quib(0) Dialogue without source text.", "(0) Dialogue without a file name."}));
    EXPECT_EQ(app.scriptErrorCount, before + 4);
}

TEST_F(QuibCompilerTest, CompileErrorsAreLoggedWithFileAndLine) {
    expectError("=== start ===\nbob: \"hi\"\n=== exit ===\n", "x.quib",
                "x.quib(3) Node can't be named 'exit'.");
    // Two conditions on a choice line compile, as the first test shows; a third bracket makes the
    // same line a syntax error.
    expectError("1 Hello -> start [once] [once 5] [x]", "b.quib", "b.quib(1) Syntax error.");
    // A "|" line is accepted only after a choice that opens nested code.
    expectError("bob: \"hi\"\n  | nested", "n.quib", "n.quib(2) Nested quib choice code not allowed here.");
    // A "|" at the very start of the line, without indentation, is not read as nested code.
    expectError("1 Go ->\n| bob: \"x\"", "c.quib", "c.quib(2) Syntax error.");
    // An indented "|" with nothing after it is a syntax error as well.
    expectError("1 Go ->\n  |\n", "e.quib", "e.quib(2) Syntax error.");
    // An if that follows choice lines and holds a jump is rejected at the jump's line, 3.
    expectError("1 Yes -> yes\nif [x]\n-> start\nendif\n", "g.quib",
                "g.quib(3) If with jump after choice block not allowed.");
    expectError("bob: \"a\"\nelse\n", "i.quib", "i.quib(2) If/Else/Endif mismatch");
    expectError("endif\n", "i.quib", "i.quib(1) If/Else/Endif mismatch.");
    // A line that fits no form is a syntax error; so is an actor name of one letter, while "bob"
    // is accepted throughout these tests.
    expectError("what is this\n", "s.quib", "s.quib(1) Syntax error.");
    expectError("b: \"one-letter actors are not allowed\"\n", "s.quib", "s.quib(1) Syntax error.");
}

TEST_F(QuibCompilerTest, StructuresLeftOpenAtTheEndAreErrors) {
    // An if still open at the end is reported at the last line, 4 (the trailing empty one),
    // whereas an unclosed code block is reported at its opening "{{" line, 2.
    expectError("bob: \"a\"\nif [x]\nbob: \"b\"\n\n", "o.quib", "o.quib(4) If/Else/Endif mismatch.");
    expectError("bob: \"a\"\n{{\nx <- 1\n", "o.quib", "o.quib(2) Code block not closed with }}.");
}

TEST_F(QuibCompilerTest, GotoExitAndLinesOfAnyEnding) {
    // "\r\n", a lone "\r" and "\n" all end lines, and the blank line and the "#" comment give no
    // commands.
    EXPECT_EQ(describe(compile("=== a ===\r\n-> exit\rbob: \"x\"\n\n# note\n")),
              (Lines{"( === a === )", "( -> exit  )", "( say bob: \"x\"  )"}));
    PuxArray<QuibCommand*>* commands = compile("\n\n-> exit\n");
    EXPECT_EQ(commands->objectAtIndex(0)->line, 3);
}

TEST_F(QuibCompilerTest, PathologicalLinesLeaveTheGrammarWorking) {
    // Each line is built from runs of up to 200000 characters, with an unclosed bracket,
    // unbalanced brackets or long runs of "=" and "-".
    const std::string lines[] = {
        "bob: \"" + std::string(200000, 'x') + "\" [" + std::string(100000, 'y'),
        "1 " + std::string(100000, ' ') + "x -> " + std::string(20000, '[') + "a]",
        "bob: \"hi\" " + std::string(50000, '[') + std::string(50000, ']'),
        std::string(100000, '=') + " a " + std::string(100000, '-'),
    };
    for (const std::string& line : lines) {
        // The result for the odd line does not matter; what counts is that a normal source
        // compiles correctly right after it, with the default file name test.quib and its once
        // counter back at 1.
        compile(line + "\n");
        EXPECT_EQ(describe(compile("=== a ===\nbob: \"fine\" [once]\n")),
                  (Lines{"( === a === )", "( say bob: \"fine\" [?test.quib1:] )"}));
    }
}

} // namespace

// The dialogue runner on a headless script host: lines and choices handed to the scripts,
// choosing, the choice limit and slots, once memories on the game clock, waits on conversations,
// pauses and script threads, conditions, text substitution and the errors it reports.
#include "QuibRunnerTest.h"

#include "quib/QuibCommand.h"

#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxLog.h"

namespace {

// Two choices closed by a "-" line; "yes" speaks and exits, "no" exits at once.
const char* const Example = "=== start ===\n"
                            "bob: \"Hello\"\n"
                            "1 Yes -> yes\n"
                            "2 No -> no\n"
                            "-\n"
                            "=== yes ===\n"
                            "bob: \"Good\"\n"
                            "-> exit\n"
                            "=== no ===\n"
                            "-> exit\n";

TEST_F(QuibRunnerTest, SpeaksOffersAndTakesAChoice) {
    Quib* runner = start("example", Example);
    ASSERT_NE(runner, nullptr);
    EXPECT_FALSE(PuxIsError(lastRun));
    // Each add call passes the written number, the position among offered choices, the text and
    // the target; run returns with the choices shown and the runner not done.
    EXPECT_EQ(takeCalls(), "say bob Hello|begin|add 1 0 Yes yes|add 2 1 No no|show|");
    EXPECT_TRUE(runner->choicesShown);
    EXPECT_FALSE(runner->done);

    // Only indices 0 and 1 were offered, so 2 is refused with QuibChoiceOutOfRange; -1 is refused
    // too, and neither refusal calls a script.
    PuxObject* refused = runner->choose(2);
    ASSERT_TRUE(PuxIsError(refused));
    EXPECT_EQ(static_cast<_PuxError_class*>(refused)->errorCode, QuibChoiceOutOfRange);
    EXPECT_STREQ(PuxErrorMessage(refused), "choice 2 out of range");
    EXPECT_TRUE(PuxIsError(runner->choose(-1)));
    EXPECT_EQ(takeCalls(), "");

    EXPECT_FALSE(PuxIsError(runner->choose(0)));
    // Choosing reports the slot and text, ends the offer, then runs on at the target node, which
    // speaks and exits.
    EXPECT_EQ(takeCalls(), "choice 0 Yes|end|say bob Good|");
    EXPECT_TRUE(runner->done);
    EXPECT_FALSE(runner->choicesShown);
    EXPECT_FALSE(runner->failed);
}

TEST_F(QuibRunnerTest, ChoiceWrittenInsideNestedCodeRuns) {
    const char* source = "=== start ===\n"
                         "1 Go ->\n"
                         "  | bob: \"in\"\n"
                         "  | 2 No -> no\n"
                         "bob: \"after\"\n"
                         "1 Again ->\n"
                         "  | bob: \"again\"\n"
                         "-\n"
                         "=== no ===\n"
                         "bob: \"no\"\n";
    Quib* runner = start("nested", source);
    ASSERT_NE(runner, nullptr);
    EXPECT_FALSE(PuxIsError(lastRun));
    // The first choice's target is its nested label rather than a node name.
    EXPECT_EQ(takeCalls(), "begin|add 1 0 Go $nestednode3|add 2 1 No no|show|");
    EXPECT_FALSE(PuxIsError(runner->choose(0)));
    // Choosing Go runs its nested code, then the jump to the block's end label carries play on to
    // "after" and into the next block.
    EXPECT_EQ(takeCalls(), "choice 0 Go|end|say bob in|say bob after|begin|add 1 0 Again $nestednode6|show|");
    EXPECT_FALSE(PuxIsError(runner->choose(0)));
    // After "again" the end label is reached and play falls through the "no" node label into its
    // line; the runner is done when the commands run out.
    EXPECT_EQ(takeCalls(), "choice 0 Again|end|say bob again|say bob no|");
    EXPECT_TRUE(runner->done);
    EXPECT_FALSE(runner->failed);
}

TEST_F(QuibRunnerTest, ChoiceLimitKeepsChoiceNineOffered) {
    std::string choices;
    // Nine choices numbered 1 to 9, all going to "end", are offered once freely and once after
    // "limit 2".
    for (int n = 1; n <= 9; n++)
        choices += std::to_string(n) + " C" + std::to_string(n) + " -> end\n";
    const std::string source =
        "=== start ===\n" + choices + "-\n=== limited ===\nlimit 2\n" + choices + "-\n=== end ===\n-> exit\n";
    Quib* runner = start("limits", source);
    ASSERT_NE(runner, nullptr);
    std::string all = "begin|";
    for (int n = 1; n <= 9; n++)
        all += "add " + std::to_string(n) + " " + std::to_string(n - 1) + " C" + std::to_string(n) + " end|";
    EXPECT_EQ(takeCalls(), all + "show|");
    // Without a limit all nine are offered.
    EXPECT_EQ(runner->offeredCount, 9);

    // The open offer is ended and its calls thrown away before the limited node is run.
    runner->endChoices();
    takeCalls();
    ASSERT_FALSE(PuxIsError(runner->gotoLabel(PuxNew<PuxString>("limited"))));
    runner->run(false); // stops after the limit line
    runner->resume();
    // With limit 2 only C1 and C2 are offered before C9, which takes index 2; choiceLimit reads 0
    // once the offer is shown.
    EXPECT_EQ(takeCalls(), "begin|add 1 0 C1 end|add 2 1 C2 end|add 9 2 C9 end|show|");
    EXPECT_EQ(runner->choiceLimit, 0);
}

TEST_F(QuibRunnerTest, FirstChoiceOfANumberWinsAndChoiceZeroIsNeverOffered) {
    // The second choice numbered 1 is dropped and choice 0 is not offered, so Two takes index 1.
    start("slots", "=== start ===\n1 First -> a\n1 Second -> b\n0 Zero -> c\n2 Two -> d\n-\n");
    EXPECT_EQ(takeCalls(), "begin|add 1 0 First a|add 2 1 Two d|show|");
}

TEST_F(QuibRunnerTest, OnceLineIsSpokenOnlyTheFirstTime) {
    Quib* runner = start("oncelines", "=== start ===\nbob: \"First time\" [once]\nbob: \"Always\"\n");
    EXPECT_EQ(takeCalls(), "say bob First time|say bob Always|");
    EXPECT_TRUE(runner->done);
    // The same runner replays the node; the once memory from the first run hides the first line.
    runner->gotoLabel(PuxNew<PuxString>("start"));
    runner->run(false);
    EXPECT_EQ(takeCalls(), "say bob Always|");
}

TEST_F(QuibRunnerTest, OnceChoiceReturnsAfterItsMinutesAndShowOnceHides) {
    // [once 1] hides Timed for one minute of game clock after it is chosen; [showonce] hides Shown
    // after it has been offered once, without being chosen.
    const char* source = "=== start ===\n1 Timed -> start [once 1]\n2 Shown -> start [showonce]\n"
                         "3 Plain -> start\n-\n";
    Quib* runner = start("timed", source);
    EXPECT_EQ(takeCalls(), "begin|add 1 0 Timed start|add 2 1 Shown start|add 3 2 Plain start|show|");
    // The game clock is 1 here, so Timed comes back after 1 + 60 = 61.
    runner->choose(0);
    EXPECT_EQ(takeCalls(), "choice 0 Timed|end|begin|add 3 0 Plain start|show|");

    PuxGameTime += 59.0;
    runner->choose(0);
    // At 60 Timed is still hidden; the slot passed to the script is 2 for Plain, not the offered
    // index 0 that choose took.
    EXPECT_EQ(takeCalls(), "choice 2 Plain|end|begin|add 3 0 Plain start|show|");
    PuxGameTime += 2.0;
    runner->choose(0);
    // At 62, past 61, Timed is offered again while Shown stays hidden.
    EXPECT_EQ(takeCalls(), "choice 2 Plain|end|begin|add 1 0 Timed start|add 3 1 Plain start|show|");
}

TEST_F(QuibRunnerTest, TempOnceMemoriesAreForgottenAtTheNextLoad) {
    const char* source = "=== start ===\nbob: \"temp\" [temponce]\nbob: \"kept\" [once]\n";
    start("memories", source);
    EXPECT_EQ(takeCalls(), "say bob temp|say bob kept|");
    Quib* again = start("memories", source);
    ASSERT_NE(again, nullptr);
    // A new load forgets the temponce memory but keeps the once memory.
    EXPECT_EQ(takeCalls(), "say bob temp|");
    again->gotoLabel(PuxNew<PuxString>("start"));
    again->run(false);
    // Within the same runner both memories hold.
    EXPECT_EQ(takeCalls(), "");
    // Resetting the choice memory clears both kinds.
    QuibResetChoiceMemory();
    again->gotoLabel(PuxNew<PuxString>("start"));
    again->run(false);
    EXPECT_EQ(takeCalls(), "say bob temp|say bob kept|");
}

TEST_F(QuibRunnerTest, ExitAfterAnExecBlockWaitsForItsThread) {
    Quib* runner =
        start("threads", "=== start ===\n{{\nbreakhere()\nbreakhere()\ncalls += \"thread done|\"\n}}\n"
                         "-> exit\n");
    ASSERT_NE(runner, nullptr);
    // The block reaches breakhere, so the run leaves a script thread going and the exit waits for
    // it.
    EXPECT_NE(runner->execThread, 0);
    EXPECT_FALSE(runner->done);
    int frames = 0;
    // Each frame ticks the script host and resumes the runner; ten frames is a cap for a runner
    // that never finishes, and at least two are needed for the two breakhere calls.
    while (!runner->done && frames < 10) {
        PuxSprigTick(1.0f / 60.0f);
        runner->resume();
        frames++;
    }
    EXPECT_TRUE(runner->done);
    EXPECT_GE(frames, 2);
    EXPECT_EQ(takeCalls(), "thread done|");
}

TEST_F(QuibRunnerTest, FallingOutOfInitIsReported) {
    Quib* runner = start("init", "=== init ===\n{{ x <- 1 }}\n=== start ===\nbob: \"hi\"\n", "init");
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(PuxIsError(lastRun));
    EXPECT_TRUE(runner->failed);
    ASSERT_FALSE(app.errors.empty());
    // The init node runs into the start label without leaving; the error gives that label's line,
    // 3.
    EXPECT_EQ(app.errors.back(), "init.quib(3) Missing ->exit on === init ===");
    EXPECT_EQ(takeCalls(), "");
    // A failed runner does nothing more.
    runner->gotoLabel(PuxNew<PuxString>("start"));
    runner->run(false);
    EXPECT_EQ(takeCalls(), "");
}

TEST_F(QuibRunnerTest, SayStepsBackWhileAConversationPlays) {
    // startchat turns chatting on only the first time it runs, inside the condition, and returns 1
    // so the condition passes.
    exec("state.first <- 1\n"
         "function startchat() { if (state.first) { state.first = 0; state.chatting = 1 } return 1 }");
    Quib* runner = start("chat", "=== start ===\nbob: \"Wait for me\" [startchat()]\n");
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(takeCalls(), "");
    // The say holds back while the scene reports a conversation.
    EXPECT_TRUE(runner->waitingForTalk);
    // Each resume asks the scripts again while their answer stays 1.
    const int32_t asked = exec("return state.asked").intValue();
    EXPECT_GT(asked, 0);
    runner->resume();
    EXPECT_EQ(takeCalls(), "");
    EXPECT_GT(exec("return state.asked").intValue(), asked);
    // Once the scripts answer 0, the next resume speaks the line.
    exec("state.chatting = 0");
    runner->resume();
    EXPECT_EQ(takeCalls(), "say bob Wait for me|");
    EXPECT_TRUE(runner->done);
}

TEST_F(QuibRunnerTest, ChattingHoldsEveryKindOfWait) {
    Quib* runner = start("waits", "=== start ===\nbob: \"one\"\nwaitfortalking\nbob: \"two\"\n");
    // With chatting at 0 the wait passes at once.
    EXPECT_EQ(takeCalls(), "say bob one|say bob two|");
    exec("state.chatting = 1");
    runner->gotoLabel(PuxNew<PuxString>("start"));
    runner->run(false);
    // With chatting at 1 even the first say waits, so nothing is spoken.
    EXPECT_EQ(takeCalls(), "");
    EXPECT_FALSE(runner->done);
}

TEST_F(QuibRunnerTest, PauseWaitsOnTheGameClock) {
    // Started at game time 1, the pause lasts until 3.5.
    Quib* runner = start("pauses", "=== start ===\npause 2.5\nbob: \"later\"\n");
    EXPECT_EQ(takeCalls(), "");
    // At 3 the pause still has 0.5 left; at 4 it is over.
    PuxGameTime += 2.0;
    runner->resume();
    EXPECT_EQ(takeCalls(), "");
    PuxGameTime += 1.0;
    runner->resume();
    EXPECT_EQ(takeCalls(), "say bob later|");
}

TEST_F(QuibRunnerTest, ConditionsOfScriptsAndTheDebugFlag) {
    // Conditions run as "return <expr>": 0, 0.5, null and a [debug] outside debug mode hide their
    // lines, and a string result is an error.
    Quib* runner = start("conditions", "=== start ===\n"
                                       "bob: \"yes\" [1 + 1 == 2]\n"
                                       "bob: \"no\" [0]\n"
                                       "bob: \"float\" [0.5]\n"
                                       "bob: \"null\" [null]\n"
                                       "bob: \"debug\" [debug] [0]\n"
                                       "bob: \"text\" [\"a string\"]\n");
    EXPECT_EQ(takeCalls(), "say bob yes|");
    ASSERT_FALSE(app.errors.empty());
    EXPECT_EQ(app.errors.back(), "conditions.quib(7) Exec error: return \"a string\"");
    EXPECT_TRUE(runner->failed);

    scene.debugMode = true;
    // In debug mode the [debug] condition lets the line through although [0] follows it.
    start("debugging", "=== start ===\nbob: \"debug\" [debug] [0]\n");
    EXPECT_EQ(takeCalls(), "say bob debug|");
}

TEST_F(QuibRunnerTest, SpokenExpressionsShowTheirValues) {
    exec("who <- \"world\"");
    start("values",
          "=== start ===\nbob: $1+2\nbob: $1.5*3\nbob: $\"hello \" + who\nbob: $null\namy: \"quoted\"\n");
    // The "$" lines are evaluated and their values turned into text, 3, 4.5 and the joined string,
    // while a quoted line loses its quotes.
    EXPECT_EQ(takeCalls(), "say bob 3|say bob 4.5|say bob hello world|say bob return null|say amy quoted|");
}

TEST_F(QuibRunnerTest, SubstituteText) {
    Quib* runner = loadSource("substitute", "=== start ===\n");
    // Null comes back as null and the empty string as the same object; a lone quote or an empty
    // "$" string gives empty text, and text with no quote or "$" is unchanged.
    EXPECT_EQ(runner->substituteText(nullptr), nullptr);
    PuxString* empty = PuxNew<PuxString>("");
    EXPECT_EQ(runner->substituteText(empty), empty);
    EXPECT_STREQ(runner->substituteText(PuxNew<PuxString>("\"quoted\""))->cString(), "quoted");
    EXPECT_STREQ(runner->substituteText(PuxNew<PuxString>("\""))->cString(), "");
    EXPECT_STREQ(runner->substituteText(PuxNew<PuxString>("$\"\""))->cString(), "");
    EXPECT_STREQ(runner->substituteText(PuxNew<PuxString>("plain"))->cString(), "plain");
}

TEST_F(QuibRunnerTest, OnceExpiry) {
    // Game time 10 is the base of every expiry below.
    Quib* runner = loadSource("expiry", "");
    PuxGameTime = 10.0;
    const struct {
        const char* key;
        float expected;
    } cases[] = {
        {"?a.quib1:", 10.0f + 99999.0f}, {"?a.quib1:0", 10.0f + 99999.0f}, {"?a.quib1", 10.0f + 99999.0f},
        {"?a.quib1:2", 130.0f},          {"#a.quib1:0x10", 970.0f},        {"^a.quib1:#2", 130.0f},
    };
    // A missing or zero minute count gives 10 + 99999; ":2" gives 10 + 2 * 60 = 130; "0x10" is
    // read as hexadecimal, 10 + 16 * 60 = 970; and "#2" after the colon gives the same 130 as
    // ":2".
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(runner->onceExpiry(PuxNew<PuxString>(c.key)), c.expected) << c.key;
}

TEST_F(QuibRunnerTest, LabelsAndTheirErrors) {
    Quib* runner = loadSource("labels", "=== a ===\nbob: \"first\"\n=== b ===\n=== a ===\nbob: \"second\"\n");
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(runner->hasLabel(PuxNew<PuxString>("b")));
    EXPECT_FALSE(runner->hasLabel(PuxNew<PuxString>("c")));
    // The commands are label a (0), the first say (1), label b (2), label a (3) and the second say
    // (4); findLabel searches from pc and returns the index after the label, so pc 2 finds 4 and
    // pc 0 finds 1.
    runner->pc = 2;
    EXPECT_EQ(runner->findLabel(PuxNew<PuxString>("a")), 4);
    runner->pc = 0;
    EXPECT_EQ(runner->findLabel(PuxNew<PuxString>("a")), 1);

    // A missing label sets pc to -1 and returns an error without failing the runner; the next run
    // reports the bad pc.
    PuxObject* missing = runner->gotoLabel(PuxNew<PuxString>("nowhere"));
    EXPECT_STREQ(PuxErrorMessage(missing), "lable nowhere not found");
    EXPECT_EQ(runner->pc, -1);
    EXPECT_FALSE(runner->failed);
    EXPECT_STREQ(PuxErrorMessage(runner->run(false)), "pc out of range (-1)");

    // A null label means "start", which this source lacks.
    EXPECT_STREQ(PuxErrorMessage(runner->gotoLabel(nullptr)), "lable start not found");
    // A jump to an unknown node is caught only when it runs, and then fails the runner with the
    // jump's line.
    Quib* broken = start("broken", "=== start ===\n-> nowhere\n");
    EXPECT_TRUE(PuxIsError(lastRun));
    EXPECT_TRUE(broken->failed);
    EXPECT_EQ(app.errors.back(), "broken.quib(2) Node 'nowhere' not found.");
}

TEST_F(QuibRunnerTest, OverrideAndParrot) {
    Quib* runner = start("switches", "=== start ===\noverride other\nparrot off\nbob: \"x\"\n");
    // The override and parrot lines take effect during the run.
    EXPECT_STREQ(runner->overrideNode->cString(), "other");
    EXPECT_FALSE(runner->parrot);
    // Both "off" and null clear the override node.
    runner->setOverride(PuxNew<PuxString>("off"));
    EXPECT_EQ(runner->overrideNode.get(), nullptr);
    runner->setOverride(PuxNew<PuxString>("there"));
    runner->setOverride(nullptr);
    EXPECT_EQ(runner->overrideNode.get(), nullptr);
}

TEST_F(QuibRunnerTest, StoppedSceneEndsTheOfferWithoutCountingTheChoice) {
    // With the scene stopped, the offer ends after the first added choice, without being shown and
    // with offeredCount left at 0.
    scene.stoppedScene = true;
    Quib* runner = start("stopping", "=== start ===\n1 One -> a\n2 Two -> b\n-\n");
    EXPECT_EQ(takeCalls(), "begin|add 1 0 One a|");
    EXPECT_EQ(runner->offeredCount, 0);
}

TEST_F(QuibRunnerTest, SkipModePassesOverWhatWouldSpeakOrWait) {
    // The commands are the start label (0), "one" (1), the block (2) and "two" (3).
    Quib* runner = start("skipping", "=== start ===\nbob: \"one\"\n{{ calls += \"ran|\" }}\nbob: \"two\"\n");
    takeCalls();
    runner->gotoLabel(PuxNew<PuxString>("start"));
    // In skip mode the say is passed over, and the run stops at the block without running it.
    runner->run(true);
    EXPECT_EQ(runner->pc, 2);
    // The second skip run executes the block, passes over "two" and ends with pc at 4, one past
    // the last command.
    runner->run(true);
    EXPECT_EQ(takeCalls(), "ran|");
    EXPECT_EQ(runner->pc, 4);
}

// The runner that the script native "endquib" ends as the game scene ends a dialogue: it sets
// the stopped flag and lets go of the only reference.
Quib* endingRunner = nullptr;

// The global is cleared before the release, so the test can tell the dialogue was ended, and any
// later call does nothing.
int32_t endQuibNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr || endingRunner == nullptr) return 0;
    Quib* runner = endingRunner;
    endingRunner = nullptr;
    runner->stopped = true;
    PuxRelease(runner);
    return 0;
}

TEST_F(QuibRunnerTest, ACallbackThatEndsTheDialogueEndsTheRunCleanly) {
    // Registering "endquib" with no arguments lets the script callbacks end the dialogue from
    // inside the run.
    PuxSprigHostVM()->registerNativeExact("endquib", 0, endQuibNative);
    // Each callback ends the dialogue when the test names it in state.endOn.
    exec("function endon(what) { if (state.endOn == what) endquib()\n return 1 }\n"
         "recorded <- { say = _receiveQuibSayLine, begin = _receiveBeginQuibChoices,\n"
         "  add = _receiveAddQuibChoice, show = _receiveShowQuibChoices, end = _receiveEndQuibChoices,\n"
         "  choice = _receiveQuibChoice }\n"
         "_receiveQuibSayLine = function(actor, text) { recorded.say(actor, text)\n endon(\"say\") }\n"
         "_receiveBeginQuibChoices = function() { recorded.begin()\n endon(\"begin\") }\n"
         "_receiveAddQuibChoice = function(number, index, text, target) {\n"
         "  recorded.add(number, index, text, target)\n endon(\"add\") }\n"
         "_receiveShowQuibChoices = function() { recorded.show()\n endon(\"show\") }\n"
         "_receiveEndQuibChoices = function() { recorded.end()\n endon(\"end\") }\n"
         "_receiveQuibChoice = function(slot, text) { recorded.choice(slot, text)\n endon(\"choice\") }\n");
    // The first line's condition calls endon as well, so the dialogue can also be ended while a
    // condition is checked.
    const char* source = "=== start ===\n"
                         "bob: \"one\" [endon(\"condition\")]\n"
                         "1 Yes -> yes\n"
                         "2 No -> no\n"
                         "-\n"
                         "=== yes ===\n"
                         "bob: \"two\"\n";
    // Each case lists the calls expected up to the named point; nothing after it may be called.
    const struct {
        const char* endOn;
        const char* calls;
    } cases[] = {
        {"condition", ""},
        {"say", "say bob one|"},
        {"begin", "say bob one|begin|"},
        {"add", "say bob one|begin|add 1 0 Yes yes|"},
        {"show", "say bob one|begin|add 1 0 Yes yes|add 2 1 No no|show|"},
        {"choice", "say bob one|begin|add 1 0 Yes yes|add 2 1 No no|show|choice 0 Yes|"},
        {"end", "say bob one|begin|add 1 0 Yes yes|add 2 1 No no|show|choice 0 Yes|end|"},
    };
    for (const auto& c : cases) {
        exec(std::string("state.endOn <- \"") + c.endOn + "\"");
        loader.files["ending.quib"] = source;
        // The runner is loaded with null actors and no error pointer, and the global holds the
        // only reference.
        endingRunner = Quib::load(nullptr, nullptr, PuxNew<PuxString>("ending"), nullptr);
        ASSERT_NE(endingRunner, nullptr);
        Quib* runner = endingRunner;
        ASSERT_FALSE(PuxIsError(runner->gotoLabel(nullptr)));
        // Under AddressSanitizer a runner that is used after its release stops the test here.
        runner->run(false);
        // The choice is made only if the dialogue survived the run.
        if (endingRunner != nullptr) runner->choose(0);
        EXPECT_EQ(endingRunner, nullptr) << c.endOn;
        EXPECT_EQ(takeCalls(), c.calls) << c.endOn;
        // A case that never ended releases the runner here.
        if (endingRunner != nullptr) PuxRelease(endingRunner);
        endingRunner = nullptr;
    }
}

// The log listener below is a lambda without captures, so it records into this namespace-level
// vector.
std::vector<std::string> tracedLines;

TEST_F(QuibRunnerTest, TraceLogsEachCommandOutsideSkipMode) {
    Quib* runner = loadSource("traced", "=== start ===\nbob: \"x\"\n");
    // Trace is on for both runs, and skip mode must log nothing.
    runner->trace = 1;
    tracedLines.clear();
    PuxLogSetListener([](int32_t level, const char* text) {
        if (level == PuxLogLevelInfo) tracedLines.push_back(text);
    });
    runner->gotoLabel(nullptr);
    runner->run(true);
    EXPECT_TRUE(tracedLines.empty());
    runner->gotoLabel(nullptr);
    runner->run(false);
    PuxLogSetListener(nullptr);
    // Normal mode logs the say in the describe format; gotoLabel left pc after the start label, so
    // no label line appears.
    EXPECT_EQ(tracedLines, std::vector<std::string>{"( say bob: \"x\"  )"});
}

} // namespace

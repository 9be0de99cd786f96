// The dialogue natives from scripts of a booted game scene: a conversation started, waited on,
// chosen through and ended by script; the usage of "startQuib" and its failures; a choice out of
// range and an override without a node, after which the script goes on.
#include "tests/game/GameSceneTestFixture.h"

#include "game/bindings/GameNativeFamilies.h"
#include "game/bindings/GameRegisterNatives.h"

#include "quib/Quib.h"
#include "sprig/vm/PuxSprigScheduler.h"

#include <string>
#include <vector>

namespace {

void GameNativeBDialogueRecordFamily(Sprig::SprigVM* vm) {
    vm->registerNative("record", 1, 4, GameHarnessRecordNative);
}

constexpr GameNativeFamily GameNativeBDialogueFamilies[] = {{"game", GameRegisterGameNatives},
                                                            {"record", GameNativeBDialogueRecordFamily}};

using GameNativeBDialogueLines = std::vector<std::string>;

// Every callback reports itself; a spoken line keeps the scripts talking until quiet().
constexpr const char* GameNativeBDialogueScript = R"(
chatting <- 0
function quiet() { ::chatting = 0 }
function _receiveStartQuib(a, b) { record("start", a, b) }
function _receiveEndQuib() { record("end") }
function _receiveQuibSayLine(actor, text) { record("say", actor, text)
  ::chatting = 1 }
function _receiveBeginQuibChoices() { record("begin") }
function _receiveAddQuibChoice(n, index, text, target) { record("add", n, index, text) }
function _receiveShowQuibChoices() { record("show") }
function _receiveEndQuibChoices() { record("endchoices") }
function _receiveQuibChoice(slot, text) { record("choice", slot, text) }
function _receiveIsChatting() { return ::chatting }
function talk() { record("started", startQuib("sign", "hero", "sign"), inQuib()) }
function choose(n) { record("chose", quibChoice(n)) }
function chooseFive() { choose(5) }
function chooseFirst() { choose(0) }
function override() { record("override", quibOverride()) }
function state() { record("in", inQuib()) }
function fileOnly() { record("started", startQuib("plain")) }
function twoArguments() { startQuib("sign", "hero")
  record("not reached") }
function notAName() { startQuib(3) }
function failures() { record(startQuib("sign:"), startQuib("missing"), inQuib()) }
function finish() { endQuib()
  state() }
function _main(args) { }
)";

constexpr const char* GameNativeBDialogueSign = "=== init ===\n"
                                                "-> exit\n"
                                                "=== start ===\n"
                                                "sign: \"Hello\"\n"
                                                "1 Read -> read\n"
                                                "2 Leave -> leave\n"
                                                "-\n"
                                                "=== read ===\n"
                                                "sign: \"Lamps ahead\"\n"
                                                "-> exit\n"
                                                "=== leave ===\n"
                                                "-> exit\n";

constexpr const char* GameNativeBDialoguePlain = "=== start ===\nbob: \"hi\"\n";

} // namespace

class GameNativeBDialogueTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        GameSetNativeFamilies(GameNativeBDialogueFamilies);
        GameSetNativesRegistration(GameRegisterNatives);
    }
    void TearDown() override {
        GameSceneTest::TearDown();
        GameSetNativeFamilies({});
    }

    GameScene* bootWithDialogues() {
        folder.write("sign.quib", GameNativeBDialogueSign);
        folder.write("plain.quib", GameNativeBDialoguePlain);
        return boot(GameNativeBDialogueScript);
    }

    static void run(const char* function) { PuxSprigStartGlobalFunction(GameScriptKeyForTest(function)); }
};

TEST_F(GameNativeBDialogueTest, AConversationRunsThroughTheNatives) {
    GameScene* scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    run("talk");
    EXPECT_EQ(takeRecorded(), (GameNativeBDialogueLines{"start hero sign", "say sign Hello", "started 1 1"}));
    // The line is spoken until the scripts are quiet; then the choices show.
    frames(2);
    EXPECT_EQ(takeRecorded(), GameNativeBDialogueLines{});
    run("quiet");
    frames(1);
    EXPECT_EQ(takeRecorded(), (GameNativeBDialogueLines{"begin", "add 1 0 Read", "add 2 1 Leave", "show"}));

    // A number that names no choice answers -101 and the script goes on; an override without
    // an override node answers 0 and the choices stay.
    run("chooseFive");
    run("override");
    EXPECT_EQ(takeRecorded(), (GameNativeBDialogueLines{"chose -101", "override 0"}));
    ASSERT_NE(scene->dialogue, nullptr);
    EXPECT_TRUE(scene->dialogue->choicesShown);

    run("chooseFirst");
    EXPECT_EQ(takeRecorded(),
              (GameNativeBDialogueLines{"choice 0 Read", "endchoices", "say sign Lamps ahead", "chose 0"}));
    run("finish");
    EXPECT_EQ(takeRecorded(), (GameNativeBDialogueLines{"end", "in 0"}));
    // Without a dialogue a choice is taken as done.
    run("chooseFirst");
    EXPECT_EQ(takeRecorded(), GameNativeBDialogueLines{"chose 0"});
}

TEST_F(GameNativeBDialogueTest, StartQuibArgumentsAndFailures) {
    GameScene* scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    // The file name alone starts with both actors empty.
    run("fileOnly");
    EXPECT_EQ(takeRecorded(), (GameNativeBDialogueLines{"start  ", "say bob hi", "started 1"}));
    run("quiet");
    frames(2);
    takeRecorded();

    // A failed start answers 0 after a warning with the reason.
    run("failures");
    EXPECT_EQ(takeRecorded(), GameNativeBDialogueLines{"0 0 0"});
    EXPECT_EQ(logCount("Dialog Node '' not found."), 1);
    EXPECT_EQ(logCount("File 'missing.quib' not found."), 1);

    // A usage error fails the call; each case on a fresh scene, as an error halts the game.
    struct Case {
        const char* function;
        const char* usage;
    };
    const Case cases[] = {{"twoArguments", "startQuib(filename[,entity,entity])"},
                          {"notAName", "startQuib(filename[,entity,entity])"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.function);
        scene = bootWithDialogues();
        ASSERT_NE(scene, nullptr);
        const int32_t before = logCount(test.usage);
        run(test.function);
        EXPECT_EQ(logCount(test.usage), before + 1);
        EXPECT_EQ(takeRecorded(), GameNativeBDialogueLines{});
        EXPECT_EQ(scene->dialogue, nullptr);
    }
}

// The game scene's dialogue on loose dialogue files: a whole conversation through the scripts'
// callbacks (lines, waits while a line is spoken, choices, the end), the file's init node once per
// scene, the start names and their failures, ending a running dialogue by starting another (also
// one the end callback starts), the override and the scripts' answer to whether a line is being
// spoken.
#include "tests/game/GameSceneTestFixture.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxString.h"
#include "quib/Quib.h"
#include "quib/QuibGameScene.h"

#include <string>
#include <vector>

namespace {

// Every callback reports itself; a spoken line makes the scripts busy until quiet().
constexpr const char* sceneDialogueScript = R"(
chatting <- 0
talkative <- 0
function quiet() { ::chatting = 0 }
function beTalkative() { ::talkative = 1 }
function _receiveStartQuib(a, b) { record("start", a, b) }
nestOnEnd <- 0
function _receiveEndQuib() { record("end")
  if (::nestOnEnd) { ::nestOnEnd = 0
    startNested() } }
function nestNextEnd() { ::nestOnEnd = 1 }
function _receiveQuibSayLine(actor, text) { record("say", actor, text)
  ::chatting = ::talkative }
function _receiveBeginQuibChoices() { record("begin") }
function _receiveAddQuibChoice(n, index, text, target) { record("add", n, index, text + ">" + target) }
function _receiveShowQuibChoices() { record("show") }
function _receiveEndQuibChoices() { record("endchoices") }
function _receiveQuibChoice(slot, text) { record("choice", slot, text) }
function _receiveQuibOverride(node) { record("override", node) }
function _receiveIsChatting() { return ::chatting }
function otherSay(actor, text) { record("other", actor, text) }
function _main(args) { }
)";

constexpr const char* sceneDialogueSign = "=== init ===\n"
                                          "sign: \"init\"\n"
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

constexpr const char* sceneDialoguePlain = "=== start ===\nbob: \"hi\"\n";

constexpr const char* sceneDialogueOverride = "=== start ===\n"
                                              "override other\n"
                                              "1 Ask -> ask\n"
                                              "-\n"
                                              "=== ask ===\n"
                                              "-> exit\n"
                                              "=== other ===\n"
                                              "bob: \"over\"\n"
                                              "-> exit\n";

PuxString* sceneDialogueText(const char* text) {
    return PuxNew<PuxString>(text);
}

// startNested(): the scripts start "sign" from inside a callback.
int32_t sceneDialogueStartNested(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->startDialogue(sceneDialogueText("hero"), sceneDialogueText("sign"),
                                    sceneDialogueText("sign"));
    return 0;
}

} // namespace

class GameSceneDialogueTest : public GameSceneTest {
protected:
    GameScene* bootWithDialogues() {
        folder.write("sign.quib", sceneDialogueSign);
        folder.write("plain.quib", sceneDialoguePlain);
        folder.write("override.quib", sceneDialogueOverride);
        return boot(sceneDialogueScript);
    }

    PuxObject* start(GameScene* scene, const char* fileAndNode) {
        return scene->startDialogue(sceneDialogueText("hero"), sceneDialogueText("sign"),
                                    sceneDialogueText(fileAndNode));
    }

    static void callScript(const char* name) { PuxSprigStartGlobalFunction(GameScriptKeyForTest(name)); }

    using Lines = std::vector<std::string>;
};

TEST_F(GameSceneDialogueTest, AConversationSpeaksWaitsOffersChoicesAndEnds) {
    GameScene* scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(PuxIsError(start(scene, "sign:init")));
    EXPECT_EQ(takeRecorded(), Lines{"say sign init"});
    // From here on a spoken line keeps the scripts talking until they are quiet.
    callScript("beTalkative");
    EXPECT_FALSE(PuxIsError(start(scene, "sign")));
    EXPECT_EQ(takeRecorded(), (Lines{"start hero sign", "say sign Hello"}));
    frames(3);
    EXPECT_EQ(takeRecorded(), Lines{});

    callScript("quiet");
    frames(1);
    EXPECT_EQ(takeRecorded(), (Lines{"begin", "add 1 0 Read>read", "add 2 1 Leave>leave", "show"}));

    // A choice that was not offered is refused and the choices stay shown.
    PuxObject* refused = scene->dialogueChoice(5);
    ASSERT_TRUE(PuxIsError(refused));
    EXPECT_EQ(static_cast<_PuxError_class*>(refused)->errorCode, QuibChoiceOutOfRange);
    ASSERT_NE(scene->dialogue, nullptr);
    EXPECT_TRUE(scene->dialogue->choicesShown);

    EXPECT_FALSE(PuxIsError(scene->dialogueChoice(0)));
    EXPECT_EQ(takeRecorded(), (Lines{"choice 0 Read", "endchoices", "say sign Lamps ahead"}));
    callScript("quiet");
    frames(2);
    EXPECT_EQ(takeRecorded(), Lines{"end"});
    EXPECT_EQ(scene->dialogue, nullptr);
}

TEST_F(GameSceneDialogueTest, StartNamesAndTheirFailures) {
    struct Case {
        const char* fileAndNode;
        bool error;
        const char* message; // of an error object; null for the plain error status or ok
        Lines recorded;
        bool running;
    };
    const Case cases[] = {
        // The node "init" runs the init node alone, without telling of a start or an end.
        {"sign:init", false, nullptr, {"say sign init"}, false},
        // "sign:" names the empty node.
        {"sign:", true, "Dialog Node '' not found.", {}, false},
        {"sign:nowhere:else", true, "Dialog Node 'nowhere' not found.", {}, false},
        {"missing", true, nullptr, {}, false},
        // Without ":" the start node; a dialogue done in its first run ends at once.
        {"plain", false, nullptr, {"start hero sign", "say bob hi", "end"}, false},
    };
    GameScene* scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fileAndNode);
        PuxObject* result = start(scene, test.fileAndNode);
        EXPECT_EQ(PuxIsError(result), test.error);
        if (test.message != nullptr) {
            EXPECT_STREQ(PuxErrorMessage(result), test.message);
        } else if (test.error) {
            EXPECT_EQ(result, PuxErrorFromStatus(PuxStatusError));
        }
        EXPECT_EQ(takeRecorded(), test.recorded);
        EXPECT_EQ(scene->dialogue != nullptr, test.running);
    }
    EXPECT_EQ(logCount("File 'missing.quib' not found."), 1);
}

TEST_F(GameSceneDialogueTest, TheInitNodeRunsOncePerFileAndScene) {
    GameScene* scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    // A failed start does not count the file as seen.
    EXPECT_TRUE(PuxIsError(start(scene, "sign:")));
    start(scene, "sign");
    EXPECT_EQ(takeRecorded().front(), "say sign init");
    scene->endDialogue();
    takeRecorded();
    start(scene, "sign");
    EXPECT_EQ(takeRecorded().front(), "start hero sign");

    // A file without an init node is recorded too; a new scene has seen nothing.
    start(scene, "plain");
    ASSERT_NE(scene->dialogueSeen, nullptr);
    EXPECT_NE(scene->dialogueSeen->objectForKey(sceneDialogueText("plain")), nullptr);
    scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    takeRecorded();
    start(scene, "sign");
    EXPECT_EQ(takeRecorded().front(), "say sign init");
}

TEST_F(GameSceneDialogueTest, StartingAnotherEndsTheRunningOneEvenWhenTheNewOneFails) {
    GameScene* scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    start(scene, "sign");
    ASSERT_NE(scene->dialogue, nullptr);
    takeRecorded();
    EXPECT_TRUE(PuxIsError(start(scene, "missing")));
    EXPECT_EQ(takeRecorded(), Lines{"end"});
    EXPECT_EQ(scene->dialogue, nullptr);
    // Nothing runs: ending, overriding and choosing do nothing and answer ok.
    scene->endDialogue();
    EXPECT_FALSE(PuxIsError(scene->dialogueOverride()));
    EXPECT_FALSE(PuxIsError(scene->dialogueChoice(0)));
    EXPECT_EQ(takeRecorded(), Lines{});
}

TEST_F(GameSceneDialogueTest, ADialogueStartedByTheEndCallbackGivesWayToTheOuterStart) {
    GameScene* scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    PuxSprigHostVM()->registerNative("startNested", 0, 0, sceneDialogueStartNested);
    start(scene, "sign");
    takeRecorded();
    // Ending "sign" for the outer start makes the scripts start "sign" again from the end
    // callback; the outer start then replaces it without another end callback.
    callScript("nestNextEnd");
    EXPECT_FALSE(PuxIsError(start(scene, "override")));
    EXPECT_EQ(takeRecorded(),
              (Lines{"end", "start hero sign", "say sign Hello", "begin", "add 1 0 Read>read",
                     "add 2 1 Leave>leave", "show", "start hero sign", "begin", "add 1 0 Ask>ask", "show"}));
    ASSERT_NE(scene->dialogue, nullptr);
    // The outer one runs: its override is there.
    EXPECT_FALSE(PuxIsError(scene->dialogueOverride()));
    EXPECT_EQ(takeRecorded(), (Lines{"endchoices", "override other"}));
    scene->endDialogue();
    EXPECT_EQ(takeRecorded(), Lines{"end"});
    EXPECT_EQ(scene->dialogue, nullptr);
}

TEST_F(GameSceneDialogueTest, OverrideMovesToItsNodeAndWithoutOneKeepsTheChoices) {
    GameScene* scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    start(scene, "sign");
    takeRecorded();
    EXPECT_EQ(scene->dialogueOverride(), PuxErrorFromStatus(PuxStatusError));
    ASSERT_NE(scene->dialogue, nullptr);
    EXPECT_TRUE(scene->dialogue->choicesShown);
    EXPECT_EQ(takeRecorded(), Lines{});

    start(scene, "override");
    EXPECT_EQ(takeRecorded(), (Lines{"end", "start hero sign", "begin", "add 1 0 Ask>ask", "show"}));
    EXPECT_FALSE(PuxIsError(scene->dialogueOverride()));
    EXPECT_EQ(takeRecorded(), (Lines{"endchoices", "override other"}));
    EXPECT_EQ(scene->dialogue->overrideNode.get(), nullptr);
    // The next update runs the override node.
    frames(1);
    EXPECT_EQ(takeRecorded(), Lines{"say bob over"});
}

TEST_F(GameSceneDialogueTest, ChattingFollowsTheScriptsAnswer) {
    // Integers and booleans by their value, floats truncated toward zero, anything else false.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"1", true},    {"0", false},     {"2.5", true},    {"0.5", false},  {"-1.5", true},
        {"true", true}, {"false", false}, {"\"x\"", false}, {"null", false},
    };
    std::string script = sceneDialogueScript;
    for (size_t i = 0; i < cases.size(); i++)
        script += "function answer" + std::to_string(i) + "() { ::chatting = " + cases[i].first + " }\n";
    GameScene* scene = boot(script);
    ASSERT_NE(scene, nullptr);
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].first);
        callScript(("answer" + std::to_string(i)).c_str());
        EXPECT_EQ(scene->isChatting(), cases[i].second);
    }
}

// Names the spoken-line callback by a key of its own, as the game's view names it by its key.
class SceneDialogueKeyedView : public QuibGameScene {
public:
    const Sprig::Value* callbackKey(QuibCallback callback) override {
        return callback == QuibCallback::SayLine ? &key : nullptr;
    }
    Sprig::Value key{};
};

TEST_F(GameSceneDialogueTest, TheRunnerCallsBackByTheKeysOfTheInstalledView) {
    GameScene* scene = bootWithDialogues();
    ASSERT_NE(scene, nullptr);
    SceneDialogueKeyedView view;
    view.key = GameScriptKeyForTest("otherSay");
    QuibSetGameScene(&view);
    start(scene, "plain");
    GameScene::installDialogueScene();
    EXPECT_EQ(takeRecorded(), (Lines{"start hero sign", "other bob hi", "end"}));
}

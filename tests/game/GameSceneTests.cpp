// The game scene's boot: the script globals it publishes, the development load, the language it
// picks, and the input-state word with its stack and delay.
#include "tests/game/GameSceneTestFixture.h"

#include "engine/app/PuxPackFiles.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxVersion.h"

#include <cstdlib>

namespace {

// Boot script shared by the globals test and the launch-error test: _main records its argument
// array with its size, then one line per argument, so a launch without arguments records only
// "main array 0".
constexpr const char* gameSceneGlobalsBoot = R"(
function _main(args) {
    record("main", args, sizeof(args))
    foreach (local argument in args) { record("argument", argument) }
}
)";

// "traceFlags()" answers the loader's trace word as the scripts see it.
int32_t gameSceneTraceFlagsNative(Sprig::Thread* thread, int32_t count) {
    // A negative argument count pushes nothing and returns 0; otherwise the loader's current trace
    // word is pushed as the script's result.
    if (count < 0) return 0;
    return Sprig::pushInt(thread, int32_t(PuxResourceTraceFlags()));
}

// Registers the fixture's "record" native before adding traceFlags, so the trace scripts can still
// report what they saw.
void gameSceneRegisterTraceNatives() {
    gameSceneRegisterNatives();
    PuxSprigHostVM()->registerNative("traceFlags", 0, 0, gameSceneTraceFlagsNative);
}

} // namespace

TEST_F(GameSceneTest, StartPublishesTheScreenAndBuildGlobals) {
    // An odd design width shows the centre is rounded down: 1281 / 2 gives SCREEN_CENTER_X 640,
    // while SCREEN_RIGHT and SCREEN_WIDTH keep 1281.
    metrics.design = {1281, 720};
    PuxSetBuildNumber(7);
    ASSERT_NE(boot(gameSceneGlobalsBoot), nullptr);
    EXPECT_EQ(PuxRunningScene, CurrentGameScene);
    // Right after the boot the scene's clock already reads 1.0.
    EXPECT_EQ(gameClock, 1.0);
    const std::pair<const char*, const char*> expected[] = {
        {"SCREEN_LEFT", "0"},
        {"SCREEN_RIGHT", "1281"},
        {"SCREEN_TOP", "720"},
        {"SCREEN_BOTTOM", "0"},
        {"SCREEN_WIDTH", "1281"},
        {"SCREEN_HEIGHT", "720"},
        {"SCREEN_CENTER_X", "640"},
        {"SCREEN_CENTER_Y", "360"},
        {"SCREEN_CENTER", "(640, 360)"},
        {"SAFEAREA_LEFT", "0f"},
        {"SAFEAREA_BOTTOM", "0f"},
        {"BOOT_PREFS", "null"},
        {"TEST_BRANCH", "null"},
        {"RESTARTING_GAME", "0"},
        {"CURRENT_BUILD", "0"},
        {"BUILD", "7"},
        {"SID", ""},
        {"SID_NAME", ""},
        {"ENGINE_BUILD_NUM", "133"},
        {"PLATFORM_NAME", "Windows"},
    };
    // Globals come back as script text, so floats carry the "f" suffix ("0f") and absent values
    // read "null".
    for (const auto& [name, value] : expected)
        EXPECT_EQ(global(name), value) << name;
    // _main runs its first part at once, with an array of the launch's arguments as strings.
    PuxArray<PuxObject*>* arguments = GameArguments();
    // The launch may have no argument array; the expected record then is the single line "main
    // array 0".
    const int32_t count = arguments != nullptr ? arguments->count() : 0;
    std::vector<std::string> mainCalls{"main array " + std::to_string(count)};
    for (int32_t i = 0; i < count; i++)
        mainCalls.push_back(std::string("argument ") + arguments->objectAtIndex(i)->cString());
    EXPECT_EQ(takeRecorded(), mainCalls);
}

// The top-level record runs while boot.sprig loads, so seeing "retail 1" proves RETAIL was defined
// before that compile.
TEST_F(GameSceneTest, TheDevelopmentBootDefinesRetailBeforeCompilingBoot) {
    boot("record(\"retail\", RETAIL)\nfunction _main(args) { }\n");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"retail 1"});
    EXPECT_EQ(PuxSprigScriptsLoaded, 1);
}

TEST_F(GameSceneTest, TheLoaderTracesTheBootAndMainOnlyWhenAskedAndGetsItsWordBack) {
    GameSetNativesRegistration(gameSceneRegisterTraceNatives);
    // Configured word, then what the load and _main see.
    const std::pair<uint32_t, uint32_t> cases[] = {{0x1, 0}, {0x5, 0}, {0x2, 0x2}, {0x3, 0x3}};
    for (const auto& [configured, seen] : cases) {
        PuxSetResourceTraceFlags(configured);
        boot("record(\"load\", traceFlags())\nfunction _main(args) { record(\"main\", traceFlags()) }\n");
        const std::string expected = std::to_string(seen);
        EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"load " + expected, "main " + expected}))
            << configured;
        // Whatever the load saw, the configured word is left unchanged after the boot.
        EXPECT_EQ(PuxResourceTraceFlags(), configured);
        // Stops the scene and VM and clears the loaded flag, as the fixture's TearDown does, so
        // the next case boots afresh.
        PuxBaseScene::setRunningScene(nullptr, nullptr);
        PuxSprigStopVM();
        PuxSprigScriptsLoaded = 0;
    }
    // The trace word is process-wide; clearing it keeps later tests from inheriting the last
    // case's 0x3.
    PuxSetResourceTraceFlags(0);
}

TEST_F(GameSceneTest, AUnitTestFileLoadsInsteadAndTheWorldStaysSuspended) {
    folder.write("unit.sprig", "record(\"unit\")\nfunction _main(args) { record(\"main\") }\n");
    publicPrefs.setString("unitTest", PuxNew<PuxString>("unit.sprig"));
    // The "unitTest" preference makes unit.sprig load in place of boot.sprig, so "boot" is never
    // recorded.
    GameScene* scene = boot("record(\"boot\")\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->stateFlags, uint32_t(SceneBreak));
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"unit", "main"}));
    frames(3);
    // The scene stays in SceneBreak, so three frames leave the clock at its boot value of 1.0.
    EXPECT_EQ(gameClock, 1.0);
}

TEST_F(GameSceneTest, ALaunchErrorStopsTheBootAndBlocksDrawing) {
    GamePackStatus = 3;
    // Pack status 3 makes the boot return null, set DrawBlock to 519, stop drawing and leave no
    // script VM.
    EXPECT_EQ(boot(gameSceneGlobalsBoot), nullptr);
    EXPECT_EQ(DrawBlock, 519);
    EXPECT_FALSE(PuxRunningScene->canDraw());
    EXPECT_EQ(PuxSprigHostVM(), nullptr);
}

TEST_F(GameSceneTest, ScreenMetricsChangesReachTheScriptsOnlyOnceLoaded) {
    GameScene* scene = boot("function receiveAppLayoutDidChange() { record(\"layout\", SCREEN_WIDTH) }\n"
                            "function _main(args) { }\n");
    metrics.design = {1000, 500};
    // With the loaded flag cleared the change is ignored and SCREEN_WIDTH keeps 1280; once it is
    // set, the globals follow 1000 by 500 and the layout handler runs once.
    PuxSprigScriptsLoaded = 0;
    scene->screenMetricsChanged();
    EXPECT_EQ(global("SCREEN_WIDTH"), "1280");
    PuxSprigScriptsLoaded = 1;
    scene->screenMetricsChanged();
    EXPECT_EQ(global("SCREEN_TOP"), "500");
    EXPECT_EQ(global("SCREEN_CENTER"), "(500, 250)");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"layout 1000"});
}

TEST(GameSceneLanguageTest, LocalesMapToTextLanguages) {
    PuxAutoreleaseScope pool;
    const std::pair<const char*, const char*> cases[] = {
        {"ja-JP", "jp"}, {"pt-BR", "pt_br"}, {"sv-SE", "sv-SE"}, {"en-US", "en"},
        {"zh", "zh_cn"}, {"jp", "jp"},       {"x", "x"},         {"", ""},
    };
    // Known locales map to the text codes (ja-JP to jp, zh to zh_cn, en-US to en); unknown ones
    // such as sv-SE or "x" pass through unchanged, and an empty locale stays empty.
    for (const auto& [locale, language] : cases)
        EXPECT_STREQ(GameScene::languageForLocale(PuxNew<PuxString>(locale))->cString(), language) << locale;
}

TEST_F(GameSceneTest, TheLanguageFollowsTheLocaleAndFallsBackToEnglish) {
    // Only a pt_br text table exists, so a Swedish locale falls back to en.
    folder.write("text_pt_br.tsv", "text_id\ten\tpt_br\r\n12\tHello\tOla\r\n");
    const char* saved = std::getenv("LC_ALL");
    const std::string savedText = saved != nullptr ? saved : "";
    // This local shadows the fixture method, which is why the loop calls this->boot.
    const char* boot = "function _main(args) { }\n";
    struct Case {
        const char* locale;
        const char* preference;
        const char* language;
    };
    const Case cases[] = {
        {"pt_BR.UTF-8", nullptr, "pt_br"},
        {"sv_SE.UTF-8", nullptr, "en"},
        {"sv_SE.UTF-8", "pt_br", "pt_br"},
        {"pt_BR.UTF-8", "xx", "en"},
    };
    for (const Case& test : cases) {
        setenv("LC_ALL", test.locale, 1);
        // A "language" preference overrides the locale, but an unknown one ("xx") falls back to en
        // even under a pt_BR locale.
        if (test.preference != nullptr)
            publicPrefs.setString("language", PuxNew<PuxString>(test.preference));
        else
            publicPrefs.removeKey("language");
        this->boot(boot);
        EXPECT_STREQ(PuxCurrentLanguage()->cString(), test.language) << test.locale;
        PuxBaseScene::setRunningScene(nullptr, nullptr);
    }
    // LC_ALL is process-wide, so its earlier value is restored, or it is unset if it had none.
    if (saved != nullptr)
        setenv("LC_ALL", savedText.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(GameSceneTest, TheScriptsHearOfTheLanguageOnceAtStartWithOrWithoutAHandler) {
    boot("function _receiveChangeLanguage() { record(\"changed\") }\nfunction _main(args) { }\n");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"changed"});
    PuxBaseScene::setRunningScene(nullptr, nullptr);
    // Without a _receiveChangeLanguage handler the boot still succeeds and _main runs.
    EXPECT_NE(boot("function _main(args) { record(\"main\") }\n"), nullptr);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"main"});
}

TEST(GameSceneInputTest, StateTextsListTheBitsInTheirOrder) {
    PuxAutoreleaseScope pool;
    // Names follow a fixed order rather than bit order (KEYS, the 2 bit, before MOUSE, the 1 bit);
    // 0 gives a lone "|", and in 0x4008 only the 8 bit is named.
    const std::pair<int32_t, const char*> cases[] = {
        {3, "|KEYS|MOUSE|"},
        {0, "|"},
        {0x1F, "|KEYS|MOUSE|BUTTONS|CURSOR|MOVEMENT|"},
        {0x4008, "|CURSOR|"},
    };
    for (const auto& [state, text] : cases)
        EXPECT_STREQ(GameScene::inputStateText(state)->cString(), text) << state;
}

TEST_F(GameSceneTest, TheInputStackHoldsNineWordsAndTheTenthReplacesTheNinth) {
    GameScene* scene = boot("function _main(args) { }\n");
    for (int32_t state = 1; state <= 10; state++)
        scene->setInputState(InputPush | (state << 5));
    EXPECT_EQ(logCount("Input stack overflow"), 1);
    EXPECT_EQ(scene->inputStackDepth, 9);
    EXPECT_EQ(scene->inputState, 10 << 5);
    scene->setInputState(InputPop);
    // The tenth push logged an overflow and kept depth 9 without saving 9 << 5, so the first pop
    // returns 8 << 5 and that word is never seen again.
    EXPECT_EQ(scene->inputState, 8 << 5);
    for (int32_t i = 0; i < 8; i++)
        scene->setInputState(InputPop);
    EXPECT_EQ(scene->inputState, 0);
    EXPECT_EQ(logCount("Input stack underflow"), 0);
    // Eight more pops reach the word from before the first push (0); one pop beyond that logs an
    // underflow and leaves 0.
    scene->setInputState(InputPop);
    EXPECT_EQ(logCount("Input stack underflow"), 1);
    EXPECT_EQ(scene->inputState, 0);
    // A plain word empties the stack.
    scene->setInputState(InputPush | 1);
    // A word without push or pop replaces the state and drops every saved word.
    scene->setInputState(InputMouse | InputKeys);
    EXPECT_EQ(scene->inputStackDepth, 0);
}

TEST_F(GameSceneTest, LeavingTheKeysOnlyStateTellsTheScriptsAfterTheDelay) {
    GameScene* scene = boot("function _receiveInputStateChange(state) { record(\"input\", state) }\n"
                            "function _main(args) { }\n");
    scene->setInputState(3);
    scene->setInputState(InputPush | InputKeys);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"input 3", "input 2"}));
    // Popping back from keys only to 3 is held for debugInputOnDelay (2) frames: the first frame
    // records nothing, and the second records "input 3" and clears the counter.
    scene->setInputState(InputPop);
    EXPECT_EQ(scene->inputState, 3);
    EXPECT_EQ(scene->inputDelayFrames, 2);
    frames(1);
    EXPECT_TRUE(takeRecorded().empty());
    frames(1);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"input 3"});
    EXPECT_EQ(scene->inputDelayFrames, 0);
}

TEST_F(GameSceneTest, WithoutADelayTheScriptsAreToldAtOnce) {
    // With no delay, every change, including one away from keys only, reaches
    // _receiveInputStateChange at once.
    GameSettings.debugInputOnDelay = 0;
    GameScene* scene = boot("function _receiveInputStateChange(state) { record(\"input\", state) }\n"
                            "function _main(args) { }\n");
    scene->setInputState(InputKeys);
    scene->setInputState(InputMouse);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"input 2", "input 1"}));
    EXPECT_EQ(scene->inputDelayFrames, 0);
}

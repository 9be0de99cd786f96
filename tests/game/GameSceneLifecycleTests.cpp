// The game scene's life around the frame: the sound volumes its start keeps, what stop and the
// scene's end let go of, the running dialogue that each world update drives, the statistics text,
// the scripts' consent to pausing and the location taken from a script error's text.
#include "tests/game/GameSceneTestFixture.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "game/ButtonData.h"
#include "game/GameImage.h"
#include "game/world/Emitter.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/scene/PuxImageBatcher.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxScreenshot.h"
#include "quib/Quib.h"
#include "runtime/KZObject.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// _receiveIsChatting answers with the CHATTING global, which the tests change through
// PuxSprigExecString. Each line spoken and the dialogue's end are recorded.
constexpr const char* gameLifecycleDialogueScript = R"(
CHATTING <- 0
function _receiveIsChatting() { return CHATTING }
function _receiveQuibSayLine(actor, text) { record("say", actor, text) }
function _receiveEndQuib() { record("end") }
function _main(args) { }
)";

// The text of a debug text, or "" when it is off.
std::string gameLifecycleShown(GameDebugTextKind kind) {
    // A missing text reads as an empty string, so a switched-off slot compares equal to "".
    PuxString* text = GameDebugTexts[kind].text;
    return text != nullptr ? text->cString() : "";
}

} // namespace

// After a boot, master and music are at 1 in the public prefs, and setSoundVolume writes its value
// under volume_ plus the name. A pack status of 3 makes boot return null, yet the stored 0.25 and
// 0.5 volumes are left as they were.
TEST_F(GameSceneTest, StartKeepsTheVolumesEvenWithoutAudioOrAfterALaunchError) {
    GameScene* scene = boot("function _main(args) { }\n");
    EXPECT_FLOAT_EQ(publicPrefs.getFloat("volume_master", -1), 1.0f);
    EXPECT_FLOAT_EQ(publicPrefs.getFloat("volume_music", -1), 1.0f);
    // Removing the key first means that the 0.75 read back can only have come from setSoundVolume.
    publicPrefs.removeKey("volume_sfx");
    scene->setSoundVolume("sfx", 0.75f);
    EXPECT_FLOAT_EQ(publicPrefs.getFloat("volume_sfx", -1), 0.75f);
    scene->setSoundVolume(nullptr, 0.5f);
    // The scene is stopped before the failing boot.
    PuxBaseScene::setRunningScene(nullptr, nullptr);

    publicPrefs.setFloat("volume_master", 0.25f);
    publicPrefs.setFloat("volume_music", 0.5f);
    GamePackStatus = 3;
    EXPECT_EQ(boot("function _main(args) { }\n"), nullptr);
    EXPECT_FLOAT_EQ(publicPrefs.getFloat("volume_master", -1), 0.25f);
    EXPECT_FLOAT_EQ(publicPrefs.getFloat("volume_music", -1), 0.5f);
}

// Each object is held by the scene and once by the test. Stopping the scene releases the render
// targets, drawables, screenshot, batcher, five motors and the emitter list. The other three
// motors, camera follow, image containers, seen set and dialogue are released only when the scene
// itself ends, which also stops the dialogue.
TEST_F(GameSceneTest, StopLetsGoOfTheRenderResourcesMotorsAndEmittersAndTheEndOfTheRest) {
    GameScene* scene = boot("function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    std::vector<PuxObject*> stopped;
    std::vector<PuxObject*> ended;
    // Each object gets one reference of the test besides the scene's.
    auto give = [](std::vector<PuxObject*>& list, auto* object) {
        list.push_back(PuxRetain(object));
        return object;
    };
    // The started scene made its own render resources: they give way to the test's.
    scene->releaseRenderTargets();
    for (PuxObject*& target : scene->renderTargets)
        target = give(stopped, PuxNewKept<PuxDictionary>());
    for (PuxObject*& drawable : scene->drawables)
        drawable = give(stopped, PuxNewKept<PuxDictionary>());
    scene->screenshot = give(stopped, PuxNewKept<PuxScreenshot>());
    scene->imageBatcher = give(stopped, PuxNewKept<PuxImageBatcher>(false));
    for (PuxMotor** motor : {&scene->interpMotor, &scene->screenColorMotor, &scene->overlayMotor,
                             &scene->flashMotor, &scene->lightningMotor})
        *motor = give(stopped, PuxNewKept<PuxMotor>());
    scene->emitters = give(stopped, PuxNewKept<PuxList<Emitter*>>());
    for (PuxMotor** motor : {&scene->fadeMotor, &scene->lightingMotor, &scene->cameraZoomMotor})
        *motor = give(ended, PuxNewKept<PuxMotor>());
    scene->cameraFollow = give(ended, PuxNewKept<PuxDictionary>());
    // The started scene made its own image containers: they give way to the test's.
    PuxRelease(scene->imageTable);
    PuxRelease(scene->imageList);
    PuxRelease(scene->buttonList);
    scene->imageTable = give(ended, PuxNewKept<GameImageTable>());
    scene->imageList = give(ended, PuxNewKept<PuxList<GameImage*>>());
    scene->buttonList = give(ended, PuxNewKept<PuxList<ButtonData*>>());
    scene->dialogueSeen = give(ended, PuxNewKept<PuxDictionary>());
    Quib* dialogue = give(ended, PuxNewKept<Quib>());
    scene->dialogue = dialogue;
    // The scene keeps its error file as a malloc'd string, so this one comes from strdup.
    scene->errorFile = strdup("boot.sprig");

    // Stopped but still held: the scene keeps its images, buttons and dialogue.
    PuxRetain(scene);
    PuxBaseScene::setRunningScene(nullptr, nullptr);
    EXPECT_EQ(CurrentGameScene, nullptr);
    for (PuxObject* object : stopped)
        EXPECT_EQ(object->retainCount(), 1u) << object->className();
    for (PuxObject* object : ended)
        EXPECT_EQ(object->retainCount(), 2u) << object->className();
    EXPECT_EQ(scene->emitters, nullptr);
    EXPECT_EQ(scene->screenshot, nullptr);

    // Dropping the last reference ends the scene. Each ended object is then down to the test's one
    // reference, and the dialogue is stopped.
    PuxRelease(scene);
    for (PuxObject* object : ended)
        EXPECT_EQ(object->retainCount(), 1u) << object->className();
    EXPECT_TRUE(dialogue->stopped);
    // The test's own references are released last.
    for (PuxObject* object : stopped)
        PuxRelease(object);
    for (PuxObject* object : ended)
        PuxRelease(object);
}

// While CHATTING is 1, the runner says nothing. At 0 both lines go out in one frame, and the
// dialogue is done but still held. The next frame calls _receiveEndQuib and drops the dialogue.
TEST_F(GameSceneTest, TheUpdateRunsTheDialogueAndEndsItOnceDoneAndQuiet) {
    folder.write("talk.quib", "=== start ===\nbob: \"one\"\nbob: \"two\"\n");
    GameScene* scene = boot(gameLifecycleDialogueScript);
    PuxObject* error = nullptr;
    // This loads talk.quib from the folder written above, and any failure is stored in error.
    scene->dialogue = Quib::load(nullptr, nullptr, PuxNew<PuxString>("talk"), &error);
    ASSERT_NE(scene->dialogue, nullptr);
    // gotoLabel(nullptr) must not answer with an error object, or the test stops here.
    ASSERT_FALSE(PuxIsError(scene->dialogue->gotoLabel(nullptr)));

    // While a line is being spoken the runner waits.
    PuxSprigExecString(nullptr, "::CHATTING = 1", false, false, "test", 1);
    frames(2);
    EXPECT_TRUE(takeRecorded().empty());
    ASSERT_NE(scene->dialogue, nullptr);

    PuxSprigExecString(nullptr, "::CHATTING = 0", false, false, "test", 1);
    frames(1);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"say bob one", "say bob two"}));
    ASSERT_NE(scene->dialogue, nullptr);
    EXPECT_TRUE(scene->dialogue->done);
    frames(1);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"end"});
    EXPECT_EQ(scene->dialogue, nullptr);
    // Without a dialogue the step does nothing.
    frames(1);
    EXPECT_TRUE(takeRecorded().empty());
}

TEST_F(GameSceneTest, ADialogueStepErrorIsLoggedAndTheDialogueKeepsItsState) {
    folder.write("talk.quib", "=== start ===\nbob: \"one\"\n");
    GameScene* scene = boot(gameLifecycleDialogueScript);
    scene->dialogue = Quib::load(nullptr, nullptr, PuxNew<PuxString>("talk"), nullptr);
    ASSERT_NE(scene->dialogue, nullptr);
    // With pc set to -1, each update logs the range error, so two frames give two logs. The
    // dialogue keeps its pc, and no line is spoken.
    scene->dialogue->pc = -1;
    frames(2);
    EXPECT_EQ(logCount("pc out of range (-1)"), 2);
    ASSERT_NE(scene->dialogue, nullptr);
    EXPECT_EQ(scene->dialogue->pc, -1);
    EXPECT_TRUE(takeRecorded().empty());
}

// After the last line the dialogue keeps waiting while CHATTING is 2.5 and ends when CHATTING is
// 0.5. So 2.5 counts as still speaking and 0.5 as quiet.
TEST_F(GameSceneTest, AFinishedDialogueWaitsForTheLastLineToBeSpoken) {
    folder.write("talk.quib", "=== start ===\nbob: \"one\"\n");
    GameScene* scene = boot(gameLifecycleDialogueScript);
    scene->dialogue = Quib::load(nullptr, nullptr, PuxNew<PuxString>("talk"), nullptr);
    ASSERT_NE(scene->dialogue, nullptr);
    scene->dialogue->gotoLabel(nullptr);
    frames(1);
    ASSERT_TRUE(scene->dialogue->done);
    PuxSprigExecString(nullptr, "::CHATTING = 2.5", false, false, "test", 1);
    frames(2);
    EXPECT_NE(scene->dialogue, nullptr);
    PuxSprigExecString(nullptr, "::CHATTING = 0.5", false, false, "test", 1);
    frames(1);
    EXPECT_EQ(scene->dialogue, nullptr);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"say bob one", "end"}));
}

TEST_F(GameSceneTest, TheStatisticsTextShowsTheVideoMemoryUnlessTheDeviceHasNone) {
    ASSERT_NE(boot("function _main(args) { }\n"), nullptr);
    QYGraphicsMemoryReport& memory = PuxGetGraphics()->currentStatistics.memory;
    // Shifting left by 20 turns megabytes into bytes. A budget of (4096 << 20) + 12345 bytes still
    // shows as 4096, so the figures appear in whole megabytes.
    memory.localUsage = int64_t(300) << 20;
    memory.localBudget = (int64_t(4096) << 20) + 12345;
    memory.nonLocalUsage = int64_t(5) << 20;
    memory.nonLocalBudget = int64_t(8192) << 20;

    // A showFps value of 1 shows a single FPS line. The check that no newline follows the leading
    // one proves that nothing else is shown.
    GameSettings.showFps = 1;
    frames(1);
    std::string shown = gameLifecycleShown(GameDebugStatistics);
    EXPECT_EQ(shown.rfind("\nFPS: ", 0), 0u) << shown;
    EXPECT_EQ(shown.find('\n', 1), std::string::npos) << shown;

    // A showFps value of 2 adds the Render, Scripts and Update times, then the two VRAM lines, and
    // ends with FMOD.
    GameSettings.showFps = 2;
    frames(1);
    shown = gameLifecycleShown(GameDebugStatistics);
    const std::string tail = " ms\nDedicated VRAM: 300 / 4096 MB\nShared VRAM: 5 / 8192 MB\nFMOD: ";
    EXPECT_EQ(shown.rfind("\nFPS: ", 0), 0u) << shown;
    ASSERT_GE(shown.size(), tail.size());
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << shown;
    for (const char* line : {"\nRender: ", " ms\nScripts: ", " ms\nUpdate: "})
        EXPECT_NE(shown.find(line), std::string::npos) << line;

    // A device of kind 1 has no video-memory figures.
    QYGraphicsDevice* device = QYTestGraphicsDeviceNew({});
    PuxGraphicsInstallDevice(device, 1);
    KZRelease(device);
    ASSERT_TRUE(PuxGetGraphics()->createDevice(nullptr, 0));
    frames(1);
    shown = gameLifecycleShown(GameDebugStatistics);
    EXPECT_EQ(shown.find("VRAM"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" ms\nUpdate: "), std::string::npos) << shown;
    const std::string shortTail = " ms\nFMOD: ";
    ASSERT_GE(shown.size(), shortTail.size());
    EXPECT_EQ(shown.substr(shown.size() - shortTail.size()), shortTail) << shown;

    // A value of zero removes the statistics text entirely.
    GameSettings.showFps = 0;
    frames(1);
    EXPECT_EQ(GameDebugTexts[GameDebugStatistics].text, nullptr);
    // The graphics state goes, figures and all.
    PuxShutdownGraphics();
    PuxGraphicsInstallDevice(nullptr, 0);
}

// Only an integer 0 refuses. The values 2, 0.0, 1.0, 1.5 and null all let the pause happen, which
// is recorded as pause 128.
TEST_F(GameSceneTest, OnlyAnIntegerAnswerCanRefuseThePause) {
    const std::pair<const char*, bool> cases[] = {
        {"0", false}, {"2", true}, {"0.0", true}, {"1.0", true}, {"1.5", true}, {"null", true},
    };
    for (const auto& [consent, pauses] : cases) {
        GameScene* scene = boot("CONSENT <- " + std::string(consent) + R"(
function _receiveCanPauseGame() { return CONSENT }
function _receivePauseGame(bits) { record("pause", bits) }
function _main(args) { }
)");
        scene->setPaused(true, PausedByScript);
        EXPECT_EQ(scene->stateFlags, pauses ? uint32_t(PausedByScript) : 0u) << consent;
        EXPECT_EQ(takeRecorded(), pauses ? std::vector<std::string>{"pause 128"} : std::vector<std::string>{})
            << consent;
        // Each case needs a fresh boot, so the scene is stopped first.
        PuxBaseScene::setRunningScene(nullptr, nullptr);
    }
}

// With debug on, an error text's location is a file name followed by a line number in parentheses
// and a space. A line with no parenthesis is skipped, the last parenthesis on a line is the one
// used, and any flaw drops the location.
TEST_F(GameSceneTest, AScriptErrorsLocationIsItsFirstLinesFileAndLine) {
    GameSettings.debug = 1;
    GameScene* scene = boot("function _main(args) { }\n");
    struct Case {
        const char* text;
        const char* file;
        int32_t line;
    };
    // "a(1) b(2) c" gives "a(1) b" and 2. "Script error" and the blank line after \r\n are passed
    // over, and 0040 reads as 40. 99999999999 is clamped to INT_MAX. An empty name, a number that
    // is empty, signed or mixed, a missing space after ')', a line break inside, or an empty or
    // null text all leave no location.
    const Case cases[] = {
        {"boot.sprig(3) failed", "boot.sprig", 3},
        {"x(7) ", "x", 7},
        {"a(1) b(2) c", "a(1) b", 2},
        {"f(1)(2) z", "f(1)", 2},
        {"data/map one.sprig(120) index out of range\nnext.sprig(4) more", "data/map one.sprig", 120},
        {"Script error\nmap.sprig(40) bad", "map.sprig", 40},
        {"Script error\r\n\nmap.sprig(0040) bad", "map.sprig", 40},
        {"file(99999999999) x", "file", INT_MAX},
        {"(12) at the start", nullptr, 0},
        {"file(12)x", nullptr, 0},
        {"file(12)", nullptr, 0},
        {"file() x", nullptr, 0},
        {"file(1a) x", nullptr, 0},
        {"file(-1) x", nullptr, 0},
        {"file(\n3) x", nullptr, 0},
        {"a\r(5) b", nullptr, 0},
        {"", nullptr, 0},
        {nullptr, nullptr, 0},
    };
    for (const Case& test : cases) {
        // Each case starts blank. The previous name is freed, and the line is set to -1 so a
        // failed parse can be seen to leave it untouched.
        std::free(scene->errorFile);
        scene->errorFile = nullptr;
        scene->errorLine = -1;
        scene->playErrorSound(test.text);
        const char* label = test.text != nullptr ? test.text : "(none)";
        if (test.file == nullptr) {
            EXPECT_EQ(scene->errorFile, nullptr) << label;
            EXPECT_EQ(scene->errorLine, -1) << label;
            continue;
        }
        ASSERT_NE(scene->errorFile, nullptr) << label;
        EXPECT_STREQ(scene->errorFile, test.file) << label;
        EXPECT_EQ(scene->errorLine, test.line) << label;
    }
}

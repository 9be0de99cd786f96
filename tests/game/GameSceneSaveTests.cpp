// The game scene's save slots in a temporary save folder (a round trip, an empty slot, a folder
// that cannot be written) and its bus volumes against the sound stand-in's null output.
#include "tests/game/GameSceneTestFixture.h"

#include "engine/app/PuxSaveData.h"
#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxString.h"
#include "sys/fmod/FmodStandIn.h"

#include <cmath>
#include <cstdlib>

class GameSceneSaveTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        previousFolder = PuxRetain(PuxSaveFolder());
        PuxSetSaveFolder(PuxNew<PuxString>(saveFolder.path.c_str()));
    }
    void TearDown() override {
        PuxSaveDataWaitUntilIdle();
        PuxSaveDataLastError(true);
        PuxSetSaveFolder(previousFolder);
        previousFolder = PuxRelease(previousFolder);
        GameSceneTest::TearDown();
    }
    TemporaryFolder saveFolder;
    PuxString* previousFolder = nullptr;
};

TEST_F(GameSceneSaveTest, ASavedSlotLoadsBackAndAnEmptySlotIsNull) {
    GameScene* scene = boot("function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    auto* lamps = PuxNew<PuxDictionary>();
    lamps->setIntForKey("lamps", 1);
    EXPECT_FALSE(PuxIsError(scene->saveGame(2, lamps)));
    // Later changes are not saved: the service copied the value.
    lamps->setIntForKey("lamps", 5);
    PuxSaveDataWaitUntilIdle();
    EXPECT_FALSE(saveFolder.read("Savegame2.save").empty());

    PuxDictionary* loaded = scene->loadGame(2);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->intForKey("lamps", 0), 1);
    EXPECT_EQ(scene->loadGame(3), nullptr);

    // A null value saves an empty dictionary.
    scene->saveGame(4, nullptr);
    PuxDictionary* empty = scene->loadGame(4);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count(), 0);
    frames(1);
    EXPECT_EQ(logCount("Save Game Error"), 0);
}

TEST_F(GameSceneSaveTest, AFailedWriteIsReportedOnceByTheUpdate) {
    GameScene* scene = boot("function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    PuxSetSaveFolder(PuxNew<PuxString>((saveFolder / "missing/deeper").c_str()));
    EXPECT_FALSE(PuxIsError(scene->saveGame(1, PuxNew<PuxDictionary>())));
    PuxSaveDataWaitUntilIdle();
    frames(3);
    EXPECT_EQ(logCount("Save Game Error: "), 1);
}

// Sound on the null output, with the tests' "master" bank (it has a "music" bus).
class GameSceneSaveVolumeTest : public GameSceneTest {
protected:
    void SetUp() override {
        setenv("GLOAMRUN_SOUND_OUTPUT", "null", 1);
        FmodStandIn_SetLogFunction([](const char*) {});
        GameSceneTest::SetUp();
        PuxAddSearchPathCString(GLOAMRUN_GAME_SOUND_BANKS);
        publicPrefs.setBool("disableAudio", false);
    }
    void TearDown() override {
        GameSceneTest::TearDown();
        PuxShutdownSound();
        unsetenv("GLOAMRUN_SOUND_OUTPUT");
    }
};

TEST_F(GameSceneSaveVolumeTest, TheMusicBusPlaysAtHalfTheStoredVolume) {
    struct Case {
        const char* bus;
        float volume;
        float onBus;
    };
    const Case cases[] = {{"music", 0.8f, 0.4f}, {"music", 1.0f, 0.5f}, {"master", 0.6f, 0.6f}};
    GameScene* scene = boot("function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(PuxIsSoundAvailable());
    // The start applied the stored volumes (1.0 by default).
    EXPECT_FLOAT_EQ(PuxGetSoundBusVolume("music"), 0.5f);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.bus);
        scene->setSoundVolume(test.bus, test.volume);
        const std::string key = std::string("volume_") + test.bus;
        EXPECT_FLOAT_EQ(publicPrefs.getFloat(key.c_str(), -1), test.volume);
        EXPECT_FLOAT_EQ(PuxGetSoundBusVolume(test.bus), test.onBus);
        EXPECT_FLOAT_EQ(scene->soundVolume(test.bus), test.volume);
    }
    for (bool muted : {true, false}) {
        scene->setSoundMuted(muted);
        EXPECT_FALSE(scene->isSoundMuted());
    }
}

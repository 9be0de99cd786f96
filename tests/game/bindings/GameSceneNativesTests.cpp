// The game scene booted with the game's own registration: the scene's start replaces the
// registration's screen constants with its integers.
#include "tests/game/GameSceneTestFixture.h"

#include "game/bindings/GameRegisterNatives.h"

namespace {

void gameSceneNativesRecordFamily(Sprig::SprigVM* vm) {
    vm->registerNative("record", 1, 4, GameHarnessRecordNative);
}

constexpr GameNativeFamily gameSceneNativesFamilies[] = {{"record", gameSceneNativesRecordFamily}};

} // namespace

TEST_F(GameSceneTest, TheScreenConstantsAreTheScenesIntegers) {
    GameSetNativeFamilies(gameSceneNativesFamilies);
    GameSetNativesRegistration(GameRegisterNatives);
    metrics.design = {1281, 720};
    boot("function _main(args) { record(SCREEN_WIDTH, SCREEN_CENTER_X, SCREEN_TOP, SCREEN_CENTER) }\n");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"1281 640 720 (640, 360)"});
    GameSetNativeFamilies({});
}

// GameScene: the game's one scene. Launch makes it the running scene and a restart replaces it
// with a fresh one; while it is started, CurrentGameScene names it, and the natives and the
// application's hooks reach the game only through that pointer (doing nothing when it is null).
#pragma once

#include "engine/foundation/PuxStatus.h"
#include "engine/scene/PuxBaseScene.h"

#include <cstdint>

// Bits of the scene's state word.
constexpr uint32_t SceneHalted = 0x1;
constexpr uint32_t SceneStepOnce = 0x4;
constexpr uint32_t SceneFrozen = 0x8;
constexpr uint32_t SceneBreak = 0x10;

class GameScene : public PuxBaseScene {
public:
    const char* className() override;
    void update(float dt) override;
    // Clears the window to opaque black.
    void render() override;
    void start(PuxObject* arguments) override;
    void stop() override;
    bool canDraw() override;

    // What the application hands over: a script error, an engine warning (answers passed, so
    // that the warning is logged as usual), focus and the input-state word.
    void playErrorSound(const char* text);
    puxstatus showWarning(const char* text);
    void focusChanged(bool focused);
    void setInputState(int32_t word, const char* name, int32_t mode);

    uint32_t stateFlags = 0;
    int32_t inputState = 0;
};

// The started game scene, or null.
extern GameScene* CurrentGameScene;
// Game seconds: 1.0 when a scene starts, advanced only by world updates.
extern double gameClock;
// 1 while a restart builds the next scene (the scripts see it as RESTARTING_GAME).
extern uint8_t RestartingGame;
// Non-zero forbids all drawing.
extern int DrawBlock;

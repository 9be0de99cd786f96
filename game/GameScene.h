// GameScene: the game's one scene. Launch makes it the running scene and a restart replaces it
// with a fresh one; while it is started, CurrentGameScene names it, and the natives and the
// application's hooks reach the game only through that pointer (doing nothing when it is null).
#pragma once

#include "engine/scene/PuxBaseScene.h"

#include <cstdint>

class GameScene : public PuxBaseScene {
public:
    const char* className() override;
    void update(float dt) override;
    void render() override;
    void start(PuxObject* arguments) override;
    bool canDraw() override;
};

// The started game scene, or null.
extern GameScene* CurrentGameScene;
// Game seconds: 1.0 when a scene starts, advanced only by world updates.
extern double gameClock;
// 1 while a restart builds the next scene (the scripts see it as RESTARTING_GAME).
extern uint8_t RestartingGame;
// Non-zero forbids all drawing.
extern int DrawBlock;

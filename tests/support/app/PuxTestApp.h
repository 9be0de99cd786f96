// A test application on PuxNativeApp with the scene hooks the game application has: the running
// scene updates with its pending button command, draws when it can, renders from a reset matrix
// stack and decides whether the application may quit.
#pragma once

#include "engine/app/PuxNativeApp.h"

class PuxTestApp : public PuxNativeApp {
public:
    // PuxBaseScene::updateAndRunCommand on the running scene.
    void updateScene(float dt) override;
    // The running scene's canDraw; false without one.
    bool shouldRender() override;
    // Matrix stack at depth 0 with the identity on top, then the running scene's render.
    void renderScene() override;
    // The running scene's canQuit; true without one.
    bool shouldTerminate() override;
};

// What the dialogue runner asks of the game scene above it: whether a conversation is still
// playing, whether the scene has stopped, and the game's debug flag. The game installs its scene
// at start-up; until then the default answers false to all three, which suits tools and tests.
#pragma once

class QuibGameScene {
public:
    virtual ~QuibGameScene() = default;

    // True while the scripts say a line is still being spoken (their `_receiveIsChatting`).
    virtual bool isChatting() { return false; }
    // True once the scene has stopped.
    virtual bool isStopped() { return false; }
    // The game's debug-mode flag, which the condition "debug" tests.
    virtual bool isDebugMode() { return false; }
};

// The installed scene; never null.
QuibGameScene* QuibRunningGameScene();
// Installs a scene; null restores the default.
void QuibSetGameScene(QuibGameScene* scene);

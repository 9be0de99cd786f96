// What the dialogue runner asks of the game scene above it: whether a conversation is still
// playing, whether the scene has stopped, the game's debug flag, and the interned keys of the
// script functions it calls back. The game installs its scene at start-up; until then the default
// answers false to all three questions and has no keys (the runner then calls by name), which
// suits tools and tests.
#pragma once

namespace Sprig {
struct Value;
} // namespace Sprig

// The script functions the runner calls back.
enum class QuibCallback {
    SayLine,      // _receiveQuibSayLine
    BeginChoices, // _receiveBeginQuibChoices
    AddChoice,    // _receiveAddQuibChoice
    ShowChoices,  // _receiveShowQuibChoices
    EndChoices,   // _receiveEndQuibChoices
    Choice,       // _receiveQuibChoice
};

class QuibGameScene {
public:
    virtual ~QuibGameScene() = default;

    // True while the scripts say a line is still being spoken (their `_receiveIsChatting`).
    virtual bool isChatting() { return false; }
    // True once the scene has stopped.
    virtual bool isStopped() { return false; }
    // The game's debug-mode flag, which the condition "debug" tests.
    virtual bool isDebugMode() { return false; }
    // The callback's key, a string value of the running script VM; null calls it by its name.
    virtual const Sprig::Value* callbackKey(QuibCallback) { return nullptr; }
};

// The installed scene; never null.
QuibGameScene* QuibRunningGameScene();
// Installs a scene; null restores the default.
void QuibSetGameScene(QuibGameScene* scene);

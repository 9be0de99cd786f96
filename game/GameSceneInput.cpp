// The game scene's input-state word: which input reaches the scripts, the nine-deep stack that
// pausing and the scripts push and pop, and the delay that keeps input back for a few updates
// after the keys-only state ends.
#include "game/GameScene.h"

#include "game/GameSceneScripts.h"
#include "game/ScriptKeys.h"
#include "game/Settings.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <string>

PuxString* GameScene::inputStateText(int32_t state) {
    static constexpr struct {
        int32_t bit;
        const char* text;
    } inputStateNames[] = {
        {InputKeys, "|KEYS"},     {InputMouse, "|MOUSE"},       {InputButtons, "|BUTTONS"},
        {InputCursor, "|CURSOR"}, {InputMovement, "|MOVEMENT"},
    };
    std::string text;
    for (const auto& name : inputStateNames)
        if ((state & name.bit) != 0) text += name.text;
    text += "|";
    return PuxNew<PuxString>(text.c_str());
}

void GameScene::setInputState(int32_t request) {
    const int32_t previous = inputState;
    int32_t next;
    if ((request & InputPop) != 0) {
        if (inputStackDepth == 0) {
            PuxLogError("Input stack underflow");
            return;
        }
        next = inputStack[--inputStackDepth];
        if (GameSettings.logInput) PuxLogInfo("Pop Input: %@ [%d]", inputStateText(next), inputStackDepth);
    } else if ((request & InputPush) != 0) {
        if (inputStackDepth == GameInputStackSize)
            PuxLogError("Input stack overflow");
        else
            inputStack[inputStackDepth++] = previous;
        next = request & ~(InputPush | InputPop);
        if (GameSettings.logInput) PuxLogInfo("Push Input: %@ [%d]", inputStateText(next), inputStackDepth);
    } else {
        next = request;
        inputStackDepth = 0;
        if (GameSettings.logInput) PuxLogInfo("Input: %@ [%d]", inputStateText(next), inputStackDepth);
    }
    inputState = next;
    if (previous == InputKeys && next != InputKeys) {
        inputDelayFrames = GameSettings.debugInputOnDelay;
        // Without a delay to count down the scripts would never hear of the change.
        if (inputDelayFrames > 0) return;
        inputDelayFrames = 0;
    }
    GameCallScriptInt(ScriptKey._receiveInputStateChange, next);
}

void GameScene::setInputState(int32_t word, const char*, int32_t) {
    setInputState(word);
}

// Until the scene handles them itself, input events go to the base scene.
bool GameScene::keyDown(int32_t key, uint32_t modifiers) { return PuxBaseScene::keyDown(key, modifiers); }
bool GameScene::keyUp(int32_t key, uint32_t modifiers) { return PuxBaseScene::keyUp(key, modifiers); }
void GameScene::gamepadButton(int32_t code, bool pressed) { PuxBaseScene::gamepadButton(code, pressed); }
bool GameScene::textInput(const char* text, int32_t key, uint32_t modifiers) {
    return PuxBaseScene::textInput(text, key, modifiers);
}
bool GameScene::pointerDown(PuxPoint point, int32_t flags, int32_t kind) {
    return PuxBaseScene::pointerDown(point, flags, kind);
}
bool GameScene::pointerDragged(PuxPoint point, int32_t flags, int32_t kind) {
    return PuxBaseScene::pointerDragged(point, flags, kind);
}
bool GameScene::pointerUp(PuxPoint point, int32_t flags, int32_t kind) {
    return PuxBaseScene::pointerUp(point, flags, kind);
}
void GameScene::pointerMoved(PuxPoint point) { PuxBaseScene::pointerMoved(point); }
bool GameScene::pointerCancelled(PuxPoint point, int32_t kind, int64_t id) {
    return PuxBaseScene::pointerCancelled(point, kind, id);
}
void GameScene::scrollWheel(PuxPoint delta, int32_t kind) { PuxBaseScene::scrollWheel(delta, kind); }

// The game scene's input: the input-state word (which input reaches the scripts, the nine-deep
// stack that pausing and the scripts push and pop, and the delay that keeps input back for a few
// updates after the keys-only state ends), and the key, controller, pointer and wheel handlers
// that turn the application's events into script callbacks and screen-button events.
#include "game/GameScene.h"

#include "game/ButtonData.h"
#include "game/GameSceneScripts.h"
#include "game/ScriptKeys.h"
#include "game/Settings.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxDebugConsole.h"
#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "sprig/vm/PuxSprigDebug.h"

#include <algorithm>
#include <cmath>
#include <string>

// Every handler first lets a breakpoint, pause or halted scene swallow the event, then checks
// inputDelayFrames and the inputState bits to decide whether it reaches a screen button
// (sendButtonEvent) or the scripts (GameCallScript). The pointer handlers share pointerPosition,
// pressPosition, pressMoved, pressedButtonId, dragButtonId and hoverButtonId, so they rely on
// their order: pointerDown resets the press, pointerDragged marks movement and turns a pressed
// button into a drag, and pointerUp ends the drag or delivers the click. inputStateText only
// builds log text, with the names in table order and bars around them, e.g. keys plus mouse gives
// "|KEYS|MOUSE|" and zero gives "|".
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
    // Pop is tested before push, so a request carrying both bits pops; on underflow the state
    // stays as it was and no callback is made.
    if ((request & InputPop) != 0) {
        if (inputStackDepth == 0) {
            PuxLogError("Input stack underflow");
            return;
        }
        next = inputStack[--inputStackDepth];
        if (GameSettings.logInput) PuxLogInfo("Pop Input: %@ [%d]", inputStateText(next), inputStackDepth);
    } else if ((request & InputPush) != 0) {
        // On a full stack the new state is still applied, but the previous one is not saved, so a
        // later pop returns an older entry.
        if (inputStackDepth == GameInputStackSize)
            PuxLogError("Input stack overflow");
        else
            inputStack[inputStackDepth++] = previous;
        // Both control bits are stripped so they never end up in inputState.
        next = request & ~(InputPush | InputPop);
        if (GameSettings.logInput) PuxLogInfo("Push Input: %@ [%d]", inputStateText(next), inputStackDepth);
    } else {
        next = request;
        // A plain set discards every saved state.
        inputStackDepth = 0;
        if (GameSettings.logInput) PuxLogInfo("Input: %@ [%d]", inputStateText(next), inputStackDepth);
    }
    inputState = next;
    // Only the exact keys-only word counts: going from KEYS|MOUSE to MOUSE starts no delay.
    if (previous == InputKeys && next != InputKeys) {
        inputDelayFrames = GameSettings.debugInputOnDelay;
        // Without a delay to count down the scripts would never hear of the change.
        if (inputDelayFrames > 0) return;
        // A negative setting is reset to zero here; left negative, the handlers' inputDelayFrames
        // != 0 checks would hold input back.
        inputDelayFrames = 0;
    }
    GameCallScriptInt(ScriptKey._receiveInputStateChange, next);
}

// The two extra arguments are ignored.
void GameScene::setInputState(int32_t word, const char*, int32_t) {
    setInputState(word);
}

namespace {

// Keys that serve only as pointer modifiers (148 and 152 turn a release into a secondary one,
// 149 lets the camera be dragged).
bool modifierKey(int32_t key) {
    // Eight codes, 148 to 155. keyDown and keyUp report them as handled without the scripts; the
    // pointer handlers read them through isInputDown.
    return key >= 148 && key <= 155;
}

// Script points are whole units.
Sprig::Value scriptPoint(PuxPoint point) {
    // Truncation is toward zero: (-2.7, 3.9) becomes (-2, 3).
    return Sprig::Value::makePoint(std::trunc(point.x), std::trunc(point.y));
}

Sprig::Value callWithPoint(const Sprig::Value& key, PuxPoint point) {
    const Sprig::Value value = scriptPoint(point);
    return GameCallScript(key, &value);
}

Sprig::Value callWithPointAndFlags(const Sprig::Value& key, PuxPoint point, int32_t flags) {
    const Sprig::Value value = scriptPoint(point);
    const Sprig::Value flagsValue = Sprig::Value::makeInt(flags);
    return GameCallScript(key, &value, &flagsValue);
}

// The closure may delete its own button: the button and its two values outlive the call.
void sendButtonEvent(ButtonData* button, int32_t event, PuxPoint point, int32_t flags) {
    // A null button is ignored, so callers can pass a findButton result straight in.
    if (button == nullptr) return;
    const PuxRef<ButtonData> keep(button);
    GameCallButtonClosure(button->closure, button->boundValue, event, point, flags);
}

// The debug console while it takes typed text.
PuxDebugConsole* typingConsole() {
    PuxDebugConsole* console = PuxDebugConsole::shared();
    // Both the setting and the console's mode must match; otherwise null, and callers treat the
    // console as not taking text.
    if (console == nullptr || GameSettings.debugConsoleMode != 1 || console->mode != 2) return nullptr;
    return console;
}

void quitApplication() {
    if (PuxCurrentApp != nullptr) PuxCurrentApp->quit();
}

} // namespace

// Written by setStickAsArrowKeys and read by gamepadButton to remap stick directions.
uint32_t GameInputModeFlags = 0;

PuxPoint GameScene::clampToScreen(PuxPoint point) {
    // In debug mode points may lie off the screen.
    if (GameSettings.debug != 0) return point;
    PuxPoint design = {0, 0};
    PuxGetDesignSize(&design, 0);
    // A negative design size acts as zero: with 1280x720, (-10, 800) becomes (0, 720).
    return {std::clamp(point.x, 0.0f, std::max(design.x, 0.0f)),
            std::clamp(point.y, 0.0f, std::max(design.y, 0.0f))};
}

void GameScene::setStickAsArrowKeys(bool on, int32_t mode) {
    if (on)
        GameInputModeFlags |= GameControllerUI;
    else
        GameInputModeFlags &= ~GameControllerUI;
    if (PuxCurrentApp != nullptr) PuxCurrentApp->gamepadMode = uint8_t(on ? mode : 0);
}

bool GameScene::keyDown(int32_t key, uint32_t modifiers) {
    if (modifierKey(key)) return true;
    // The key and modifier bits are merged and bit 0x100000 is cleared: key 65 with modifiers
    // 0x100000 gives 65.
    const int32_t code = int32_t((uint32_t(key) | modifiers) & ~0x100000u);
    PuxDebugConsole* console = PuxDebugConsole::shared();
    if (typingConsole() != nullptr) return true;
    // The quit checks come before the pause checks, so quitting still works while halted or
    // paused.
    if ((stateFlags & SceneHalted) != 0 && console != nullptr && (code & 0xFFFF) == 27) quitApplication();
    if (code == GameKeyBindings.quitKey && canQuit()) quitApplication();
    if (code == 10 && (stateFlags & PausedByController) != 0) {
        setPausedByController(false);
        return true;
    }
    if (code == GameKeyBindings.screenshotKey) {
        PuxLoadSoundEvent(PuxSoundEventIdNamed("event:/system/screenshot"),
                          PuxPublicPreferences()->getFloat("screenshotVolume", 0.1f), false);
        takeScreenshot();
        return true;
    }
    // From here, halted, breakpoint and paused states consume the key without the scripts hearing
    // it.
    if ((stateFlags & SceneHalted) != 0 || GameThreadAtBreakpoint()) return true;
    if ((stateFlags & PauseMask) != 0) return true;
    // These cases return false, leaving the key unhandled rather than consumed.
    if ((stateFlags & (SceneBreak | SceneFrozen)) == SceneBreak || inputDelayFrames != 0 ||
        (inputState & InputKeys) == 0)
        return false;
    // Only a script result of exactly 1 counts as handled; a missing result defaults to 0.
    return GameScriptResultInt(GameCallScriptInt(ScriptKey._receiveKeyDown, code), 0) == 1;
}

bool GameScene::keyUp(int32_t key, uint32_t modifiers) {
    if (modifierKey(key)) return true;
    // Unlike keyDown there is no pause check here, and the release is always reported as handled.
    if ((stateFlags & (SceneHalted | SceneBreak)) != 0 || GameThreadAtBreakpoint() || inputDelayFrames != 0 ||
        (inputState & InputKeys) == 0)
        return true;
    GameCallScriptInt(ScriptKey._receiveKeyUp, int32_t((uint32_t(key) | modifiers) & ~0x100000u));
    return true;
}

void GameScene::gamepadButton(int32_t code, bool pressed) {
    // These codes are dropped before any pause handling.
    if (code == 0x400B || code == 0x400C || (code >= 0x4014 && code <= 0x401B)) return;
    // While paused by the controller the buttons that can resume take the key themselves; the
    // press is not delivered a second time below.
    bool delivered = false;
    if ((stateFlags & PausedByController) != 0) {
        // While paused by the controller, any button outside this set is dropped.
        const bool resumes = (code >= 0x4001 && code <= 0x4004) || code == 0x4009 || code == 0x400A ||
                             (code >= 0x4010 && code <= 0x4013);
        if (!resumes) return;
        // The pause is cleared before the press is forwarded.
        if (pressed) {
            setPausedByController(false);
            keyDown(code, 0);
        } else {
            keyUp(code, 0);
        }
        delivered = true;
    }
    // A script pause is lifted by any button, which is then consumed, even one already delivered
    // above.
    if ((stateFlags & PausedByScript) != 0) {
        setPaused(false, PausedByScript);
        return;
    }
    // Reached only while the controller-pause flag is still set after the block above.
    if ((stateFlags & PausedByController) != 0 && code == 0x4002) {
        setPaused(false, PausedByController);
        return;
    }
    if (delivered) return;
    if ((GameInputModeFlags & GameControllerUI) != 0) {
        // Stick directions 0x4010 to 0x4013 become keys 147, 144, 146 and 145 in that order:
        // 0x4012 gives 146.
        static constexpr int32_t stickArrowKeys[] = {147, 144, 146, 145};
        if (code >= 0x4010 && code <= 0x4013) code = stickArrowKeys[code - 0x4010];
    }
    if (pressed)
        keyDown(code, 0);
    else
        keyUp(code, 0);
}

bool GameScene::textInput(const char* text, int32_t key, uint32_t modifiers) {
    PuxDebugConsole* console = typingConsole();
    return console != nullptr && console->handleKey(text, key, modifiers);
}

bool GameScene::pointerDown(PuxPoint point, int32_t flags, int32_t) {
    if (GameThreadAtBreakpoint()) return true;
    // Bit 0x800 is added before any button or script sees the flags.
    flags |= 0x800;
    // A camera drag only records pressPosition; pointerPosition, buttons and scripts are left
    // untouched.
    if (GameSettings.cameraDrag && isInputDown(149) && (flags & 0x2) != 0) {
        pressPosition = point;
        return true;
    }
    pointerPosition = clampToScreen(point);
    pressPosition = point;
    pressMoved = 0;
    // The press position is recorded even when input is held back, so the drag and release measure
    // from it.
    if ((stateFlags & (SceneHalted | SceneBreak)) != 0 || inputDelayFrames != 0) return true;
    if ((inputState & InputButtons) != 0) {
        PuxPoint local = {0, 0};
        // A hit button takes the press, and _receiveClickedDownAt is not called.
        if (ButtonData* button = findButtonAt(pointerPosition, &local)) {
            pressedButtonId = button->id;
            sendButtonEvent(button, GameButtonPress, local, flags);
            return false;
        }
        // Cleared on a miss; pointerDragged reads it to start a button drag.
        pressedButtonId = 0;
    }
    if ((inputState & InputMouse) == 0) return true;
    callWithPointAndFlags(ScriptKey._receiveClickedDownAt, pointerPosition, flags);
    return false;
}

bool GameScene::pointerDragged(PuxPoint point, int32_t flags, int32_t kind) {
    if (GameThreadAtBreakpoint()) return true;
    pointerPosition = clampToScreen(point);
    // Movement counts past 5 units: a press at (0,0) dragged to (3,4) is exactly 5 and not moved;
    // (4,4) is about 5.66 and moved.
    if (std::hypot(point.x - pressPosition.x, point.y - pressPosition.y) > 5.0f) pressMoved = 1;
    if (PuxBaseScene::pointerDragged(point, flags, kind)) return true;
    if ((stateFlags & (SceneHalted | SceneBreak)) != 0 || inputDelayFrames != 0 ||
        (inputState & (InputMouse | InputButtons)) == 0 || pressMoved == 0)
        return true;
    // The first moved drag after pressing a button turns the press into a drag: the button hears
    // it was left and loses hover, and later moves go only to it.
    if (dragButtonId == 0) {
        dragButtonId = pressedButtonId;
        if (dragButtonId != 0) {
            ButtonData* pressed = findButton(pressedButtonId);
            hoverButtonId = 0;
            pressedButtonId = 0;
            sendButtonEvent(pressed, GameButtonLeave, pointerPosition, 0);
        }
    }
    if (dragButtonId != 0) {
        if ((inputState & InputButtons) != 0) {
            PuxPoint local = {0, 0};
            ButtonData* under = findButtonAt(pointerPosition, &local);
            // Drag moves reach the dragged button only while the pointer is over that same button.
            if (under != nullptr && under->id == dragButtonId)
                sendButtonEvent(under, GameButtonDragMove, local, 0);
        }
        return true;
    }
    if ((inputState & InputMouse) == 0) return true;
    // dragStarted is set only for drags the scripts hear.
    dragStarted = 1;
    callWithPointAndFlags(ScriptKey._receiveClickedDragAt, pointerPosition, flags);
    return false;
}

bool GameScene::pointerUp(PuxPoint point, int32_t flags, int32_t kind) {
    // Unlike pointerDown, a pause swallows the release.
    if (GameThreadAtBreakpoint() || (stateFlags & PauseMask) != 0) return true;
    flags |= 0x400;
    pointerPosition = clampToScreen(point);
    dragStarted = 0;
    // Releases with bit 0x4 end here, after the position and dragStarted have been reset.
    if ((flags & 0x4) != 0) return true;
    if (PuxBaseScene::pointerUp(point, flags, kind)) return true;
    if ((stateFlags & (SceneHalted | SceneBreak)) != 0) return true;
    if (isInputDown(148) || isInputDown(152)) flags |= 0x2;
    pressedButtonId = 0;
    // A held-back release clears the press and tells the scripts it was blocked.
    if (inputDelayFrames != 0 || (inputState & (InputMouse | InputButtons)) == 0) {
        GameCallScript(ScriptKey._receiveClickedBlocked);
        return true;
    }
    // The drag end carries screen coordinates, not button-local ones; since the press moved, no
    // click follows.
    if (dragButtonId != 0) {
        ButtonData* dragged = findButton(dragButtonId);
        dragButtonId = 0;
        sendButtonEvent(dragged, GameButtonDragEnd, pointerPosition, 0);
    }
    // A click needs an unmoved press. With buttons on and mouse off, a miss is reported as an
    // off-button release.
    if (pressMoved == 0 && (inputState & InputButtons) != 0) {
        PuxPoint local = {0, 0};
        if (ButtonData* button = findButtonAt(pointerPosition, &local)) {
            sendButtonEvent(button, GameButtonClick, local, flags);
            return false;
        }
        if ((inputState & InputMouse) == 0)
            callWithPoint(ScriptKey._receiveClickedUpOffButton, pointerPosition);
    }
    if ((inputState & InputMouse) == 0) return true;
    if (pressMoved != 0) {
        // The swipe is press minus release: a press at (100,50) released at (40,50) gives (60,0).
        // A script result of 1 consumes it and skips _receiveClickedUpAt.
        const PuxPoint swipe = {pressPosition.x - point.x, pressPosition.y - point.y};
        if (GameScriptResultInt(callWithPointAndFlags(ScriptKey._receiveSwipe, swipe, flags), 0) == 1)
            return true;
    }
    callWithPointAndFlags(ScriptKey._receiveClickedUpAt, pointerPosition, flags);
    return true;
}

// Returns whether the pointer is over a button. hoverState becomes 0 on leave, 1 on enter and 2
// while the same button stays under the pointer.
bool GameScene::updateHover() {
    PuxPoint local = {0, 0};
    ButtonData* under = findButtonAt(pointerPosition, &local);
    ButtonData* hovered = hoverButtonId != 0 ? findButton(hoverButtonId) : nullptr;
    if (under == nullptr) {
        hoverButtonId = 0;
        if (hovered != nullptr) {
            hovered->hoverState = 0;
            sendButtonEvent(hovered, GameButtonLeave, {0, 0}, 0);
        }
        return false;
    }
    if (under->id == hoverButtonId) {
        under->hoverState = 2;
        sendButtonEvent(under, GameButtonHover, local, 0);
        return true;
    }
    // Keeps the button under the pointer alive through the old button's leave closure.
    const PuxRef<ButtonData> keep(under);
    if (hovered != nullptr) {
        hovered->hoverState = 0;
        sendButtonEvent(hovered, GameButtonLeave, local, 0);
    }
    // While a different button is held pressed, the button under the pointer is not entered.
    if (pressedButtonId == 0 || pressedButtonId == under->id) {
        under->hoverState = 1;
        hoverButtonId = under->id;
        sendButtonEvent(under, GameButtonEnter, local, 0);
    }
    return true;
}

void GameScene::pointerMoved(PuxPoint point) {
    pointerPosition = clampToScreen(point);
    if (GameThreadAtBreakpoint() || (stateFlags & PauseMask) != 0) return;
    if ((stateFlags & (SceneHalted | SceneBreak)) == 0 && inputDelayFrames == 0) {
        // updateHover runs only when buttons take input; the scripts hear the move when over a
        // button or when mouse or movement input is on.
        const bool overButton = (inputState & InputButtons) != 0 && updateHover();
        if (overButton || (inputState & (InputMouse | InputMovement)) != 0)
            callWithPoint(ScriptKey._receiveMouseMoved, pointerPosition);
    }
    // The base scene gets every move that the breakpoint and pause check let through, even while
    // halted or delayed.
    PuxBaseScene::pointerMoved(point);
}

bool GameScene::pointerCancelled(PuxPoint point, int32_t kind, int64_t id) {
    if (GameThreadAtBreakpoint() || (stateFlags & PauseMask) != 0) return true;
    return PuxBaseScene::pointerCancelled(point, kind, id);
}

void GameScene::scrollWheel(PuxPoint delta, int32_t) {
    if (GameThreadAtBreakpoint() || (stateFlags & PauseMask) != 0) return;
    const float speed = GameSettings.mouseWheelSpeed;
    callWithPoint(ScriptKey._receiveMouseWheel, {delta.x * speed, delta.y * speed});
    PuxDebugConsole* console = PuxDebugConsole::shared();
    // The console scrolls by half the scaled delta, inverted and truncated: delta.y 3 at speed 2
    // scrolls -3.
    if (console != nullptr && console->mode != 0)
        console->scroll(Sprig::truncateToInt(-(delta.y * speed) * 0.5f));
}

void GameScene::cancelDrag() {
    if (dragButtonId == 0) return;
    ButtonData* dragged = findButton(dragButtonId);
    // The id is cleared before the event, so a closure that reenters sees no drag under way.
    dragButtonId = 0;
    sendButtonEvent(dragged, GameButtonDragCancel, {0, 0}, 0);
}

// The game natives over the scene's state: flags, overlays, the input state, saves, screenshots,
// dialogue and languages. Each reaches the game through CurrentGameScene and does nothing (a
// query answers 0) while no game scene runs.
#include "game/bindings/GameGameNatives.h"

#include "game/GameScene.h"
#include "game/bindings/GameNativeConventions.h"

#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "quib/Quib.h"
#include "quib/TextTable.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

namespace {

// The argument as a colour 0xAARRGGBB, alpha included.
PuxColor colorArgument(Sprig::Thread* thread, int32_t index) {
    return GameColorFromARGB(static_cast<uint32_t>(Sprig::argInt(thread, index, 0)));
}

// Pushes 1 or 0 for the scene's state bit (0 without a scene).
int32_t pushStateBit(Sprig::Thread* thread, uint32_t bit) {
    return Sprig::pushInt(thread,
                          CurrentGameScene != nullptr && (CurrentGameScene->stateFlags & bit) != 0 ? 1 : 0);
}

// The yield of "breakhere" without an argument: one frame, or its own report for a thread that
// the scheduler does not know.
void yieldOneFrame(Sprig::Thread* thread) {
    Sprig::SprigVM* vm = thread->vm;
    if (vm == nullptr) return;
    const int32_t index = vm->nativeIndex("breakhere");
    Sprig::NativeFunction* breakhere = index >= 0 ? vm->nativeAt(index) : nullptr;
    if (breakhere != nullptr && breakhere->callback != nullptr) breakhere->callback(thread, 0);
}

} // namespace

namespace GameGameNatives {

// halt(0) leaves the game as it is; any other call sets the break (ending a single step) and
// yields for a frame, and the script sees 1 when it resumes.
int32_t halt(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count == 1 && Sprig::argInt(thread, -1, 0) == 0) return Sprig::pushInt(thread, 0);
    if (CurrentGameScene != nullptr) {
        CurrentGameScene->stateFlags &= ~static_cast<uint32_t>(SceneStepOnce);
        CurrentGameScene->stateFlags |= SceneBreak;
    }
    Sprig::pushInt(thread, 1);
    yieldOneFrame(thread);
    return 1;
}

int32_t endQuib(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->endDialogue();
    return 0;
}

int32_t freezeGame(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count == 0) return pushStateBit(thread, SceneFrozen);
    if (CurrentGameScene != nullptr) CurrentGameScene->setFrozen(Sprig::argInt(thread, -1, 0) != 0);
    return 0;
}

int32_t getLanguage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    return Sprig::pushString(thread, PuxCurrentLanguage()->cString());
}

int32_t inQuib(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    return Sprig::pushInt(thread,
                          CurrentGameScene != nullptr && CurrentGameScene->dialogue != nullptr ? 1 : 0);
}

// The scene's input-state word, read as 0 while the input delay runs; with a word (which may
// carry the push or pop bit) the scene's new state.
int32_t inputState(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    GameScene* scene = CurrentGameScene;
    if (count == 0)
        return Sprig::pushInt(thread,
                              scene != nullptr && scene->inputDelayFrames == 0 ? scene->inputState : 0);
    if (scene != nullptr) scene->setInputState(Sprig::argInt(thread, -1, 0));
    return 0;
}

// The slot's table, or null for an empty slot.
int32_t loadGame(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (CurrentGameScene == nullptr) return Sprig::pushNull(thread);
    return Sprig::pushPuxDictionary(thread, CurrentGameScene->loadGame(Sprig::argInt(thread, -1, 0)));
}

int32_t mapFadein(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->fadeOverlay(PuxColor{0, 0, 0, 0}, Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t mapFadeout(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->fadeOverlay(PuxColor{0, 0, 0, 1}, Sprig::argFloat(thread, -1, 0));
    return 0;
}

// Without an argument the overlay colour (the end colour while it fades) as 0xAARRGGBB.
int32_t overlayColor(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    GameScene* scene = CurrentGameScene;
    if (count == 0) {
        const uint32_t argb = scene != nullptr ? GameARGBFromColor(scene->currentOverlayColor()) : 0;
        return Sprig::pushInt(thread, static_cast<int32_t>(argb));
    }
    if (scene != nullptr) scene->setOverlayColor(colorArgument(thread, -1));
    return 0;
}

int32_t overlayColorTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->overlayColorTo(colorArgument(thread, -2), Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t overlayColorFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->overlayColorFromTo(colorArgument(thread, -3), colorArgument(thread, -2),
                                         Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t overlayFlashColor(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->overlayFlashColor(colorArgument(thread, -2), Sprig::argFloat(thread, -1, 0));
    return 0;
}

// overlayLightning(colour, brightness, flicker, time).
int32_t overlayLightning(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->overlayLightning(colorArgument(thread, -4), Sprig::argFloat(thread, -3, 0),
                                       Sprig::argFloat(thread, -2, 0), Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t pauseGame(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count == 0) return pushStateBit(thread, PausedByScript);
    if (CurrentGameScene != nullptr)
        CurrentGameScene->setPaused(Sprig::argInt(thread, -1, 0) != 0, PausedByScript);
    return 0;
}

// quickMessage(text[, time]): shown for a second unless told otherwise.
int32_t quickMessage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    PuxString* text = GameStringFromStack(thread, -count);
    const float time = count >= 2 ? Sprig::argFloat(thread, -1, 1) : 1.0f;
    CurrentGameScene->quickMessage(text, time);
    return 0;
}

// saveGame(slot, table): anything but a table saves an empty slot record.
int32_t saveGame(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->saveGame(Sprig::argInt(thread, -2, 0), Sprig::argPuxDictionary(thread, -1));
    return 0;
}

// The key as if it had been pressed, without modifiers.
int32_t send_key(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->keyDown(Sprig::argInt(thread, -1, 0), 0);
    return 0;
}

int32_t screenShot(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr || CurrentGameScene == nullptr) return 0;
    CurrentGameScene->takeScreenshot();
    return 0;
}

// startQuib(file[, actor, actor]): "file" or "file:node". 1 when the dialogue started; 0 after a
// warning with the reason when it did not.
int32_t startQuib(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (count == 2 || !Sprig::isType(thread, -count, Sprig::TypeString))
        return GameUsageError(thread, "startQuib(filename[,entity,entity])");
    PuxString* file = GameStringFromStack(thread, -count);
    PuxString* firstActor = count == 3 ? GameStringFromStack(thread, -2) : PuxEmptyString();
    PuxString* secondActor = count == 3 ? GameStringFromStack(thread, -1) : PuxEmptyString();
    if (CurrentGameScene == nullptr) return Sprig::pushInt(thread, 0);
    PuxObject* status = CurrentGameScene->startDialogue(firstActor, secondActor, file);
    if (PuxIsError(status)) {
        PuxLogWarning("%s", PuxErrorMessage(status));
        return Sprig::pushInt(thread, 0);
    }
    return Sprig::pushInt(thread, 1);
}

// translate(text|id): null gives "", a number the text of that id ("" when there is none), a
// string its translation.
int32_t translate(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const char* text = nullptr;
    switch (Sprig::argType(thread, -1)) {
    case Sprig::TypeNull:
        break;
    case Sprig::TypeInt:
    case Sprig::TypeFloat:
        text = TextForId(Sprig::argInt(thread, -1, 0));
        break;
    case Sprig::TypeString:
        text = TranslateText(Sprig::argString(thread, -1));
        break;
    default:
        return GameUsageError(thread, "translate(text|id)");
    }
    return Sprig::pushString(thread, text != nullptr ? text : "");
}

// setLanguage(code): 1 when the code's text table loaded; otherwise "en" stays current and the
// result is null. A code that is not a string changes nothing.
int32_t setLanguage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (!Sprig::isType(thread, -1, Sprig::TypeString) || CurrentGameScene == nullptr)
        return Sprig::pushNull(thread);
    // A switch of language replaces the whole table, so no text of the old one is left over.
    PuxObject* failure = CurrentGameScene->setLanguage(GameStringFromStack(thread, -1), true);
    if (failure != nullptr) {
        PuxSetCurrentLanguage(PuxNew<PuxString>("en"));
        return Sprig::pushNull(thread);
    }
    return Sprig::pushInt(thread, 1);
}

// quibChoice(n): 0 when taken (or without a dialogue), -101 for a number that names no choice;
// any other failure is reported and fails the call.
int32_t quibChoice(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (CurrentGameScene == nullptr) return Sprig::pushInt(thread, 0);
    PuxObject* status = CurrentGameScene->dialogueChoice(Sprig::argInt(thread, -1, 0));
    if (!PuxIsError(status)) return Sprig::pushInt(thread, 0);
    auto* error = dynamic_cast<_PuxError_class*>(status);
    if (error != nullptr && error->errorCode == QuibChoiceOutOfRange)
        return Sprig::pushInt(thread, QuibChoiceOutOfRange);
    return Sprig::threadError(thread, GameNativeErrorCode, "%s", PuxErrorMessage(status));
}

// quibOverride(): 1 when the dialogue moved to its override node (or none runs), else 0.
int32_t quibOverride(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    if (CurrentGameScene == nullptr) return Sprig::pushInt(thread, 0);
    return Sprig::pushInt(thread, PuxIsError(CurrentGameScene->dialogueOverride()) ? 0 : 1);
}

} // namespace GameGameNatives

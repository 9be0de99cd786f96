// The base scene: the change of the running scene, the scene stack, the button list with its
// pointer dispatch, and the hooks the application forwards events to. A button's hooks call the
// scene, and the scene's hooks may remove that very button, so every dispatch keeps the button it
// works on alive until it is done, and walks over the list work on a copy of it.
#include "engine/scene/PuxBaseScene.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxButton.h"
#include "engine/scene/PuxEventManager.h"

#include <climits>
#include <utility>
#include <vector>

PuxBaseScene* PuxRunningScene = nullptr;
PuxArray<PushedScene*>* PuxSceneStack = nullptr;

namespace {

// Focus orders from this value up take no part in moving the focus forward.
constexpr int32_t FocusOrderLimit = 99999;

using ButtonList = std::vector<PuxRef<PuxButton>>;

// The buttons as they are now, each kept alive, for walks whose hooks may change the list.
ButtonList snapshot(PuxList<PuxButton*>* buttons) {
    ButtonList copy;
    if (buttons == nullptr) return copy;
    copy.reserve(size_t(buttons->count()));
    for (PuxButton* button : *buttons)
        copy.emplace_back(button);
    return copy;
}

bool listHolds(PuxList<PuxButton*>* buttons, PuxButton* button) {
    if (buttons == nullptr || button == nullptr) return false;
    for (PuxButton* listed : *buttons) {
        if (listed == button) return true;
    }
    return false;
}

bool childrenHold(PuxList<PuxRenderNode*>* children, PuxRenderNode* node) {
    if (children == nullptr || node == nullptr) return false;
    for (PuxRenderNode* child : *children) {
        if (child == node) return true;
    }
    return false;
}

bool focusable(PuxButton* button) {
    return button->isEnabled() && button->focusOrder >= 1 && button->focusOrder < FocusOrderLimit;
}

void logLiveTextures() {
    if (PuxTextureDebugLevel < 1 || PuxLiveTextures == nullptr || PuxLiveTextures->count() == 0) return;
    int32_t number = 1;
    for (const auto& entry : *PuxLiveTextures) {
        PuxLogDebug("Texture %02d - %@ %@", number, entry.key(), entry.value());
        number++;
    }
}

} // namespace

PuxBaseScene::~PuxBaseScene() {
    sceneName = PuxRelease(sceneName);
    userObject = PuxRelease(userObject);
    releaseLists();
}

const char* PuxBaseScene::className() {
    return "PuxBaseScene";
}

void PuxBaseScene::update(float dt) {
    // The repeat fires once the application time passes repeatDue, strictly after it. With
    // repeatDelay 0.5 armed at time 10.0, it fires on the first update after 10.5. repeatDue is
    // zeroed before onRepeat, so anything that re-arms during the hook is kept.
    const PuxRef<PuxBaseScene> keep(this); // a button hook may replace the running scene
    if (pressedButton != nullptr && repeatDue != 0 && PuxAppTotalTime > double(repeatDue)) {
        repeatDue = 0;
        PuxRef<PuxButton> button(pressedButton);
        button->onRepeat();
    }
    // The program-wide event manager is updated on every scene update, whether or not a button is
    // pressed.
    if (PuxEventManager* events = PuxSharedEventManager()) events->update(dt);
}

void PuxBaseScene::render() {}

PuxObject* PuxBaseScene::sceneToKeepOnPush(PuxObject*) {
    return nullptr;
}

void PuxBaseScene::start(PuxObject*) {}

void PuxBaseScene::spareSceneHook1() {}

// Unlike the destructor, stop also clears the shared event manager, so events queued by this scene
// end with it.
void PuxBaseScene::stop() {
    sceneName = PuxRelease(sceneName);
    userObject = PuxRelease(userObject);
    releaseLists();
    if (PuxEventManager* events = PuxSharedEventManager()) events->clear();
}

bool PuxBaseScene::canDraw() {
    return true;
}

bool PuxBaseScene::canQuit() {
    return true;
}

void PuxBaseScene::shutdownScene() {}

void PuxBaseScene::spareSceneHook2() {}

void PuxBaseScene::spareSceneHook3() {}

void PuxBaseScene::windowFrameChanged(PuxRect) {}

void PuxBaseScene::screenMetricsChanged() {}

// The function is moved into a local before it is called. The answer is always true.
bool PuxBaseScene::performCallback(std::function<void()> function) {
    const std::function<void()> call = std::move(function);
    call();
    return true;
}

bool PuxBaseScene::performCallbackAlt(std::function<void()> function) {
    return performCallback(std::move(function));
}

// Buttons are hit-tested from the head of the list, and the first hit wins. bringButtonToFront
// puts a button at the head, so front buttons take the press. Any press left over from before is
// released first.
bool PuxBaseScene::pointerDown(PuxPoint point, int32_t, int32_t) {
    const PuxRef<PuxBaseScene> keep(this); // a button hook may replace the running scene
    releaseButtonTracking();
    for (const PuxRef<PuxButton>& candidate : snapshot(buttons)) {
        PuxButton* button = candidate.get();
        if (!button->hitTest(point)) continue;
        PuxAssign(pressedButton, button);
        armRepeat(button);
        // A button still tracked is let go before this one is retained, so only one button is ever
        // tracked.
        if (trackedButton != nullptr) {
            PuxButton* previous = std::exchange(trackedButton, nullptr);
            previous->setTracking(false);
            PuxRelease(previous);
        }
        trackedButton = PuxRetain(button);
        button->setTracking(true);
        button->trackPointer(point);
        button->onTouched();
        // clickOnRelease buttons only get onPress now and are clicked in pointerUp. Others are
        // clicked at once on the press.
        if (button->clickOnRelease) {
            button->onPress();
        } else {
            button->onClick();
        }
        return true;
    }
    releaseButtonTracking();
    // No button was hit, so the answer is the scene's inputConsumed setting.
    return inputConsumed;
}

// Dragging off the pressed button releases it and stops the repeat. Dragging back on presses it
// again and re-arms the repeat. isDown stops a second press while the pointer stays on it. The
// answer is true while any button is pressed, even outside it.
bool PuxBaseScene::pointerDragged(PuxPoint point, int32_t, int32_t) {
    const PuxRef<PuxBaseScene> keep(this); // a button hook may replace the running scene
    if (trackedButton != nullptr) {
        PuxRef<PuxButton> tracked(trackedButton);
        tracked->trackPointer(point);
    }
    if (pressedButton == nullptr) return inputConsumed;
    PuxRef<PuxButton> button(pressedButton);
    if (button->hitTest(point)) {
        if (button->isDown) return true;
        armRepeat(button.get());
        button->onPress();
    } else if (button->isDown) {
        button->onReleased();
        repeatDue = 0;
    }
    return true;
}

// isDown is cleared before releaseButtonTracking, so a normal pointer up never calls onReleased.
// The hit is measured before the fields are cleared. onClick runs last, on the kept reference,
// after the tracking fields are already empty.
bool PuxBaseScene::pointerUp(PuxPoint point, int32_t, int32_t) {
    const PuxRef<PuxBaseScene> keep(this); // a button hook may replace the running scene
    if (trackedButton != nullptr) {
        PuxButton* tracked = std::exchange(trackedButton, nullptr);
        tracked->setTracking(false);
        PuxRelease(tracked);
    }
    if (pressedButton == nullptr) return inputConsumed;
    PuxRef<PuxButton> button(pressedButton);
    button->isDown = false;
    repeatDue = 0;
    const bool hit = button->hitTest(point);
    releaseButtonTracking();
    if (hit && button->clickOnRelease) button->onClick();
    return true;
}

// A cancel never clicks. A button still down only gets onReleased through releaseButtonTracking.
bool PuxBaseScene::pointerCancelled(PuxPoint, int32_t, int64_t) {
    releaseButtonTracking();
    return inputConsumed;
}

// The hover stays on its button while the pointer is inside it. Otherwise the first button in list
// order under the pointer becomes the hover button, or none does.
void PuxBaseScene::pointerMoved(PuxPoint point) {
    const PuxRef<PuxBaseScene> keep(this); // a button hook may replace the running scene
    if (buttons == nullptr) return;
    if (hoverButton != nullptr && !hoverButton->hitTest(point)) clearHover();
    if (hoverButton != nullptr) return;
    for (const PuxRef<PuxButton>& candidate : snapshot(buttons)) {
        PuxButton* button = candidate.get();
        if (!button->hitTest(point)) continue;
        hoverButton = PuxRetain(button);
        button->setHovered(true);
        return;
    }
}

void PuxBaseScene::scrollWheel(PuxPoint, int32_t) {}

void PuxBaseScene::scriptThreadFinished(int32_t) {}

void PuxBaseScene::keyDownRaw(int32_t, int32_t, const char*) {}

// The default key and text hooks answer false, meaning not handled.
bool PuxBaseScene::textInput(const char*, int32_t, uint32_t) {
    return false;
}

bool PuxBaseScene::keyDown(int32_t, uint32_t) {
    return false;
}

bool PuxBaseScene::keyUp(int32_t, uint32_t) {
    return false;
}

// These forward to the running application, so they need one to exist.
bool PuxBaseScene::isInputDown(int32_t inputCode) {
    return PuxRunningApp()->isInputDown(inputCode);
}

void PuxBaseScene::gamepadConnected(bool) {}

void PuxBaseScene::gamepadStickMoved(PuxPoint, PuxPoint) {}

void PuxBaseScene::gamepadButton(int32_t, bool) {}

PuxPoint PuxBaseScene::stickPosition(int32_t stick) {
    return PuxRunningApp()->stickPosition(stick);
}

void PuxBaseScene::playRumble(int32_t motor, float strength, float duration) {
    PuxRunningApp()->playRumble(motor, strength, duration);
}

void PuxBaseScene::enableRumble(int32_t motor, bool on) {
    PuxRunningApp()->enableRumble(motor, on);
}

void PuxBaseScene::buttonCommand(int32_t) {}

void PuxBaseScene::buttonPressed(PuxButton*) {}

void PuxBaseScene::buttonReleased(PuxButton*) {}

void PuxBaseScene::buttonRepeated(PuxButton*) {}

void PuxBaseScene::buttonClicked(PuxButton*) {}

void PuxBaseScene::buttonPressedTag(int32_t) {}

void PuxBaseScene::buttonReleasedTag(int32_t) {}

void PuxBaseScene::buttonRepeatedTag(int32_t) {}

// A tag of 0 means no command pending, so a button with tag 0 never reaches buttonCommand. A
// second click before the next update overwrites the first tag.
void PuxBaseScene::buttonClickedTag(int32_t tag) {
    pendingButtonTag = tag;
}

void PuxBaseScene::spareSceneHook4() {}

void PuxBaseScene::spareSceneHook5() {}

void PuxBaseScene::spareSceneHook6() {}

void PuxBaseScene::spareSceneHook7() {}

void PuxBaseScene::spareSceneHook8() {}

// The arguments are retained before the old scene stops, so a stop that releases them cannot free
// them. They are then autoreleased, so they last through start and go at the final drain unless
// start keeps them.
PuxBaseScene* PuxBaseScene::setRunningScene(PuxBaseScene* scene, PuxObject* arguments) {
    PuxRetain(arguments);
    if (PuxRunningScene != nullptr) {
        PuxBaseScene* old = PuxRunningScene;
        old->stop();
        // The global is cleared before the old scene's last release, so nothing reached from its
        // teardown sees a scene being freed as running.
        PuxRunningScene = nullptr;
        PuxRelease(old);
        PuxAutoreleasePoolDrain();
    }
    PuxAutorelease(arguments);
    PuxRunningScene = scene;
    // Logging here, after the old scene's pool is drained, lists the textures that outlived it.
    logLiveTextures();
    // A null scene leaves no scene running.
    if (scene != nullptr) scene->start(arguments);
    PuxAutoreleasePoolDrain();
    return scene;
}

// The running scene decides what to keep. The record is stored with null arguments, so a later
// popScene restarts it with the arguments passed to popScene, or with none. The running scene is
// then stopped and released by setRunningScene, while the stack record still holds the kept
// object.
void PuxBaseScene::pushScene(PuxObject* arguments) {
    if (PuxRunningScene != nullptr) {
        PuxObject* kept = PuxRunningScene->sceneToKeepOnPush(arguments);
        if (kept != nullptr) {
            // The stack is made on the first push that keeps something.
            if (PuxSceneStack == nullptr) PuxSceneStack = PuxNewKept<PuxArray<PushedScene*>>();
            PushedScene* record = PuxNewKept<PushedScene>(kept, nullptr);
            PuxSceneStack->addObject(record);
            PuxRelease(record);
        }
    }
    setRunningScene(this, arguments);
}

PuxBaseScene* PuxBaseScene::popScene(PuxObject* arguments) {
    if (PuxSceneStack == nullptr || PuxSceneStack->count() == 0) {
        PuxLogWarning("PuxBaseScene::popScene: the scene stack is empty.");
        return nullptr;
    }
    // The removed record goes to the pool; its two references are handed on from here.
    PushedScene* record = PuxSceneStack->removeLastObject();
    // The record's arguments go to the pool, so they live until setRunningScene drains it.
    PuxObject* recordArguments = std::exchange(record->arguments, nullptr);
    PuxAutorelease(recordArguments);
    PuxObject* kept = std::exchange(record->scene, nullptr);
    // The kept reference becomes the running scene's reference, the one setRunningScene takes
    // over.
    auto* scene = dynamic_cast<PuxBaseScene*>(kept);
    if (scene == nullptr) {
        PuxLogWarning("PuxBaseScene::popScene: the kept object is not a scene.");
        PuxRelease(kept);
        return nullptr;
    }
    // Arguments given to popScene win over the ones stored in the record.
    return setRunningScene(scene, arguments != nullptr ? arguments : recordArguments);
}

// A null button is ignored and answers null. alsoChild adds the button to children only when its
// type has PuxRenderObjectFlag; otherwise a warning is logged and it is only listed.
PuxButton* PuxBaseScene::addButton(PuxButton* button, bool alsoChild) {
    if (button == nullptr) return nullptr;
    clearHover();
    if (buttons == nullptr) buttons = PuxNewKept<PuxList<PuxButton*>>();
    buttons->addObject(button);
    if (alsoChild) {
        if ((button->type & PuxRenderObjectFlag) == 0) {
            PuxLogWarning("Non-PuxRenderObject %s added to PuxrenderNode.", button->className());
        } else {
            if (children == nullptr) children = PuxNewKept<PuxList<PuxRenderNode*>>();
            children->addObject(button);
        }
    }
    return button;
}

void PuxBaseScene::unlistButton(PuxButton* button) {
    // The button is kept alive across the removals, since they may drop its last other references.
    // Tracking is released first, so onReleased reaches a button that is still listed.
    PuxRef<PuxButton> keep(button);
    if (button == pressedButton || button == trackedButton) releaseButtonTracking();
    if (button == hoverButton) clearHover();
    if (children != nullptr) children->removeObject(button);
    if (buttons != nullptr) buttons->removeObject(button);
}

void PuxBaseScene::removeButton(PuxButton* button) {
    // A button not in the list is left untouched.
    if (!listHolds(buttons, button)) return;
    clearHover();
    unlistButton(button);
}

// The tag range is inclusive: from 10 to 19 removes tags 10 through 19. listHolds skips buttons
// that a hook already removed during an earlier removal in the same walk. The answer is true if at
// least one button was removed.
bool PuxBaseScene::removeButtonsWithTags(int32_t from, int32_t to) {
    clearHover();
    bool removed = false;
    for (const PuxRef<PuxButton>& button : snapshot(buttons)) {
        if (button->tag < from || button->tag > to || !listHolds(buttons, button.get())) continue;
        unlistButton(button.get());
        removed = true;
    }
    return removed;
}

bool PuxBaseScene::removeButtonWithTag(int32_t tag) {
    return removeButtonsWithTags(tag, tag);
}

void PuxBaseScene::removeAllButtons() {
    clearHover();
    // Tracking is released while the buttons are still listed, so the pressed button gets its
    // onReleased first.
    releaseButtonTracking();
    for (const PuxRef<PuxButton>& button : snapshot(buttons)) {
        if (children != nullptr) children->removeObject(button.get());
        if (buttons != nullptr) buttons->removeObject(button.get());
    }
}

void PuxBaseScene::removeEnabledButtons() {
    clearHover();
    for (const PuxRef<PuxButton>& button : snapshot(buttons)) {
        // Disabled buttons stay. A pressed button has its press released before it leaves the
        // list.
        if (button->disabled || !listHolds(buttons, button.get())) continue;
        if (button.get() == pressedButton) releaseButtonTracking();
        if (buttons != nullptr) buttons->removeObject(button.get());
    }
}

// The head of buttons is hit-tested first. In children, the button moves to the end instead.
// sendButtonToBack does the reverse of both.
void PuxBaseScene::bringButtonToFront(PuxButton* button) {
    clearHover();
    PuxRef<PuxButton> keep(button);
    if (listHolds(buttons, button)) {
        buttons->removeObject(button);
        buttons->insertObjectBefore(button, buttons->head);
    }
    if (childrenHold(children, button)) {
        children->removeObject(button);
        children->addObject(button);
    }
}

void PuxBaseScene::sendButtonToBack(PuxButton* button) {
    clearHover();
    PuxRef<PuxButton> keep(button);
    if (listHolds(buttons, button)) {
        buttons->removeObject(button);
        buttons->addObject(button);
    }
    if (childrenHold(children, button)) {
        children->removeObject(button);
        children->insertObjectBefore(button, children->head);
    }
}

// The range is inclusive. A pressed or tracked button in the range is released before its state
// changes, so it cannot stay down.
void PuxBaseScene::setButtonsEnabled(int32_t from, int32_t to, bool enabled) {
    clearHover();
    for (const PuxRef<PuxButton>& button : snapshot(buttons)) {
        if (button->tag < from || button->tag > to) continue;
        if (button.get() == pressedButton || button.get() == trackedButton) releaseButtonTracking();
        button->setDisabled(!enabled);
    }
}

void PuxBaseScene::setButtonEnabled(int32_t tag, bool enabled) {
    setButtonsEnabled(tag, tag, enabled);
}

void PuxBaseScene::setButtonsHidden(int32_t from, int32_t to, bool hidden) {
    clearHover();
    for (const PuxRef<PuxButton>& button : snapshot(buttons)) {
        if (button->tag < from || button->tag > to) continue;
        if (button.get() == pressedButton || button.get() == trackedButton) releaseButtonTracking();
        button->setHidden(hidden);
    }
}

void PuxBaseScene::setButtonHidden(int32_t tag, bool hidden) {
    setButtonsHidden(tag, tag, hidden);
}

void PuxBaseScene::disableAllButtons() {
    clearHover();
    for (const PuxRef<PuxButton>& button : snapshot(buttons))
        button->setDisabled(true);
}

void PuxBaseScene::enableAllButtons() {
    clearHover();
    for (const PuxRef<PuxButton>& button : snapshot(buttons))
        button->setEnabled(true);
}

// Answers the first button in list order with the tag, or null.
PuxButton* PuxBaseScene::buttonWithTag(int32_t tag) {
    if (buttons == nullptr) return nullptr;
    for (PuxButton* button : *buttons) {
        if (button->tag == tag) return button;
    }
    return nullptr;
}

void PuxBaseScene::clearHover() {
    if (hoverButton == nullptr) return;
    PuxButton* hovered = std::exchange(hoverButton, nullptr);
    hovered->setHovered(false);
    PuxRelease(hovered);
}

// The order is hover, then tracked, then pressed. onReleased goes only to a pressed button still
// down. The repeat is always stopped.
void PuxBaseScene::releaseButtonTracking() {
    clearHover();
    if (trackedButton != nullptr) {
        PuxButton* tracked = std::exchange(trackedButton, nullptr);
        tracked->setTracking(false);
        PuxRelease(tracked);
    }
    if (pressedButton != nullptr) {
        PuxButton* pressed = std::exchange(pressedButton, nullptr);
        if (pressed->isDown) pressed->onReleased();
        PuxRelease(pressed);
    }
    repeatDue = 0;
}

// The first enabled button with exactly this order becomes the hover button. With searchOn, a
// missing order falls back to the next higher order, then the next lower. focusNext and
// focusPrevious pass false, so a found order never searches again.
PuxButton* PuxBaseScene::focusButton(int32_t order, bool searchOn) {
    for (const PuxRef<PuxButton>& button : snapshot(buttons)) {
        if (!button->isEnabled() || button->focusOrder != order) continue;
        clearHover();
        hoverButton = PuxRetain(button.get());
        button->setHovered(true);
        return button.get();
    }
    if (!searchOn) return nullptr;
    PuxButton* focused = focusNextButton(order);
    if (focused == nullptr) focused = focusPreviousButton(order);
    return focused;
}

// An order of 0 starts from the hover button's order. With enabled orders 1, 3 and 5, moving from
// 3 focuses 5. From 5 nothing is higher, so the focus wraps to order 1.
PuxButton* PuxBaseScene::focusNextButton(int32_t order) {
    if (buttons == nullptr) return nullptr;
    if (order == 0 && hoverButton != nullptr) order = hoverButton->focusOrder;
    PuxButton* next = nullptr;
    bool anyFocusable = false;
    for (PuxButton* button : *buttons) {
        if (!button->isEnabled()) continue;
        anyFocusable = anyFocusable || focusable(button);
        if (button->focusOrder <= order || button->focusOrder >= FocusOrderLimit) continue;
        if (next == nullptr || button->focusOrder < next->focusOrder) next = button;
    }
    if (next != nullptr) return focusButton(next->focusOrder, false);
    // Wrapping to order 1 only helps when some button can take the focus from there; otherwise
    // the search would go round for ever.
    if (!anyFocusable) return nullptr;
    return focusButton(1, true);
}

// With enabled orders 1, 3 and 5, moving from 3 focuses 1. From 1 nothing lower is found, so the
// focus wraps to the largest enabled order, 5. The largest counts every enabled button, including
// those at or above FocusOrderLimit.
PuxButton* PuxBaseScene::focusPreviousButton(int32_t order) {
    if (buttons == nullptr) return nullptr;
    if (order == 0 && hoverButton != nullptr) order = hoverButton->focusOrder;
    PuxButton* previous = nullptr;
    int32_t largest = INT32_MIN;
    for (PuxButton* button : *buttons) {
        if (!button->isEnabled()) continue;
        largest = std::max(largest, button->focusOrder);
        if (button->focusOrder <= 0 || button->focusOrder >= order) continue;
        if (previous == nullptr || button->focusOrder > previous->focusOrder) previous = button;
    }
    if (previous != nullptr) return focusButton(previous->focusOrder, false);
    if (largest >= 0) return focusButton(largest, true);
    return nullptr;
}

PuxPoint PuxBaseScene::scenePointFromWindow(PuxPoint point) {
    return PuxWindowToDesignPoint(point, true);
}

// The command runs only if this scene is still running after update, since a hook may have
// replaced it. The tag is cleared before buttonCommand, so a click made during the command waits
// for the next update.
void PuxBaseScene::updateAndRunCommand(float dt) {
    PuxRef<PuxBaseScene> keep(this);
    update(dt);
    if (this == PuxRunningScene && pendingButtonTag != 0) {
        const int32_t tag = std::exchange(pendingButtonTag, 0);
        buttonCommand(tag);
    }
}

void PuxBaseScene::armRepeat(PuxButton* button) {
    // A repeatDelay of 0 turns repeating off. Otherwise, a delay of 0.5 at application time 10.0
    // gives repeatDue 10.5.
    repeatDue = button->repeatDelay != 0 ? button->repeatDelay + float(PuxAppTotalTime) : 0;
}

void PuxBaseScene::releaseLists() {
    // Buttons go first, so tracking and hover are released while both lists still exist.
    removeAllButtons();
    buttons = PuxRelease(buttons);
    if (children != nullptr) {
        removeAllChildren();
        children = PuxRelease(children);
    }
}

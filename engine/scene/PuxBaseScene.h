// PuxBaseScene: the base of the application's scenes, a render node at the root of what is drawn.
// It owns the change of the one running scene (with a stack of scenes to return to), the buttons
// that take pointer input with their press, hover, drag and repeat tracking, the delegate hooks the
// buttons call, and the empty hooks through which the application forwards input and window events.
#pragma once

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxList.h"
#include "engine/scene/PuxRenderNode.h"
#include "sprig/vm/PuxSprigScheduler.h"

#include <cstdint>
#include <functional>

class PuxButton;
class PuxString;

// A scene kept on the scene stack with the arguments it is to start with again. Both are retained,
// but the record releases neither: popScene hands both references on.
class PushedScene : public PuxObject {
public:
    PushedScene(PuxObject* scene, PuxObject* arguments) : scene(scene), arguments(arguments) {}
    const char* className() override { return "PushedScene"; }

    PuxObject* scene;
    PuxObject* arguments;
};

class PuxBaseScene : public PuxRenderNode, public PuxSprigThreadObserver {
public:
    // Releases what stop releases, but leaves the event manager alone.
    ~PuxBaseScene() override;
    const char* className() override;
    // A repeat of the pressed button when due, then the program-wide event manager.
    void update(float dt) override;
    // Empty: the application draws the running scene itself.
    void render() override;

    // The scene's 45 operations, in this order.
    // The object to keep on the scene stack when a scene with these arguments is pushed, handed
    // over with one reference; null keeps nothing.
    virtual PuxObject* sceneToKeepOnPush(PuxObject* arguments);
    virtual void start(PuxObject* arguments);
    virtual void spareSceneHook1();
    // Lets go of the name, the user object, every button and child and both lists, and clears the
    // event manager.
    virtual void stop();
    virtual bool canDraw();
    virtual bool canQuit();
    virtual void shutdownScene();
    virtual void spareSceneHook2();
    virtual void spareSceneHook3();
    virtual void windowFrameChanged(PuxRect frame);
    virtual void screenMetricsChanged();
    // Calls the function (an empty one throws std::bad_function_call), then lets it go; true.
    virtual bool performCallback(std::function<void()> function);
    virtual bool performCallbackAlt(std::function<void()> function);
    // Pointer input in scene points; each answers whether the event was consumed.
    virtual bool pointerDown(PuxPoint point, int32_t mouseButton, int32_t kind);
    virtual bool pointerDragged(PuxPoint point, int32_t mouseButton, int32_t kind);
    virtual bool pointerUp(PuxPoint point, int32_t mouseButton, int32_t kind);
    virtual bool pointerCancelled(PuxPoint point, int32_t kind, int64_t id);
    virtual void pointerMoved(PuxPoint point);
    virtual void scrollWheel(PuxPoint delta, int32_t kind);
    void scriptThreadFinished(int32_t id) override;
    virtual void keyDownRaw(int32_t platformKey, int32_t key, const char* keyName);
    virtual bool textInput(const char* text, int32_t key, uint32_t modifiers);
    virtual bool keyDown(int32_t key, uint32_t value);
    virtual bool keyUp(int32_t key, uint32_t value);
    // The four below ask the running application.
    virtual bool isInputDown(int32_t inputCode);
    virtual void gamepadConnected(bool connected);
    virtual void gamepadStickMoved(PuxPoint stick1, PuxPoint stick2);
    virtual void gamepadButton(int32_t button, bool pressed);
    virtual PuxPoint stickPosition(int32_t stick);
    virtual void playRumble(int32_t motor, float strength, float duration);
    virtual void enableRumble(int32_t motor, bool on);
    // Runs a clicked button's tag on the update after the click.
    virtual void buttonCommand(int32_t tag);
    // The delegate hooks that buttons call: with the button, then with its tag.
    virtual void buttonPressed(PuxButton* button);
    virtual void buttonReleased(PuxButton* button);
    virtual void buttonRepeated(PuxButton* button);
    virtual void buttonClicked(PuxButton* button);
    virtual void buttonPressedTag(int32_t tag);
    virtual void buttonReleasedTag(int32_t tag);
    virtual void buttonRepeatedTag(int32_t tag);
    // Keeps the tag for buttonCommand.
    virtual void buttonClickedTag(int32_t tag);
    virtual void spareSceneHook4();
    virtual void spareSceneHook5();
    virtual void spareSceneHook6();
    virtual void spareSceneHook7();
    virtual void spareSceneHook8();

    // The scene itself is the counted object behind its thread observer.
    PuxObject* observerObject() override { return this; }

    // Running scene and scene stack. setRunningScene takes over one reference to the scene: the
    // old scene is stopped and released, the new one started with the arguments; answers the scene.
    static PuxBaseScene* setRunningScene(PuxBaseScene* scene, PuxObject* arguments);
    // Keeps what the running scene wants kept on the stack, then runs this scene. Takes over one
    // reference to this scene.
    void pushScene(PuxObject* arguments);
    // Runs the last scene of the stack again, with these arguments or else its own; on an empty
    // stack a warning and null.
    static PuxBaseScene* popScene(PuxObject* arguments);

    // Buttons. Every operation that changes the list first clears the hover button.
    PuxButton* addButton(PuxButton* button, bool alsoChild);
    void removeButton(PuxButton* button);
    bool removeButtonsWithTags(int32_t from, int32_t to);
    bool removeButtonWithTag(int32_t tag);
    void removeAllButtons();
    void removeEnabledButtons();
    void bringButtonToFront(PuxButton* button);
    void sendButtonToBack(PuxButton* button);
    void setButtonsEnabled(int32_t from, int32_t to, bool enabled);
    void setButtonEnabled(int32_t tag, bool enabled);
    void setButtonsHidden(int32_t from, int32_t to, bool hidden);
    void setButtonHidden(int32_t tag, bool hidden);
    void disableAllButtons();
    void enableAllButtons();
    PuxButton* buttonWithTag(int32_t tag);
    void clearHover();
    void releaseButtonTracking();

    // Focus moves by focusOrder among enabled buttons, for keyboard and gamepad navigation. Each
    // answers the focused (hover) button, or null when no enabled button has an order of 1 or more.
    PuxButton* focusButton(int32_t order, bool searchOn);
    PuxButton* focusNextButton(int32_t order);
    PuxButton* focusPreviousButton(int32_t order);

    // A window point as a scene point: design units, y up.
    PuxPoint scenePointFromWindow(PuxPoint point);
    // update, then, on the running scene, the pending button command once.
    void updateAndRunCommand(float dt);

    PuxList<PuxButton*>* buttons = nullptr; // owned; made on first use
    PuxButton* pressedButton = nullptr;     // retained
    PuxButton* hoverButton = nullptr;       // retained
    PuxButton* trackedButton = nullptr;     // retained
    float repeatDue = 0;                    // application time of the next repeat; 0: none
    bool inputConsumed = false;             // the pointer handlers' answer when no button takes an event
    int32_t pendingButtonTag = 0;
    PuxString* sceneName = nullptr;  // retained
    PuxObject* userObject = nullptr; // retained

protected:
    // Only as the base of a subclass.
    PuxBaseScene() = default;

private:
    // Takes the button out of the tracking fields, out of children and out of the list.
    void unlistButton(PuxButton* button);
    // The next repeat time of a newly pressed button.
    void armRepeat(PuxButton* button);
    void releaseLists();
};

// The running scene, holding one reference; null before the first.
extern PuxBaseScene* PuxRunningScene;
// The scenes to return to, last pushed last; null until the first push.
extern PuxArray<PushedScene*>* PuxSceneStack;

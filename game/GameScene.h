// GameScene: the game's one scene. Launch makes it the running scene and a restart replaces it
// with a fresh one; while it is started, CurrentGameScene names it, and the natives and the
// application's hooks reach the game only through that pointer (doing nothing when it is null).
#pragma once

#include "engine/foundation/PuxPoint.h"
#include "engine/foundation/PuxStatus.h"
#include "engine/scene/PuxBaseScene.h"
#include "game/world/LightingZone.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>

class PuxDictionary;
class PuxImageBatcher;
class PuxMotor;
class PuxRenderNode;
class PuxString;
class PuxTextSprite;
class Quib;
class GameImage;
class GameImageTable;
class ButtonData;
class Emitter;
class PuxGraphicsDrawable;

// A full-screen wave filter (the distortion and the water): its strength, the waves' frequency,
// amplitude and speed, and the phase the update advances.
struct FilterSettings {
    uint8_t enabled;
    float amount;
    PuxPoint frequency;
    PuxPoint amplitude;
    PuxPoint speed;
    PuxPoint phase;
};

// Bits of GameScene::stateFlags.
enum : uint32_t {
    SceneHalted = 0x1,
    SceneStepOnce = 0x4,
    SceneFrozen = 0x8,
    SceneBreak = 0x10,
    SceneRestartRequested = 0x20,
    SceneRestartFromScript = 0x40,
    PausedByScript = 0x80,
    PausedByFocus = 0x100,
    PausedByController = 0x400,
    // Also covers 0x200, a reason nothing sets.
    PauseMask = 0x780,
};

// Bits of the input-state word, and the two request bits of setInputState.
enum : int32_t {
    InputMouse = 0x1,
    InputKeys = 0x2,
    InputButtons = 0x4,
    InputCursor = 0x8,
    InputMovement = 0x10,
    InputPush = 0x4000,
    InputPop = 0x8000,
};

constexpr int32_t GameInputStackSize = 9;

// Ids handed out from next, which then grows by one and wraps to first past last.
struct GameIdRange {
    int32_t first;
    int32_t last;
    int32_t next;

    int32_t take() {
        const int32_t id = next;
        next = next >= last ? first : next + 1;
        return id;
    }
};

class GameScene : public PuxBaseScene {
public:
    GameScene();
    ~GameScene() override;
    const char* className() override;

    void update(float dt) override;
    void render() override;
    void start(PuxObject* arguments) override;
    void stop() override;
    bool canDraw() override;
    bool canQuit() override;
    void windowFrameChanged(PuxRect frame) override;
    void screenMetricsChanged() override;
    void gamepadConnected(bool connected) override;

    // Input to the scripts' callbacks and to the screen buttons, filtered by the input-state
    // word. The pointer handlers answer false when a button or a script callback took the event.
    bool keyDown(int32_t key, uint32_t modifiers) override;
    bool keyUp(int32_t key, uint32_t modifiers) override;
    void gamepadButton(int32_t code, bool pressed) override;
    bool textInput(const char* text, int32_t key, uint32_t modifiers) override;
    bool pointerDown(PuxPoint point, int32_t flags, int32_t kind) override;
    bool pointerDragged(PuxPoint point, int32_t flags, int32_t kind) override;
    bool pointerUp(PuxPoint point, int32_t flags, int32_t kind) override;
    void pointerMoved(PuxPoint point) override;
    bool pointerCancelled(PuxPoint point, int32_t kind, int64_t id) override;
    void scrollWheel(PuxPoint delta, int32_t kind) override;

    // Language. setLanguage loads the code's text table (falling back to "en") and tells the
    // scripts; it returns the first failure, else null.
    PuxObject* setLanguage(PuxString* code, bool reload);
    // The language code of a locale name such as "pt-BR"; the locale itself when unknown.
    static PuxString* languageForLocale(PuxString* locale);
    PuxString* currentLanguage();
    void loadMasterBank();

    // Save slots, screenshots, sound volumes and the dialogue.
    // The game's save slot, read after the queued writes: its dictionary, or null when the slot is
    // empty or unreadable.
    PuxDictionary* loadGame(int32_t slot);
    // Queues the slot's write (null saves an empty dictionary) and answers ok at once; a failed
    // write surfaces later as the update's "Save Game Error".
    PuxObject* saveGame(int32_t slot, PuxDictionary* value);
    // A capture at the pixel size of the world target; false when it cannot start.
    bool takeScreenshot();
    // A capture of the size; false before the render targets exist or while one runs (the
    // running capture then keeps its size).
    bool requestScreenshot(PuxPoint size);
    // Writes a finished capture as "Screenshot-<seconds>.png" into the screenshot folder, with
    // "-2", "-3", ... before the extension when that name is taken.
    void saveScreenshotCapture();
    // Stores the volume as the preference "volume_<bus>" and sets the bus to it (the music bus to
    // half of it); soundVolume reads the bus back in the same measure.
    void setSoundVolume(const char* bus, float volume);
    float soundVolume(const char* bus);
    // Sound is muted only through the volumes: always false, and setting does nothing.
    bool isSoundMuted();
    void setSoundMuted(bool muted);
    // Starts the dialogue "file[:node]" (node "start" by default), running the file's "init"
    // node first when this scene has not started the file yet. Answers ok, the error status or
    // an error object.
    PuxObject* startDialogue(PuxString* firstActor, PuxString* secondActor, PuxString* spec);
    // Stops and lets go of the running dialogue, then tells the scripts; nothing without one.
    void endDialogue();
    // Moves the running dialogue to its override node; the error status when it has none.
    PuxObject* dialogueOverride();
    // Takes the offered choice at the index; ok without a dialogue.
    PuxObject* dialogueChoice(int32_t index);
    // Whether the scripts say a line of the dialogue is still being spoken.
    bool isChatting();
    // Gives the dialogue runner its view of the current game scene (the scene's start).
    static void installDialogueScene();
    // Lets go of the render targets, the drawables, the screenshot object and the image batcher.
    void releaseRenderTargets();

    // Rendering and post-processing. The render resources are made once per scene; only missing
    // ones are made again. renderWorld draws the current map through the camera, renderImages the
    // top-level screen images whose sort order has the sign's sign (never those of order 0).
    void createRenderTargets();
    void renderWorld();
    void renderImages(int32_t sign);
    void drawOverlays();
    static void setLightingParameters(const LightingSettings& settings, PuxGraphicsDrawable* drawable);
    // Blends the scene lighting to the settings over time seconds (at once for 0 or less).
    void setLighting(const LightingSettings& settings, float time);
    // Moves the distortion's and the water's phases on by dt times their speeds (within one turn).
    void advanceFilterPhases(float dt);
    // The render targets and drawables by role.
    enum : int32_t { TargetA = 0, AuxTarget = 1, TargetB = 2 };
    enum : int32_t {
        LightingDrawable = 0,
        CompositeDrawable = 1,
        DistortionDrawable = 2,
        WaterDrawable = 3,
        OverlayLightingDrawable = 4,
        FinalDrawable = 5,
    };
    LightingSettings lighting = {
        0,   {0.3f, 0.3f, 0.3f, 0.5f}, {0.7f, 0.7f, 0.7f, 1}, {0, 0, 0, 0.5f}, {1, 1, 1, 1}, {1, 1, 1, 0}, 0,
        4.0f};
    LightingSettings lightingFrom = lighting;
    LightingSettings lightingTo = lighting;
    FilterSettings distortionFilter = {0, 4.0f, {10, 10}, {1, 1}, {1, 1}, {0, 0}};
    FilterSettings waterFilter = {0, 4.0f, {10, 10}, {1, 1}, {1, 1}, {0, 0}};
    // The overlay lighting's light map: one texel of (0, 0, 0, 0) (retained).
    PuxObject* overlayLightMap = nullptr;

    // Restart, pause, freeze, focus and errors.
    void requestRestart(bool fromScript);
    bool restartIfRequested();
    void setPaused(bool pause, uint32_t reason);
    void setPausedByController(bool pause);
    void setFrozen(bool frozen);
    void focusChanged(bool hasFocus);
    void playErrorSound(const char* text);
    // Answers PuxStatusPassed, so that the warning is logged as usual.
    puxstatus showWarning(const char* text);
    void updateSticks();

    // The input-state word: a plain word replaces it and empties the stack, InputPush saves the
    // current word first, InputPop restores the last saved one.
    void setInputState(int32_t request);
    // The application's form of the same (the name and mode are not used by the game).
    void setInputState(int32_t word, const char* name, int32_t mode);
    // "|KEYS|MOUSE|" for state 3; the caller does not free the text.
    static PuxString* inputStateText(int32_t state);

    // Screen buttons.
    PuxPoint clampToScreen(PuxPoint point);
    void setStickAsArrowKeys(bool on, int32_t mode);
    // Returns the new button's id; the closure and the bound value get external references.
    int32_t createButton(const Sprig::Value& boundValue, int32_t imageId, int32_t parentId,
                         const Sprig::Value& closure);
    ButtonData* findButtonAt(PuxPoint point, PuxPoint* localPoint);
    ButtonData* findButton(int32_t id);
    void cancelDrag();

    // Images. Ids that name no image make these do nothing.
    int32_t addImage(int32_t kind, PuxRenderNode* node, PuxPoint position);
    // names: an array of frame names (strings, or any objects); frameRate 0 makes a
    // node with one child per name, any other rate an animated sprite.
    int32_t createImage(PuxString* sheet, PuxObject* names, PuxPoint position, float frameRate);
    GameImage* findImage(int32_t id);
    void deleteImage(int32_t id);
    void deleteImageObject(GameImage* image);
    void deleteImageChildren(int32_t id);
    void detachImage(int32_t id);
    puxstatus setImageParent(int32_t parentId, int32_t childId);
    void insertImageSorted(GameImage* image);
    bool setImageScissor(int32_t id, const float rectangle[4]);
    void setImageHidden(int32_t id, bool hidden);
    void imagePushPopFrozen(bool push);
    void imagePushPopHidden(bool push);
    void imageAlphaFromTo(int32_t id, int32_t easing, float time, float from, float to, bool deleteWhenDone);
    void imageColorFromTo(int32_t id, int32_t easing, float time, PuxColor from, PuxColor to);
    void imageMoveFromTo(int32_t id, int32_t easing, float time, PuxPoint from, PuxPoint to);
    void imageScaleFromTo(int32_t id, int32_t easing, float time, float from, float to);
    void imageQuickPop(int32_t id, float amount, float time);
    void imageWiggle(int32_t id, float time, float extent, int32_t repeatCount);
    // GameImage::update of every image of imageList.
    void updateImages(float dt);
    // The image table, the image list and the button list: made at start, released with the
    // scene (each may already be gone after a restart emptied it).
    void createImageContainers();
    void releaseImageContainers();

    // Camera (map units: one tile is 16 design units at zoom 1). The bounds need the world's
    // current map; without one points stay as they are.
    void cameraAt(PuxPoint point);
    // Follows a map object (retained), or nothing for null.
    void cameraFollowObject(PuxObject* object);
    // Answers the wanted speed; keepSpeed eases the current speed towards it.
    float cameraMoveTo(PuxPoint point, float speed, bool keepSpeed);
    void setCameraZoom(float zoom);
    // from CameraZoomCurrent starts at the current zoom; easing bit 0x100 loops the motor.
    void cameraZoomFromTo(int32_t easing, float time, float from, float to);
    // A negative amount stops the shake.
    void cameraShake(float amount, float decay);
    bool isCameraBusy();
    void updateCamera(float dt);
    PuxPoint clampToMap(PuxPoint point);
    // Design-unit screen points (without the shake) and map points.
    PuxPoint mapToScreen(PuxPoint point);
    PuxPoint screenToMap(PuxPoint point);
    PuxPoint cameraViewPosition();
    void setCameraDetached(bool detached);

    // Scene lighting. applyLighting with time 0 takes the record at once (ending any blend),
    // otherwise blends to it over the time through setLighting.
    void applyLighting(const LightingSettings& settings, float time);

    // Screen overlays, messages, screen emitters and the scripted interpolation. A time of 0
    // sets the end colour at once.
    void fadeOverlay(PuxColor colour, float time);
    void setScreenColor(PuxColor colour, float time);
    void overlayColorTo(PuxColor colour, float time);
    void overlayColorFromTo(PuxColor from, PuxColor to, float time);
    void overlayFlashColor(PuxColor colour, float time);
    void setOverlayColor(PuxColor colour);
    // The colour the overlay is heading to while it fades, else the overlay colour.
    PuxColor currentOverlayColor();
    void overlayLightning(PuxColor colour, float brightness, float flicker, float time);
    // A null or empty text only clears the message shown.
    void quickMessage(PuxString* text, float time);
    // Answers the new emitter's id, or 0 when the emitter file cannot be loaded.
    int32_t startScreenEmitter(PuxString* name, PuxPoint position, float angle);
    void endScreenEmitter(int32_t id, bool immediate);
    // Steps every screen emitter and drops those whose particles are gone.
    void updateScreenEmitters(float dt);
    // Calls the closure with the eased value every step; answers 0.
    int32_t startInterp(int32_t easing, float time, float from, float to, const Sprig::Value& closure);
    void stopInterp();
    // Releases the screen emitters, the message and its font (the scene's stop).
    void stopOverlays();
    // The lighting the lightning effect writes for the overlay layer.
    LightingSettings overlayLighting = {
        0, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, 1.0f, 4.0f};

    // 1. State word.
    uint32_t stateFlags = 0;
    // 2. Input.
    int32_t inputStackDepth = 0;
    int32_t inputStack[GameInputStackSize] = {};
    int32_t inputState = 0;
    int32_t inputDelayFrames = 0;
    uint8_t controllerConnected = 0;
    // 3. Clear colours of the world target and of the window.
    PuxColor clearColor = {0, 0, 0, 1};
    PuxColor windowClearColor = {0, 0, 0, 1};
    // 4. Overlay colours and the motors that drive them (retained).
    PuxColor screenColor = {};
    PuxMotor* screenColorMotor = nullptr;
    PuxColor fadeColor = {};
    PuxMotor* fadeMotor = nullptr;
    PuxColor overlayColor = {};
    PuxColor overlayFromColor = {};
    PuxColor overlayToColor = {};
    PuxMotor* overlayMotor = nullptr;
    PuxColor flashColor = {};
    PuxColor flashFromColor = {};
    PuxColor flashToColor = {};
    PuxMotor* flashMotor = nullptr;
    PuxMotor* lightningMotor = nullptr;
    PuxMotor* lightingMotor = nullptr;
    // 5. Id ranges.
    GameIdRange imageIdRange = {1000000, 2147483647, 1000000};
    GameIdRange buttonIdRange = {2000000, 2147483647, 2000000};
    // 6. Images by id, the images drawn in order, and the screen buttons by priority (owned).
    GameImageTable* imageTable = nullptr;
    PuxList<GameImage*>* imageList = nullptr;
    PuxList<ButtonData*>* buttonList = nullptr;
    // 7.
    PuxImageBatcher* imageBatcher = nullptr;
    // 8. Button tracking.
    int32_t hoverButtonId = 0;
    int32_t pressedButtonId = 0;
    int32_t dragButtonId = 0;
    int32_t dragStarted = 0;
    // 9. Where the last script error happened (errorFile owned).
    char* errorFile = nullptr;
    int32_t errorLine = 0;
    // 10.
    PuxTextSprite* messageSprite = nullptr;
    // 11. Interpolation.
    PuxMotor* interpMotor = nullptr;
    Sprig::Value interpCallback = {};
    // 12. Dialogue.
    Quib* dialogue = nullptr;
    PuxDictionary* dialogueSeen = nullptr;
    // 13.
    PuxPoint pointerPosition = {0, 0};
    // 14. Camera.
    PuxPoint cameraPosition = {0, 0};
    float cameraZoom = 0;
    PuxPoint cameraTarget = {0, 0};
    // The current and the wanted speed in map units per second; both 0 moves smoothly.
    float cameraSpeed = 0;
    float cameraTargetSpeed = 0;
    bool cameraSnap = false;
    bool cameraPaused = false;
    // Nothing sets it: setCameraDetached has no effect.
    bool cameraDetached = false;
    // The followed map object (retained) and the zoom motor (retained).
    PuxObject* cameraFollow = nullptr;
    PuxMotor* cameraZoomMotor = nullptr;
    // The shake: its amount and decay per second, and this frame's offset (design units) and
    // rotation (degrees).
    float shakeAmount = 0;
    float shakeDecay = 0;
    PuxPoint shakeOffset = {0, 0};
    float shakeRotation = 0;
    // 15.
    uint8_t forceGarbageCollect = 0;
    // 16.
    float worldScale = 1.0f;
    // 17. Screen emitters.
    GameIdRange emitterIdRange = {1, 2147483647, 1};
    PuxList<Emitter*>* emitters = nullptr;
    // 18. Render resources.
    PuxObject* renderTargets[3] = {};
    PuxObject* drawables[6] = {};
    PuxObject* screenshot = nullptr;
    PuxPoint screenshotSize = {0, 0};
    // 19. Pointer gestures.
    PuxPoint pressPosition = {0, 0};
    uint8_t pressMoved = 0;
    // 20.
    PuxTextSprite* warningSprite = nullptr;
    // 21. 0 is normal speed.
    float timeScale = 0;

private:
    // Start step 8, and again whenever the screen metrics change.
    void setScreenGlobals();
    void setBootGlobals();
    // Start steps 10 and 17.
    void loadScripts();
    void startMain();
    // Update steps 5 to 7.
    void updateDebugTexts();
    // The hover follows the button under pointerPosition; true while the pointer is over one.
    bool updateHover();

    // Sticks reported non-zero at the last update.
    bool stickActive[2] = {};
    // The time scale last shown by the time-scale text.
    float shownTimeScale = 0;
};

// The parts of the frame and of the restart that belong to the game world (maps, the camera on
// them, entities). The world installs them; until then each is null and skipped.
struct GameWorldHooks {
    // Clears the current map's debug layers (every update, paused or not).
    void (*clearDebugLayers)();
    // Camera, map and lighting zone of the current map for a world update of dt seconds.
    void (*updateWorld)(float dt);
    // No current map, every map deleted, the entity registry emptied (the restart).
    void (*tearDownWorld)();
    // The current map's width and height in tiles; false without a current map.
    bool (*currentMapSize)(PuxPoint* size);
    // The position in tiles of a followed map object; false when it has none.
    bool (*objectPosition)(PuxObject* object, PuxPoint* position);
    // Collects and sorts the current map's objects inside the view rectangle (tiles) for drawing.
    void (*renderObjects)(PuxRect view);
    // Draws the current map's tile layers and objects for the view rectangle (tiles) under the
    // camera's matrix.
    void (*renderLayers)(PuxRect view);
};
void GameSetWorldHooks(const GameWorldHooks& hooks);

// The four debug texts: the text shown (null when off) and its sprite (null without a font).
enum GameDebugTextKind : int32_t {
    GameDebugTimeScale = 0,
    GameDebugStatistics = 1,
    GameDebugTextures = 2,
    GameDebugSounds = 3,
    GameDebugTextCount = 4,
};
struct GameDebugText {
    PuxString* text;
    PuxTextSprite* sprite;
};
extern GameDebugText GameDebugTexts[GameDebugTextCount];
// Releases the four texts and the console fonts; the stopping scene does it, and the next one
// makes them again when it needs them.
void GameReleaseDebugTexts();

// The game's input-mode word. With GameControllerUI set the game controller's stick directions
// arrive as the arrow keys (and the sticks' positions are not reported).
constexpr uint32_t GameControllerUI = 0x4000000;
extern uint32_t GameInputModeFlags;

// The started game scene, or null.
extern GameScene* CurrentGameScene;
// Game seconds: 1.0 when a scene starts, advanced only by world updates.
extern double gameClock;
// 1 while a restart builds the next scene (the scripts see it as RESTARTING_GAME).
extern uint8_t RestartingGame;
// Non-zero forbids all drawing.
extern int DrawBlock;
// The frame time of the last world update, and the garbage-collection countdown (seconds; 5 at
// program start, kept across restarts).
extern float GameLastFrameTime;
extern float GameGarbageTimer;
// The zoom a caller passes to cameraZoomFromTo to start from the current zoom.
constexpr float CameraZoomCurrent = -1234567890.0f;
// The scene's world hooks as installed (every member null until then).
const GameWorldHooks& GameGetWorldHooks();

// The game application's hooks: the scene-facing operations that hand over to the running game
// scene, the screen presets and emulateScreen, and the last step of shutdown. Launch is in
// GameLaunch.cpp.
#include "game/GameApp.h"

#include "engine/app/PuxDebugConsole.h"
#include "engine/app/PuxScreenMetrics.h"
#include "engine/app/PuxSteam.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxSheetImageLookup.h"
#include "game/GameScene.h"
#include "game/Settings.h"

#include <strings.h>

namespace {

// Both presets give (0, 0) as their aspect, so choosing one leaves no aspect ratio set.
const GameScreenPreset screenPresets[] = {
    {"720", {1280, 720}, {0, 0}},
    {"1080", {1920, 1080}, {0, 0}},
};

PuxPoint plus(PuxPoint a, PuxPoint b) {
    return PuxPoint(a.x + b.x, a.y + b.y);
}

} // namespace

PuxPoint rememberedWindowSize{0, 0};
int32_t GamePackStatus = 0;

const GameScreenPreset* GameFindScreenPreset(const char* name) {
    if (name == nullptr) return nullptr;
    for (const GameScreenPreset& preset : screenPresets)
        if (strcasecmp(preset.name, name) == 0) return &preset;
    return nullptr;
}

GameApp::GameApp() : windowMargin{0, 0} {}

// With no running scene the application may always quit; otherwise the scene decides.
bool GameApp::shouldTerminate() {
    return PuxRunningScene == nullptr || PuxRunningScene->canQuit();
}

bool GameApp::shouldRender() {
    return PuxRunningScene != nullptr && PuxRunningScene->canDraw();
}

void GameApp::updateScene(float dt) {
    if (PuxRunningScene != nullptr) PuxRunningScene->updateAndRunCommand(dt);
}

// The stack is reset each frame before drawing, so pushes a frame leaves unpopped never carry into
// the next.
void GameApp::renderScene() {
    PuxMatrixStackReset();
    if (PuxRunningScene != nullptr) PuxRunningScene->render();
}

// Without a game scene the warning is passed on to the caller's default handling.
puxstatus GameApp::showWarningAlert(const char* text) {
    return CurrentGameScene != nullptr ? CurrentGameScene->showWarning(text) : PuxStatusPassed;
}

// The scene only plays its error sound; the result is PuxStatusPassed in every case, so the alert
// still takes its default path.
puxstatus GameApp::showErrorAlert(const char* text) {
    if (CurrentGameScene != nullptr) CurrentGameScene->playErrorSound(text);
    return PuxStatusPassed;
}

void GameApp::scriptErrorOccurred(const char* text) {
    if (CurrentGameScene != nullptr) CurrentGameScene->playErrorSound(text);
}

void GameApp::focusChanged(bool focused) {
    if (CurrentGameScene != nullptr) CurrentGameScene->focusChanged(focused);
}

void GameApp::setInputState(int32_t word, const char* name, int32_t mode) {
    if (CurrentGameScene != nullptr) CurrentGameScene->setInputState(word, name, mode);
}

int32_t GameApp::inputState() {
    // Input that is switched on but still waiting out its delay is not there yet.
    if (CurrentGameScene == nullptr || CurrentGameScene->inputDelayFrames != 0) return 0;
    return CurrentGameScene->inputState;
}

// The debugger's view of the scene: "halted" is the break bit, "frozen" the script-error bit.
bool GameApp::isHalted() {
    return CurrentGameScene != nullptr && (CurrentGameScene->stateFlags & SceneBreak) != 0;
}

bool GameApp::isFrozen() {
    return CurrentGameScene != nullptr && (CurrentGameScene->stateFlags & SceneHalted) != 0;
}

// The step-once bit is cleared on every call, so halting or resuming never leaves a pending single
// step behind.
void GameApp::setHalted(bool on) {
    if (CurrentGameScene == nullptr) return;
    CurrentGameScene->stateFlags &= ~SceneStepOnce;
    if (on)
        CurrentGameScene->stateFlags |= SceneBreak;
    else
        CurrentGameScene->stateFlags &= ~SceneBreak;
}

// Setting the break bit together with the step-once bit keeps the scene halted while asking for a
// single step.
void GameApp::stepHalted() {
    if (CurrentGameScene != nullptr) CurrentGameScene->stateFlags |= SceneBreak | SceneStepOnce;
}

// Steam is shut down first, then the console history and the settings are written, and last the
// sheet image lookup is removed.
void GameApp::willTerminate() {
    PuxSteam::shutdown();
    if (PuxDebugConsole* console = PuxDebugConsole::shared()) console->saveHistory();
    Settings::save();
    PuxSetSheetImageLookup(nullptr);
}

void GameApp::emulateScreen(PuxString* name) {
    // The size is read only while both sides are still zero or less, so only the first call
    // captures the window size from before any preset.
    if (rememberedWindowSize.x <= 0 && rememberedWindowSize.y <= 0)
        PuxGetWindowSize(&rememberedWindowSize, 0);
    PuxUserPrefs* preferences = PuxPublicPreferences();
    // The key is removed first, so an unknown or null name leaves no preset stored and the window
    // returns to the remembered size.
    preferences->removeKey("emulateScreen");
    if (name != nullptr && GameFindScreenPreset(name->cString()) != nullptr)
        preferences->setString("emulateScreen", name);
    // The new size is applied on the main thread; the preset is read back from the preferences
    // there, so the last name stored before the block runs is the one that counts.
    runOnMainThread([this] {
        PuxPoint size = rememberedWindowSize;
        PuxString* chosen = PuxPublicPreferences()->getString("emulateScreen", nullptr);
        const GameScreenPreset* preset =
            GameFindScreenPreset(chosen != nullptr ? chosen->cString() : nullptr);
        PuxPoint aspect{0, 0};
        PuxPoint preferred{0, 0};
        if (preset != nullptr) {
            // A preset with a zero side keeps the remembered size. For example, "1080" with a
            // margin of (10, 20) asks for a window of 1930 by 1100.
            if (preset->size.x > 0 && preset->size.y > 0) size = preset->size;
            aspect = preset->aspect;
            preferred = preset->size;
        }
        PuxSetAspectRatio(aspect);
        PuxSetPreferredScreenSize(preferred);
        setWindowSize(plus(size, windowMargin));
        // The insets are built from the margin's y and then its x, the top and left insets named
        // in the header.
        const PuxInsets insets{windowMargin.y, windowMargin.x, 0, 0};
        PuxUpdateScreenMetrics(plus(size, windowMargin), insets, PuxGetScreenSize(), PuxRect{});
    });
}

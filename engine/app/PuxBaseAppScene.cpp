// The application's side of the scene graph: the event manager and the scene graph's script
// services made at initialisation, and the operations that forward to the running scene, each
// doing nothing while no scene runs.
#include "engine/app/PuxBaseApp.h"

#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxSceneScriptServices.h"

#include <mutex>

// Holds appLock for the whole setup, so the shared event manager and the scene graph's script
// services are made under the application's lock, the event manager first; nothing here can fail,
// so the result is always true.
bool PuxBaseApp::initialize() {
    std::lock_guard<std::recursive_timed_mutex> guard(appLock);
    PuxEventManager::createShared();
    PuxSceneInstallScriptServices();
    return true;
}

// Every forwarder below checks PuxRunningScene first, so input that arrives before a scene runs or
// after it ends is dropped.
void PuxBaseApp::shutdownRunningScene() {
    if (PuxRunningScene != nullptr) PuxRunningScene->shutdownScene();
}

void PuxBaseApp::windowFrameChanged(PuxRect frame) {
    if (PuxRunningScene != nullptr) PuxRunningScene->windowFrameChanged(frame);
}

void PuxBaseApp::screenMetricsChanged() {
    if (PuxRunningScene != nullptr) PuxRunningScene->screenMetricsChanged();
}

// Pointer positions arrive in window coordinates and are turned into the running scene's
// coordinates by that scene before it sees them; PuxRunningScene is read once into scene, which is
// used for both calls.
void PuxBaseApp::pointerDown(PuxPoint point, int32_t button, int32_t kind) {
    if (PuxBaseScene* scene = PuxRunningScene)
        scene->pointerDown(scene->scenePointFromWindow(point), button, kind);
}

void PuxBaseApp::pointerDragged(PuxPoint point, int32_t button, int32_t kind) {
    if (PuxBaseScene* scene = PuxRunningScene)
        scene->pointerDragged(scene->scenePointFromWindow(point), button, kind);
}

void PuxBaseApp::pointerUp(PuxPoint point, int32_t button, int32_t kind) {
    if (PuxBaseScene* scene = PuxRunningScene)
        scene->pointerUp(scene->scenePointFromWindow(point), button, kind);
}

// A cancelled pointer carries its kind and an identifier rather than a button.
void PuxBaseApp::pointerCancelled(PuxPoint point, int32_t kind, int64_t identifier) {
    if (PuxBaseScene* scene = PuxRunningScene)
        scene->pointerCancelled(scene->scenePointFromWindow(point), kind, identifier);
}

// The second argument is dropped: the scene gets only the converted point.
void PuxBaseApp::pointerMoved(PuxPoint point, int32_t) {
    if (PuxBaseScene* scene = PuxRunningScene) scene->pointerMoved(scene->scenePointFromWindow(point));
}

// The wheel delta goes to the scene as it came, without the window-to-scene conversion the pointer
// positions get.
void PuxBaseApp::scrollWheel(PuxPoint delta, int32_t kind) {
    if (PuxRunningScene != nullptr) PuxRunningScene->scrollWheel(delta, kind);
}

void PuxBaseApp::gamepadConnected(bool connected) {
    if (PuxRunningScene != nullptr) PuxRunningScene->gamepadConnected(connected);
}

// Both the platform's key code and the engine's key code go through, with the key's name.
void PuxBaseApp::keyDownRaw(int32_t platformKey, int32_t engineKey, const char* keyName) {
    if (PuxRunningScene != nullptr) PuxRunningScene->keyDownRaw(platformKey, engineKey, keyName);
}

void PuxBaseApp::textInput(const char* text, int32_t key, uint32_t modifiers) {
    if (PuxRunningScene != nullptr) PuxRunningScene->textInput(text, key, modifiers);
}

void PuxBaseApp::keyDown(int32_t key, uint32_t modifiers) {
    if (PuxRunningScene != nullptr) PuxRunningScene->keyDown(key, modifiers);
}

void PuxBaseApp::keyUp(int32_t key, uint32_t modifiers) {
    if (PuxRunningScene != nullptr) PuxRunningScene->keyUp(key, modifiers);
}

void PuxBaseApp::gamepadStickMoved(PuxPoint stick1, PuxPoint stick2) {
    if (PuxRunningScene != nullptr) PuxRunningScene->gamepadStickMoved(stick1, stick2);
}

void PuxBaseApp::gamepadButton(int32_t code, bool pressed) {
    if (PuxRunningScene != nullptr) PuxRunningScene->gamepadButton(code, pressed);
}

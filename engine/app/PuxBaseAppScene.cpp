// The application's side of the scene graph: the event manager and the scene graph's script
// services made at initialisation, and the operations that forward to the running scene, each
// doing nothing while no scene runs.
#include "engine/app/PuxBaseApp.h"

#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxSceneScriptServices.h"

#include <mutex>

bool PuxBaseApp::initialize() {
    std::lock_guard<std::recursive_timed_mutex> guard(appLock);
    PuxEventManager::createShared();
    PuxSceneInstallScriptServices();
    return true;
}

void PuxBaseApp::shutdownRunningScene() {}
void PuxBaseApp::windowFrameChanged(PuxRect) {}
void PuxBaseApp::screenMetricsChanged() {}
void PuxBaseApp::pointerDown(PuxPoint, int32_t, int32_t) {}
void PuxBaseApp::pointerDragged(PuxPoint, int32_t, int32_t) {}
void PuxBaseApp::pointerUp(PuxPoint, int32_t, int32_t) {}
void PuxBaseApp::pointerCancelled(PuxPoint, int32_t, int32_t) {}
void PuxBaseApp::pointerMoved(PuxPoint, int32_t) {}
void PuxBaseApp::scrollWheel(PuxPoint, int32_t) {}
void PuxBaseApp::gamepadConnected(bool) {}
void PuxBaseApp::keyDownRaw(int32_t, int32_t, const char*) {}
void PuxBaseApp::textInput(const char*, int32_t, int32_t) {}
void PuxBaseApp::keyDown(int32_t, int32_t) {}
void PuxBaseApp::keyUp(int32_t, int32_t) {}
void PuxBaseApp::gamepadStickMoved(PuxPoint, PuxPoint) {}
void PuxBaseApp::gamepadButton(int32_t, bool) {}

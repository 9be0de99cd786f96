// The test application's scene hooks (see the header).
#include "tests/support/app/PuxTestApp.h"

#include "engine/foundation/PuxMatrix.h"
#include "engine/scene/PuxBaseScene.h"

// With no running scene an update does nothing.
void PuxTestApp::updateScene(float dt) {
    if (PuxRunningScene != nullptr) PuxRunningScene->updateAndRunCommand(dt);
}

bool PuxTestApp::shouldRender() {
    return PuxRunningScene != nullptr && PuxRunningScene->canDraw();
}

// Resetting first keeps a matrix left pushed by the previous frame from reaching this one.
void PuxTestApp::renderScene() {
    PuxMatrixStackReset();
    if (PuxRunningScene != nullptr) PuxRunningScene->render();
}

// Without a running scene the application may always quit.
bool PuxTestApp::shouldTerminate() {
    return PuxRunningScene == nullptr || PuxRunningScene->canQuit();
}

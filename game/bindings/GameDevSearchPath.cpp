// The development search paths that script sources ask for.
#include "game/bindings/GameDevSearchPath.h"

#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "game/GameApp.h"

namespace {

// Program-wide, main thread only; a restart keeps it. A plain pointer, so that nothing is
// released during the program's static teardown.
PuxString* developmentFolder = nullptr;

} // namespace

void GameAddDevSearchPath(PuxString* path) {
    PuxString* folder = GameDevelopmentFolder();
    if (PuxUsingPackFiles() || path == nullptr || folder == nullptr) return;
    const char* text = path->cString();
    if (text[0] == '/') {
        PuxAddSearchPathCString(text);
        return;
    }
    PuxAddSearchPath(PuxStringWithFormat("%@/%s", folder, text));
}

void GameSetDevelopmentFolder(PuxString* folder) {
    PuxAssign(developmentFolder, folder);
}

PuxString* GameDevelopmentFolder() {
    if (developmentFolder != nullptr) return developmentFolder;
    // Otherwise the folder that launch chose for the running game.
    GameApp* app = dynamic_cast<GameApp*>(PuxCurrentApp);
    return app != nullptr ? app->devPath.get() : nullptr;
}

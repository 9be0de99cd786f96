// The development search paths that script sources ask for.
#include "game/bindings/GameDevSearchPath.h"

#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"

namespace {

// Program-wide, main thread only; a restart keeps it. A plain pointer, so that nothing is
// released during the program's static teardown.
PuxString* developmentFolder = nullptr;

} // namespace

void GameAddDevSearchPath(PuxString* path) {
    if (PuxUsingPackFiles() || path == nullptr || developmentFolder == nullptr) return;
    const char* text = path->cString();
    if (text[0] == '/') {
        PuxAddSearchPathCString(text);
        return;
    }
    PuxAddSearchPath(PuxStringWithFormat("%@/%s", developmentFolder, text));
}

void GameSetDevelopmentFolder(PuxString* folder) {
    PuxAssign(developmentFolder, folder);
}

PuxString* GameDevelopmentFolder() {
    return developmentFolder;
}

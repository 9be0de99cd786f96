// The program's entry: names the save folder, sets the first version, makes the four long-lived
// engine objects (the game application, the shader library, the asset cache and the save-data
// service) and hands control to the application's run, whose result is the exit status.
#include "engine/app/PuxFileAccess.h"
#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxVersion.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "game/GameApp.h"
#include "game/bindings/GameRegisterNatives.h"
#include "game/world/GameWorldInstall.h"

namespace {

// The game's shader library: the engine's shaders by id, with room for the game's own.
class ShaderLib : public PuxShaderLibrary {
public:
    ~ShaderLib() override = default;
    PuxShader* createShader(int32_t id) override { return PuxShaderLibrary::createShader(id); }
};

} // namespace

int main(int argc, char** argv) {
    PuxAutoreleasePoolSetUpThread();
    PuxString* application = PuxNew<PuxString>("Gloamrun");
    PuxString* maker = PuxNew<PuxString>("Brindlewick");
    PuxSetSaveFolder(maker, application);
    PuxSetVersion(1, 0, 0);
    // These live until the process ends; nothing destroys them.
    GameApp* app = PuxCreateApp<GameApp>();
    PuxSharedShaderLibrary = new ShaderLib();
    PuxSetSharedCache(new PuxCache());
    PuxSetSharedSaveData(new PuxSaveData(app->saveDataHooks()));
    // The scene below reaches the natives and the world through the hooks installed here.
    GameInstallNatives();
    GameInstallWorld();
    return app->run(argc, argv);
}

// The installed game-scene view of the dialogue runner and its default.
#include "quib/QuibGameScene.h"

namespace {

QuibGameScene*& installedScene() {
    static QuibGameScene* scene = nullptr;
    return scene;
}

} // namespace

QuibGameScene* QuibRunningGameScene() {
    static QuibGameScene defaultScene;
    QuibGameScene* scene = installedScene();
    return scene != nullptr ? scene : &defaultScene;
}

void QuibSetGameScene(QuibGameScene* scene) {
    installedScene() = scene;
}

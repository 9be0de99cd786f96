// Map props: loading the image and its shadow, and drawing them near the camera.

#include "game/world/MapProp.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxRenderNode.h"
#include "game/GameScene.h"
#include "game/GameSheetImage.h"
#include "game/world/Map.h"

#include <cmath>
#include <cstring>

// The image and the other placement fields are set by the map-object base; a new prop starts with
// no shadow and zero offsets.
MapProp::MapProp() : shadow(nullptr), shadowOffsetX(0), shadowOffsetY(0) {}

MapProp::~MapProp() {
    shadow = PuxRelease(shadow);
}

// The shadow is loaded before the main image, so its size is at hand when the offsets are worked
// out at the end.
PuxObject* MapProp::setImage(PuxString* sheetName, PuxString* imageName, bool flip) {
    PuxString* sheet = sheetName != nullptr ? sheetName : PuxStringIntern(MapPropDefaultSheet);
    PuxString* mainName = imageName;
    // Each image brings its own shadow or none: a shadow of an earlier image does not stay.
    shadow = PuxRelease(shadow);
    shadowOffsetX = 0;
    shadowOffsetY = 0;
    const char* text = imageName != nullptr ? imageName->cString() : nullptr;
    // Only a name with a slash carries a shadow: for "a/b" the first piece names the image and the
    // second names its shadow.
    if (text != nullptr && std::strchr(text, '/') != nullptr) {
        PuxArray<PuxString*>* pieces = imageName->splitByChar('/');
        mainName = pieces->objectAtIndex(0);
        PuxString* shadowName = pieces->objectAtIndex(1);
        PuxObject* loaded = shadowName != nullptr ? GameLoadSheetImage(sheet, shadowName, false) : nullptr;
        if (loaded == nullptr || PuxIsError(loaded)) {
            PuxLogWarning("Shadow image %@ not found.", shadowName);
        } else {
            shadow = PuxRetain(static_cast<PuxRenderNode*>(loaded));
            shadow->setLinearFilter(false);
            shadow->setCenteredXY(false, false);
        }
    }

    PuxObject* loaded = GameLoadSheetImage(sheet, mainName, false);
    // On this failure the shadow already belongs to the new name, while the image keeps its
    // previous node.
    if (loaded == nullptr) return PuxErrorWithFormat("Can't load image %@:%@", sheet, mainName);
    if (PuxIsError(loaded)) return loaded;
    PuxRenderNode* node = static_cast<PuxRenderNode*>(loaded);
    PuxAssign(image, node);
    image->setLinearFilter(false);
    image->setCenteredXY(false, false);
    image->setFlipX(flip);

    if (shadow != nullptr) {
        const PuxPoint shadowSize = shadow->imageSize();
        const PuxPoint size = image->imageSize();
        // The shadow is centred across the image and moved by minus half its own height. A 32 × 16
        // shadow under a 16 × 24 image gets offsets (-8, -8).
        shadowOffsetY = -(shadowSize.y * 0.5f);
        shadowOffsetX = -(shadowSize.x - size.x) * 0.5f;
    }
    return PuxErrorFromStatus(0);
}

void MapProp::centerImage() {
    if (image != nullptr) image->setCentered(true);
}

PuxPoint MapProp::imageSize() {
    return image != nullptr ? image->imageSize() : PuxPoint{0, 0};
}

void MapProp::update(float) {}

void MapProp::render(int32_t pass) {
    const float cameraY = CurrentGameScene != nullptr ? CurrentGameScene->cameraPosition.y : 0.0f;
    // The camera test comes first. With the camera at y 10, a prop at y 25 is 15 tiles away,
    // beyond 14, so it draws in no pass.
    if (std::fabs(position.y - cameraY) > MapPropDrawRange) return;
    if (pass != 2) return;
    PuxMatrixStackPush();
    // Converts tiles to pixels, and the push and pop keep the translation to this prop. The shadow
    // is drawn first so the image covers it.
    PuxMatrixTranslate(position.x * MapTilePixels, position.y * MapTilePixels);
    if (shadow != nullptr) shadow->renderAt(PuxPoint{shadowOffsetX, shadowOffsetY});
    if (image != nullptr) image->render();
    PuxMatrixStackPop();
}

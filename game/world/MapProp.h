// MapProp: a static decoration on a map, one sheet image with an optional shadow beneath it. Props
// sit in their map's prop list, are drawn in the map's object pass near the camera, and never
// move or update.
#pragma once

#include "engine/foundation/PuxPoint.h"
#include "game/world/MapObject.h"

#include <cstdint>

class PuxObject;
class PuxString;

// The sheet of props loaded without a sheet name.
constexpr const char* MapPropDefaultSheet = "gamesheet";
// Props farther above or below the camera than this many tiles are not drawn.
constexpr float MapPropDrawRange = 14.0f;

class MapProp : public MapObject {
public:
    MapProp();
    // Releases the shadow; the map-object part lets go of the image, its cell and its name.
    ~MapProp() override;
    const char* className() override { return "MapProp"; }

    // Loads the image (and with "image/shadow" its shadow) from the sheet ("gamesheet" when
    // null). A status object: 0, or the image's error (the shadow's absence is only logged).
    PuxObject* setImage(PuxString* sheetName, PuxString* imageName, bool flip);
    void centerImage();
    // The image's size; (0, 0) without an image.
    PuxPoint imageSize();

    void update(float dt) override;
    // Pass 2 only, and only within MapPropDrawRange tiles of the camera vertically.
    void render(int32_t pass) override;

    // Retained; null when the prop has no shadow.
    PuxRenderNode* shadow;
    // Pixels from the prop's position.
    float shadowOffsetX;
    float shadowOffsetY;
};

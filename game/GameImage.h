// GameImage: one image of the game scene's screen interface. It wraps a render node (a sheet
// image, a loose texture, text, a rectangle, a vector shape, an animated sprite or an empty node)
// and adds what the scripts change by id: position, scale, rotation, alpha and colour, a tree of
// child images, hidden and frozen counters, a scissor rectangle, an offset noise and a motor for
// short animations. The scene owns every image (GameScene::imageTable and imageList).
#pragma once

#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <unordered_map>

class PuxMotor;
class PuxRenderNode;
class PuxString;

// What an image's node is (kind).
enum : int32_t {
    GameImageEmpty = 0,
    GameImageSprite = 1,
    GameImageText = 2,
    GameImageRect = 3,
    GameImageShape = 5,
};

class GameImage : public PuxObject {
public:
    GameImage();
    ~GameImage() override;
    const char* className() override { return "GameImage"; }

    // A null node is logged as an error and still replaces the old one; the kind becomes 1.
    void setNode(PuxRenderNode* node);
    void addChild(GameImage* child);
    void removeChild(GameImage* child);
    // Replaces the image's own motor; retain false takes over the caller's reference.
    void setMotor(PuxMotor* motor, bool retain);

    // The node's box widened by the children that take touches, times the scale (the pop scale
    // not included); also stored in cachedBounds.
    PuxRect bounds();
    PuxPoint size();
    // The node to show on an entity: the image's node (or a new empty one) with the children's
    // nodes appended at their positions.
    PuxRenderNode* makeRenderNode();

    void update(float dt);
    void render(PuxPoint offset);

    void setAlpha(float alpha, bool relative);
    void setColor(PuxColor colour);
    void setAlign(uint32_t flags);
    void setRenderGroup(uint32_t flags);
    void setFilter(uint32_t flag);
    void setRotation(float degrees);
    void setSortOrder(int32_t order);
    void setTouchable(uint8_t touchOff);
    void setOffsetNoise(float amount);

    // Null on success, else an error object (the caller releases it).
    PuxObject* replaceText(PuxString* text);
    void setTextDropShadow(PuxPoint offset, PuxColor colour, int32_t mode);
    void setTextOutline(PuxColor colour, float size, int32_t mode);
    void setStrikethrough(PuxColor colour, float inset);
    void setTextClip(int32_t visibleCharacters);

    // "Image %d (...)"; the caller releases the text.
    PuxString* description();

    int32_t kind = GameImageEmpty;
    int32_t id = 0;
    PuxRenderNode* node = nullptr;
    int32_t parentId = 0;
    int32_t sortOrder = 1;
    uint8_t scissor = 0;
    uint8_t touchOff = 0;
    uint8_t clampToScreen = 0;
    int32_t frozenCount = 0;
    int32_t hiddenCount = 0;
    PuxRect cachedBounds = {};
    // x, y, width, height in screen units.
    float scissorRect[4] = {};
    PuxMotor* motor = nullptr;
    PuxPoint offset = {0, 0};
    float popScale = 1.0f;
    PuxPoint position = {0, 0};
    PuxPoint noiseOffset = {0, 0};
    double noiseTime = 0;
    float noiseAmount = 0;
    float noiseSpeed = 0;
    float noisePhase = 0;
    char* debugName = nullptr;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0;
    float alpha = 1.0f;
    uint8_t detached = 0;
    uint8_t colorLocked = 0;
    PuxList<GameImage*>* children = nullptr;
};

// The scene's images by id. Each entry holds a reference to its image.
class GameImageTable : public PuxObject {
public:
    GameImageTable();
    ~GameImageTable() override;
    const char* className() override { return "GameImageTable"; }

    GameImage* find(int32_t id) const;
    // An id already present keeps its entry: false, and nothing is stored.
    bool insert(int32_t id, GameImage* image);
    // Drops the entry and its reference; nothing for an absent id.
    void remove(int32_t id);
    int32_t count() const { return int32_t(entries.size()); }

private:
    std::unordered_map<int32_t, GameImage*> entries;
};

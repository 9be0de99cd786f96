// MapObject: what stands on a map and is drawn in its object pass (entities and map props).
// It carries the shared placement fields; the per-frame update and the drawing are left to the
// kinds of object that derive from it.
#pragma once

#include "game/world/GridMarker.h"

#include <cstdint>

class Map;
class PuxRenderNode;
class PuxString;

// z-sort value meaning "not set": the y position stands for it.
constexpr float MapObjectNoZSort = -10000.0f;

class MapObject : public GridMarker {
public:
    MapObject();
    ~MapObject() override;
    const char* className() override { return "MapObject"; }

    virtual void update(float dt) = 0;
    virtual void render(int32_t pass) = 0;

    // Retains the new name and releases the old one.
    void setName(PuxString* newName);
    // The drawing order key: the z-sort, or the y position while it is not set.
    float sortValue() const;

    float zSort;
    // The image node of map props; entities leave it null. Retained.
    PuxRenderNode* image;
    // The map the object is on, not retained; null while on no map.
    Map* map;
    // Position in tiles; an object put on a tile stands at the tile's centre.
    PuxPoint position;
    // Retained.
    PuxString* name;
};

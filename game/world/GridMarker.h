// GridMarker: one node of a grid cell's object list. Every cell head of a map's grid is a bare
// marker, and every object standing on the map (MapObject and what derives from it) is one too,
// so that Map::linkOnGrid can chain heads and objects alike.
#pragma once

#include "engine/foundation/PuxObject.h"

class GridMarker : public PuxObject {
public:
    const char* className() override { return "GridMarker"; }

    // Next object in the same cell, null at the end.
    GridMarker* next = nullptr;
    // The object before this one, or the cell head; null while unlinked. A head never sets it.
    GridMarker* previous = nullptr;
};

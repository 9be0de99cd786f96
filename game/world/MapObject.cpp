// The shared fields of objects on a map: the name they own, their image and their sort key.

#include "game/world/MapObject.h"

#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxRenderNode.h"

MapObject::MapObject()
    : zSort(MapObjectNoZSort), image(nullptr), map(nullptr), position{0, 0}, name(nullptr) {}

MapObject::~MapObject() {
    // An object that goes while linked leaves its cell's list whole.
    if (previous != nullptr) {
        previous->next = next;
        if (next != nullptr) next->previous = previous;
    }
    PuxRelease(image);
    PuxRelease(name);
}

void MapObject::setName(PuxString* newName) {
    if (newName == name) return;
    PuxAssign(name, newName);
}

float MapObject::sortValue() const {
    return zSort == MapObjectNoZSort ? position.y : zSort;
}

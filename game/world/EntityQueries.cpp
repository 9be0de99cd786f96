// Spatial queries over the current map's entities and its collision words.
#include "game/world/Entity.h"
#include "game/world/Map.h"

int32_t Entity::findForward(PuxPoint origin, int32_t direction, float distance, int32_t cone, uint32_t bits,
                            const std::function<void(Entity*)>& callback) {
    return 0;
}

Entity* Entity::findForwardNearest(PuxPoint origin, int32_t direction, float distance, int32_t cone,
                                   uint32_t bits) {
    return nullptr;
}

int32_t Entity::findForwardSorted(PuxPoint origin, int32_t direction, float distance, int32_t cone,
                                  uint32_t bits, std::vector<Entity*>* found) {
    return 0;
}

Entity* Entity::findAdjacent(Entity* entity, uint32_t bits) {
    return nullptr;
}

PuxPoint Entity::findInDirection(Entity* entity, int32_t directionBits, const Sprig::Value& callback) {
    return entity != nullptr ? entity->position : PuxPoint(0, 0);
}

bool Entity::hasLineOfSightTo(PuxPoint point, uint32_t blockerMask) {
    return Map::hasLineOfSight(position, point, blockerMask);
}

void Entity::sweep(PuxPoint origin, float fromAngle, float toAngle, float minDistance, float maxDistance,
                   uint32_t bits, const std::function<void(Entity*)>& callback) {}

bool Map::hasLineOfSight(PuxPoint start, PuxPoint end, uint32_t blockerMask) {
    return true;
}

float GameAngleBetween(PuxPoint a, PuxPoint b) {
    return 0;
}

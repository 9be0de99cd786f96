// Path finding for entities: an entity starts an incremental tile search toward a goal, runs ten
// expansions of it per frame from its update, and then walks the path it found waypoint by
// waypoint through the ordinary movement commands.

#include "game/world/Entity.h"

#include "game/world/AStar.h"
#include "game/world/Map.h"

#include <cmath>
#include <new>

namespace {

void freePaths(Entity& entity) {
    delete entity.path;
    entity.path = nullptr;
    delete entity.debugPath;
    entity.debugPath = nullptr;
}

} // namespace

bool Entity::pathPassable(PuxPoint, PuxPoint to) {
    if (map == nullptr) return false;
    const uint32_t word = map->collisionAt(to);
    if ((word & MapCollisionOutside) != 0) return false;
    if ((word & collisionBits & MapCollisionWater) != 0) return false;
    // Any quarter blocker stops an entity that is blocked by quarters at all.
    return !((word & MapCollisionQuarterMask) != 0 && (collisionBits & MapCollisionQuarterMask) != 0);
}

void Entity::pathTo(PuxPoint goal, int32_t limit) {
    // Written so that a goal that is no number starts nothing either.
    if (!(std::hypot(goal.x - position.x, goal.y - position.y) <= float(limit))) return;
    if (pathSearch == nullptr) pathSearch = PuxNewKept<AStar>();
    if (pathSearch == nullptr) return;
    pathSearch->clearPath();
    freePaths(*this);
    pathSearch->start(position, goal, limit,
                      [this](PuxPoint from, PuxPoint to) { return pathPassable(from, to); });
}

void Entity::stepPathSearch() {
    if (pathSearch != nullptr && pathSearch->search()) followPath(pathSearch->copyPath().release());
}

void Entity::followPath(std::vector<PuxPoint>* points) {
    pathSearch = PuxRelease(pathSearch);
    if (points == nullptr || points->empty()) {
        delete points;
        return;
    }
    freePaths(*this);
    if (showDebugPathing) debugPath = new (std::nothrow) std::vector<PuxPoint>(*points);
    pathEnd = points->back();
    path = points;
    pathIndex = 0;
}

int32_t Entity::nextWaypoint() {
    if (path == nullptr) return 0;
    const int32_t index = pathIndex++;
    // Quarter blockers stop a walk whatever the entity's own bits say.
    if (index < 0 || size_t(index) >= path->size() ||
        isTileBlocked((*path)[size_t(index)], collisionBits | MapCollisionQuarterMask)) {
        stopPathing();
        return 0;
    }
    waypoint = (*path)[size_t(index)];
    headToward(waypoint);
    return 1;
}

void Entity::stopPathing() {
    freePaths(*this);
    pathSearch = PuxRelease(pathSearch);
    if (knockbackTimer == 0 && disabled == 0 && hasCostume) {
        vector = PuxPoint{0, 0};
        playStandFacing(0);
    }
}

bool Entity::isTileBlocked(PuxPoint tile, uint32_t mask) {
    Map* current = Map::getCurrent();
    if (current == nullptr) return true;
    const uint32_t word = current->collisionAt(tile);
    return (word & MapCollisionOutside) != 0 || (word & mask) != 0;
}

// Spatial queries over the current map's entities and its collision words: the forward cone and
// its three queries, the neighbour probe, the walk in a direction, line of sight and the sweep.
#include "game/world/Entity.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxList.h"
#include "sprig/vm/PuxSprigHost.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The tile-word slot that mirrors the fog of war for the queries.
constexpr int32_t QueryFogSlot = 7;
// What the forward and sweep queries test their line of sight against.
constexpr uint32_t QuerySightBlockers = MapCollisionWall;
// findForwardNearest only considers entities nearer than this.
constexpr float QueryNearestLimit = 9999.0f;

float queryDistance(PuxPoint a, PuxPoint b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The current map's entities up to the first empty entry, each retained, so that callbacks may
// change the list or remove entities meanwhile.
std::vector<Entity*> queryCandidates(Map* map) {
    std::vector<Entity*> entities;
    if (map == nullptr || map->entities == nullptr) return entities;
    for (Entity* entity : *map->entities) {
        if (entity == nullptr) break;
        entities.push_back(PuxRetain(entity));
    }
    return entities;
}

void queryRelease(std::vector<Entity*>& entities) {
    for (Entity* entity : entities)
        PuxRelease(entity);
    entities.clear();
}

// Awake, enabled and sharing a type bit with the bits; the fog flag of the bits admits entities
// on fogged tiles and is no type bit itself.
bool queryEligible(Map* map, Entity* entity, uint32_t bits) {
    if (!entity->awake || entity->disabled) return false;
    if ((bits & EntityQueryIncludeFogged) != 0) {
        bits &= ~EntityQueryIncludeFogged;
    } else if ((map->getTile(QueryFogSlot, entity->position) & MapCollisionFog) != 0) {
        return false;
    }
    return (entity->typeBits & bits) != 0;
}

// Whether an entity at the distance and angle (seen from the origin) lies in the cone around the
// direction. Within one tile, and for a full cone, every direction counts.
bool queryInCone(float distance, float angle, int32_t direction, float limit, int32_t cone) {
    if (distance > limit) return false;
    if (distance <= 1.0f || cone == 360) return true;
    // The entity's angle turned so that the cone's axis lies at 180.
    double turned = std::trunc(double(angle) + (180.0 - double(direction)));
    if (turned < 0.0 || turned > 360.0) {
        turned = std::fmod(turned, 360.0);
        if (turned < 0.0) turned += 360.0;
    }
    const int32_t half = cone / 2;
    return 180.0 - half <= turned && turned <= 180.0 + half;
}

// Whether the entity is eligible, inside the cone and (when sight is asked for) in sight of the
// origin; its distance from the origin goes to distanceOut.
bool queryConeHit(Map* map, Entity* entity, PuxPoint origin, int32_t direction, float distance, int32_t cone,
                  uint32_t bits, bool needSight, float* distanceOut) {
    if (!queryEligible(map, entity, bits)) return false;
    const float d = queryDistance(origin, entity->position);
    if (!queryInCone(d, GameAngleBetween(origin, entity->position), direction, distance, cone)) return false;
    if (needSight && !Map::hasLineOfSight(origin, entity->position, QuerySightBlockers)) return false;
    *distanceOut = d;
    return true;
}

bool queryIsClosure(const Sprig::Value& value) {
    return value.type == Sprig::TypeClosure;
}

// An angle as a whole number of degrees in 0 to 359; not finite counts as 0.
int32_t queryWholeDegrees(float angle) {
    if (!std::isfinite(angle)) return 0;
    const double whole = std::fmod(std::trunc(double(angle)), 360.0);
    return int32_t(whole < 0.0 ? whole + 360.0 : whole);
}

} // namespace

int32_t Entity::findForward(PuxPoint origin, int32_t direction, float distance, int32_t cone, uint32_t bits,
                            const std::function<void(Entity*)>& callback) {
    Map* map = Map::getCurrent();
    if (map == nullptr) return 0;
    PuxRef<Map> heldMap(map);
    std::vector<Entity*> candidates = queryCandidates(map);
    int32_t calls = 0;
    // Each entity is judged as the walk reaches it, so a callback's changes count for later ones.
    for (Entity* entity : candidates) {
        float d = 0;
        if (!queryConeHit(map, entity, origin, direction, distance, cone, bits, true, &d)) continue;
        if (callback) callback(entity);
        calls++;
    }
    queryRelease(candidates);
    return calls;
}

Entity* Entity::findForwardNearest(PuxPoint origin, int32_t direction, float distance, int32_t cone,
                                   uint32_t bits) {
    Map* map = Map::getCurrent();
    if (map == nullptr) return nullptr;
    std::vector<Entity*> candidates = queryCandidates(map);
    Entity* nearest = nullptr;
    float nearestDistance = QueryNearestLimit;
    for (Entity* entity : candidates) {
        float d = 0;
        if (!queryConeHit(map, entity, origin, direction, distance, cone, bits, false, &d)) continue;
        // An equal distance keeps the earlier entity.
        if (d < nearestDistance) {
            nearest = entity;
            nearestDistance = d;
        }
    }
    queryRelease(candidates);
    return nearest;
}

int32_t Entity::findForwardSorted(PuxPoint origin, int32_t direction, float distance, int32_t cone,
                                  uint32_t bits, std::vector<Entity*>* found) {
    Map* map = Map::getCurrent();
    if (map == nullptr) return 0;
    std::vector<Entity*> candidates = queryCandidates(map);
    std::vector<std::pair<float, Entity*>> hits;
    for (Entity* entity : candidates) {
        float d = 0;
        if (queryConeHit(map, entity, origin, direction, distance, cone, bits, true, &d))
            hits.emplace_back(d, entity);
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (found != nullptr) {
        for (const auto& hit : hits)
            found->push_back(hit.second);
    }
    queryRelease(candidates);
    return int32_t(hits.size());
}

Entity* Entity::findAdjacent(Entity* entity, uint32_t bits) {
    if (entity == nullptr || entity->map == nullptr) return nullptr;
    const PuxPoint at = entity->position;
    const PuxPoint probes[] = {{at.x + 1, at.y}, {at.x - 1, at.y}, {at.x, at.y + 1}, {at.x, at.y - 1}};
    for (PuxPoint probe : probes) {
        Entity* near = entity->map->entityNear(probe, entity->size, nullptr);
        if (near != nullptr && !near->disabled && (near->typeBits & bits) != 0) return near;
    }
    return nullptr;
}

PuxPoint Entity::findInDirection(Entity* entity, int32_t directionBits, const Sprig::Value& callback) {
    if (entity == nullptr) return PuxPoint(0, 0);
    const PuxPoint step{float(((directionBits & EntityDirectionRight) ? 1 : 0) -
                              ((directionBits & EntityDirectionLeft) ? 1 : 0)),
                        float(((directionBits & EntityDirectionBack) ? 1 : 0) -
                              ((directionBits & EntityDirectionFront) ? 1 : 0))};
    PuxPoint point = entity->position;
    // A direction without a step would walk forever.
    if (step.x == 0 && step.y == 0) return point;
    PuxRef<Entity> held(entity);
    for (;;) {
        point = PuxPoint{point.x + step.x, point.y + step.y};
        // Every step leads further away, so the walk ends at the latest where the map ends.
        Map* current = Map::getCurrent();
        const uint32_t word = current != nullptr ? current->collisionAt(point) : MapCollisionOutside;
        if (word != 0) return point;
        if (entity->map == nullptr || !queryIsClosure(callback)) continue;
        Entity* met = entity->map->entityNear(point, 0.5f, entity);
        if (met == nullptr || met->disabled) continue;
        PuxRef<Entity> heldMet(met);
        Sprig::Value answer{};
        PuxSprigCallClosure(&answer, callback.closure(), met->scriptValue());
        if (answer.isNumber() && answer.numberAsFloat() != 0) return point;
    }
}

bool Entity::hasLineOfSightTo(PuxPoint point, uint32_t blockerMask) {
    return Map::hasLineOfSight(position, point, blockerMask);
}

void Entity::sweep(PuxPoint origin, float fromAngle, float toAngle, float minDistance, float maxDistance,
                   uint32_t bits, const std::function<void(Entity*)>& callback) {
    Map* map = Map::getCurrent();
    if (map == nullptr) return;
    PuxRef<Map> heldMap(map);
    const int32_t from = queryWholeDegrees(fromAngle);
    const int32_t to = queryWholeDegrees(toAngle);
    std::vector<Entity*> candidates = queryCandidates(map);
    for (Entity* entity : candidates) {
        if (!entity->awake || entity->disabled || (entity->typeBits & bits) == 0) continue;
        const float d = queryDistance(origin, entity->position);
        if (!(minDistance <= d && d <= maxDistance)) continue;
        if (!Map::hasLineOfSight(origin, entity->position, QuerySightBlockers)) continue;
        const auto angle = int32_t(GameAngleBetween(origin, entity->position));
        const bool inRange = from < to ? (from <= angle && angle <= to) : (angle >= from || angle <= to);
        if (inRange && callback) callback(entity);
    }
    queryRelease(candidates);
}

bool Map::hasLineOfSight(PuxPoint start, PuxPoint end, uint32_t blockerMask) {
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y))
        return false;
    const double deltaX = std::trunc(double(end.x) - double(start.x));
    const double deltaY = std::trunc(double(end.y) - double(start.y));
    const double countX = std::fabs(deltaX);
    const double countY = std::fabs(deltaY);
    const float stepX = deltaX > 0 ? 1.0f : -1.0f;
    const float stepY = deltaY > 0 ? 1.0f : -1.0f;
    // The share of each axis walked so far; an axis with nothing to walk is never chosen.
    const auto share = [](double done, double count) {
        return count > 0 ? (done + 0.5) / count : std::numeric_limits<double>::infinity();
    };
    double doneX = 0;
    double doneY = 0;
    PuxPoint point = start;
    // Each step moves away from the start, so a far end leaves the map (and stops) soon.
    while (doneX < countX || doneY < countY) {
        if (share(doneX, countX) < share(doneY, countY)) {
            point.x += stepX;
            doneX += 1;
        } else {
            point.y += stepY;
            doneY += 1;
        }
        Map* current = getCurrent();
        const uint32_t word = current != nullptr ? current->collisionAt(point) : MapCollisionOutside;
        if (int32_t(word) < 0 || (word & blockerMask) != 0) return false;
    }
    return true;
}

float GameAngleBetween(PuxPoint a, PuxPoint b) {
    float angle = std::atan2(b.x - a.x, b.y - a.y) * 57.295776f;
    if (angle < 0) angle += 360.0f;
    return angle;
}

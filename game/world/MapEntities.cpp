// The map's side of its entities: the update-ordered entity list (holding references) and the
// placed entities in arrival order, moving entities between maps, and the searches for entities
// near a point.

#include "game/world/Map.h"

#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "game/world/Entity.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

float squaredDistance(PuxPoint a, PuxPoint b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The live entities of a list, each retained, so that callbacks may change the list meanwhile.
std::vector<Entity*> retainedEntities(PuxList<Entity*>* list) {
    std::vector<Entity*> entities;
    if (list == nullptr) return entities;
    entities.reserve(size_t(list->count()));
    for (Entity* entity : *list)
        entities.push_back(PuxRetain(entity));
    return entities;
}

void releaseEntities(std::vector<Entity*>& entities) {
    for (Entity* entity : entities)
        PuxRelease(entity);
    entities.clear();
}

} // namespace

void Map::addEntity(Entity* entity) {
    if (entity == nullptr || entity->map == this) return;
    // Leaving the old map drops that map's reference; the entity must outlive the move.
    PuxRef<Entity> held(entity);
    if (entity->map != nullptr) entity->map->removeEntity(entity);
    if (entities == nullptr) entities = PuxNewKept<PuxList<Entity*>>();
    entities->addObject(entity);
    placedEntities.push_back(entity);
    entity->map = this;
}

void Map::removeEntity(Entity* entity) {
    if (entity == nullptr) return;
    PuxRef<Entity> held(entity);
    if (entities != nullptr) entities->removeObject(entity);
    unlinkEntity(entity);
}

void Map::unlinkEntity(Entity* entity) {
    if (entity == nullptr) return;
    if (entity->next != nullptr && entity->previous != nullptr) {
        entity->previous->next = entity->next;
        entity->next->previous = entity->previous;
    } else if (entity->next != nullptr) {
        PuxLogWarning("Entity %@ not connected on grid correctly", entity->name);
    } else if (entity->previous != nullptr) {
        entity->previous->next = nullptr;
    }
    entity->next = nullptr;
    entity->previous = nullptr;
    const auto placed = std::find(placedEntities.begin(), placedEntities.end(), entity);
    if (placed != placedEntities.end()) placedEntities.erase(placed);
}

void Map::moveToFrontOfUpdate(Entity* entity) {
    if (entities == nullptr || entity == nullptr) return;
    PuxRef<Entity> held(entity);
    if (!entities->removeObject(entity)) return;
    entities->insertObjectBefore(entity, entities->head);
}

void Map::findEntities(PuxPoint point, float radius, const std::function<void(Entity*)>& callback) {
    std::vector<Entity*> candidates = retainedEntities(entities);
    for (Entity* entity : candidates) {
        if (entity->removed || entity->disabled) continue;
        const float reach = entity->size * entity->size + radius * radius;
        if (reach < squaredDistance(point, entity->position)) continue;
        callback(entity);
        if (tornDown) break;
    }
    releaseEntities(candidates);
}

Entity* Map::entityNear(PuxPoint point, float radius, Entity* excluded) {
    if (entities == nullptr) return nullptr;
    Entity* kept = nullptr;
    float keptValue = 0;
    for (Entity* entity : *entities) {
        if (entity == excluded || entity->removed || entity->disabled) continue;
        if ((2 * entity->size) * (2 * radius) < squaredDistance(point, entity->position)) continue;
        const float value = entity->sortValue();
        // A later candidate wins over the whole part of the kept value, so near-equal sort values
        // go to the later entity.
        if (kept == nullptr || value > std::trunc(keptValue)) {
            kept = entity;
            keptValue = value;
        }
    }
    return kept;
}

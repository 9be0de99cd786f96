// The process-wide registry of entities: ids from 5,000,000 up, each entry holding a reference,
// walked in id order; removal marks an entity and the map's next update purges it.

#include "game/world/Entity.h"

#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxMotor.h"
#include "game/world/Map.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Registered entities by id; each entry holds a reference.
std::map<int32_t, Entity*>& entityRegistry() {
    static std::map<int32_t, Entity*> registry;
    return registry;
}
EntityIdCounter entityIdCounter{EntityFirstId, INT_MAX, EntityFirstId};
// Entities removed since the last purge.
int32_t removedCount = 0;

// Byte equality of two names; null counts as empty.
bool sameText(PuxString* a, PuxString* b) {
    return std::strcmp(a != nullptr ? a->cString() : "", b != nullptr ? b->cString() : "") == 0;
}

// Erases every entry that the test picks and then releases those entities. Releasing may run
// scripts ("receiveDelete") that change the registry, so nothing is released mid-walk.
template <class Test>
void releaseWhere(Test test) {
    auto& registry = entityRegistry();
    std::vector<Entity*> released;
    for (auto entry = registry.begin(); entry != registry.end();) {
        if (test(entry->second)) {
            released.push_back(entry->second);
            entry = registry.erase(entry);
        } else {
            ++entry;
        }
    }
    for (Entity* entity : released)
        PuxRelease(entity);
}

} // namespace

int32_t EntityIdCounter::take() {
    int32_t value = next;
    next = static_cast<uint32_t>(next) < static_cast<uint32_t>(maximum) ? next + 1 : wrap;
    return value;
}

int32_t Entity::assignId(Entity* entity) {
    if (entity == nullptr || entity->id != 0) return 0;
    entity->id = entityIdCounter.take();
    auto& registry = entityRegistry();
    if (registry.find(entity->id) == registry.end()) registry[entity->id] = PuxRetain(entity);
    return entity->id;
}

Entity* Entity::findById(int32_t entityId) {
    if (entityId == 0) return nullptr;
    auto& registry = entityRegistry();
    const auto entry = registry.find(entityId);
    return entry != registry.end() ? entry->second : nullptr;
}

Entity* Entity::findByName(PuxString* entityName) {
    if (entityName == nullptr) return nullptr;
    for (const auto& [entityId, entity] : entityRegistry()) {
        if (sameText(entity->name, entityName)) return entity;
    }
    return nullptr;
}

int32_t Entity::forEachLive(const std::function<void(Entity*)>& callback) {
    // The callback may change the registry: the walk goes by id, looking each next id up again.
    auto& registry = entityRegistry();
    int32_t count = 0;
    for (auto entry = registry.begin(); entry != registry.end();) {
        const int32_t entityId = entry->first;
        callback(entry->second);
        count++;
        entry = registry.upper_bound(entityId);
    }
    return count;
}

void Entity::unregisterId(int32_t entityId) {
    if (entityId == 0) return;
    auto& registry = entityRegistry();
    const auto entry = registry.find(entityId);
    if (entry == registry.end()) return;
    Entity* entity = entry->second;
    registry.erase(entry);
    PuxRelease(entity);
}

void Entity::remove() {
    removed = 1;
    disabled = 1;
    removedCount++;
    releaseLooks();
}

void Entity::purgeRemoved() {
    if (removedCount == 0) return;
    removedCount = 0;
    Map* current = Map::getCurrent();
    releaseWhere([current](Entity* entity) {
        if (!entity->removed) return false;
        if (current != nullptr) current->removeEntity(entity);
        return true;
    });
}

void Entity::purgeUnplaced() {
    releaseWhere([](Entity* entity) { return entity->map == nullptr; });
    std::printf("size = %d\n", static_cast<int32_t>(entityRegistry().size()));
}

void Entity::clearRegistry() {
    // Only the registry empties: the id counter carries on, so no id of a released entity
    // comes back soon after a restart.
    releaseWhere([](Entity*) { return true; });
    removedCount = 0;
}

// What the entity tests share: the world suites' fixture with the script keys interned, entities
// made through their creation path from tables of a small script, and an empty entity registry
// before and after every test.
#pragma once

#include "tests/game/world/MapWorldTestSupport.h"

#include "game/ScriptKeys.h"
#include "game/world/Entity.h"

#include <cstdint>

class EntityWorldTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        internScriptKeys();
        Entity::clearRegistry();
        // Every creation is counted; tables made by entityTable carry what a test gives them.
        mapWorldExec("createdCount <- 0\n"
                     "function _receiveCreate(t) { ::createdCount += 1 }\n"
                     "function entityTable() { return {} }\n");
    }
    void TearDown() override {
        // Entities hold script tables: they go while the script machine still runs.
        Map::setCurrent(nullptr);
        Map::deleteAll();
        Entity::clearRegistry();
        PuxAutoreleasePoolDrainAll();
        MapWorldTest::TearDown();
    }

    // A new table from the script.
    static Sprig::Value entityNewTable() {
        Sprig::Value table{};
        PuxSprigCallGlobal(&table, mapWorldKey("entityTable"));
        return table;
    }
    // An entity made as the "createEntity" native makes it, for a new table.
    static Entity* entityMake(const char* key, uint32_t typeBits = 0, uint32_t collisionBits = 0) {
        const Sprig::Value table = entityNewTable();
        return Entity::create(table, text(key), typeBits, &collisionBits);
    }
    // The entity placed on the map at the point.
    static Entity* entityMakeOn(Map* map, const char* key, PuxPoint point) {
        Entity* entity = entityMake(key);
        map->addEntity(entity);
        entity->setPosition(point);
        return entity;
    }
    // A global of the script, as an integer.
    static int32_t entityGlobalInt(const char* name) {
        return mapWorldExec((std::string("return ") + name).c_str()).intValue();
    }
};

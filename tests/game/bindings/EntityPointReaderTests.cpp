// The point reader on entity tables: the table of a live entity gives its position and the
// entity; a "point" key wins over the id; a table whose entity is gone is a bad value.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"
#include "game/ScriptKeys.h"
#include "game/bindings/GameNativeConventions.h"
#include "game/world/Entity.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"

#include <gtest/gtest.h>

namespace {

class EntityPointReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxSprigStartVM(nullptr);
        internScriptKeys();
    }
    void TearDown() override {
        Entity::clearRegistry();
        PuxAutoreleasePoolDrainAll();
        PuxSprigStopVM();
        PuxAutoreleasePoolDrainAll();
    }

    static Sprig::Value entityPointTable(const char* source) {
        Sprig::Value table{};
        PuxSprigExecString(&table, source, false, false, "test", 1);
        return table;
    }

    // The reader's status for the value, with outputs seeded so that untouched ones show.
    struct EntityPointRead {
        int32_t status;
        PuxPoint point;
        int32_t direction;
        Entity* entity;
    };
    static EntityPointRead entityPointRead(const Sprig::Value& value) {
        EntityPointRead read{-1, {-5, -5}, 6, nullptr};
        Sprig::Thread* thread = Sprig::newThread();
        Sprig::pushValue(thread, &value);
        read.status = GamePointFromStack(thread, -1, &read.point, &read.direction, &read.entity);
        PuxRelease(thread);
        return read;
    }
};

TEST_F(EntityPointReaderTest, LiveEntityTableGivesItsPositionAndTheEntity) {
    const Sprig::Value table = entityPointTable("return {}");
    Entity* entity = Entity::create(table, PuxNew<PuxString>("walker"), 0, nullptr);
    ASSERT_NE(entity, nullptr);
    entity->setPosition(PuxPoint{3.5f, 7.25f});

    EntityPointRead read = entityPointRead(*entity->scriptValue());
    EXPECT_EQ(read.status, 0);
    EXPECT_FLOAT_EQ(read.point.x, 3.5f);
    EXPECT_FLOAT_EQ(read.point.y, 7.25f);
    EXPECT_EQ(read.entity, entity);
    EXPECT_EQ(read.direction, 6);

    // A float id is truncated; a "point" key wins over the id and names no entity.
    const Sprig::Value floatId =
        entityPointTable(("return { _id = " + std::to_string(entity->id) + ".5 }").c_str());
    EXPECT_EQ(entityPointRead(floatId).entity, entity);
    const Sprig::Value withPoint = entityPointTable(
        ("return { _id = " + std::to_string(entity->id) + ", point = point(1, 2), dir = 4 }").c_str());
    read = entityPointRead(withPoint);
    EXPECT_EQ(read.status, 0);
    EXPECT_FLOAT_EQ(read.point.x, 1.0f);
    EXPECT_EQ(read.direction, 4);
    EXPECT_EQ(read.entity, nullptr);

    // Once the entity is gone its table is a bad value and the outputs stay as they were.
    Sprig::retainValue(&table);
    Entity::unregisterId(entity->id);
    PuxAutoreleasePoolDrain();
    read = entityPointRead(table);
    EXPECT_EQ(read.status, 1);
    EXPECT_FLOAT_EQ(read.point.x, -5.0f);
    EXPECT_EQ(read.entity, nullptr);
    Sprig::releaseValue(&table);
}

} // namespace

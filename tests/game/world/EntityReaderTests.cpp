// The natives' entity reader: only a table whose "_id" names a live entity gives one, and the
// two reports for a null argument and for anything else that names no entity.
#include "tests/game/world/EntityTestSupport.h"

#include "game/world/GameEntityFromStack.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"

#include <functional>
#include <vector>

namespace {

using EntityReaderTest = EntityWorldTest;

// Each case pushes one value and reads it as an entity, once without reporting and once with it. A
// float id of live->id + 0.5 still names live. A purged entity's table, an _id of 0, a plain
// number and the map's table name no entity. null has its own report.
TEST_F(EntityReaderTest, OnlyTheTableOfALiveEntityGivesOneAndTheRestIsReportedWhenAsked) {
    Map* map = Map::create(PuxPoint{4, 4}, nullptr);
    Map::setCurrent(map);
    Entity* live = entityMakeOn(map, "live", PuxPoint{1.5f, 1.5f});
    Entity* purged = entityMakeOn(map, "purged", PuxPoint{2.5f, 1.5f});
    // A copy of the table is retained so that it outlives the entity's purge.
    const Sprig::Value purgedTable = *purged->scriptValue();
    Sprig::retainValue(&purgedTable);
    purged->remove();
    // The map update purges the removed entity, and the drain lets it go.
    map->update(1.0f / 60.0f);
    PuxAutoreleasePoolDrain();

    Sprig::Table* floatId = Sprig::newTable();
    const Sprig::Value floatIdValue = Sprig::Value::makeTable(floatId);
    Sprig::retainValue(&floatIdValue);
    const Sprig::Value almostLive = Sprig::Value::makeFloat(float(live->id) + 0.5f);
    floatId->set(ScriptKey._id, &almostLive);
    Sprig::Table* zeroId = Sprig::newTable();
    const Sprig::Value zeroIdValue = Sprig::Value::makeTable(zeroId);
    Sprig::retainValue(&zeroIdValue);
    const Sprig::Value zero = Sprig::Value::makeInt(0);
    zeroId->set(ScriptKey._id, &zero);

    struct ReaderCase {
        const char* label;
        std::function<void(Sprig::Thread*)> push;
        Entity* expected;
        const char* report;
    };
    const std::vector<ReaderCase> cases = {
        {"live table", [&](Sprig::Thread* t) { Sprig::pushValue(t, live->scriptValue()); }, live, nullptr},
        // The id plus a half (exact in a float for ids below 2^23), truncated to the id.
        {"float id", [&](Sprig::Thread* t) { Sprig::pushTable(t, floatId); }, live, nullptr},
        {"null", [](Sprig::Thread* t) { Sprig::pushNull(t); }, nullptr, "Entity null on stack."},
        {"number", [&](Sprig::Thread* t) { Sprig::pushInt(t, live->id); }, nullptr, "Entity not on stack."},
        {"purged table", [&](Sprig::Thread* t) { Sprig::pushValue(t, &purgedTable); }, nullptr,
         "Entity not on stack."},
        {"zero id", [&](Sprig::Thread* t) { Sprig::pushTable(t, zeroId); }, nullptr, "Entity not on stack."},
        {"map table", [&](Sprig::Thread* t) { Sprig::pushValue(t, map->scriptValue()); }, nullptr,
         "Entity not on stack."},
    };
    for (bool report : {false, true}) {
        for (const ReaderCase& c : cases) {
            mapWorldClearLog();
            Sprig::Thread* thread = Sprig::newThread();
            ASSERT_NE(thread, nullptr);
            // 99 sits below the value under test, so index -1 must mean the top of the stack, not
            // its only slot.
            Sprig::pushInt(thread, 99);
            c.push(thread);
            EXPECT_EQ(GameEntityFromStack(thread, -1, report), c.expected) << c.label;
            for (const char* message : {"Entity null on stack.", "Entity not on stack."}) {
                // A message is expected only when reporting is on and the case names exactly that
                // message; any other log fails.
                const bool expected = report && c.report != nullptr && std::string(c.report) == message;
                EXPECT_EQ(mapWorldLogged(message), expected) << c.label << ": " << message;
            }
            PuxRelease(thread);
        }
    }
    // A null thread gives null even with reporting on.
    EXPECT_EQ(GameEntityFromStack(nullptr, -1, true), nullptr);
    // Releases the three values retained above.
    for (const Sprig::Value* value : {&purgedTable, &floatIdValue, &zeroIdValue})
        Sprig::releaseValue(value);
}

} // namespace

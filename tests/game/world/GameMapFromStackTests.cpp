// The natives' map reader: null for the current map, a name, a map's table by its "_id" (floats
// truncated), and the report for anything that names no map.
#include "tests/game/world/MapWorldTestSupport.h"

#include "game/world/GameMapFromStack.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using GameMapFromStackTest = MapWorldTest;

// Each case pushes one value and reads it at index -1, first with reporting off and then on. The
// log line is expected only when reporting is on and the case names no map, so the quiet pass
// checks that a failed read stays silent.
TEST_F(GameMapFromStackTest, ReadsNullNamesAndTablesAndReportsWhatNamesNoMap) {
    Map* meadow = Map::create(PuxPoint{2, 2}, nullptr);
    meadow->setName(text("meadow"));
    Map* cave = Map::create(PuxPoint{2, 2}, nullptr);
    Map::setCurrent(cave);

    // The case expects meadow from MapFirstId plus 0.5, so meadow, made first, holds MapFirstId
    // and the fraction is dropped.
    Sprig::Table* floatId = Sprig::newTable();
    const Sprig::Value floatIdValue = Sprig::Value::makeTable(floatId);
    // Retained so that both tables outlive every pass of the loop; they are released only at the
    // test's end.
    Sprig::retainValue(&floatIdValue);
    const Sprig::Value almostMeadow = Sprig::Value::makeFloat(float(MapFirstId) + 0.5f);
    floatId->set(mapWorldKey("_id"), &almostMeadow);
    Sprig::Table* noId = Sprig::newTable();
    const Sprig::Value noIdValue = Sprig::Value::makeTable(noId);
    Sprig::retainValue(&noIdValue);

    // A pushed value, the map it should read as, and whether reporting names it as not found.
    struct StackCase {
        const char* label;
        std::function<void(Sprig::Thread*)> push;
        Map* expected;
        bool reported;
    };
    const std::vector<StackCase> cases = {
        {"null", [](Sprig::Thread* t) { Sprig::pushNull(t); }, cave, false},
        {"name", [](Sprig::Thread* t) { Sprig::pushString(t, "meadow"); }, meadow, false},
        {"map table", [&](Sprig::Thread* t) { Sprig::pushValue(t, cave->scriptValue()); }, cave, false},
        {"float id", [&](Sprig::Thread* t) { Sprig::pushTable(t, floatId); }, meadow, false},
        {"unknown name", [](Sprig::Thread* t) { Sprig::pushString(t, "nowhere"); }, nullptr, true},
        {"table without id", [&](Sprig::Thread* t) { Sprig::pushTable(t, noId); }, nullptr, true},
        {"integer", [](Sprig::Thread* t) { Sprig::pushInt(t, MapFirstId); }, nullptr, true},
    };
    for (bool report : {false, true}) {
        for (const StackCase& c : cases) {
            mapWorldClearLog();
            Sprig::Thread* thread = Sprig::newThread();
            ASSERT_NE(thread, nullptr);
            // A value lies under the one read, so index -1 must reach the top of the stack and not
            // the first slot.
            Sprig::pushInt(thread, 99);
            c.push(thread);
            EXPECT_EQ(GameMapFromStack(thread, -1, report), c.expected) << c.label;
            EXPECT_EQ(mapWorldLogged("Map not found on stack."), report && c.reported) << c.label;
            // A fresh thread for each pass keeps the stack of one case out of the next.
            PuxRelease(thread);
        }
    }

    // Without a current map, null reads as none and is not reported.
    Map::setCurrent(nullptr);
    Sprig::Thread* thread = Sprig::newThread();
    Sprig::pushNull(thread);
    mapWorldClearLog();
    EXPECT_EQ(GameMapFromStack(thread, -1, true), nullptr);
    EXPECT_FALSE(mapWorldLogged("Map not found on stack."));
    // A null thread reads as no map, even with reporting on.
    EXPECT_EQ(GameMapFromStack(nullptr, -1, true), nullptr);
    PuxRelease(thread);
    Sprig::releaseValue(&floatIdValue);
    Sprig::releaseValue(&noIdValue);
}

} // namespace

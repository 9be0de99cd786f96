// The effect, emitter and entity-query natives called from scripts: searches give entity tables
// or null (never an empty array), effects are defined and played on the current map, and misuse
// gives the usage and script errors scripts see.
#include "tests/game/world/EntityTestSupport.h"

#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxEventManager.h"
#include "game/bindings/GameNativeFamilies.h"
#include "game/world/Effect.h"
#include "game/world/Emitter.h"
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigVM.h"

#include <string>
#include <vector>

namespace {

// Fixture for the script natives: it registers the query natives on the host VM and asks the
// loader to serve the emitter and image files. It builds meadow (20 by 20 tiles) and cave (10 by
// 10 tiles) and makes meadow current. It keeps every entity it makes, so a script result can be
// turned back into entity names.
class QueryNativeTest : public EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        // The shared event manager is created here and released in TearDown. The glide test
        // advances it with update so a moving effect can arrive.
        PuxEventManager::createShared();
        loader.serve("sparks.emitter");
        loader.serve("spark.png");
        GameRegisterQueryNatives(PuxSprigHostVM());
        meadow = queryNativeMap("meadow", 20);
        cave = queryNativeMap("cave", 10);
        // Searches without a map name and all effect natives work on the current map, so they see
        // meadow unless a test changes it.
        Map::setCurrent(meadow);
    }
    void TearDown() override {
        // Released before the base teardown, the reverse of the order in SetUp.
        PuxEventManager::releaseShared();
        EntityWorldTest::TearDown();
    }

    static Map* queryNativeMap(const char* name, float size) {
        Map* map = Map::create(PuxPoint{size, size}, nullptr);
        map->setName(PuxNew<PuxString>(name));
        return map;
    }
    // An awake entity of the type, named by its key, on the map at the point.
    Entity* queryNativeEntity(Map* map, const char* key, PuxPoint point, uint32_t typeBits) {
        // The entity's script table comes from running "return {}". The entity is pushed to
        // entities so queryNativeNameOf can find it again by its table.
        Entity* entity = Entity::create(queryNativeRun("return {}"), text(key), typeBits, nullptr);
        map->addEntity(entity);
        entity->setPosition(point);
        // findAwakeEntities returns only awake entities; a test sets this back to 0 to leave one
        // out.
        entity->awake = 1;
        entities.push_back(entity);
        return entity;
    }
    static Sprig::Value queryNativeRun(const std::string& source) {
        Sprig::Value result{};
        // The script's return value is written into result. Tests that need a script's progress
        // after a failure read a global instead.
        PuxSprigExecString(&result, source.c_str(), false, false, "test", 1);
        return result;
    }
    // The result as the names of the entities: "null", "name" for a table, "[a b]" for an array.
    std::string queryNativeNames(const std::string& source) {
        const Sprig::Value result = queryNativeRun(source);
        // Arrays become bracketed names joined by spaces. Three tracked entities a, b and c give
        // "[a b c]".
        if (result.type == Sprig::TypeArray) {
            std::string text = "[";
            const Sprig::Array* array = result.array();
            for (int32_t index = 0; index < array->count; index++)
                text += (index > 0 ? " " : "") + queryNativeNameOf(*array->at(index));
            return text + "]";
        }
        // Anything that is not an array is one name: null gives "null", a tracked entity's table
        // gives its name, and anything else gives "?".
        return queryNativeNameOf(result);
    }
    std::string queryNativeNameOf(const Sprig::Value& value) const {
        if (value.type == Sprig::TypeNull) return "null";
        for (Entity* entity : entities) {
            const Sprig::Value* table = entity->scriptValue();
            // Type and payload are compared, so only the very table bound to the entity matches,
            // not another table with the same contents.
            if (table->type == value.type && table->payload == value.payload) return entity->name->cString();
        }
        return "?";
    }
    bool queryNativeLogged(const std::string& fragment) const { return mapWorldLogged(fragment); }
    // Counts matching lines across both errors and warnings, one per line. Two calls that each
    // warn once therefore give 2.
    int32_t queryNativeLogCount(const std::string& fragment) const {
        int32_t found = 0;
        for (const auto* lines : {&app.errors, &app.warnings})
            for (const std::string& line : *lines)
                found += line.find(fragment) != std::string::npos ? 1 : 0;
        return found;
    }
    // True only when nothing was logged since the last clear; tests use it to show that a misuse
    // fails quietly.
    bool queryNativeLogEmpty() const { return app.errors.empty() && app.warnings.empty(); }

    Map* meadow = nullptr;
    Map* cave = nullptr;
    // Only entities made through queryNativeEntity are here; queryNativeNameOf reports any other
    // table as "?".
    std::vector<Entity*> entities;
};

// a is at (2.5, 2.5) with type 1, b at (4.5, 2.5) with types 1 and 2, c at (0.5, 2.5) with type 1
// and asleep, and hero is on cave with type 4. From (2.5, 2.5), a is at distance 0 and b and c are
// at 2, so radius 3 with mask 1 finds all three, sleeping c included. Mask 8 shares no bit and
// gives null, not an empty array.
TEST_F(QueryNativeTest, SearchesGiveEntityTablesOrNull) {
    queryNativeEntity(meadow, "a", PuxPoint{2.5f, 2.5f}, 0x1);
    queryNativeEntity(meadow, "b", PuxPoint{4.5f, 2.5f}, 0x3);
    queryNativeEntity(meadow, "c", PuxPoint{0.5f, 2.5f}, 0x1)->awake = 0;
    queryNativeEntity(cave, "hero", PuxPoint{1.5f, 1.5f}, 0x4);

    const struct {
        const char* call;
        const char* names;
    } cases[] = {
        {"findEntities(point(2.5, 2.5), 3, 8)", "null"},
        {"findEntities(point(2.5, 2.5), 3, 1)", "[a b c]"},
        {"findEntities(point(2.5, 2.5), 3, 2)", "[b]"},
        {"findEntities(point(2.5, 2.5), 0.5, 1)", "[a]"},
        {"findEntities(\"cave\", point(1.5, 1.5), 1, 4)", "[hero]"},
        // a and c are as far from the point; a is visited first.
        {"findEntity(point(1.5, 2.5), 3, 1)", "a"},
        {"findEntity(point(4.0, 2.5), 3, 1)", "b"},
        {"findEntity(point(1.5, 2.5), 3, 8)", "null"},
        {"findAllEntities(null, \"hero\")", "[hero]"},
        {"findAllEntities(null, \"her\")", "null"},
        {"findAllEntities(null, 1)", "[a b c]"},
        {"findAllEntities(\"meadow\", 2)", "[b]"},
        {"findAllEntities(\"cave\", 1)", "null"},
        {"findAllEntities(\"nowhere\", 1)", "null"},
        {"findAwakeEntities(\"meadow\")", "[a b]"},
        {"findAwakeEntities(null)", "[a b]"},
        {"findAwakeEntities(\"nowhere\")", "null"},
        {"findAt(point(4.5, 2.7))", "b"},
        {"findAt(point(15, 15))", "null"},
        {"sweepEntities(0, point(2.5, 2.5), 45, 135, 1, 3, 2)", "[b]"},
        {"sweepEntities(0, point(2.5, 2.5), 0, 0, 1, 3, 1)", "[b]"},
        {"sweepEntities(0, point(2.5, 2.5), 0, 0, 5, 9, 1)", "null"},
    };
    // Each call is prefixed with "return", and a failing case prints its call text.
    for (const auto& c : cases)
        EXPECT_EQ(queryNativeNames(std::string("return ") + c.call), c.names) << c.call;
}

TEST_F(QueryNativeTest, SearchesWithoutAMapFailTheCall) {
    queryNativeEntity(meadow, "a", PuxPoint{2.5f, 2.5f}, 0x1);
    // An unknown map name logs both messages and stops the script, so ::after is never set to 1.
    queryNativeRun("::after <- 0; findEntities(\"nowhere\", point(1, 1), 1, 1); ::after = 1");
    EXPECT_TRUE(queryNativeLogged("Map not found on stack."));
    EXPECT_TRUE(queryNativeLogged("null map"));
    EXPECT_EQ(queryNativeRun("return ::after").intValue(), 0);

    // Cleared so that the next check sees only the message from the call with no current map.
    mapWorldClearLog();
    // With no current map a search without a map name logs "null map" and returns null instead of
    // stopping.
    Map::setCurrent(nullptr);
    EXPECT_EQ(queryNativeNames("return findEntity(point(2.5, 2.5), 1, 1)"), "null");
    EXPECT_TRUE(queryNativeLogged("null map"));
    // The map given by name does not need a current map.
    EXPECT_EQ(queryNativeNames("return findEntity(\"meadow\", point(2.5, 2.5), 1, 1)"), "a");
}

// The deprecation warning is logged on each call, not only the first, so two calls count 2.
TEST_F(QueryNativeTest, SweepWarnsOnEveryCall) {
    queryNativeRun(
        "sweepEntities(0, point(1, 1), 0, 0, 0, 5, 1); sweepEntities(0, point(1, 1), 0, 0, 0, 5, 1)");
    EXPECT_EQ(queryNativeLogCount("sweepEntities is deprecated."), 2);
}

// Each entry of the frame array is one frame. With an empty sheet name the names "null" and the
// number 5 all give empty frames. The offset is scaled at 16 pixels per tile: point(1, 2) becomes
// (16, 32).
TEST_F(QueryNativeTest, CreateEffectNamesEveryFrameAndScalesTheOffsetToPixels) {
    const int32_t id =
        queryNativeRun("return createEffect(8, \"\", [\"null\", 5, \"null\"], point(1, 2))").intValue();
    // createEffect returns the effect id to the script, and Effect::findById looks it up.
    Effect* effect = Effect::findById(id);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->frameCount, 3);
    EXPECT_EQ(effect->fps, 8);
    for (PuxRenderNode* frame : effect->frames)
        EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(effect->offset.x, 16.0f);
    EXPECT_EQ(effect->offset.y, 32.0f);

    // A number among the names is an empty frame between the two sheet frames.
    Effect* framed = Effect::findById(
        queryNativeRun("return createEffect(8, \"gamesheet\", [\"debug_marker_1\", 5, \"debug_marker_2\"])")
            .intValue());
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->frameCount, 3);
    EXPECT_NE(framed->frames[0], nullptr);
    EXPECT_EQ(framed->frames[1], nullptr);
    EXPECT_NE(framed->frames[2], nullptr);

    // A frame argument that is not an array makes createEffect log its usage text.
    queryNativeRun("createEffect(8, \"\", 5)");
    EXPECT_TRUE(queryNativeLogged("createEffect(fps, sheet_name, frame_array[, offset])"));
}

// startEffect takes an effect id and a point, then optional loops and an optional colour word.
// Without them it plays once in opaque white. 0x80FF0000 is read with alpha in the top byte: alpha
// 0x80 becomes 128/255, red 0xFF becomes 1, and green 0 stays 0.
TEST_F(QueryNativeTest, StartEffectTakesItsLoopsAndColourByCount) {
    const int32_t effect = queryNativeRun("return createEffect(8, \"\", [\"null\"])").intValue();
    ASSERT_NE(effect, 0);
    const struct {
        const char* extra;
        int32_t loops;
        PuxColor colour;
    } cases[] = {
        {"", 1, {1, 1, 1, 1}},
        {", 3", 3, {1, 1, 1, 1}},
        {", 2, 0x80FF0000", 2, {1, 0, 0, 128 / 255.0f}},
    };
    for (const auto& c : cases) {
        const std::string call =
            "return startEffect(" + std::to_string(effect) + ", point(3, 4)" + c.extra + ")";
        const int32_t instanceId = queryNativeRun(call).intValue();
        // The returned instance id is looked up on meadow, the map that is current when
        // startEffect runs.
        EffectInstance* instance = meadow->findEffectInstance(instanceId);
        ASSERT_NE(instance, nullptr) << call;
        EXPECT_EQ(instance->loops, c.loops) << call;
        EXPECT_FLOAT_EQ(instance->colour.r, c.colour.r) << call;
        EXPECT_FLOAT_EQ(instance->colour.g, c.colour.g) << call;
        EXPECT_FLOAT_EQ(instance->colour.a, c.colour.a) << call;
    }

    // An effect id that does not exist logs that it can't be found and returns null.
    EXPECT_EQ(queryNativeRun("return startEffect(12345, point(1, 1))").type, Sprig::TypeNull);
    EXPECT_TRUE(queryNativeLogged("Effect ID 12345 can't be found."));
    mapWorldClearLog();
    // Id 0, and moveEffectFromTo with an unknown id, both return null without logging anything.
    EXPECT_EQ(queryNativeRun("return startEffect(0, point(1, 1))").type, Sprig::TypeNull);
    EXPECT_EQ(queryNativeRun("return moveEffectFromTo(12345, 0, 1.0, point(1, 1), point(2, 2))").type,
              Sprig::TypeNull);
    EXPECT_TRUE(queryNativeLogEmpty());
    // With no current map even a real effect gives null.
    Map::setCurrent(nullptr);
    EXPECT_EQ(queryNativeRun("return startEffect(" + std::to_string(effect) + ", point(1, 1))").type,
              Sprig::TypeNull);
}

// moveEffectFromTo glides a new instance between two points over the given time. It loops with
// EffectEndlessLoops and starts white.
TEST_F(QueryNativeTest, InstanceNativesActOnTheCurrentMapsInstances) {
    const std::string effect =
        std::to_string(queryNativeRun("return createEffect(8, \"\", [\"null\"])").intValue());
    const int32_t moving =
        queryNativeRun("return moveEffectFromTo(" + effect + ", 0, 1.0, point(1, 1), point(4, 1))")
            .intValue();
    EffectInstance* instance = meadow->findEffectInstance(moving);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->loops, EffectEndlessLoops);
    EXPECT_FLOAT_EQ(instance->colour.b, 1.0f);

    const std::string id = std::to_string(moving);
    // In 0x1200FF00, red 0x00 becomes 0 and green 0xFF becomes 1. Alpha stays 1 even though the
    // top byte is 0x12. effectAt scales point(2, 3) by 16 to (32, 48).
    queryNativeRun("effectColor(" + id + ", 0x1200FF00); effectScale(" + id + ", 2.5); effectAt(" + id +
                   ", point(2, 3))");
    EXPECT_FLOAT_EQ(instance->colour.r, 0.0f);
    EXPECT_FLOAT_EQ(instance->colour.g, 1.0f);
    EXPECT_FLOAT_EQ(instance->colour.a, 1.0f);
    EXPECT_FLOAT_EQ(instance->scale(), 2.5f);
    EXPECT_FLOAT_EQ(instance->position().x, 32.0f);
    EXPECT_FLOAT_EQ(instance->position().y, 48.0f);
    // endEffect takes the instance out of the map's lookup at once.
    queryNativeRun("endEffect(" + id + ")");
    EXPECT_EQ(meadow->findEffectInstance(moving), nullptr);
    // The glide holds the instance until it arrives.
    PuxSharedEventManager()->update(1.0f);
    // Drains every autorelease pool so the ended instance is let go within the test.
    PuxAutoreleasePoolDrainAll();
    // Unknown instances and no current map change nothing.
    queryNativeRun("effectScale(999, 2); endEffect(999); effectRotate(999, 5)");
    Map::setCurrent(nullptr);
    // These calls cover effect natives, emitter natives and findAt with no map to act on; none of
    // them logs anything.
    queryNativeRun("effectScale(" + id +
                   ", 2); endEmitter(1, 1); emitterAt(1, point(1, 1)); findAt(point(1, 1))");
    EXPECT_TRUE(queryNativeLogEmpty());
}

// A name that is not a string gives the usage text. An emitter file that can't be opened logs it
// and stops the script. An unknown map or emitter id lets the script go on to return 5. A position
// that is not a point logs "Point not on stack.".
TEST_F(QueryNativeTest, EmitterNativesReportMisuse) {
    queryNativeRun("startEmitter(\"meadow\", 5, point(1, 1))");
    EXPECT_TRUE(queryNativeLogged("startEmitter(map,name,pos[,angle)"));
    queryNativeRun("::after <- 0; startEmitter(\"meadow\", \"no_such_emitter\", point(1, 1)); ::after = 1");
    EXPECT_TRUE(queryNativeLogged("Can't open emitter no_such_emitter"));
    EXPECT_EQ(queryNativeRun("return ::after").intValue(), 0);
    // A map that cannot be found, or no emitter with the id: nothing happens.
    EXPECT_EQ(
        queryNativeRun("startEmitter(\"nowhere\", \"x\", point(1, 1)); forwardEmitter(\"nowhere\", 1, 2.0); "
                       "forwardEmitter(\"meadow\", 7, 2.0); defineEmitter(1); return 5")
            .intValue(),
        5);
    mapWorldClearLog();
    queryNativeRun("emitterAt(1, 5)");
    EXPECT_TRUE(queryNativeLogged("Point not on stack."));
}

// The emitter is started on meadow at point(1, 2) with angle 90, and its nonzero id is looked up
// on meadow.
TEST_F(QueryNativeTest, EmittersStartMoveAndEndOnTheirMap) {
    queryNativeEntity(meadow, "walker", PuxPoint{3.5f, 3.5f}, 0x1);
    const int32_t id =
        queryNativeRun("return startEmitter(\"meadow\", \"sparks\", point(1, 2), 90)").intValue();
    ASSERT_NE(id, 0);
    ASSERT_NE(meadow->findEmitter(id), nullptr);
    Map::setCurrent(cave);
    // The current map has no such emitter; the named map has.
    queryNativeRun("endEmitter(" + std::to_string(id) + ", 1)");
    EXPECT_NE(meadow->findEmitter(id), nullptr);
    Map::setCurrent(meadow);
    // An entity's table is a position.
    queryNativeRun("emitterAt(" + std::to_string(id) + ", findAt(point(3.5, 3.5)))");
    // forwardEmitter names meadow. The following endEmitter runs with meadow current again and
    // removes the emitter.
    queryNativeRun("forwardEmitter(\"meadow\", " + std::to_string(id) + ", 2.0); endEmitter(" +
                   std::to_string(id) + ", 1)");
    EXPECT_EQ(meadow->findEmitter(id), nullptr);

    // Only the call naming "sparks" adds an emitter; the call with the number 5 adds none and logs
    // nothing, so the count grows by exactly one.
    const int32_t before = meadow->emitters->count();
    queryNativeRun(
        "moveEmitterFromTo(\"sparks\", 0, 1.0, point(1, 1), point(3, 1)); moveEmitterFromTo(5, 0, 1.0, "
        "point(1, 1), point(3, 1))");
    EXPECT_EQ(meadow->emitters->count(), before + 1);
    EXPECT_TRUE(queryNativeLogEmpty());
}

} // namespace

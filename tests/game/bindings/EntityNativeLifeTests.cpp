// The entity natives as scripts call them in a launched game: creation, placement on maps, the
// looks, effects and emitters an entity carries, and the forward queries. The maps are blank
// ones made beside the scripts and handed to them as globals.
#include "tests/support/game/GameHarness.h"

#include "game/GameScene.h"
#include "game/world/Effect.h"
#include "game/world/Entity.h"
#include "game/world/GameWorldInstall.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxParticleSystem.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The scripts every test runs on: creation is recorded, and each entity table records what the
// game tells it.
const char* const entityLifeScript = R"(
function _main(args) {}
function _receiveCreate(t) { record("created", t._key) }
function make(key) {
    local t = { receivePutAt = function() { record("putAt", this._key) },
                receiveCostume = function() { record("costume", this._key) } }
    return createEntity(t, key, 0)
}
// The keys of the entities of an array, each followed by a space; "null" for null.
function keys(found) {
    if (found == null) return "null"
    local text = ""
    foreach (local e in found) { text += e._key + " " }
    return text
}
)";

// The "gamesheet" whose frames maps use as debug markers: debug_marker_n is n pixels wide.
std::string entityLifeGameSheet() {
    // Each frame sits on its own two-pixel row at y = 2 × marker, and its width equals its number;
    // marker 3, for example, becomes "debug_marker_3" at x 0, y 6, 3 wide and 2 high, with a
    // matching 3 by 2 source size.
    std::string frames;
    for (int marker = 1; marker <= 13; marker++) {
        const std::string n = std::to_string(marker);
        // Every entry after the first is preceded by a comma, so the thirteen entries form one
        // valid JSON object body.
        frames += (marker > 1 ? "," : "") + std::string("\"debug_marker_") + n +
                  "\":{\"frame\":{\"x\":0,\"y\":" + std::to_string(2 * marker) + ",\"w\":" + n +
                  ",\"h\":2},\"sourceSize\":{\"w\":" + n + ",\"h\":2}}";
    }
    // The frame entries are wrapped in a "frames" object beside a "meta" object whose format is 5.
    return "{\"frames\":{" + frames + "},\"meta\":{\"format\":5}}";
}

// Each test starts from a launched game with the entity scripts loaded, the world installed and
// the record list emptied.
class EntityLifeTest : public GameHarnessTest {
protected:
    // The world is installed before launch, and a single step then runs the boot script.
    // takeRecorded drops anything from launch and that first step, so each test's expectations
    // start from an empty list.
    void SetUp() override {
        GameHarnessTest::SetUp();
        GameInstallWorld();
        // The emitter file is the "sparks" that entityAddEmitter names, and the gamesheet JSON is
        // built above so that its marker frames exist for the maps.
        useLooseFiles(
            {{"scripts/defines.sprig", ""},
             {"scripts/boot.sprig", entityLifeScript},
             {"data/sparks.emitter", GameHarnessReadFile(GLOAMRUN_FIXTURES "/scene/sparks.emitter")},
             {"data/spark.png", GameHarnessReadFile(GLOAMRUN_FIXTURES "/scene/spark.png")},
             {"data/gamesheet.json", entityLifeGameSheet()},
             {"data/gamesheet.png", GameHarnessReadFile(GLOAMRUN_FIXTURES "/scene/sheet.png")}});
        // A failed launch is fatal in SetUp, so the test body does not run against a game that
        // never started.
        ASSERT_TRUE(launch());
        step();
        takeRecorded();
    }
    void TearDown() override {
        // Entities and maps hold script tables: they go while the script machine still runs.
        GameTearDownWorld();
        // Hooks and the camera source are process-wide; resetting them keeps one test's settings
        // out of the next.
        GameSetWorldHooks(GameWorldHooks{});
        Map::setCameraSource(nullptr);
        GameHarnessTest::TearDown();
    }

    // A blank map of 10 by 10 tiles, its table in the global of the name.
    static Map* entityLifeMap(const char* global) {
        // The map table is set as a script global so that bodies can pass it to putAt and compare
        // it with entityMap.
        Map* map = Map::create(PuxPoint{10, 10}, nullptr);
        // Scripts compare against this same table, so entityMap(e) == second only holds for the
        // map it names.
        setGlobal(global, *map->scriptValue());
        return map;
    }
    // Runs the statements as the body of a script function (so that errors stop only it).
    static void entityLifeRun(const std::string& body) {
        // The counter is static and so persists across tests. Each body gets a fresh function name
        // (entityLifeBody1, entityLifeBody2, …), so no definition replaces one still being called.
        static int32_t serial = 0;
        const std::string name = "entityLifeBody" + std::to_string(++serial);
        Sprig::Value ignored{};
        // This pass only defines the function; its result is ignored. The call below runs the
        // body, and a script error ends that call alone, leaving the C++ test to continue and
        // check the log.
        PuxSprigExecString(&ignored, ("function " + name + "() {\n" + body + "\n}\n").c_str(), false, false,
                           "test", 1);
        Sprig::Value key{};
        Sprig::makeStringValue(&key, name.c_str());
        PuxSprigCallGlobal(nullptr, key);
    }
    static Entity* entityLifeNamed(const char* key) {
        // The scope holds the temporary key string made for the lookup.
        PuxAutoreleaseScope pool;
        return Entity::findByName(PuxNew<PuxString>(key));
    }
    int32_t entityLifeLogCount(const std::string& text) const { return logCount(text); }
};

TEST_F(EntityLifeTest, CreateGivesBackTheTableWithItsIdAndKeyAfterTheCreationCall) {
    // createEntity gives back the very table it was passed, so back == t records 1. The second
    // call, with a null key, fails, which is why "not reached" is never recorded and the usage
    // text is logged once.
    entityLifeRun("local t = {}\n"
                  "local back = createEntity(t, \"hero\", 6, 9)\n"
                  "record(back == t, t._id, t._key)\n"
                  "createEntity(t, null, 0)\n"
                  "record(\"not reached\")");
    // Ids count on through the process from the first one, 5000000.
    Entity* hero = entityLifeNamed("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_GE(hero->id, EntityFirstId);
    EXPECT_EQ(takeRecorded(),
              (std::vector<std::string>{"created hero", "1 " + std::to_string(hero->id) + " hero"}));
    // The type bits and collision bits are the third and fourth createEntity arguments, 6 and 9.
    EXPECT_EQ(hero->typeBits, 6u);
    EXPECT_EQ(hero->collisionBits, 9u);
    EXPECT_EQ(entityLifeLogCount("createEntity(table, key, type[, collision_bits])"), 1);
}

TEST_F(EntityLifeTest, PutAtMovesToTheMapAndTheTileCentre) {
    Map* first = entityLifeMap("first");
    Map* second = entityLifeMap("second");
    Map::setCurrent(first);
    // An entity placed nowhere reports null for both position and map. putAt with a map and
    // point(3, 4) moves it to that tile's centre, (3.5, 4.5). Given a non-point, putAt changes the
    // map to first but keeps the position and calls no receivePutAt. With a point alone, putAt
    // uses the current map.
    entityLifeRun("local e = make(\"walker\")\n"
                  "record(\"pos\", entityPos(e), entityMap(e))\n"
                  "putAt(e, second, point(3, 4))\n"
                  "record(\"pos\", entityPos(e), entityMap(e) == second)\n"
                  "putAt(e, first, \"no point\")\n"
                  "record(\"pos\", entityAt(e), entityMap(e) == first)\n"
                  "putAt(e, point(1, 2))\n"
                  "record(\"pos\", entityPos(e), entityMap(e) == first)");
    // Only the two putAt calls that got a point record "putAt walker"; the call given "no point"
    // records nothing.
    EXPECT_EQ(takeRecorded(),
              (std::vector<std::string>{"created walker", "pos null null", "putAt walker", "pos (3.5, 4.5) 1",
                                        "pos (3.5, 4.5) 1", "putAt walker", "pos (1.5, 2.5) 1"}));
    EXPECT_EQ(entityLifeNamed("walker")->map, first);
    (void)second;

    // A map table that names no map leaves the entity where it was and fails the call (script
    // errors end the call here); with no current map a point alone is a usage error.
    Map::setCurrent(nullptr);
    // lost is made a global so that the next body, a separate function, can still reach it.
    entityLifeRun("::lost <- make(\"lost\")\n"
                  "putAt(lost, { _id = 12 }, point(1, 1))\n"
                  "record(\"not reached\")");
    // The current map was cleared above, so a point alone has no map to go to.
    entityLifeRun("putAt(lost, point(1, 1))\n"
                  "record(\"not reached\")");
    // Both bodies stop at their failing putAt, so only the creation is recorded.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"created lost"}));
    EXPECT_EQ(entityLifeNamed("lost")->map, nullptr);
    EXPECT_EQ(entityLifeLogCount("Map not found on stack."), 1);
    EXPECT_EQ(entityLifeLogCount("Current map is null"), 1);
}

// The instance of the entity's effect slots with the id, or null.
EffectInstance* entityLifeEffect(Entity* entity, int32_t instanceId) {
    // Effect slots may hold null, so empty slots are skipped rather than dereferenced.
    for (EffectInstance* instance : entity->effects)
        if (instance != nullptr && instance->id == instanceId) return instance;
    return nullptr;
}

TEST_F(EntityLifeTest, EffectsPlayTheirLoopsOrUntilEnded) {
    Map::setCurrent(entityLifeMap("first"));
    // Two empty frames at 10 frames a second: a loop lasts 0.2 s.
    auto* names = PuxNew<PuxArray<PuxString*>>();
    names->addObject(PuxNew<PuxString>("null"));
    names->addObject(PuxNew<PuxString>("null"));
    // Effect::create returns an int id, which scripts receive as the global fx.
    setGlobal("fx", Sprig::Value::makeInt(Effect::create(10, nullptr, names, PuxPoint{0, 0})));
    // A loop count of -1 makes the effect endless, and 2 makes it counted. For the colour
    // 0x80FF0000, alpha 0x80 gives 128/255 and red 0xFF gives 1.0. Both id 0 and an unknown id add
    // nothing and return 0, but only the unknown one is logged.
    entityLifeRun("local e = make(\"glow\")\n"
                  "putAt(e, point(2, 2))\n"
                  "::endless <- entityAddEffect(e, fx, -1)\n"
                  "::counted <- entityAddEffect(e, fx, 2, 0x80FF0000)\n"
                  "record(\"none\", entityAddEffect(e, 0), entityAddEffect(e, 999999))");
    EXPECT_EQ(takeRecorded().back(), "none 0 0");
    EXPECT_EQ(logCount("Effect ID 999999 can't be found."), 1);
    EXPECT_EQ(logCount("Effect ID 0"), 0);

    Entity* entity = entityLifeNamed("glow");
    ASSERT_NE(entity, nullptr);
    // Globals come back as text, so the instance ids are parsed from it.
    const int32_t endless = std::stoi(global("endless"));
    const int32_t counted = std::stoi(global("counted"));
    ASSERT_NE(entityLifeEffect(entity, endless), nullptr);
    ASSERT_NE(entityLifeEffect(entity, counted), nullptr);
    EXPECT_EQ(entityLifeEffect(entity, endless)->loops, EffectEndlessLoops);
    EXPECT_EQ(entityLifeEffect(entity, counted)->loops, 2);
    EXPECT_NEAR(entityLifeEffect(entity, counted)->colour.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(entityLifeEffect(entity, counted)->colour.r, 1.0f);

    // Two seconds: the counted effect is long done, the endless one plays on until it is ended.
    step(120);
    // Two loops of 0.2 s end after 0.4 s, well within the 120 steps.
    EXPECT_EQ(entityLifeEffect(entity, counted), nullptr);
    EXPECT_NE(entityLifeEffect(entity, endless), nullptr);
    // A fresh table holding only the _id stands for the entity. Ending instance 0 leaves the
    // endless effect in place.
    entityLifeRun("local e = { _id = " + std::to_string(entity->id) +
                  " }\n"
                  "entityEndEffect(e, 0)\n");
    EXPECT_NE(entityLifeEffect(entity, endless), nullptr);
    entityLifeRun("local e = { _id = " + std::to_string(entity->id) +
                  " }\n"
                  "entityEndEffect(e, endless)\n");
    EXPECT_EQ(entityLifeEffect(entity, endless), nullptr);
}

TEST_F(EntityLifeTest, EndingEmittersWithZeroDoesNothingAndWithMinusOneStopsThemAll) {
    Map::setCurrent(entityLifeMap("first"));
    entityLifeRun(
        "::torch <- make(\"torch\")\n"
        "putAt(torch, point(2, 3))\n"
        "record(entityAddEmitter(torch, \"sparks\"), entityAddEmitter(torch, \"sparks\", point(0.5, 1)),\n"
        "       entityAddEmitter(torch, \"nothere\"))\n"
        "entityEndEmitter(torch, 0)");
    // The first two emitters are numbered 1 and 2, and an unknown emitter name gives 0.
    EXPECT_EQ(takeRecorded().back(), "1 2 0");
    Entity* torch = entityLifeNamed("torch");
    ASSERT_NE(torch, nullptr);
    ASSERT_EQ(torch->emitters->count(), 2);
    // The point(0.5, 1) offset is stored scaled by 16, giving 8 and 16.
    EXPECT_FLOAT_EQ(torch->emitters->tail->object->offsetX, 8);
    EXPECT_FLOAT_EQ(torch->emitters->tail->object->offsetY, 16);
    // entityEndEmitter with 0 in the first body stopped neither emitter.
    for (EntityEmitter* emitter : *torch->emitters)
        EXPECT_FALSE(emitter->particleSystem->emitterAtIndex(0)->stopEmitting);

    entityLifeRun("entityEndEmitter(torch, -1)");
    // Stopped, not deleted: each stays until its particles are gone.
    ASSERT_EQ(torch->emitters->count(), 2);
    for (EntityEmitter* emitter : *torch->emitters)
        EXPECT_TRUE(emitter->particleSystem->emitterAtIndex(0)->stopEmitting);
    // After 360 steps, both stopped emitters have lost their particles and left the list.
    step(6 * 60);
    EXPECT_EQ(torch->emitters->count(), 0);
}

TEST_F(EntityLifeTest, CostumesAndImagesTellTheTableOrFailTheCall) {
    Map::setCurrent(entityLifeMap("first"));
    struct Case {
        const char* call;
        std::vector<std::string> recorded;
        const char* logged;
    };
    // Only the first case reaches "went on" with its own record. The three middle cases fail the
    // call, so nothing is recorded. The last two log a message yet let the body go on.
    const Case cases[] = {
        {"entityCostume(e, null)", {"costume dress", "went on"}, nullptr},
        {"entityCostume(e, 1.5)", {}, "entityCostume(entity,costume[,layer])"},
        {"entityCostume(e, 77)", {}, "Can't find tid 77"},
        {"entityImage(e, \"\")", {}, "Missing image name"},
        {"entityImage(e, 55)", {}, "Image 55 not found."},
        {"entityCostume({}, null)", {"went on"}, "No entity on stack (costume)"},
        {"entityImage(null, \"x\")", {"went on"}, "No entity on stack (image)"},
    };
    entityLifeRun("::dress <- make(\"dress\")");
    takeRecorded();
    // The log is cleared for each case, so logCount sees only that case's message.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.call);
        log.clear();
        // Each case runs as its own body, so one case failing its call cannot stop the next.
        entityLifeRun(std::string("local e = dress\n") + test.call + "\nrecord(\"went on\")");
        EXPECT_EQ(takeRecorded(), test.recorded);
        if (test.logged != nullptr) EXPECT_EQ(logCount(test.logged), 1);
    }
}

TEST_F(EntityLifeTest, LooksAndStateReadAndWriteThroughTheTable) {
    Map::setCurrent(entityLifeMap("first"));
    // Alpha 0.25 replaces the 0x7F alpha set by entityColor. The tile centres (1.5, 1.5) and (4.5,
    // 5.5) differ by 3 and 4, giving a distance of 5. A point table's "point" key works as a
    // position, giving 2 from (0, 0). A disable value of 3 reads back as 1. Knockback and attach
    // calls with these arguments do not stop the body, but entityFacing(null) does.
    entityLifeRun("local a = make(\"a\")\n"
                  "local b = make(\"b\")\n"
                  "putAt(a, point(1, 1))\n"
                  "putAt(b, point(4, 5))\n"
                  "entityColor(a, 0x7F336699)\n"
                  "entityAlpha(a, 0.25)\n"
                  "entityDisabled(a, 3)\n"
                  "entityCollisionMode(a, 1)\n"
                  "record(entityDisabled(a), entityDisabled(b), entityFacing(a), entityDistance(a, b),\n"
                  "       entityDistance(point(0, 0), { point = point(0, 2) }), entityMap(a) == first)\n"
                  "entityDisabled(a, 0)\n"
                  "record(entityDisabled(a))\n"
                  "entityKnockback(a, null, 5)\n"
                  "entityAttachImage(a, 0, 0)\n"
                  "record(\"went on\")\n"
                  "entityFacing(null)\n"
                  "record(\"not reached\")");
    const std::vector<std::string> recorded = takeRecorded();
    // Two creations and two putAt calls fill indices 0–3, so the combined record is at index 4,
    // the re-enable at 5 and "went on" at 6.
    ASSERT_EQ(recorded.size(), 7u);
    EXPECT_EQ(recorded[4], "1 0 " + std::to_string(entityLifeNamed("a")->facing) + " 5f 2f 1");
    EXPECT_EQ(recorded[5], "0");
    EXPECT_EQ(recorded[6], "went on");
    EXPECT_EQ(logCount("entityFacing(entity)"), 1);
    Entity* a = entityLifeNamed("a");
    EXPECT_NEAR(a->colour.r, 0x33 / 255.0f, 1e-6f);
    EXPECT_NEAR(a->colour.b, 0x99 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(a->colour.a, 0.25f);
    EXPECT_EQ(a->collisionMode, 1);

    // The usage errors of a missing entity, one call each.
    for (const char* call : {"entityAlpha(null, 1)", "entityColor(null, 0)", "entityDisabled(null)"}) {
        SCOPED_TRACE(call);
        entityLifeRun(std::string(call) + "\nrecord(\"not reached\")");
        EXPECT_TRUE(takeRecorded().empty());
    }
    EXPECT_EQ(logCount("entityAlpha(entity[,alpha])"), 1);
    EXPECT_EQ(logCount("entityColor(entity[,color])"), 1);
    EXPECT_EQ(logCount("entityDisabled([entity])"), 1);
}

TEST_F(EntityLifeTest, ForwardQueriesLookAlongTheDirectionOrTheVector) {
    Map* map = entityLifeMap("first");
    Map::setCurrent(map);
    // A wall at (3, 3) hides "hidden" (nearest, up and to the right) from the seer at (2, 2);
    // "near" and "far" stand in sight to the right, "above" lies outside a cone to the right.
    map->setCollisionBits(MapCollisionWall, PuxPoint{3.5f, 3.5f}, true);
    // Every target is created with type 1, which the queries' last argument 1 matches.
    entityLifeRun(
        "::seer <- make(\"seer\")\n"
        "putAt(seer, point(2, 2))\n"
        "foreach (local spot in [[\"far\", point(7, 2)], [\"near\", point(5, 2)], [\"above\", point(2, 6)],\n"
        "                  [\"hidden\", point(4, 4)]]) {\n"
        "    local t = { receivePutAt = function() {} }\n"
        "    createEntity(t, spot[0], 1)\n"
        "    putAt(t, spot[1])\n"
        "}");
    // The update wakes the entities near the camera; the queries see awake ones only.
    step();
    takeRecorded();
    struct Case {
        const char* direction;
        std::string sorted;
        std::string nearest;
    };
    // A direction of 90 and the vectors pointing right all find near and far; 270 finds nothing.
    // The single-entity query returns "hidden" even though the list queries leave it out.
    const Case cases[] = {
        {"90", "near far ", "hidden"},
        {"point(1, 0)", "near far ", "hidden"},
        {"point(1, 0.01)", "near far ", "hidden"},
        {"270", "null", "null"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.direction);
        const std::string args = std::string(test.direction) + ", 10, 100, 1";
        entityLifeRun(
            "local found = entityFindForwardEntities(seer, " + args +
            ")\n"
            "record(found == null ? -1 : sizeof(found), keys(entityFindSortedForwardEntities(seer, " +
            args +
            ")))\n"
            "local one = entityFindForwardEntity(seer, " +
            args +
            ")\n"
            "record(one == null ? \"null\" : one._key)");
        // The count is 2 whenever the list queries find something, and -1 when they give null.
        const std::string count = test.sorted == "null" ? "-1" : "2";
        EXPECT_EQ(takeRecorded(), (std::vector<std::string>{count + " " + test.sorted, test.nearest}));
    }
    // Nothing shares the bits, and no entity: null.
    entityLifeRun("record(entityFindForwardEntities(seer, 90, 10, 100, 8), entityFindForwardEntity(null, 90, "
                  "10, 100, 1),\n"
                  "       entityFindSortedForwardEntities({}, 90, 10, 100, 1))");
    // A bits value of 8 shares no bit with type 1, and neither a null nor an empty table names an
    // entity, so all three calls give null.
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"null null null"});
}

} // namespace

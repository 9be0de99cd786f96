// Drawing a map: the visible objects and their front-to-back order, the tile words each pass
// draws (hidden slots, animated words, flips, uncovered ids), the collision view's colours, and
// whole stages drawn on the recording device.
#include "tests/game/world/EntityTestSupport.h"

#include "tests/support/scene/PuxRecordingNode.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxImageBatcher.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/GameScene.h"
#include "game/Settings.h"
#include "game/world/Effect.h"
#include "game/world/Emitter.h"
#include "game/world/GameWorldInstall.h"
#include "game/world/MapObject.h"
#include "game/world/MapProp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A map object that notes its name each time it is drawn.
class MapRenderMarkedObject : public MapObject {
public:
    MapRenderMarkedObject(const char* tag, float value, std::vector<std::string>* drawn)
        : tag(tag), drawn(drawn) {
        zSort = value;
    }
    void update(float) override {}
    void render(int32_t pass) override {
        if (drawn != nullptr) drawn->push_back(tag + std::to_string(pass));
    }
    std::string tag;
    std::vector<std::string>* drawn;
};

// Notes a draw under the name with the matrix the drawing frame has.
void mapRenderRecord(std::vector<PuxRecordedDraw>* log, const std::string& name) {
    PuxRecordedDraw entry;
    entry.name = name;
    std::memcpy(entry.matrix, PuxMatrixStackTop(), sizeof(entry.matrix));
    log->push_back(entry);
}

// A map object whose passes go into a draw log.
class MapRenderLoggedObject : public MapObject {
public:
    MapRenderLoggedObject(const char* tag, std::vector<PuxRecordedDraw>* log) : tag(tag), log(log) {}
    void update(float) override {}
    void render(int32_t pass) override { mapRenderRecord(log, tag + std::to_string(pass)); }
    std::string tag;
    std::vector<PuxRecordedDraw>* log;
};

// A particle emitter whose draws go into a draw log.
class MapRenderRecordingEmitter : public PuxParticleEmitter {
public:
    explicit MapRenderRecordingEmitter(std::vector<PuxRecordedDraw>* log) : log(log) {}
    void draw() override { mapRenderRecord(log, "particles"); }
    std::vector<PuxRecordedDraw>* log;
};

class MapRenderTest : public EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        loader.serve("sheet.png");
        for (bool& flag : savedFlags)
            flag = false;
        for (int i = 0; i < 18; i++)
            savedFlags[i] = GameSettings.layerFlags[i];
    }
    void TearDown() override {
        for (int i = 0; i < 18; i++)
            GameSettings.layerFlags[i] = savedFlags[i];
        MapReleaseFogSprites();
        EntityWorldTest::TearDown();
    }
    // A map with the 64 × 64 fixture sheet (4 columns of 16-pixel tiles) from tile id 1.
    Map* mapRenderMake(float width, float height) {
        Map* map = Map::create(PuxPoint{width, height}, nullptr);
        PuxObject* added = map->addTileset(1, 0, text("sheet.png"));
        EXPECT_TRUE(added == nullptr || !PuxIsError(added));
        return map;
    }
    static std::string mapRenderOrder(Map* map) {
        std::string order;
        for (MapObject* object : map->visibleObjects)
            order += static_cast<MapRenderMarkedObject*>(object)->tag;
        return order;
    }
    bool savedFlags[18] = {};
};

TEST_F(MapRenderTest, VisibleObjectsSortFrontToBackAsTheLastPivotQuicksortLeavesTies) {
    struct MapRenderSortCase {
        std::vector<float> values; // of the objects a, b, c, ... in that order
        const char* order;
    };
    const std::vector<MapRenderSortCase> cases = {
        {{1, 3, 1, 2, 1}, "bdcae"}, {{5, 5, 5}, "abc"}, {{1, 2, 3, 4}, "dcba"},
        {{2, 1, 2, 1}, "acbd"},     {{}, ""},
    };
    for (const MapRenderSortCase& c : cases) {
        Map* map = Map::create(PuxPoint{4, 4}, nullptr);
        std::vector<MapRenderMarkedObject*> made;
        for (size_t i = 0; i < c.values.size(); i++) {
            made.push_back(
                PuxNew<MapRenderMarkedObject>(std::string(1, char('a' + i)).c_str(), c.values[i], nullptr));
            map->visibleObjects.push_back(made.back());
        }
        map->sortVisibleObjects(0, int32_t(map->visibleObjects.size()) - 1);
        EXPECT_EQ(mapRenderOrder(map), c.order);
    }
}

TEST_F(MapRenderTest, RenderObjectsTakesPlacedEntitiesAroundTheView) {
    Map* map = Map::create(PuxPoint{60, 60}, nullptr);
    Entity* low = entityMakeOn(map, "low", PuxPoint{12, 11});
    Entity* high = entityMakeOn(map, "high", PuxPoint{14, 18});
    // The view (10, 10)-(20, 16) plus 2.5 tiles on each side reaches x 22.5 and y 18.5.
    Entity* edge = entityMakeOn(map, "edge", PuxPoint{22.5f, 13});
    entityMakeOn(map, "far", PuxPoint{23, 13});
    entityMakeOn(map, "below", PuxPoint{12, 7});
    map->renderObjects(PuxRect{{10, 10}, {20, 16}});
    ASSERT_EQ(map->visibleObjects.size(), 3u);
    EXPECT_EQ(map->visibleObjects[0], high);
    EXPECT_EQ(map->visibleObjects[1], edge);
    EXPECT_EQ(map->visibleObjects[2], low);
}

TEST_F(MapRenderTest, TilePassesDrawTheWordsOfTheShownSlots) {
    Map* map = mapRenderMake(6, 6);
    map->setTile(0, PuxPoint{1, 1}, 3);
    map->setTile(1, PuxPoint{2, 1}, 4 | MapTileFlipX);
    map->setTile(1, PuxPoint{3, 1}, 4 | MapTileFlipDiagonal);
    map->setTile(2, PuxPoint{1, 2}, 5);
    // An animated word shows its record's current frame.
    map->animatedTileCount = 1;
    map->animatedTiles[0] = MapAnimatedTile{};
    map->animatedTiles[0].tileId = 9;
    map->animatedTiles[0].frame = 1;
    map->animatedTiles[0].frames[0] = 9;
    map->animatedTiles[0].frames[1] = 6;
    map->setTile(3, PuxPoint{2, 2}, MapAnimatedTileFlag);
    // No sheet covers id 0 with flags: nothing is drawn for it.
    map->setTile(4, PuxPoint{3, 3}, MapTileFlipY);
    // Slot 2 is hidden.
    GameSettings.layerFlags[2] = true;
    map->renderTilePasses(0, 4, 0, 6, 0, 6);

    std::vector<uint32_t> drawn;
    for (const auto& [word, image] : map->tileImageCache)
        drawn.push_back(word);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<uint32_t>{3, 6, 4 | MapTileFlipDiagonal, 4 | MapTileFlipX}));
    PuxImage* flipped = map->tileImageCache[4 | MapTileFlipX];
    ASSERT_NE(flipped, nullptr);
    EXPECT_TRUE(flipped->flipX_);
    EXPECT_FALSE(flipped->flipY_);
    EXPECT_FALSE(flipped->isCentered());
    PuxImage* turned = map->tileImageCache[4 | MapTileFlipDiagonal];
    ASSERT_NE(turned, nullptr);
    EXPECT_TRUE(turned->flipX_);
    EXPECT_TRUE(turned->flipY_);
    // Tile 6 is the sixth of the sheet: column 1 of row 1.
    EXPECT_FLOAT_EQ(map->tileImageCache[6]->textureOrigin(false).x, 16.0f);
    EXPECT_FLOAT_EQ(map->tileImageCache[6]->textureOrigin(false).y, 16.0f);

    // Cells outside the rectangle are not visited; the first slot 7 draws no tile words.
    map->tileImageCache[6] = PuxRelease(map->tileImageCache[6]);
    map->tileImageCache.erase(6);
    map->renderTilePasses(3, 3, 0, 2, 0, 6);
    map->renderTilePasses(7, 7, 0, 6, 0, 6);
    EXPECT_EQ(map->tileImageCache.count(6), 0u);
}

TEST_F(MapRenderTest, TheCollisionViewColoursTheMarkerByTheCellsBits) {
    struct MapRenderColourCase {
        uint32_t word;
        PuxColor colour; // the marker's colour after drawing the one cell (alpha 0.5 when drawn)
    };
    const PuxColor unchanged{0.25f, 0.25f, 0.25f, 1};
    const std::vector<MapRenderColourCase> cases = {
        {MapCollisionNoPath, {0, 0, 1, 0.5f}},
        {MapCollisionNoDrop, {1, 0.647059f, 0, 0.5f}},
        {MapCollisionNoDrop | MapCollisionNoPath, {0.501961f, 0, 0.501961f, 0.5f}},
        {MapCollisionGoHome, {0.501961f, 0, 0.501961f, 0.5f}},
        {MapCollisionNoDrop | MapCollisionWater, {0, 1, 1, 0.5f}},
        {MapCollisionWater | MapCollisionWall, {1, 0.270588f, 0, 0.5f}},
        {MapCollisionNoLineOfSight, {1, 0.270588f, 0, 0.5f}},
        // Bits without a colour, and the fog alone, draw nothing.
        {MapCollisionDamage, unchanged},
        {MapCollisionFog, unchanged},
    };
    GameSettings.layerFlags[14] = true;
    for (const MapRenderColourCase& c : cases) {
        Map* map = Map::create(PuxPoint{3, 3}, nullptr);
        ASSERT_NE(map->collisionMarker, nullptr);
        map->collisionMarker->setColor(unchanged);
        map->setCollisionBits(c.word, PuxPoint{1, 1}, true);
        map->renderTilePasses(7, 7, 0, 3, 0, 3);
        const PuxColor colour = map->collisionMarker->color();
        EXPECT_NEAR(colour.r, c.colour.r, 1e-5) << std::hex << c.word;
        EXPECT_NEAR(colour.g, c.colour.g, 1e-5) << std::hex << c.word;
        EXPECT_NEAR(colour.b, c.colour.b, 1e-5) << std::hex << c.word;
        EXPECT_NEAR(colour.a, c.colour.a, 1e-5) << std::hex << c.word;
    }
    // With the view off the marker is left alone.
    GameSettings.layerFlags[14] = false;
    Map* map = Map::create(PuxPoint{3, 3}, nullptr);
    map->collisionMarker->setColor(unchanged);
    map->setCollisionBits(MapCollisionWater, PuxPoint{1, 1}, true);
    map->renderTilePasses(7, 7, 0, 3, 0, 3);
    EXPECT_FLOAT_EQ(map->collisionMarker->color().g, 0.25f);
}

TEST_F(MapRenderTest, StagesDrawTheObjectsPassesInOrderAndEndTheirBatchers) {
    Map* map = mapRenderMake(8, 8);
    map->setTile(0, PuxPoint{1, 1}, 2);
    map->setTile(5, PuxPoint{2, 2}, 7);
    std::vector<std::string> drawn;
    map->visibleObjects.push_back(PuxNew<MapRenderMarkedObject>("a", 2.0f, &drawn));
    map->visibleObjects.push_back(PuxNew<MapRenderMarkedObject>("b", 1.0f, &drawn));
    GameSettings.layerFlags[13] = true;
    GameSettings.layerFlags[14] = true;
    GameSettings.layerFlags[16] = true;
    map->addTrigger(MapTrigger{});
    map->fogOn = 1;
    Map::setCurrent(map);
    map->renderLayers(PuxRect{{0, 0}, {4, 4}});
    EXPECT_EQ(drawn, (std::vector<std::string>{"a2", "b2", "a3", "b3", "a4", "b4"}));
    EXPECT_EQ(PuxImageBatcherCurrent, nullptr);
    EXPECT_EQ(map->tileImageCache.count(2), 1u);
    EXPECT_EQ(map->tileImageCache.count(7), 1u);

    // Other stages draw nothing; clearing the debug layers leaves no batcher current.
    drawn.clear();
    map->renderStage(PuxRect{{0, 0}, {4, 4}}, 3);
    EXPECT_TRUE(drawn.empty());
    map->clearDebugLayers();
    EXPECT_EQ(PuxImageBatcherCurrent, nullptr);
}

TEST_F(MapRenderTest, StagesDrawPropsEffectsAndEmittersWhereTheirPassesBelong) {
    Map* map = mapRenderMake(20, 20);
    std::vector<PuxRecordedDraw> drawn;
    // A prop at (2, 3) with a shadow 8 pixels left and down of it.
    auto* prop = PuxNew<MapProp>();
    prop->position = PuxPoint{2, 3};
    prop->image = PuxNewRecordingNode("prop", &drawn);
    prop->shadow = PuxNewRecordingNode("shadow", &drawn);
    prop->shadowOffsetX = -8;
    prop->shadowOffsetY = -8;
    map->props = PuxNewKept<PuxList<MapProp*>>();
    map->props->addObject(prop);
    // An effect playing at (4, 5), one frame drawn by a recording node.
    auto* frameNames = PuxNew<PuxArray<PuxString*>>();
    frameNames->addObject(PuxNew<PuxString>("null"));
    Effect* effect = Effect::findById(Effect::create(8, nullptr, frameNames, PuxPoint{0, 0}));
    ASSERT_NE(effect, nullptr);
    effect->frames[0] = PuxNewRecordingNode("effect", &drawn);
    ASSERT_NE(map->startEffect(effect, PuxPoint{4, 5}, -1, 0xFFFFFFFFu), 0);
    // An emitter whose particle system draws one recording emitter.
    auto* emitter = PuxNew<Emitter>();
    emitter->particleSystem = PuxNewKept<PuxParticleSystem>();
    emitter->particleSystem->emitters->addObject(PuxNew<MapRenderRecordingEmitter>(&drawn));
    map->emitters->addObject(emitter);
    map->visibleObjects.push_back(PuxNew<MapRenderLoggedObject>("object", &drawn));
    Map::setCurrent(map);

    PuxMatrixStackReset();
    map->renderLayers(PuxRect{{0, 0}, {8, 8}});
    // Stage 1: the props between the tile slots; stage 2: the objects' body pass, then the
    // effects and emitters, then the later object passes.
    EXPECT_EQ(PuxRecordedNames(drawn), "shadow prop object2 effect particles object3 object4");
    struct MapRenderPlaceCase {
        size_t index;
        PuxPoint origin;
    };
    // The prop and its shadow at the prop's point, the effect at its own, the particles at the
    // map's origin (their positions are their own).
    for (const MapRenderPlaceCase& c :
         std::vector<MapRenderPlaceCase>{{0, {24, 40}}, {1, {32, 48}}, {3, {64, 80}}, {4, {0, 0}}}) {
        ASSERT_LT(c.index, drawn.size());
        const PuxPoint origin = drawn[c.index].apply(PuxPoint{0, 0});
        EXPECT_NEAR(origin.x, c.origin.x, 1e-4) << drawn[c.index].name;
        EXPECT_NEAR(origin.y, c.origin.y, 1e-4) << drawn[c.index].name;
    }
    EXPECT_EQ(PuxGetTransformState()->top, 0);
    EXPECT_EQ(PuxImageBatcherCurrent, nullptr);

    // A prop more than 14 tiles from the camera row is left out; the rest draw again.
    drawn.clear();
    prop->position.y = 15;
    map->renderLayers(PuxRect{{0, 0}, {8, 8}});
    EXPECT_EQ(PuxRecordedNames(drawn), "object2 effect particles object3 object4");
}

TEST_F(MapRenderTest, TheFramesDebugLayerClearingSkipsATornDownMap) {
    GameInstallWorld();
    Map* map = Map::create(PuxPoint{4, 4}, nullptr);
    Map::setCurrent(map);
    const GameWorldHooks& hooks = GameGetWorldHooks();
    ASSERT_NE(hooks.clearDebugLayers, nullptr);
    map->objectBatcher->nextRecord = 3;
    map->tileBatcher->nextRecord = 2;
    hooks.clearDebugLayers();
    EXPECT_EQ(map->objectBatcher->nextRecord, 0);
    EXPECT_EQ(map->tileBatcher->nextRecord, 0);

    map->teardown();
    ASSERT_TRUE(map->tornDown);
    map->objectBatcher->nextRecord = 3;
    map->tileBatcher->nextRecord = 2;
    hooks.clearDebugLayers();
    EXPECT_EQ(map->objectBatcher->nextRecord, 3);
    EXPECT_EQ(map->tileBatcher->nextRecord, 2);
    map->objectBatcher->nextRecord = 0;
    map->tileBatcher->nextRecord = 0;
    GameSetWorldHooks(GameWorldHooks{});
}

} // namespace

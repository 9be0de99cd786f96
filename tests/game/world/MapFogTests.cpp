// The fog of war: which fog sprite a fogged cell shows from its fogged neighbours, when stage 2
// draws the fog at all, and how revealing clears fog along rays of sight.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/scene/PuxImage.h"
#include "game/GameScene.h"
#include "game/Settings.h"

#include <string>
#include <vector>

namespace {

// The fog frames in the order the drawing names them; fog frame k is 20 + k pixels wide.
const char* const MapFogFrameNames[] = {"fog_full_1", "fog_full_l_1", "fog_full_u_1", "fog_ul_1",
                                        "fog_d_1",    "fog_u_1",      "fog_r_1",      "fog_l_1"};

// The world suites' gamesheet with the fog frames added after the markers.
std::string mapFogGameSheetText() {
    std::string text = mapWorldGameSheetText();
    text.erase(text.rfind("},\"meta\""));
    for (int k = 0; k < 8; k++) {
        const std::string width = std::to_string(20 + k);
        text += std::string(",\"") + MapFogFrameNames[k] +
                "\":{\"frame\":{\"x\":0,\"y\":" + std::to_string(30 + 2 * k) + ",\"w\":" + width +
                ",\"h\":2},\"spriteSourceSize\":{\"x\":0,\"y\":0,\"w\":" + width +
                ",\"h\":2},\"sourceSize\":{\"w\":" + width + ",\"h\":2}}";
    }
    return text + "},\"meta\":{\"format\":5}}";
}

class MapFogTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        loader.serveText("gamesheet.json", mapFogGameSheetText());
        savedScene = CurrentGameScene;
    }
    void TearDown() override {
        MapReleaseFogSprites();
        GameSettings.layerFlags[10] = false;
        CurrentGameScene = savedScene;
        MapWorldTest::TearDown();
    }
    // A map of the size with every cell fogged or every cell clear.
    static Map* mapFogMake(int32_t width, int32_t height, bool fogged) {
        Map* map = Map::create(PuxPoint{float(width), float(height)}, nullptr);
        for (int32_t x = 0; x < width; x++)
            for (int32_t y = 0; y < height; y++)
                map->setCollisionBits(MapCollisionFog, PuxPoint{float(x), float(y)}, fogged);
        return map;
    }
    static bool mapFogged(Map* map, float x, float y) {
        return (map->collisionAt(PuxPoint{x, y}) & MapCollisionFog) != 0;
    }
    GameScene* savedScene = nullptr;
};

TEST_F(MapFogTest, AFoggedCellShowsTheSpriteOfItsFoggedNeighbours) {
    struct MapFogCase {
        bool up, down, left, right;
        int frame; // index into MapFogFrameNames, -1 for nothing drawn
        bool flipX, flipY;
    };
    const std::vector<MapFogCase> cases = {
        {false, false, false, false, -1, false, false}, {false, false, false, true, 6, false, false},
        {false, false, true, false, 7, false, false},   {false, false, true, true, 2, false, true},
        {false, true, false, false, 4, false, false},   {false, true, false, true, 3, true, true},
        {false, true, true, false, 3, false, true},     {false, true, true, true, 2, false, true},
        {true, false, false, false, 5, false, false},   {true, false, false, true, 3, true, false},
        {true, false, true, false, 3, false, false},    {true, false, true, true, 2, false, false},
        {true, true, false, false, 1, false, false},    {true, true, false, true, 1, true, false},
        {true, true, true, false, 1, false, false},     {true, true, true, true, 0, false, false},
    };
    for (const MapFogCase& c : cases) {
        const std::string label =
            std::to_string(c.up) + std::to_string(c.down) + std::to_string(c.left) + std::to_string(c.right);
        Map* map = mapFogMake(5, 5, false);
        map->setCollisionBits(MapCollisionFog, PuxPoint{2, 2}, true);
        map->setCollisionBits(MapCollisionFog, PuxPoint{2, 3}, c.up);
        map->setCollisionBits(MapCollisionFog, PuxPoint{2, 1}, c.down);
        map->setCollisionBits(MapCollisionFog, PuxPoint{1, 2}, c.left);
        map->setCollisionBits(MapCollisionFog, PuxPoint{3, 2}, c.right);
        PuxImage* sprite = map->fogSpriteAt(2, 2);
        if (c.frame < 0) {
            EXPECT_EQ(sprite, nullptr) << label;
            continue;
        }
        ASSERT_NE(sprite, nullptr) << label;
        EXPECT_FLOAT_EQ(sprite->imageSize().x, float(20 + c.frame))
            << label << " " << MapFogFrameNames[c.frame];
        EXPECT_EQ(sprite->flipX_, c.flipX) << label;
        EXPECT_EQ(sprite->flipY_, c.flipY) << label;
        EXPECT_FALSE(sprite->isCentered()) << label;
        const PuxColor colour = sprite->color();
        EXPECT_EQ(colour.r + colour.g + colour.b, 0.0f) << label;
        EXPECT_EQ(colour.a, 1.0f) << label;
    }
}

TEST_F(MapFogTest, UnfoggedCellsAndTheMapsEdgeDrawNoFog) {
    Map* map = mapFogMake(3, 3, false);
    EXPECT_EQ(map->fogSpriteAt(1, 1), nullptr);
    // A corner cell fogged with only its inner neighbour above: outside counts as clear.
    map->setCollisionBits(MapCollisionFog, PuxPoint{0, 0}, true);
    map->setCollisionBits(MapCollisionFog, PuxPoint{0, 1}, true);
    ASSERT_NE(map->fogSpriteAt(0, 0), nullptr);
    EXPECT_FLOAT_EQ(map->fogSpriteAt(0, 0)->imageSize().x, 25.0f);
}

TEST_F(MapFogTest, FogIsDrawnOnlyWhileOnShownAndTheCameraAttached) {
    Map* map = mapFogMake(4, 4, true);
    auto* scene = PuxNew<GameScene>();
    CurrentGameScene = scene;
    EXPECT_FALSE(map->fogShown());
    map->fogOn = 1;
    EXPECT_TRUE(map->fogShown());
    GameSettings.layerFlags[10] = true;
    EXPECT_FALSE(map->fogShown());
    GameSettings.layerFlags[10] = false;
    scene->cameraDetached = true;
    EXPECT_FALSE(map->fogShown());
}

TEST_F(MapFogTest, RevealingWithCountZeroTurnsFogOffAndRevealsNothing) {
    // A negative count leaves the fog drawn but, like 0, lets no ray past its first step and
    // reveals not even the viewer's cell.
    struct MapFogCountCase {
        int32_t count;
        uint8_t fogOn;
    };
    for (const MapFogCountCase& c : std::vector<MapFogCountCase>{{0, 0}, {-1, 1}, {-7, 1}}) {
        Map* map = mapFogMake(9, 9, true);
        map->fogOn = c.fogOn != 0 ? 0 : 1;
        map->revealFog(PuxPoint{4, 4}, 3, c.count);
        EXPECT_EQ(map->fogOn, c.fogOn) << c.count;
        for (int32_t x = 0; x < 9; x++)
            for (int32_t y = 0; y < 9; y++)
                EXPECT_TRUE(mapFogged(map, float(x), float(y))) << c.count << ": " << x << "," << y;
    }
}

TEST_F(MapFogTest, RevealingClearsTheViewersCellAndTheCellsAround) {
    Map* map = mapFogMake(12, 12, true);
    map->orLayerBits(7, PuxPoint{5, 5}, MapCollisionFog);
    map->revealFog(PuxPoint{5, 5}, 3, 5);
    EXPECT_EQ(map->fogOn, 1);
    EXPECT_FALSE(mapFogged(map, 5, 5));
    EXPECT_EQ(map->tileWordAt(7, PuxPoint{5, 5}) & MapCollisionFog, 0u);
    for (const PuxPoint near :
         {PuxPoint{5, 6}, PuxPoint{4, 5}, PuxPoint{6, 4}, PuxPoint{5, 8}, PuxPoint{2, 5}})
        EXPECT_FALSE(mapFogged(map, near.x, near.y)) << near.x << "," << near.y;
    // Beyond the radius the fog stays.
    EXPECT_TRUE(mapFogged(map, 5, 10));
    EXPECT_TRUE(mapFogged(map, 0, 0));
}

TEST_F(MapFogTest, ARayRevealsTheWallItMeetsAndNotWhatLiesBehind) {
    Map* map = mapFogMake(10, 5, true);
    map->setCollisionBits(MapCollisionWall, PuxPoint{5, 2}, true);
    map->revealFogRay(PuxPoint{2, 2}, PuxPoint{8, 2}, 5, MapCollisionWall);
    EXPECT_FALSE(mapFogged(map, 3, 2));
    EXPECT_FALSE(mapFogged(map, 4, 2));
    EXPECT_FALSE(mapFogged(map, 5, 2));
    EXPECT_TRUE(mapFogged(map, 6, 2));
    EXPECT_TRUE(mapFogged(map, 7, 2));
    // The ray steps before it clears: its start keeps its fog.
    EXPECT_TRUE(mapFogged(map, 2, 2));

    // No line of sight stops a ray the same way; a diagonal ray reaches its end.
    map->setCollisionBits(MapCollisionNoLineOfSight, PuxPoint{2, 3}, true);
    map->revealFogRay(PuxPoint{2, 2}, PuxPoint{2, 4}, 5, MapCollisionWall);
    EXPECT_FALSE(mapFogged(map, 2, 3));
    EXPECT_TRUE(mapFogged(map, 2, 4));
    map->revealFogRay(PuxPoint{6, 1}, PuxPoint{8, 3}, 5, MapCollisionWall);
    EXPECT_FALSE(mapFogged(map, 8, 3));
}

TEST_F(MapFogTest, ARayStopsAfterCountBlockingCells) {
    // Cells sharing a bit with the mask block without stopping the ray; the ray stops once it has
    // passed count of them.
    Map* map = mapFogMake(8, 3, true);
    map->setCollisionBits(MapCollisionNoDrop, PuxPoint{1, 1}, true);
    map->setCollisionBits(MapCollisionNoDrop, PuxPoint{2, 1}, true);
    map->revealFogRay(PuxPoint{0, 1}, PuxPoint{6, 1}, 2, MapCollisionNoDrop);
    EXPECT_FALSE(mapFogged(map, 1, 1));
    EXPECT_FALSE(mapFogged(map, 2, 1));
    EXPECT_TRUE(mapFogged(map, 3, 1));
}

} // namespace

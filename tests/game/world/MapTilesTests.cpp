// Tile access and queries: cell and chunk indexing with the bounds rules, tile and collision
// words by slot, the grid cells' object lists, the nearest open tile and the tile images.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/scene/PuxImage.h"
#include "game/world/GridMarker.h"
#include "game/world/MapObject.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using MapTilesTest = MapWorldTest;

// Records each render call as "name:pass".
class MapTilesRecordingObject : public MapObject {
public:
    // Sets the name, map and position directly without linking, so each test decides when
    // linkOnGrid puts the object into a cell; render then logs under that name.
    MapTilesRecordingObject(std::vector<std::string>* log, const char* label, Map* onMap, PuxPoint at)
        : log(log) {
        setName(PuxNew<PuxString>(label));
        map = onMap;
        position = at;
    }
    void update(float) override {}
    void render(int32_t pass) override {
        // The "name:pass" entries let tests compare the exact order of a cell walk, including
        // which pass was asked for.
        log->push_back(std::string(name->cString()) + ":" + std::to_string(pass));
    }
    std::vector<std::string>* log;
};

// Lists a grid cell's objects in link order. The cell's own marker is only a head, so the walk
// starts at its next link. A null cell, as cellAt gives off the map, yields an empty list.
std::vector<MapObject*> mapTilesCellObjects(GridMarker* head) {
    std::vector<MapObject*> objects;
    for (GridMarker* marker = head != nullptr ? head->next : nullptr; marker != nullptr;
         marker = marker->next)
        objects.push_back(static_cast<MapObject*>(marker));
    return objects;
}

TEST_F(MapTilesTest, SingleMapCellsCountFromTheTopRowAndOutsideReadsTheSignBit) {
    Map* map = Map::create(PuxPoint{10, 5}, nullptr);
    struct IndexCase {
        PuxPoint point;
        int32_t cell; // -1: outside
    };
    // Cells run row by row from the top: cell = (4 - floor(y)) * 10 + floor(x). So (0, 0) is 40,
    // (9, 4) is 9 and (3.5, 2.5) is (4 - 2) * 10 + 3 = 23. The right and top edges, negatives and
    // NaN are outside.
    const std::vector<IndexCase> cases = {
        {{0, 0}, 40},     {{9, 4}, 9},  {{9.99f, 4.99f}, 9}, {{3.5f, 2.5f}, 23}, {{10, 0}, -1},
        {{-0.5f, 0}, -1}, {{0, 5}, -1}, {{0, -0.01f}, -1},   {{NAN, 1}, -1},
    };
    for (const IndexCase& c : cases) {
        EXPECT_EQ(map->cellIndex(c.point), c.cell) << c.point.x << "," << c.point.y;
        EXPECT_EQ(map->isOutOfBounds(c.point), c.cell < 0) << c.point.x << "," << c.point.y;
        // Each case writes a word that differs by cell, so a write landing in the wrong cell would
        // show. For outside points both writes must be dropped and both reads give
        // MapCollisionOutside.
        const uint32_t word = 0x100u + uint32_t(c.cell);
        map->setTile(3, c.point, word);
        map->setCollisionBits(word, c.point, true);
        if (c.cell < 0) {
            EXPECT_EQ(map->getTile(3, c.point), MapCollisionOutside);
            EXPECT_EQ(map->collisionAt(c.point), MapCollisionOutside);
            continue;
        }
        // Tile words keep eight slots per cell side by side (cell * 8 + slot), while collision
        // words keep one per cell.
        EXPECT_EQ(map->tileWords[size_t(c.cell) * 8 + 3], word);
        EXPECT_EQ(map->collisionWords[c.cell], word);
        EXPECT_EQ(map->getTile(3, c.point), word);
        EXPECT_EQ(map->collisionAt(c.point), word);
    }

    // A fractional size has no cell in its last part, though that part is not out of bounds.
    Map* odd = Map::create(PuxPoint{2.5f, 1.5f}, nullptr);
    // Only whole cells exist, here 2 columns and 1 row. x 2.2 is inside the 2.5 width yet has no
    // cell, y 1.2 has no row, and (1.9, 0.9) is column 1 of the single row, cell 1.
    EXPECT_FALSE(odd->isOutOfBounds(PuxPoint{2.2f, 0}));
    EXPECT_EQ(odd->cellIndex(PuxPoint{2.2f, 0}), -1);
    EXPECT_EQ(odd->cellIndex(PuxPoint{1.9f, 1.2f}), -1);
    EXPECT_EQ(odd->cellIndex(PuxPoint{1.9f, 0.9f}), 1);
    // A write to such a point is dropped, and its read reports MapCollisionOutside like a point
    // off the map.
    odd->setTile(0, PuxPoint{2.2f, 0}, 5);
    EXPECT_EQ(odd->getTile(0, PuxPoint{2.2f, 0}), MapCollisionOutside);
    EXPECT_EQ(odd->cellAt(PuxPoint{2.2f, 0}), nullptr);
}

TEST_F(MapTilesTest, WorldsForwardToTheirChunksAndTestTheirBoundsFirst) {
    // Built with the plain constructor and marked a world, so reads and writes go through 64 × 64
    // chunks. Of the 16 × 2 chunk slots only 15 and 17 are filled, each retaining its own map.
    Map* world = PuxNew<Map>(PuxPoint{1024, 128});
    world->isWorld = 1;
    for (int slot : {15, 17})
        world->chunks[slot] = PuxRetain(Map::create(PuxPoint{64, 64}, nullptr));
    Map* chunk15 = world->chunks[15];
    Map* chunk17 = world->chunks[17];

    // Chunks also count from the top row. y 10 lies in the lower row, so (70, 10) is chunk 1 * 16
    // + 1 = 17. Inside it the local point (6, 10) is cell (63 - 10) * 64 + 6 = 3398.
    EXPECT_EQ(world->chunkIndex(PuxPoint{70, 10}), 17);
    EXPECT_EQ(Map::chunkCellIndex(PuxPoint{70, 10}), 3398);
    world->setTile(2, PuxPoint{70, 10}, 0xABC);
    world->setCollisionBits(0x8, PuxPoint{70, 10}, true);
    EXPECT_EQ(chunk17->tileWords[3398 * 8 + 2], 0xABCu);
    EXPECT_EQ(chunk17->collisionWords[3398], 0x8u);
    // Reads floor the point too, so (70.9, 10.9) reaches the same cell.
    EXPECT_EQ(world->getTile(2, PuxPoint{70.9f, 10.9f}), 0xABCu);
    EXPECT_EQ(world->collisionAt(PuxPoint{70, 10}), 0x8u);

    // Without the bounds test, x = -1.5 on the second chunk row would reach chunk 15.
    EXPECT_EQ(world->chunkIndex(PuxPoint{-1.5f, 10}), 15);
    // The stray cell in chunk 15 is seeded with known words. Reads must not see them and writes
    // must leave them as they are, which shows the world's bounds test runs before the chunk
    // lookup.
    const int32_t strayCell = Map::chunkCellIndex(PuxPoint{-1.5f, 10});
    chunk15->tileWords[size_t(strayCell) * 8] = 0x77;
    chunk15->collisionWords[strayCell] = 0x10;
    EXPECT_EQ(world->getTile(0, PuxPoint{-1.5f, 10}), MapCollisionOutside);
    EXPECT_EQ(world->collisionAt(PuxPoint{-1.5f, 10}), MapCollisionOutside);
    world->setTile(0, PuxPoint{-1.5f, 10}, 0x99);
    world->setCollisionBits(0xFF, PuxPoint{-1.5f, 10}, true);
    EXPECT_EQ(chunk15->tileWords[size_t(strayCell) * 8], 0x77u);
    EXPECT_EQ(chunk15->collisionWords[strayCell], 0x10u);

    struct OutsideCase {
        PuxPoint point;
        const char* why;
    };
    // (10, 10) lies in chunk 16, which holds no map. The other three points sit on or past the
    // world's right, top and bottom edges.
    for (const OutsideCase& c : std::vector<OutsideCase>{{{10, 10}, "empty chunk slot"},
                                                         {{1024, 10}, "right of the world"},
                                                         {{70, 128}, "above the world"},
                                                         {{70, -0.5f}, "below the world"}}) {
        EXPECT_EQ(world->getTile(0, c.point), MapCollisionOutside) << c.why;
        EXPECT_EQ(world->collisionAt(c.point), MapCollisionOutside) << c.why;
    }
}

TEST_F(MapTilesTest, SlotsOutsideZeroToSevenAreRefused) {
    Map* map = Map::create(PuxPoint{3, 3}, nullptr);
    const PuxPoint at{1, 1};
    // Every valid slot gets a distinct word, so a stray write from a refused slot would show
    // below.
    for (int slot = 0; slot < MapLayerSlots; slot++)
        map->setTile(slot, at, 0x10u + uint32_t(slot));
    // Slots 8, -1 and 100 read as MapCollisionOutside, and every write form (set, or, fill) is
    // ignored for them.
    for (int slot : {8, -1, 100}) {
        EXPECT_EQ(map->getTile(slot, at), MapCollisionOutside) << slot;
        EXPECT_EQ(map->tileWordAt(slot, at), MapCollisionOutside) << slot;
        map->setTile(slot, at, 0xDEAD);
        map->setTileWordAt(slot, at, 0xDEAD);
        map->orTile(slot, at, 0xF000);
        map->orLayerBits(slot, at, 0xF000);
        map->fillLayer(slot, 0xDEAD);
    }
    for (int slot = 0; slot < MapLayerSlots; slot++)
        EXPECT_EQ(map->getTile(slot, at), 0x10u + uint32_t(slot)) << slot;
    // The refused writes also leave the collision word at 0.
    EXPECT_EQ(map->collisionAt(at), 0u);

    // 0x17 | 0x300 = 0x317; clearing 0x7 gives 0x310, and clearing 0x300 gives back 0x10.
    map->orTile(7, at, 0x300);
    map->clearTile(7, at, 0x7);
    EXPECT_EQ(map->getTile(7, at), 0x310u);
    map->clearLayerBits(7, at, 0x300);
    EXPECT_EQ(map->getTile(7, at), 0x10u);
    // fillLayer sets slot 5 in all nine cells and leaves the other slots alone, so slot 4 keeps
    // 0x14.
    map->fillLayer(5, 0x42);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(map->getTile(5, PuxPoint{float(x), float(y)}), 0x42u);
    EXPECT_EQ(map->getTile(4, at), 0x14u);

    // Collision bits are set and cleared by mask: 0xF0012 without 0x10 is 0xF0002.
    map->setCollisionBits(0xF0012, at, true);
    map->setCollisionBits(0x10, at, false);
    EXPECT_EQ(map->collisionAt(at), 0xF0002u);
}

TEST_F(MapTilesTest, NearestOpenTileScansGrowingSquaresFromTheUnroundedPoint) {
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    // On an empty map with mask 0 the start cell is open, and the point comes back as given,
    // fraction included.
    EXPECT_EQ(map->nearestOpenTile(PuxPoint{3.5f, 4.5f}, 0).x, 3.5f);
    EXPECT_EQ(map->nearestOpenTile(PuxPoint{3.5f, 4.5f}, 0).y, 4.5f);

    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            map->setCollisionBits(MapCollisionFog, PuxPoint{float(x), float(y)}, true);
    struct OpenCase {
        uint32_t mask;
        PuxPoint expected;
    };
    // The mask names bits to ignore. With mask 0 no fogged cell is open, so the search gives
    // MapNoOpenTile. With the fog bit masked, the start cell is open. Masking MapCollisionOutside
    // makes cells off the map open; the first one met is 4 left and 4 down of cell (3, 4), giving
    // (3.5 - 4, 4.5 - 4) = (-0.5, 0.5).
    for (const OpenCase& c : std::vector<OpenCase>{{0, {MapNoOpenTile, MapNoOpenTile}},
                                                   {MapCollisionFog, {3.5f, 4.5f}},
                                                   {MapCollisionOutside, {-0.5f, 0.5f}}}) {
        const PuxPoint found = map->nearestOpenTile(PuxPoint{3.5f, 4.5f}, c.mask);
        EXPECT_EQ(found.x, c.expected.x) << c.mask;
        EXPECT_EQ(found.y, c.expected.y) << c.mask;
    }

    // Two open tiles at distance 2: the one met first in the scan (lower row) wins.
    map->setCollisionBits(MapCollisionFog, PuxPoint{5, 6}, false);
    // From cell (4, 4), both (5, 6) and (4, 2) are 2 rings out. The result keeps the start's
    // fraction: (4.25, 2.25).
    map->setCollisionBits(MapCollisionFog, PuxPoint{4, 2}, false);
    const PuxPoint found = map->nearestOpenTile(PuxPoint{4.25f, 4.25f}, 0x4);
    EXPECT_EQ(found.x, 4.25f);
    EXPECT_EQ(found.y, 2.25f);
}

TEST_F(MapTilesTest, NearestOpenTileEndsForFarAndNonFinitePoints) {
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    const float infinity = std::numeric_limits<float>::infinity();
    struct FarCase {
        PuxPoint point;
        uint32_t mask;
    };
    // Points far off the map or not finite end the search with MapNoOpenTile on both axes. This
    // holds even when MapCollisionOutside is masked and cells off the map would count as open.
    for (const FarCase& c : std::vector<FarCase>{{{1e8f, 1e8f}, 0},
                                                 {{-1e8f, 3.0f}, 0},
                                                 {{infinity, 2.0f}, 0},
                                                 {{2.0f, -infinity}, MapCollisionOutside},
                                                 {{std::nanf(""), 2.0f}, MapCollisionOutside}}) {
        const PuxPoint found = map->nearestOpenTile(c.point, c.mask);
        EXPECT_EQ(found.x, MapNoOpenTile) << c.point.x << "," << c.point.y;
        EXPECT_EQ(found.y, MapNoOpenTile) << c.point.x << "," << c.point.y;
    }
}

TEST_F(MapTilesTest, NearestOpenTileTowardPrefersTheTileNearerTheOrigin) {
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    // Every cell carries 0x10, so only a mask including 0x10 finds an open tile; with it the
    // target (5, 5) itself is taken.
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            map->setCollisionBits(0x10, PuxPoint{float(x), float(y)}, true);
    EXPECT_EQ(map->nearestOpenTileToward(PuxPoint{0, 0}, PuxPoint{5, 5}, 1, 0x10).x, 5.0f);

    // (3, 3) is met first, 2 tiles from the target; (5, 4), met later, is nearer the target but
    // replaces it only when it is also nearer the origin.
    map->setCollisionBits(0x10, PuxPoint{3, 3}, false);
    map->setCollisionBits(0x10, PuxPoint{5, 4}, false);
    struct TowardCase {
        PuxPoint origin;
        PuxPoint expected;
    };
    // With mask 0, only (3, 3) and (5, 4) are open. From (0, 0), (3, 3) stays. From (9, 9), (5, 4)
    // is also nearer the origin, so it replaces (3, 3).
    for (const TowardCase& c : std::vector<TowardCase>{{{0, 0}, {3, 3}}, {{9, 9}, {5, 4}}}) {
        const PuxPoint found = map->nearestOpenTileToward(c.origin, PuxPoint{5, 5}, 2, 0);
        EXPECT_EQ(found.x, c.expected.x) << c.origin.x;
        EXPECT_EQ(found.y, c.expected.y) << c.origin.x;
    }
    // None inside the radius: the plain search around the target.
    map->setCollisionBits(0x10, PuxPoint{3, 3}, true);
    map->setCollisionBits(0x10, PuxPoint{5, 4}, true);
    // Only (5, 9) is open, 4 tiles from the target and beyond radius 1, so the fallback search
    // around the target finds it.
    map->setCollisionBits(0x10, PuxPoint{5, 9}, false);
    const PuxPoint fallback = map->nearestOpenTileToward(PuxPoint{0, 0}, PuxPoint{5, 5}, 1, 0);
    EXPECT_EQ(fallback.x, 5.0f);
    EXPECT_EQ(fallback.y, 9.0f);
}

TEST_F(MapTilesTest, GridCellsListTheNewestObjectFirstAndRelinkOnMoves) {
    Map* map = Map::create(PuxPoint{4, 3}, nullptr);
    EXPECT_EQ(map->cellAt(PuxPoint{-0.1f, 0}), nullptr);
    EXPECT_EQ(map->cellAt(PuxPoint{4, 0}), nullptr);
    EXPECT_EQ(map->cellAt(PuxPoint{0, 3}), nullptr);
    // Grid cells, unlike tile cells, count from the bottom row: floor(y) * 4 + floor(x). So (3.9,
    // 2.9) is 2 * 4 + 3 = 11 and (1, 2) is 9.
    EXPECT_EQ(map->cellAt(PuxPoint{3.9f, 2.9f}), &(*map->gridCells)[11]);
    EXPECT_EQ(map->cellAt(PuxPoint{1, 2}), &(*map->gridCells)[9]);

    std::vector<std::string> log;
    auto* first = PuxNew<MapTilesRecordingObject>(&log, "first", map, PuxPoint{1.5f, 1.5f});
    auto* second = PuxNew<MapTilesRecordingObject>(&log, "second", map, PuxPoint{1.2f, 1.7f});
    auto* third = PuxNew<MapTilesRecordingObject>(&log, "third", map, PuxPoint{1.1f, 1.1f});
    // Each object is linked right after the cell's head. The list therefore reads newest first,
    // and an older object's previous is the one linked after it.
    map->linkOnGrid(first);
    map->linkOnGrid(second);
    map->linkOnGrid(third);
    GridMarker* cell = map->cellAt(PuxPoint{1, 1});
    EXPECT_EQ(mapTilesCellObjects(cell), (std::vector<MapObject*>{third, second, first}));
    EXPECT_EQ(first->previous, second);

    // Moving the middle one joins its neighbours; moving off the map leaves it unlinked.
    second->position = PuxPoint{3, 0};
    // Relinking after a move puts second alone in cell (3, 0) and joins third directly to first.
    map->linkOnGrid(second);
    EXPECT_EQ(mapTilesCellObjects(cell), (std::vector<MapObject*>{third, first}));
    EXPECT_EQ(mapTilesCellObjects(map->cellAt(PuxPoint{3, 0})), (std::vector<MapObject*>{second}));
    first->position = PuxPoint{9, 9};
    // (9, 9) is off the map, so first is unlinked and gets no cell.
    map->linkOnGrid(first);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->previous, nullptr);
    EXPECT_EQ(mapTilesCellObjects(cell), (std::vector<MapObject*>{third}));
    // A null object is accepted and changes no cell.
    map->linkOnGrid(nullptr);

    // A next link without a previous one is reported and left alone; the object links anyway.
    auto* broken = PuxNew<MapTilesRecordingObject>(&log, "broken", map, PuxPoint{0, 0});
    // linkOnGrid logs the bad link but does not follow it, so third stays in its cell while broken
    // joins cell (0, 0).
    broken->next = third;
    map->linkOnGrid(broken);
    EXPECT_TRUE(mapWorldLogged("Entity broken not connected on grid correctly"));
    EXPECT_EQ(mapTilesCellObjects(map->cellAt(PuxPoint{0, 0})), (std::vector<MapObject*>{broken}));
    EXPECT_EQ(mapTilesCellObjects(cell), (std::vector<MapObject*>{third}));

    // An object that goes while linked takes itself out of its cell.
    auto* fleeting = PuxNewKept<MapTilesRecordingObject>(&log, "fleeting", map, PuxPoint{1, 1});
    map->linkOnGrid(fleeting);
    map->linkOnGrid(PuxNew<MapTilesRecordingObject>(&log, "newest", map, PuxPoint{1, 1}));
    // Releasing the kept object takes it out of the cell. newest and third remain, with third's
    // previous pointing at newest.
    PuxRelease(fleeting);
    ASSERT_EQ(mapTilesCellObjects(cell).size(), 2u);
    EXPECT_EQ(mapTilesCellObjects(cell)[1], third);
    EXPECT_EQ(third->previous, cell->next);

    // Teardown frees the cells and leaves no object linked to them.
    map->teardown();
    // After teardown, no remaining object keeps a link into the freed cells.
    EXPECT_EQ(third->next, nullptr);
    EXPECT_EQ(third->previous, nullptr);
    EXPECT_EQ(broken->previous, nullptr);
}

TEST_F(MapTilesTest, RenderCellsWalksColumnsTopDownAndSkipsObjectsOfOtherMaps) {
    Map* map = Map::create(PuxPoint{4, 4}, nullptr);
    Map* other = Map::create(PuxPoint{4, 4}, nullptr);
    std::vector<std::string> log;
    const struct {
        const char* label;
        Map* on;
        PuxPoint at;
    } placed[] = {{"a", map, {0, 1}}, {"b", map, {0, 2}}, {"c", map, {1, 2}}, {"d", other, {1, 2}},
                  {"e", map, {0, 0}}, {"f", map, {2, 2}}, {"g", map, {1, 2}}};
    // d is linked into this map's grid, but its map field names the other map.
    for (const auto& p : placed)
        map->linkOnGrid(PuxNew<MapTilesRecordingObject>(&log, p.label, p.on, p.at));

    // x from 0 to 1, y from 2 down to 1: cells (0,2), (0,1), (1,2), (1,1).
    map->renderCellsInRect(3, 0, 2, 0, 2);
    // Within a cell the newest object comes first, so g precedes c. d is skipped for its map,
    // while e (row 0) and f (column 2) lie outside the walked cells.
    EXPECT_EQ(log, (std::vector<std::string>{"b:3", "a:3", "g:3", "c:3"}));
}

TEST_F(MapTilesTest, TileImagesCutOnePixelLessThanATileFromTheRightSheet) {
    loader.serve("sheet.png");
    Map* map = Map::create(PuxPoint{2, 2}, nullptr);
    // With no sheets set, tileImage returns an error object carrying the message.
    EXPECT_EQ(std::string(PuxErrorMessage(map->tileImage(1))), "Can't find tid 1");

    PuxObject* texture = PuxImage::newWithTextureNamed(text("sheet.png"), PuxTextureOptions{});
    ASSERT_FALSE(PuxIsError(texture)) << PuxErrorMessage(texture);
    auto* sheet = static_cast<PuxImage*>(texture);
    // Both entries share the fixture texture, each with its own retain. The second field is the
    // first tile id, and the first field acts as tiles per row. Id 14 is index 13: column 1 of row
    // 1 at 12 per row, so (16, 16). Id 37 is index 36: column 0 of row 3, so (0, 48).
    map->tileSheets[0] = MapTileSheet{PuxRetain(sheet), 12, 1, 0};
    map->tileSheets[1] = MapTileSheet{PuxRetain(sheet), 4, 200, 0};
    struct CutCase {
        int32_t tileId;
        PuxPoint origin;
    };
    // Id 205 comes from the sheet starting at 200. Its index 5, at 4 per row, is column 1 of row
    // 1, (16, 16).
    for (const CutCase& c :
         std::vector<CutCase>{{37, {0, 48}}, {1, {0, 0}}, {14, {16, 16}}, {205, {16, 16}}}) {
        PuxObject* cut = map->tileImage(c.tileId);
        ASSERT_NE(cut, nullptr) << c.tileId;
        ASSERT_FALSE(PuxIsError(cut)) << PuxErrorMessage(cut);
        auto* image = static_cast<PuxImage*>(cut);
        EXPECT_FLOAT_EQ(image->textureOrigin(false).x, c.origin.x) << c.tileId;
        EXPECT_FLOAT_EQ(image->textureOrigin(false).y, c.origin.y) << c.tileId;
        // Each cut is 15 pixels square, one less than the 16-pixel tile.
        EXPECT_FLOAT_EQ(image->frameSize(false).x, 15.0f) << c.tileId;
        EXPECT_FLOAT_EQ(image->frameSize(false).y, 15.0f) << c.tileId;
    }
    // Id 0 lies below every sheet's first id and reports an error.
    EXPECT_EQ(std::string(PuxErrorMessage(map->tileImage(0))), "Can't find tid 0");
    map->tileSheets[2] = MapTileSheet{PuxRetain(sheet), 0, 300, 0};
    // The sheet from 300 has 0 in its first field; for 301 tileImage returns null rather than an
    // error.
    EXPECT_EQ(map->tileImage(301), nullptr);
    // Drops the reference from newWithTextureNamed; the sheet entries keep their own retains.
    PuxRelease(sheet);
}

} // namespace

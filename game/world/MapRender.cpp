// Drawing the current map inside the game scene's world view: the tile layers in two stages
// around the map objects, the fog of war over hidden cells, and the debug views (collision
// words, the tile grid, trigger outlines). Also the fog of war itself: rays of sight clear the
// fog bit of the cells they reach.

#include "game/world/Map.h"
#include "game/world/MapProp.h"

#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxPrimitives.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxImageBatcher.h"
#include "game/GameScene.h"
#include "game/GameSheetImage.h"
#include "game/Settings.h"
#include "game/world/Entity.h"
#include "game/world/MapObject.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// Indices of the game settings' layer flags read here.
constexpr int32_t HideLineOfSightFlag = 10;
constexpr int32_t ShowGridFlag = 13;
constexpr int32_t ShowCollisionFlag = 14;
constexpr int32_t ShowTriggersFlag = 16;

// The size of a tile in sheet pixels, used to cut tile images out of a tile sheet.
constexpr int32_t TilePixels = 16;
// Cells added on each side of the view, so tiles only partly in view at its edges are still drawn.
constexpr int32_t ViewMargin = 2;

constexpr PuxColor MapRed{1, 0, 0, 1};
constexpr PuxColor MapGreen{0, 1, 0, 1};
constexpr PuxColor MapBlue{0, 0, 1, 1};
constexpr PuxColor MapClear{0, 0, 0, 0};
constexpr PuxColor MapOrange{1, 0.647059f, 0, 1};
constexpr PuxColor MapPurple{0.501961f, 0, 0.501961f, 1};
constexpr PuxColor MapCyan{0, 1, 1, 1};
constexpr PuxColor MapOrangeRed{1, 0.270588f, 0, 1};

// The fog sprites, loaded once for the whole program on the first fog drawing.
enum FogSprite : int32_t {
    FogFull,
    FogEdgeLeft,
    FogEdgeRight,
    FogEdgeUp,
    FogEdgeDown,
    FogCorner,
    FogCornerX,
    FogCornerY,
    FogCornerXY,
    FogEndDown,
    FogEndUp,
    FogEndRight,
    FogEndLeft,
    FogSpriteCount,
    FogNone = -1,
};

struct FogSpriteFrame {
    const char* frame;
    bool flipX;
    bool flipY;
};

// Indexed by FogSprite. One frame serves several sprites through flips: FogEdgeRight is the left
// edge frame mirrored on x, and the four corners share one frame.
constexpr FogSpriteFrame FogFrames[FogSpriteCount] = {
    {"fog_full_1", false, false},   {"fog_full_l_1", false, false}, {"fog_full_l_1", true, false},
    {"fog_full_u_1", false, false}, {"fog_full_u_1", false, true},  {"fog_ul_1", false, false},
    {"fog_ul_1", true, false},      {"fog_ul_1", false, true},      {"fog_ul_1", true, true},
    {"fog_d_1", false, false},      {"fog_u_1", false, false},      {"fog_r_1", false, false},
    {"fog_l_1", false, false},
};

// Indexed by up << 3 | down << 2 | left << 1 | right: which neighbours are fogged.
constexpr FogSprite FogTable[16] = {
    FogNone,  FogEndRight, FogEndLeft, FogEdgeDown, FogEndDown,  FogCornerXY,  FogCornerY,  FogEdgeDown,
    FogEndUp, FogCornerX,  FogCorner,  FogEdgeUp,   FogEdgeLeft, FogEdgeRight, FogEdgeLeft, FogFull,
};

// Shared by every map; MapReleaseFogSprites empties it, and the next fog drawing loads it again.
PuxImage* fogSprites[FogSpriteCount] = {};
bool fogSpritesLoaded = false;

// A missing frame leaves its sprite null: cells that would show it stay undrawn.
void loadFogSprites() {
    if (fogSpritesLoaded) return;
    // Set before loading, so frames that fail to load are not tried again on every frame.
    fogSpritesLoaded = true;
    for (int32_t i = 0; i < FogSpriteCount; i++) {
        PuxObject* loaded =
            GameLoadSheetImage(PuxStringIntern("gamesheet"), PuxStringIntern(FogFrames[i].frame), false);
        if (loaded == nullptr || loaded->typeId() != PuxTypeImage) continue;
        auto* image = static_cast<PuxImage*>(loaded);
        image->setCentered(false);
        if (FogFrames[i].flipX) image->setFlipX(true);
        if (FogFrames[i].flipY) image->setFlipY(true);
        // Every fog sprite is tinted black whatever its frame.
        image->setColor(PuxColor{0, 0, 0, 1});
        fogSprites[i] = PuxRetain(image);
    }
}

bool isFogged(Map* map, int32_t x, int32_t y) {
    return (map->collisionAt(PuxPoint{float(x), float(y)}) & MapCollisionFog) != 0;
}

// Runs the drawing with the batcher current, then flushes and ends it.
void drawWith(PuxImageBatcher* batcher, const std::function<void()>& drawing) {
    // Without a batcher the drawing still runs, and the current batcher is still ended.
    if (batcher != nullptr) batcher->makeCurrent();
    drawing();
    PuxImageBatcherEndCurrent();
}

// The collision marker's colour for a collision word; later rules win.
PuxColor collisionColour(uint32_t word) {
    // A word with both NoPath and Water is cyan, and NoDrop with NoPath is purple. A word with
    // none of these bits stays clear, and the collision overlay skips clear markers.
    PuxColor colour = (word & MapCollisionNoPath) != 0 ? MapBlue : MapClear;
    if ((word & MapCollisionNoDrop) != 0) colour = MapOrange;
    if ((word & (MapCollisionNoDrop | MapCollisionNoPath)) == (MapCollisionNoDrop | MapCollisionNoPath))
        colour = MapPurple;
    if ((word & MapCollisionGoHome) != 0) colour = MapPurple;
    if ((word & MapCollisionWater) != 0) colour = MapCyan;
    if ((word & MapCollisionWall) != 0) colour = MapOrangeRed;
    if ((word & MapCollisionNoLineOfSight) != 0) colour = MapOrangeRed;
    return colour;
}

} // namespace

void MapReleaseFogSprites() {
    for (PuxImage*& sprite : fogSprites)
        sprite = PuxRelease(sprite);
    fogSpritesLoaded = false;
}

// Collects the placed entities within the view widened by 2.5 tiles on each side. A view from x 10
// to 30 gives centre 20 and half width 12.5, so x 7.5 to 32.5 passes. Props are not collected
// because stage 1 draws them. The list is reused from frame to frame.
void Map::renderObjects(PuxRect view) {
    visibleObjects.reserve(100);
    visibleObjects.clear();
    const float x0 = view.origin.x, y0 = view.origin.y, x1 = view.corner.x, y1 = view.corner.y;
    const float cx = (x1 - x0) * 0.5f + x0;
    const float hx = (std::fabs(x1 - x0) + 5.0f) * 0.5f;
    const float cy = (y1 - y0) * 0.5f + y0;
    const float hy = (std::fabs(y1 - y0) + 5.0f) * 0.5f;
    for (Entity* entity : placedEntities) {
        if (entity == nullptr) continue;
        const PuxPoint p = entity->position;
        if (p.x >= cx - hx && p.x <= cx + hx && p.y >= cy - hy && p.y <= cy + hy)
            visibleObjects.push_back(entity);
    }
    // An empty list gives last -1, and the sort does nothing.
    sortVisibleObjects(0, int32_t(visibleObjects.size()) - 1);
}

// A quicksort into descending sort value, so objects with larger values are drawn first. Values at
// least the pivot (the last element) move to the front, then the pivot goes after them. The left
// part recurses and the right part loops, keeping recursion to one side. Equal values keep no set
// order.
void Map::sortVisibleObjects(int32_t first, int32_t last) {
    while (first < last) {
        const float pivot = visibleObjects[size_t(last)]->sortValue();
        int32_t front = first;
        for (int32_t i = first; i < last; i++) {
            if (visibleObjects[size_t(i)]->sortValue() >= pivot) {
                std::swap(visibleObjects[size_t(front)], visibleObjects[size_t(i)]);
                front++;
            }
        }
        std::swap(visibleObjects[size_t(front)], visibleObjects[size_t(last)]);
        sortVisibleObjects(first, front - 1);
        first = front + 1;
    }
}

// Draws the current map, which need not be this one, and draws nothing while no map is current.
// Stage 1 always comes before stage 2.
void Map::renderLayers(PuxRect view) {
    Map* current = Map::getCurrent();
    if (current == nullptr) return;
    current->renderStage(view, 1);
    current->renderStage(view, 2);
}

void Map::renderStage(PuxRect view, int32_t stage) {
    if (stage != 1 && stage != 2) return;
    // The view corners in tiles are truncated and widened by ViewMargin. Origin x 3.7 and corner x
    // 20.2 give cells from 1 up to, but not including, 22.
    const int32_t x0 = int32_t(view.origin.x) - ViewMargin;
    const int32_t x1 = int32_t(view.corner.x) + ViewMargin;
    const int32_t y0 = int32_t(view.origin.y) - ViewMargin;
    const int32_t y1 = int32_t(view.corner.y) + ViewMargin;

    // Stage 1 draws slot 0, then the props (which draw only in pass 2), then slots 1 to 4 over
    // them.
    if (stage == 1) {
        drawWith(tileBatcher, [&] { renderTilePasses(0, 0, x0, x1, y0, y1); });
        drawWith(objectBatcher, [&] {
            if (props != nullptr)
                for (MapProp* prop : *props)
                    prop->render(2);
        });
        drawWith(tileBatcher, [&] { renderTilePasses(1, 4, x0, x1, y0, y1); });
        return;
    }

    // Stage 2 draws the visible entities in pass 2 under slots 5 and 6. The slot-7 call draws no
    // tiles, only the collision and grid overlays.
    drawWith(objectBatcher, [&] {
        for (MapObject* object : visibleObjects)
            object->render(2);
    });
    drawWith(tileBatcher, [&] {
        renderTilePasses(5, 6, x0, x1, y0, y1);
        renderTilePasses(7, 7, x0, x1, y0, y1);
    });

    if (GameSettings.layerFlags[ShowTriggersFlag]) {
        PuxTransformState* transform = PuxGetTransformState();
        // Pushes only while the matrix stack has room, and pops only what it pushed.
        const bool pushed = transform->top < PuxMatrixStackDepth - 1;
        if (pushed) PuxMatrixStackPush();
        for (const MapTrigger& trigger : triggers) {
            // Enabled triggers are outlined in green and disabled ones in orange, from corner1 to
            // corner2 converted from tiles to pixels.
            const PuxColor colour = trigger.enabled != 0 ? MapGreen : MapOrange;
            const PuxPoint ll{trigger.corner1.x * MapTilePixels, trigger.corner1.y * MapTilePixels};
            const PuxPoint ur{trigger.corner2.x * MapTilePixels, trigger.corner2.y * MapTilePixels};
            PuxDrawLine(PuxPoint{ll.x, ll.y}, PuxPoint{ur.x, ll.y}, colour, 1);
            PuxDrawLine(PuxPoint{ur.x, ll.y}, PuxPoint{ur.x, ur.y}, colour, 1);
            PuxDrawLine(PuxPoint{ur.x, ur.y}, PuxPoint{ll.x, ur.y}, colour, 1);
            PuxDrawLine(PuxPoint{ll.x, ur.y}, PuxPoint{ll.x, ll.y}, colour, 1);
        }
        if (pushed) PuxMatrixStackPop();
    }

    // Effect instances, then the map emitters' particle systems.
    drawWith(objectBatcher, [&] { renderEffectsAndEmitters(); });

    drawWith(objectBatcher, [&] {
        for (MapObject* object : visibleObjects)
            object->render(3);
        // Pass 3 goes under the fog and pass 4 goes over it.
        if (fogShown()) drawFog(x0, x1, y0, y1);
        for (MapObject* object : visibleObjects)
            object->render(4);
    });
}

// Cached by the whole word, flip bits included, so each flip of a tile is its own image. The sheet
// is the last one in slot order, before the first empty slot, whose firstId is at most the id.
// With firstIds 1 and 257, 16 columns and id 300, this gives slot 1, n = 43 and origin (176, 32).
PuxImage* Map::tileImageForWord(uint32_t word) {
    auto cached = tileImageCache.find(word);
    if (cached != tileImageCache.end()) return cached->second;
    const uint32_t flips = word & 0xF0000000u;
    const auto tileId = int32_t(word & 0x0FFFFFFFu);
    int32_t found = -1;
    for (int32_t slot = 0; slot < MapTileSheetSlots && tileSheets[slot].image != nullptr; slot++) {
        if (tileSheets[slot].firstId <= tileId) found = slot;
    }
    // Not cached: an id below every firstId is looked up again each time it is drawn.
    if (found < 0) return nullptr;
    const MapTileSheet& sheet = tileSheets[found];
    // A sheet narrower than one tile has no columns to cut from.
    if (sheet.columns <= 0) return nullptr;
    const int32_t n = tileId - sheet.firstId;
    const PuxPoint origin{float((n % sheet.columns) * TilePixels), float((n / sheet.columns) * TilePixels)};
    PuxObject* made = sheet.image->subImage(origin, PuxPoint{float(TilePixels), float(TilePixels)}, false);
    if (made == nullptr || made->typeId() != PuxTypeImage) return nullptr;
    auto* image = static_cast<PuxImage*>(made);
    // A diagonal flip is drawn as a half turn: both ways.
    if ((flips & (MapTileFlipX | MapTileFlipDiagonal)) != 0) image->setFlipX(true);
    if ((flips & (MapTileFlipY | MapTileFlipDiagonal)) != 0) image->setFlipY(true);
    image->setCentered(false);
    // The cache keeps its own reference to the image.
    tileImageCache[word] = PuxRetain(image);
    return image;
}

// For each cell, resolveCell yields the map that holds it and its index there; that map's words
// sit at index × MapLayerSlots + slot. A slot whose layer flag is set is hidden, and a zero word
// is empty.
void Map::renderTilePasses(int32_t firstSlot, int32_t lastSlot, int32_t x0, int32_t x1, int32_t y0,
                           int32_t y1) {
    if (firstSlot != 7) {
        for (int32_t y = y0; y < y1; y++) {
            for (int32_t x = x0; x < x1; x++) {
                const PuxPoint cell{float(x), float(y)};
                int32_t index = 0;
                Map* holder = resolveCell(cell, &index);
                if (holder == nullptr || holder->tileWords == nullptr) continue;
                for (int32_t slot = firstSlot; slot <= lastSlot; slot++) {
                    if (slot < 0 || slot >= MapLayerSlots || GameSettings.layerFlags[slot]) continue;
                    uint32_t word = holder->tileWords[size_t(index) * MapLayerSlots + size_t(slot)];
                    if (word == 0) continue;
                    // The low 28 bits of an animated word index the holder's animation records.
                    // The record's current frame, or frame 0 when that is out of range, supplies
                    // the word that is drawn.
                    if ((word & 0xF0000000u) == MapAnimatedTileFlag) {
                        const auto record = int32_t(word & 0x0FFFFFFFu);
                        if (record >= holder->animatedTileCount) continue;
                        const MapAnimatedTile& animation = holder->animatedTiles[record];
                        const int32_t frame = animation.frame >= 0 && animation.frame < MapAnimationFrames
                                                  ? animation.frame
                                                  : 0;
                        word = uint32_t(animation.frames[frame]);
                        if (word == 0) continue;
                    }
                    PuxImage* image = holder->tileImageForWord(word);
                    if (image == nullptr) continue;
                    // Positions are truncated to whole pixels.
                    image->renderBatched(PuxPoint{float(int32_t(float(x) * MapTilePixels)),
                                                  float(int32_t(float(y) * MapTilePixels))});
                }
            }
        }
    }

    // Batched tiles are flushed before the overlays, which draw outside the batcher, so the
    // overlays land on top; the batcher resumes after them.
    PuxImageBatcherFlushCurrent();
    PuxImageBatcherSuspendCurrent();
    if (firstSlot == 7) {
        if (GameSettings.layerFlags[ShowCollisionFlag] && collisionMarker != nullptr) {
            for (int32_t y = y0; y < y1; y++) {
                for (int32_t x = x0; x < x1; x++) {
                    const uint32_t word = collisionAt(PuxPoint{float(x), float(y)});
                    // A word with no bit other than the outside bit gets no marker.
                    if ((word & ~MapCollisionOutside) == 0) continue;
                    const PuxPoint at{float(x) * MapTilePixels, float(y) * MapTilePixels};
                    // Bits 16 to 19 pick a quarter marker, drawn red at half alpha under the
                    // word's colour marker.
                    if (PuxImage* quarter = quarterMarkers[(word >> 16) & 0xF]) {
                        quarter->setColor(MapRed);
                        quarter->setAlpha(0.5f);
                        quarter->renderAt(at);
                    }
                    const PuxColor colour = collisionColour(word);
                    if (colour.a == 0) continue;
                    collisionMarker->setColor(colour);
                    collisionMarker->setAlpha(0.5f);
                    collisionMarker->renderAt(at);
                }
            }
        }
        if (GameSettings.layerFlags[ShowGridFlag]) {
            for (int32_t y = y0; y < y1; y++) {
                for (int32_t x = x0; x < x1; x++) {
                    const float px = float(x) * MapTilePixels, py = float(y) * MapTilePixels;
                    // Draws a 32-pixel cross centred on each cell's corner.
                    PuxDrawLine(PuxPoint{px - 16, py}, PuxPoint{px + 16, py}, MapRed, 1);
                    PuxDrawLine(PuxPoint{px, py - 16}, PuxPoint{px, py + 16}, MapRed, 1);
                }
            }
        }
    }
    PuxImageBatcherResumeCurrent();
}

PuxImage* Map::fogSpriteAt(int32_t x, int32_t y) {
    if (!isFogged(this, x, y)) return nullptr;
    loadFogSprites();
    // The neighbour at y + 1 gives 8, y − 1 gives 4, x − 1 gives 2 and x + 1 gives 1. Fog at y + 1
    // and x + 1 gives 9, FogCornerX; fog all round gives 15, FogFull. A lone fogged cell gives 0
    // and is not drawn.
    const int32_t key = (isFogged(this, x, y + 1) ? 8 : 0) | (isFogged(this, x, y - 1) ? 4 : 0) |
                        (isFogged(this, x - 1, y) ? 2 : 0) | (isFogged(this, x + 1, y) ? 1 : 0);
    const FogSprite sprite = FogTable[key];
    return sprite == FogNone ? nullptr : fogSprites[sprite];
}

// Fog shows while a reveal has set fogOn, the hide flag is off, and either the camera is attached
// or there is no scene.
bool Map::fogShown() const {
    if (fogOn == 0 || GameSettings.layerFlags[HideLineOfSightFlag]) return false;
    return CurrentGameScene == nullptr || !CurrentGameScene->cameraDetached;
}

void Map::drawFog(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; y++) {
        for (int32_t x = x0; x < x1; x++) {
            if (PuxImage* sprite = fogSpriteAt(x, y))
                sprite->renderAt(PuxPoint{float(x) * MapTilePixels, float(y) * MapTilePixels});
        }
    }
}

// Casts a ray from the point to each cell on the square's edge. Radius 3 at x 5 sends rays to x 2
// up to 7 on the rows at y ± 3, and likewise along the columns at x ± 3. A count of 0 also sets
// fogOn to 0.
void Map::revealFog(PuxPoint point, int32_t radius, int32_t count) {
    fogOn = count != 0 ? 1 : 0;
    // The viewer's own cell: the rays step away before they clear, so it is cleared here, in the
    // collision word as well as in the slot-7 tile word. A count below 1 lets no ray past its
    // first step, and reveals this cell no more than the rest.
    clearLayerBits(7, point, MapCollisionFog);
    if (count > 0) setCollisionBits(MapCollisionFog, point, false);
    const auto r = float(radius);
    for (auto x = int32_t(point.x - r); float(x) < point.x + r; x++) {
        revealFogRay(point, PuxPoint{float(x), point.y + r}, count, MapCollisionWall);
        revealFogRay(point, PuxPoint{float(x), point.y - r}, count, MapCollisionWall);
    }
    for (auto y = int32_t(point.y - r); float(y) < point.y + r; y++) {
        revealFogRay(point, PuxPoint{point.x + r, float(y)}, count, MapCollisionWall);
        revealFogRay(point, PuxPoint{point.x - r, float(y)}, count, MapCollisionWall);
    }
}

// Steps one cell at a time on the axis whose progress ratio is smaller, taking y on a tie, so dx 3
// and dy 1 step x, y, x, x. Each cell reached loses its fog bit. A wall or no-sight cell is
// revealed and ends the ray, while outside cells and cells matching the mask add to blocked.
void Map::revealFogRay(PuxPoint from, PuxPoint to, int32_t count, uint32_t mask) {
    const auto dx = int32_t(to.x - from.x);
    const auto dy = int32_t(to.y - from.y);
    const float sx = dx > 0 ? 1.0f : -1.0f;
    const float sy = dy > 0 ? 1.0f : -1.0f;
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(dy);
    PuxPoint cell = from;
    int32_t blocked = 0;
    int32_t i = 0;
    int32_t j = 0;
    while (ax > i || ay > j) {
        const float xRatio = ax == 0 ? INFINITY : (float(i) + 0.5f) / float(ax);
        const float yRatio = ay == 0 ? INFINITY : (float(j) + 0.5f) / float(ay);
        const bool stepX = yRatio > xRatio;
        if (stepX)
            cell.x += sx;
        else
            cell.y += sy;
        // Checked after moving. With count 0 the ray stops before clearing any cell; with count 1
        // the first blocked cell is still cleared, but the next step stops.
        if (blocked >= count) return;
        const uint32_t word = collisionAt(cell);
        if ((word & (MapCollisionWall | MapCollisionNoLineOfSight)) != 0) {
            setCollisionBits(MapCollisionFog, cell, false);
            return;
        }
        if ((word & MapCollisionOutside) != 0 || (word & mask) != 0) blocked++;
        if (stepX)
            i++;
        else
            j++;
        setCollisionBits(MapCollisionFog, cell, false);
    }
}

// Clears both batchers and skips any that are null.
void Map::clearDebugLayers() {
    if (objectBatcher != nullptr) objectBatcher->clear();
    if (tileBatcher != nullptr) tileBatcher->clear();
}

// Map: one level of the game world, a rectangle of 16 × 16-pixel tiles with eight tile layers, a
// collision word per cell, its tile sheets and everything placed on it; or a world of up to 256
// chunk maps of 64 × 64 tiles that answers tile queries from the right chunk. Maps live in a
// process-wide registry by id and are bound to script tables; one of them is the current map.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"
#include "game/world/LightingZone.h"
#include "game/world/MapTrigger.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class Effect;
class EffectInstance;
class Emitter;
class Entity;
class GridMarker;
class MapObject;
class MapProp;
class PuxDictionary;
class PuxImage;
class PuxImageBatcher;
class PuxString;
template <class T>
class PuxArray;
template <class T>
class PuxList;

constexpr int32_t MapTileSheetSlots = 10;
constexpr int32_t MapMaxAnimatedTiles = 500;
constexpr int32_t MapAnimationFrames = 32;
constexpr int32_t MapQuarterMarkers = 16;
constexpr int32_t MapMaxChunks = 256;
constexpr int32_t MapChunksPerRow = 16;
constexpr int32_t MapChunkTiles = 64;
constexpr int32_t MapLayerSlots = 8;
constexpr float MapTilePixels = 16.0f;
constexpr int32_t MapFirstId = 4000000;

// Tile words: the flip flags of the map file and the mark of an animated-tile word.
constexpr uint32_t MapTileFlipX = 0x80000000u;
constexpr uint32_t MapTileFlipY = 0x40000000u;
constexpr uint32_t MapTileFlipDiagonal = 0x20000000u;
constexpr uint32_t MapTileIdMask = 0x1FFFFFFFu;
constexpr uint32_t MapAnimatedTileFlag = 0x10000000u;

// Collision word bits.
constexpr uint32_t MapCollisionNoDrop = 0x2;
constexpr uint32_t MapCollisionNoPath = 0x4;
constexpr uint32_t MapCollisionWater = 0x8;
constexpr uint32_t MapCollisionWall = 0x10;
constexpr uint32_t MapCollisionBridge = 0x20;
constexpr uint32_t MapCollisionDamage = 0x200;
constexpr uint32_t MapCollisionGoHome = 0x4000;
constexpr uint32_t MapCollisionNoLineOfSight = 0x8000;
constexpr uint32_t MapCollisionBlockTopRight = 0x10000;
constexpr uint32_t MapCollisionBlockBottomRight = 0x20000;
constexpr uint32_t MapCollisionBlockTopLeft = 0x40000;
constexpr uint32_t MapCollisionBlockBottomLeft = 0x80000;
constexpr uint32_t MapCollisionQuarterMask = 0xF0000;
constexpr uint32_t MapCollisionFog = 0x40000000u;
constexpr uint32_t MapCollisionOutside = 0x80000000u;

// What nearestOpenTile answers when no tile is open.
constexpr float MapNoOpenTile = -1234567936.0f;

struct MapTileSheet {
    // Retained; the slot is free while it is null.
    PuxImage* image;
    // Sheet width / tile width, truncated.
    int32_t columns;
    // Tile id of the sheet's first tile ("firstgid").
    int32_t firstId;
    int32_t spacing;
};

struct MapAnimatedTile {
    // The id whose tile words become this animation.
    int32_t tileId;
    int32_t frame;
    // Clock time (seconds) at which the next frame is due.
    float nextChange;
    // Tile ids of the frames; 0 ends the cycle.
    int32_t frames[MapAnimationFrames];
    float durations[MapAnimationFrames];
};

// An id counter: takes next, then advances; past maximum (unsigned) it restarts at wrap.
struct MapIdCounter {
    int32_t wrap;
    int32_t maximum;
    int32_t next;

    int32_t take();
};

// Where the scene's camera stands, in tiles; worlds step the animated tiles of the chunks around
// it. The game scene installs its own; without one, worlds step no animated tiles.
using MapCameraSource = PuxPoint (*)();

// The fog sprites are loaded once for the program on the first fog drawing; this lets them go
// (the next fog drawing loads them again).
void MapReleaseFogSprites();

class Map : public PuxObject {
public:
    // Map::construct: the defaults, the batchers and the marker images.
    explicit Map(PuxPoint size);
    // Tears the map down, then frees everything it still holds.
    ~Map() override;
    const char* className() override { return "Map"; }

    // --- Registry, current map and life cycle ---------------------------------------------
    // An empty, registered, bound map, optionally sharing a template's sheets, animations and
    // tile classes. Autoreleased; null (logged) for a size that is not finite, not positive or
    // above MapMaxCells, and when memory runs out.
    static Map* create(PuxPoint size, Map* templateMap);
    // Registers the map: its new id, or 0 (null, or already registered).
    static int32_t assignId(Map* map);
    static Map* findById(int32_t id);
    // The first registered map, in id order, of that name; an empty or null name finds none.
    static Map* findByName(PuxString* name);
    static void forEach(const std::function<void(Map*)>& callback);
    static void deleteById(int32_t id);
    static void deleteAll();
    static Map* getCurrent();
    // Walks the tiles from start to end on the current map (the start tile untested, the end
    // tile tested); false when a word is negative or shares a bit with the mask.
    static bool hasLineOfSight(PuxPoint start, PuxPoint end, uint32_t blockerMask);
    static void setCurrent(Map* map);
    // The scene's camera position for the animated tiles of worlds; null removes it.
    static void setCameraSource(MapCameraSource source);

    Sprig::Value* scriptValue();
    void setScriptValue(const Sprig::Value* value);
    void setName(PuxString* newName);
    void teardown();

    // --- Entities (MapEntities.cpp) ---------------------------------------------------------
    // Moves the entity onto this map (off its old one); it is linked on the grid when placed.
    void addEntity(Entity* entity);
    // Takes the entity off the entity list (dropping the list's reference) and out of the grid.
    void removeEntity(Entity* entity);
    // Takes the entity out of its grid cell and out of the placed entities.
    void unlinkEntity(Entity* entity);
    // The entity is updated first from the next update on.
    void moveToFrontOfUpdate(Entity* entity);

    // --- Triggers (MapTriggers.cpp) ---------------------------------------------------------
    // Stores the record, enabled, under the next trigger id, taking over its name and the
    // external reference of its table; returns the id. Pointers to stored triggers stay valid
    // only until the next trigger is added or the map is torn down.
    int32_t addTrigger(MapTrigger record);
    // The first enabled trigger whose rectangle (edges included, either corner order) holds the
    // point.
    MapTrigger* triggerAt(PuxPoint point);
    // The first trigger with the id, enabled or not.
    MapTrigger* triggerById(int32_t triggerId);
    MapTrigger* triggerByName(PuxString* triggerName);
    // Sets enabled on every trigger of that name.
    void setTriggerEnabled(PuxString* triggerName, int32_t value);

    // --- Prefabs (MapPrefabs.cpp) --------------------------------------------------------------
    // Copies the prefab region of the other map (tile words, collision bits ORed, its objects
    // announced to the scripts) to the prefab cursor, then moves the cursor up by its height.
    // Status 0; an unknown prefab is logged and changes nothing.
    PuxObject* addPrefab(Map* prefabMap, int32_t prefabId);

    // --- Effects, emitters and props (MapEffects.cpp) -----------------------------------------
    // Plays the effect at the point (tiles), tinted by the 0xAARRGGBB colour; the instance's id,
    // or 0.
    int32_t startEffect(Effect* effect, PuxPoint point, int32_t loops, uint32_t colour);
    EffectInstance* findEffectInstance(int32_t instanceId);
    void moveEffect(int32_t instanceId, PuxPoint point);
    // Glides the instance to the target (tiles); flags bit 0 turns it toward the target first.
    // The instance ends when it arrives.
    void moveEffectFromTo(int32_t instanceId, PuxPoint target, int32_t easing, float duration, int32_t flags);
    void endEffect(int32_t instanceId);
    // A fixed emitter of the emitter file at the point (tiles); its id, or 0.
    int32_t startEmitter(PuxString* emitterName, PuxPoint point, int32_t angle);
    // An emitter that travels from one point to the other (tiles) and stops emitting there; its
    // id, or 0.
    int32_t moveEmitterFromTo(PuxString* emitterName, PuxPoint from, PuxPoint to, int32_t easing,
                              float duration);
    Emitter* findEmitter(int32_t emitterId);
    void moveEmitter(int32_t emitterId, PuxPoint point);
    // With the now flag the emitter goes at once; without, it stops emitting and the update drops
    // it once its particles are gone. Answers 0.
    int32_t endEmitter(int32_t emitterId, int32_t nowFlag);
    // Places a prop of "gamesheet" ("image" or "image/shadow") at the position (tiles), flipped
    // with flags bit 0. Status 0, or 1 when the image cannot be loaded.
    PuxObject* addProp(const char* imageName, PuxPoint position, int32_t flags);
    // The object pass's effect instances, then the emitters' particle systems in map space.
    void renderEffectsAndEmitters();
    // The update's effect step: finished instances leave the list, the others advance.
    void updateEffectInstances(float dt);

    void update(float dt);

    // --- Drawing, fog of war and lighting zones (MapRender.cpp, LightingZone.cpp) ------------
    // The view rectangles are in tiles: origin (x0, y0), corner (x1, y1).
    // Collects the placed entities around the view and sorts them front to back.
    void renderObjects(PuxRect view);
    // Stage 1, then stage 2, of the current map.
    void renderLayers(PuxRect view);
    // Stage 1: slot 0, the props, slots 1 to 4. Stage 2: the visible objects, slots 5 and 6, the
    // debug views, the trigger outlines, effects, emitters, the fog. Other stages draw nothing.
    void renderStage(PuxRect view, int32_t stage);
    // Draws the cells x0 <= x < x1, y0 <= y < y1 of the slots; first slot 7 draws the debug views.
    void renderTilePasses(int32_t firstSlot, int32_t lastSlot, int32_t x0, int32_t x1, int32_t y0,
                          int32_t y1);
    void drawFog(int32_t x0, int32_t x1, int32_t y0, int32_t y1);
    // Fog drawing is on exactly when count is not 0; rays of the radius reveal the cells they
    // reach, stopping at walls, cells without line of sight and the count-th blocking cell.
    void revealFog(PuxPoint point, int32_t radius, int32_t count);
    void revealFogRay(PuxPoint from, PuxPoint to, int32_t count, uint32_t mask);
    // Drops the quads the two batchers collected without drawing them.
    void clearDebugLayers();
    // Chooses the scene lighting from the zone under the point (tiles).
    void updateLightingZone(PuxPoint point);
    // The fog sprite drawn over the fogged cell (null for none or an unfogged cell); loads the
    // sprites on first use.
    PuxImage* fogSpriteAt(int32_t x, int32_t y);
    // Whether stage 2 draws the fog now: the map's fog on, "hide_los" off, the camera attached.
    bool fogShown() const;
    // The tile word's image for the cell's holder, built and cached on first use; null when no
    // tile sheet covers it.
    PuxImage* tileImageForWord(uint32_t word);
    // Sorts the visible objects by descending sort value (last-element pivot quicksort).
    void sortVisibleObjects(int32_t first, int32_t last);

    // --- Loading (the map file and world reader) --------------------------------------------
    static PuxObject* load(Map* world, const Sprig::Value* table, PuxString* fileName, int32_t createObjects,
                           PuxPoint pixelOffset, int32_t chunkNumber, PuxPoint worldSize);
    static PuxObject* readTiledMap(Map* map, Map* world, PuxDictionary* mapDictionary, int32_t createObjects,
                                   PuxPoint pixelOffset, int32_t chunkNumber, PuxPoint worldSize);
    static int32_t layerIndexForName(PuxString* layerName);
    uint32_t animatedTileWord(uint32_t tileId);
    PuxObject* addTileset(int32_t firstId, int32_t spacing, PuxString* textureName);
    void createObjects();

    // --- Tile words (slots 0 to 7; worlds forward to their chunks) ----------------------------
    uint32_t tileWordAt(int32_t slot, PuxPoint point);
    uint32_t getTile(int32_t slot, PuxPoint point);
    void setTileWordAt(int32_t slot, PuxPoint point, uint32_t word);
    void setTile(int32_t slot, PuxPoint point, uint32_t word);
    void orLayerBits(int32_t slot, PuxPoint point, uint32_t bits);
    void clearLayerBits(int32_t slot, PuxPoint point, uint32_t bits);
    void orTile(int32_t slot, PuxPoint point, uint32_t bits);
    void clearTile(int32_t slot, PuxPoint point, uint32_t bits);
    void fillLayer(int32_t slot, uint32_t word);

    // --- Collision words --------------------------------------------------------------------
    uint32_t collisionAt(PuxPoint point);
    void setCollisionBits(uint32_t bits, PuxPoint point, bool set);
    bool isOutOfBounds(PuxPoint point) const;

    // --- Grid cells and queries -------------------------------------------------------------
    GridMarker* cellAt(PuxPoint point);
    void linkOnGrid(MapObject* object);
    void renderCellsInRect(int32_t pass, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
    // Every live entity whose size s and distance d from the point meet s² + R² ≥ d², in update
    // order; stops when a call tears the map down.
    void findEntities(PuxPoint point, float radius, const std::function<void(Entity*)>& callback);
    // Of the live entities with 2s × 2R ≥ d², the one drawn in front (see MapEntities.cpp).
    Entity* entityNear(PuxPoint point, float radius, Entity* excluded);
    PuxPoint nearestOpenTile(PuxPoint point, uint32_t mask);
    PuxPoint nearestOpenTileToward(PuxPoint origin, PuxPoint target, int32_t radius, uint32_t mask);
    // A new 15 × 15 sub-image of the tile's sheet, an error object, or null.
    PuxObject* tileImage(int32_t tileId);

    // --- Cell indexing ----------------------------------------------------------------------
    // The cell of a single map, -1 outside.
    int32_t cellIndex(PuxPoint point) const;
    // The map that holds the point's cell (this one, or a world's chunk) and the cell's index
    // there; null outside.
    Map* resolveCell(PuxPoint point, int32_t* index);
    // The chunk slot of a world for a point, without bounds or slot tests.
    int32_t chunkIndex(PuxPoint point) const;
    // The cell of a point inside its chunk.
    static int32_t chunkCellIndex(PuxPoint point);
    // The grid index (not flipped), -1 outside.
    int32_t gridIndex(PuxPoint point) const;

    // Fields, in the order of the map's layout.
    uint8_t tornDown;
    // The bound table (tag 518), holding an external reference.
    Sprig::Value boundValue;
    // Tile id without flip bits → class word.
    std::unordered_map<int32_t, uint32_t> tileClasses;
    // Tile word → retained sub-image.
    std::unordered_map<uint32_t, PuxImage*> tileImageCache;
    MapTileSheet tileSheets[MapTileSheetSlots];
    int32_t animatedTileCount;
    MapAnimatedTile animatedTiles[MapMaxAnimatedTiles];
    // W × H words.
    uint32_t* collisionWords;
    // W × H × 8 words; layer L of cell c is entry c × 8 + L.
    uint32_t* tileWords;
    PuxPoint tileSize;
    // Width and height in tiles.
    PuxPoint size;
    int32_t chunkNumber;
    PuxImageBatcher* objectBatcher;
    PuxImageBatcher* tileBatcher;
    PuxImage* collisionMarker;
    PuxImage* quarterMarkers[MapQuarterMarkers];
    // Update and search order; each node holds a reference. Made with the first entity.
    PuxList<Entity*>* entities;
    // The same entities in order of arrival, without references.
    std::vector<Entity*> placedEntities;
    std::vector<MapObject*> visibleObjects;
    // Made with the first effect instance and the first prop.
    PuxList<EffectInstance*>* effectInstances;
    PuxList<MapProp*>* props;
    PuxList<Emitter*>* emitters;
    // World maps only; each slot holds a reference.
    Map* chunks[MapMaxChunks];
    // Both 64 once set, -1 while unset.
    PuxPoint chunkSize;
    uint8_t isWorld;
    // For a chunk: the world tile coordinates of its bottom-left corner.
    PuxPoint chunkOrigin;
    // Object dictionaries read from the file, waiting for createObjects.
    PuxArray<PuxDictionary*>* objects;
    // Prefab dictionaries by id, retained.
    std::unordered_map<int32_t, PuxDictionary*> prefabs;
    PuxPoint prefabCursor;
    MapIdCounter emitterIds;
    MapIdCounter triggerIds;
    std::vector<MapTrigger> triggers;
    uint8_t fogOn;
    std::vector<LightingZone> lightingZones;
    // 0 none, -1 until the next evaluation.
    int32_t currentLightingZone;
    MapDefaultLighting defaultLighting;
    // W × H cell heads; null for chunks.
    std::vector<GridMarker>* gridCells;
    // Registry id; 0 until registered.
    int32_t id;
    // File name without extension, retained.
    PuxString* name;

private:
    bool hasCell(PuxPoint point) const;
    uint32_t* tileWordPointer(int32_t slot, PuxPoint point);
    uint32_t* collisionWordPointer(PuxPoint point);
    bool isOpen(PuxPoint point, uint32_t mask);
    void stepAnimatedTiles(double clock);
    // The entities' part of the update; false when the map was torn down on the way.
    bool updateEntities(float dt, Map* noted);
};

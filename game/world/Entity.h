// Entity: the script-driven actor of the game world. Each entity is bound to one script table
// (scripts only ever see the table, which carries the entity's id under "_id"), is registered by
// id in a process-wide registry, stands on a map and is updated by it every frame. This header
// holds the whole class: the registry and life cycle (Entity.cpp, EntityRegistry.cpp), movement
// and collision (EntityMovement.cpp, EntityCollision.cpp), path finding (EntityPath.cpp), and the
// looks and their drawing (EntityAppearance.cpp).
#pragma once

#include "engine/foundation/PuxPoint.h"
#include "game/world/MapObject.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>
#include <functional>
#include <vector>

class AStar;
class Effect;
class EffectInstance;
class GameImage;
class PuxAnimatedSprite;
class PuxDictionary;
class PuxImage;
class PuxMotor;
class PuxParticleSystem;
class PuxString;
template <class T>
class PuxList;

constexpr int32_t EntityLayerCount = 5;
// The layer that holds the costume's main sprite.
constexpr int32_t EntityMainLayer = 2;
constexpr int32_t EntityEffectSlots = 5;
constexpr int32_t EntityAttachmentSlots = 9;
constexpr int32_t EntityFirstId = 5000000;
// setEffectOffset's angle that keeps the current one.
constexpr int32_t EntityKeepEffectAngle = -12345;

// Direction bits of the game world.
constexpr int32_t EntityDirectionRight = 1;
constexpr int32_t EntityDirectionLeft = 2;
constexpr int32_t EntityDirectionFront = 4;
constexpr int32_t EntityDirectionBack = 8;

// Type bit of the movers that slide around tile corners (and may use swept collision).
constexpr uint32_t EntityTypeSliding = 0x100000;
// Move time of a move that only a new command or a collision ends.
constexpr float EntityEndlessMove = -9999.0f;
// The motor slots, in order.
enum EntityMotorSlot : int32_t {
    EntityMotorScale = 0,
    EntityMotorRenderOffset = 1,
    EntityMotorAlpha = 2,
    EntityMotorRotation = 3,
    EntityMotorCount = 4,
};

// A particle emitter attached to an entity; it follows the entity at its offset.
class EntityEmitter : public PuxObject {
public:
    ~EntityEmitter() override;
    const char* className() override { return "EntityEmitter"; }

    int32_t id = 0;
    // Offset from the entity's position, in pixels.
    float offsetX = 0;
    float offsetY = 0;
    // Retained.
    PuxParticleSystem* particleSystem = nullptr;
};

// Wrap value, maximum and next value of an id counter; past the maximum it restarts at the wrap.
struct EntityIdCounter {
    int32_t wrap;
    int32_t maximum;
    int32_t next;

    int32_t take();
};

class Entity : public MapObject {
public:
    // Entity::construct: the defaults and the empty emitter list.
    Entity();
    // The destruction: tells the table ("receiveDelete") while it is still bound, then lets go
    // of everything the entity holds and leaves its grid cell.
    ~Entity() override;
    const char* className() override { return "Entity"; }

    // --- Creation and the registry (Entity.cpp, EntityRegistry.cpp) ----------------------------
    // The creation path of the "createEntity" native: a new entity bound to the table, with its
    // type bits (and collision bits when given), registered, its id written to the table under
    // "_id" and the key as its name and under "_key"; then the root table's "_receiveCreate" is
    // called with the table. The registry keeps the entity; null when the table is no table.
    static Entity* create(const Sprig::Value& table, PuxString* key, uint32_t typeBits,
                          const uint32_t* collisionBitsOrNull);
    // Gives the entity the next id and enters it in the registry (retained). 0 for null or an
    // entity that already has an id.
    static int32_t assignId(Entity* entity);
    static Entity* findById(int32_t id);
    static Entity* findByName(PuxString* name);
    // Calls the callback for every registered entity in id order; returns how many.
    static int32_t forEachLive(const std::function<void(Entity*)>& callback);
    // Releases the entity registered under the id and erases its entry.
    static void unregisterId(int32_t id);
    // Releases the entities marked removed (taking them off the current map first).
    static void purgeRemoved();
    // Releases every registered entity that stands on no map, then prints the registry's size.
    static void purgeUnplaced();
    // Releases every registered entity and starts the ids again (the game's restart).
    static void clearRegistry();

    Sprig::Value* scriptValue();
    void setScriptValue(const Sprig::Value* value);
    // Both relink the entity in its map's grid.
    void setPosition(PuxPoint point);
    void setZSort(float value);
    // Marks the entity removed and disabled and drops its looks; the next purge releases it.
    void remove();
    bool isSleeping() const;

    // --- Movement and the per-frame update (EntityMovement.cpp, EntityCollision.cpp) --------
    int32_t moveTo(PuxPoint point);
    int32_t headToward(PuxPoint point);
    int32_t moveVector(PuxPoint vector, float time);
    int32_t moveDirection(int32_t directionBits, float time);
    int32_t setMovement(PuxPoint vector, float time);
    // Places the entity at the centre of the tile.
    int32_t putAt(PuxPoint tile);
    void knockback(PuxPoint source, float force);
    void faceDirection(int32_t direction);
    // Direction 0 means the current facing.
    void playStandFacing(int32_t direction);
    void playWalkFacing(int32_t direction);
    // 1 when "receiveStep" was called.
    int32_t step();
    // Steps every entity of the current map except the one given; the sum of their steps.
    static int32_t stepAll(Entity* skip);
    void update(float dt) override;
    // True when the other entity blocks this mover.
    bool bumpCheck(Entity* other);
    // This frame's candidate position; collisionWord receives the word of what blocked (0 none).
    PuxPoint computeMove(float dt, uint32_t* collisionWord);
    PuxPoint moveWithGridCollision(float dt, uint32_t* collisionWord);
    PuxPoint moveWithSweptCollision(float dt, uint32_t* collisionWord);
    PuxPoint castAndSlide(PuxPoint start, PuxPoint firstDirection, PuxPoint direction, float distance,
                          uint32_t* collisionWord);
    // Distance along the ray to the tile's rounded shape (+infinity when the tile does not block);
    // normal receives the unit normal of the edge hit.
    float tileShapeDistance(PuxPoint point, PuxPoint direction, PuxPoint tile, float radius,
                            PuxPoint* normal);
    void updateTriggers();
    // The trigger test at the points a long move went through, then at the entity's place.
    void updateTriggersAlong(PuxPoint from);
    bool updateTriggersAt(PuxPoint point);

    // --- Path finding (EntityPath.cpp) ----------------------------------------------------------
    bool pathPassable(PuxPoint from, PuxPoint to);
    void pathTo(PuxPoint goal, int32_t limit);
    void stepPathSearch();
    // Takes ownership of the points; null or empty changes nothing but ends the search.
    void followPath(std::vector<PuxPoint>* points);
    int32_t nextWaypoint();
    void stopPathing();
    // The current map's collision word at the tile is outside, or shares a bit with the mask.
    static bool isTileBlocked(PuxPoint tile, uint32_t mask);

    // --- Appearance and drawing (EntityAppearance.cpp) ------------------------------------------
    // The operations that answer a status object give the shared ok status, the shared error
    // status, or an error carrying its message.
    // Loads an animation file into a layer (0-4): "<file>.json", its frames named after the file,
    // from the sheet "<file>" when "<file>.png" exists, else from the given sheet (or the file's
    // own). A file written "sheet:file" names its sheet. All three names null empty the layer.
    PuxObject* setCostume(int32_t layer, PuxString* costumeName, PuxString* sheetName, PuxString* fileName);
    // The main layer becomes one sheet image ("sheet:image" names its sheet); the costume goes.
    PuxObject* setImage(PuxString* sheetName, PuxString* imageName);
    // The main layer shows a scene image (its node with its children's nodes).
    PuxObject* setImageById(int32_t imageId);
    // The main layer shows a tile of the current map.
    PuxObject* setImageByTid(int32_t tileId);
    // Plays a named animation on a layer; direction 0 means the facing. "*name" always loops,
    // "-name" plays nothing; a name the sprite lacks gets the direction's suffix ("walk_left").
    // The remap renames the name before and after the suffix, and the suffix itself.
    PuxObject* playAnimation(int32_t layer, PuxString* animationName, bool looping, int32_t direction);
    // Stops the entity and plays the stand animation (null name: "stand") toward the direction
    // (0: the facing), which becomes the facing; the path is dropped.
    void playStand(int32_t direction, PuxString* animationName, bool looping);
    // Merges the texts of the dictionary into the remap (an empty text removes its key); null
    // drops the remap. Unless keep is set, the stand or walk animation is played again.
    void setAnimationRemap(PuxDictionary* remap, bool keep);
    // Slots 0-8 (others are ignored). The image leaves the scene's own drawing, so that only the
    // entity draws it; the image the slot held before is deleted from the scene.
    void attachImage(int32_t slot, GameImage* image);
    void setRotation(float degrees);
    void setScale(float value);
    // Tweens of the colour's alpha, the rotation and the scale: the easing type in the low byte,
    // bit 0x100 loops; a closure given as the callback is called when the motor finishes.
    void alphaFromTo(int32_t easing, float duration, float from, float to, const Sprig::Value& callback);
    void rotateFromTo(int32_t easing, float duration, float from, float to, const Sprig::Value& callback);
    void scaleFromTo(int32_t easing, float duration, float from, float to, const Sprig::Value& callback);
    // Duration 0 sets the render offset (tiles) at once.
    void renderOffsetFromTo(int32_t easing, float duration, PuxPoint from, PuxPoint to);
    // A quarter-second swell of the drawing scale up to the amount; 0 or less ends it.
    void pulse(float amount);
    // Shows or hides a named layer of the main layer's costume; an error without a costume.
    PuxObject* setMainLayerVisible(PuxString* layerName, bool visible);
    bool isAnimating();
    // Draws the entity in one of the map's object passes: 2 the body (layers, effects and
    // attachments 0-2 in the entity's turned and scaled frame, then the emitters in map space),
    // 3 attachments 3-5, 4 attachments 6-8 and the debug path.
    void render(int32_t pass) override;
    // Draws the effect instances in slot order in pass 2 (other passes draw nothing); called by
    // render inside the body's drawing frame (translated, scaled and turned), before the
    // attachments.
    void renderEffects(int32_t pass);
    // Draws the emitters' particle systems in list order; their particles live in map space, so
    // render calls this after leaving the body's drawing frame.
    void renderEmitters();

    // --- Effects and emitters (EntityEffects.cpp) ---------------------------------------------
    // Plays the effect in the first free of the five slots, tinted by the 0xAARRGGBB colour; the
    // instance's id, or 0 when every slot is taken.
    int32_t addEffect(Effect* effect, int32_t loops, uint32_t colour);
    void setEffectColor(int32_t instanceId, PuxColor colour);
    // Offset in tiles; EntityKeepEffectAngle keeps the current fixed angle.
    void setEffectOffset(int32_t instanceId, PuxPoint offset, int32_t angle, float scale);
    // Releases the instances with the id (-1: all) and clears their slots.
    void endEffect(int32_t instanceId);
    // Attaches the particle system of the emitter file at the offset (tiles); its id, or 0.
    int32_t addEmitter(PuxString* emitterName, PuxPoint offset);
    // Id -1 means all, 0 nothing. With the delete flag the emitters go at once; without, they
    // stop emitting and leave once their particles are gone.
    void endEmitter(int32_t emitterId, bool deleteNow);
    // 1 when an emitter with the id was restarted, else 0.
    int32_t restartEmitter(int32_t emitterId);
    // The update's effect step: finished instances leave their slots, the others advance.
    void updateEffects(float dt);

    // --- Spatial queries (EntityQueries.cpp) ---------------------------------------------------
    // Angles are degrees from +y toward +x (0 back, 90 right, 180 front, 270 left). A query's bits
    // match entities' type bits; bit EntityQueryIncludeFogged is a flag that also admits entities
    // standing on fogged tiles. The queries visit the current map's entities in list order.
    // Every eligible entity inside the cone and in sight of the origin; the number of calls.
    static int32_t findForward(PuxPoint origin, int32_t direction, float distance, int32_t cone,
                               uint32_t bits, const std::function<void(Entity*)>& callback);
    // The nearest eligible entity inside the cone, whether in sight or not; null for none.
    static Entity* findForwardNearest(PuxPoint origin, int32_t direction, float distance, int32_t cone,
                                      uint32_t bits);
    // As findForward, the entities appended to the vector and sorted by distance; the count.
    static int32_t findForwardSorted(PuxPoint origin, int32_t direction, float distance, int32_t cone,
                                     uint32_t bits, std::vector<Entity*>* found);
    // The first enabled entity sharing a bit with the bits one tile right, left, up or down.
    static Entity* findAdjacent(Entity* entity, uint32_t bits);
    // Walks from the entity one step at a time in the direction bits until a tile with a collision
    // word, or until the callback (a closure) answers non-zero for an entity met; that point. A
    // direction that gives no step answers the start point.
    static PuxPoint findInDirection(Entity* entity, int32_t directionBits, const Sprig::Value& callback);
    bool hasLineOfSightTo(PuxPoint point, uint32_t blockerMask);
    // Entities in the angle range (from == to: all round) and distance band, in sight of the origin.
    static void sweep(PuxPoint origin, float fromAngle, float toAngle, float minDistance, float maxDistance,
                      uint32_t bits, const std::function<void(Entity*)>& callback);

    // Fields, in the order of the entity's layout.
    // The bound table; holds an external reference while bound.
    Sprig::Value boundValue;
    // Retained; layer 2 is the main sprite.
    PuxAnimatedSprite* layers[EntityLayerCount];
    // Name of the animation last played on each layer, retained.
    PuxString* layerAnimations[EntityLayerCount];
    // Optional renaming of animation names, retained.
    PuxDictionary* animationRemap;
    // What the main layer was loaded from, retained.
    PuxString* costumeSheet;
    PuxString* costumeName;
    PuxString* costumeFile;
    // Retained.
    EffectInstance* effects[EntityEffectSlots];
    // In attachment order; each node holds a reference.
    PuxList<EntityEmitter*>* emitters;
    // Scene images drawn with the entity, retained.
    GameImage* attachments[EntityAttachmentSlots];
    EntityIdCounter emitterIds;
    uint8_t hasCostume;
    uint8_t mainLayerIsImage;
    float scale;
    // Degrees.
    float rotation;
    float pulseScale;
    // Indexed by EntityMotorSlot, retained.
    PuxMotor* motors[EntityMotorCount];
    // Tiles.
    PuxPoint renderOffset;
    uint8_t removed;
    int32_t disabled;
    uint8_t noDelete;
    uint8_t awake;
    // Tiles; 0 means the entity never sleeps.
    int32_t wakeRadius;
    uint8_t collideWhilePathing;
    // Seconds until step may fire again.
    float stepCooldown;
    // A direction bit.
    int32_t facing;
    int32_t facingDirty;
    // What blocks this entity: tested against collision words and other entities' type bits.
    uint32_t collisionBits;
    // What this entity is.
    uint32_t typeBits;
    // Seconds of movement left; EntityEndlessMove for endless.
    float moveTime;
    // Tiles per second per unit of vector.
    float speed;
    // Tint of the layers; its alpha is the entity's alpha.
    PuxColor colour;
    // Collision radius in tiles.
    float size;
    PuxPoint vector;
    uint8_t hasMoved;
    float knockbackTimer;
    // The trigger the entity stands in, 0 for none.
    int32_t triggerId;
    // Advanced by putAt, so that the update sees a placement made by a callback.
    int32_t moveCounter;
    // Frames until the stand animation plays after stopping.
    int32_t standCountdown;
    // 0 not looked up, 1 the table has "receiveCollide", -1 it has none.
    int32_t collideCallbackState;
    // 1 selects swept collision for sliding movers.
    int32_t collisionMode;
    uint8_t noMoveCallback;
    // Owned; tile centres.
    std::vector<PuxPoint>* path;
    std::vector<PuxPoint>* debugPath;
    PuxPoint pathEnd;
    PuxPoint waypoint;
    int32_t pathIndex;
    uint8_t showDebugPathing;
    // Owned; made by the first search.
    AStar* pathSearch;
    // Retained.
    PuxImage* debugMarker;
    // Registry id; 0 until assignId.
    int32_t id;

private:
    void releaseLooks();
};

// Bit of a query's bits that admits entities on fogged tiles; it is no type bit.
constexpr uint32_t EntityQueryIncludeFogged = 0x40000000;
// The angle from a to b in degrees 0-360, measured from +y toward +x.
float GameAngleBetween(PuxPoint a, PuxPoint b);

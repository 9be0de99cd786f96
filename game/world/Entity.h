// Entity: the script-driven actor of the game world. Each entity is bound to one script table
// (scripts only ever see the table, which carries the entity's id under "_id"), is registered by
// id in a process-wide registry, stands on a map and is updated by it every frame. This header
// holds the whole class: the registry and life cycle (Entity.cpp, EntityRegistry.cpp), movement
// and collision (EntityMovement.cpp, EntityCollision.cpp) and path finding (EntityPath.cpp).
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
// The renderEffects pass that draws the emitters.
constexpr int32_t EntityEmitterPass = -2;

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

    // --- Appearance and drawing (Entity.cpp until costumes exist) ----------------------------
    // Plays a named animation on a layer; direction 0 means the facing. A status object.
    PuxObject* playAnimation(int32_t layer, PuxString* animationName, bool looping, int32_t direction);
    void render(int32_t pass) override;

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
    // Pass 2 draws the effect instances (in the entity's drawing frame); EntityEmitterPass draws
    // the emitters' particle systems (in map space).
    void renderEffects(int32_t pass);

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

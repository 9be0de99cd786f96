// The entity natives: creation, looks, effects, emitters and the forward queries, and the
// family's registration.
#include "game/bindings/GameEntityNatives.h"
#include "game/bindings/GameNativeConventions.h"
#include "game/bindings/GameNativeFamilies.h"

#include "game/GameScene.h"
#include "game/ScriptKeys.h"
#include "game/world/Effect.h"
#include "game/world/Entity.h"
#include "game/world/GameEntityFromStack.h"
#include "game/world/GameMapFromStack.h"
#include "game/world/Map.h"

#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cmath>
#include <vector>

namespace {

// A cone the forward queries use when the argument is no number.
constexpr int32_t DefaultForwardCone = 90;

// The argument's integer when it reads as one, else the fallback.
int32_t intOr(Sprig::Thread* thread, int32_t index, int32_t fallback) {
    // The fallback is stored first, and the result of getInt is ignored, so whatever value is in
    // the slot when getInt returns is what the caller gets.
    int32_t value = fallback;
    Sprig::getInt(thread, index, &value);
    return value;
}

// This is the float counterpart of intOr and is seeded the same way. readForwardQuery uses it for
// the distance and entityKnockback uses it for the force.
float floatOr(Sprig::Thread* thread, int32_t index, float fallback) {
    float value = fallback;
    Sprig::getFloat(thread, index, &value);
    return value;
}

// Calls a function of the entity's table without arguments; the table is copied first, so that
// the call may do anything to the entity.
void callEntityTable(Entity* entity, const Sprig::Value& key) {
    const Sprig::Value table = entity->boundValue;
    PuxSprigCallMethod(nullptr, table, key);
}

// A costume or image load's status: an error becomes a script error that fails the call; success
// tells the entity's table ("receiveCostume").
int32_t finishLookChange(Sprig::Thread* thread, Entity* entity, PuxObject* status) {
    if (PuxIsError(status))
        return Sprig::threadError(thread, GameNativeErrorCode, "%s", PuxErrorMessage(status));
    // This line is reached only when loading succeeded, so the table hears receiveCostume after
    // the new look is in place. entityImage ends here too, so image changes are also reported as
    // receiveCostume.
    callEntityTable(entity, ScriptKey.receiveCostume);
    return 0;
}

// The callback of a tween: the sixth argument when given, which must then be a closure.
bool tweenCallback(Sprig::Thread* thread, int32_t count, Sprig::Value* callback) {
    *callback = Sprig::Value::makeNull();
    // Five arguments (entity, type, time, from, to) mean there is no callback, so the null stands
    // and the call succeeds.
    if (count < 6) return true;
    // With six arguments, index -1 is the sixth one. Any value there that isn't a closure makes
    // the caller report its usage error.
    if (!Sprig::isType(thread, -1, Sprig::TypeClosure)) return false;
    Sprig::getValue(thread, -1, callback);
    return true;
}

// The forward queries' arguments after the entity: (direction, distance, cone, bits). A point
// as direction stands for the angle of that vector.
struct ForwardQuery {
    // This comes from the entity's position, not from the arguments.
    PuxPoint origin;
    int32_t direction;
    float distance;
    // This is DefaultForwardCone when the third query argument doesn't read as an integer.
    int32_t cone;
    // The signed script integer is cast to unsigned, and it is 0 when it can't be read.
    uint32_t bits;
};

// The four query slots are read by fixed negative index, with the entity sitting at -5. Every
// caller is registered for exactly five arguments, so the indices line up. For example, (e, 180,
// 64.0, 45, 3) gives direction 180, distance 64, cone 45 and bits 3.
ForwardQuery readForwardQuery(Sprig::Thread* thread, const Entity* entity) {
    ForwardQuery query{};
    query.origin = entity->position;
    if (Sprig::isType(thread, -4, Sprig::TypePoint)) {
        // A non-finite angle becomes 0. The cast truncates toward zero, so 89.9 becomes 89.
        const float angle = GameAngleBetween(PuxPoint(0, 0), Sprig::argPoint(thread, -4));
        query.direction = std::isfinite(angle) ? static_cast<int32_t>(angle) : 0;
    } else {
        // When the slot holds neither a point nor an integer, argInt's default of 0 is the
        // direction.
        query.direction = Sprig::argInt(thread, -4, 0);
    }
    query.distance = floatOr(thread, -3, 0.0f);
    query.cone = intOr(thread, -2, DefaultForwardCone);
    query.bits = static_cast<uint32_t>(intOr(thread, -1, 0));
    return query;
}

} // namespace

namespace GameEntityNatives {

// The arguments are counted from the bottom of the frame: the table is at -count and the key just
// above it. With three arguments the table is at -3, the key at -2 and the type at -1. A fourth
// argument shifts each of them down by one.
int32_t createEntity(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t first = -count;
    // The key is fetched before the table is checked, and a null from either one gives the usage
    // error.
    Sprig::String* key = Sprig::argStringObject(thread, first + 1);
    if (Sprig::argTable(thread, first) == nullptr || key == nullptr)
        return GameUsageError(thread, "createEntity(table, key, type[, collision_bits])");
    Sprig::Value table{};
    Sprig::getValue(thread, first, &table);
    // The type bits default to 0 through argInt, and the value is reinterpreted as unsigned.
    const auto typeBits = static_cast<uint32_t>(Sprig::argInt(thread, first + 2, 0));
    uint32_t collisionBits = 0;
    // Collision bits are read only with a fourth argument. Entity::create then gets a pointer to
    // them, or nullptr when the argument is absent, so an explicit 0 stays distinct from no value.
    if (count >= 4) collisionBits = static_cast<uint32_t>(Sprig::argInt(thread, first + 3, 0));
    // An empty key takes PuxEmptyString and does not allocate a new PuxString.
    PuxString* name = key->length > 0 ? PuxNew<PuxString>(key->text, key->length) : PuxEmptyString();
    Entity::create(table, name, typeBits, count >= 4 ? &collisionBits : nullptr);
    // The script gets back the same table it passed in, now bound by Entity::create.
    return Sprig::pushValue(thread, &table);
}

// The arguments are (entity, effectId[, loops[, colour]]). The call pushes what addEffect returns,
// or 0 when the id is 0 or no effect has that id.
int32_t entityAddEffect(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -count, false);
    if (entity == nullptr) return 0;
    // The id slot is 1 - count, which is -1 with two arguments and -3 with four.
    const int32_t effectId = intOr(thread, 1 - count, 0);
    int32_t loops = 1;
    uint32_t colour = 0xFFFFFFFFu;
    if (count >= 3) loops = intOr(thread, 2 - count, loops);
    // The colour is read as a signed int and cast back, so a script -1 becomes 0xFFFFFFFF, the
    // same as the default.
    if (count >= 4) colour = static_cast<uint32_t>(intOr(thread, -1, static_cast<int32_t>(colour)));
    // An id of 0 is answered before any lookup and is not logged.
    if (effectId == 0) return Sprig::pushInt(thread, 0);
    Effect* effect = Effect::findById(effectId);
    if (effect == nullptr) {
        PuxLogWarning("Effect ID %d can't be found.", effectId);
        return Sprig::pushInt(thread, 0);
    }
    // Any negative loop count maps to EffectEndlessLoops. Zero and positive counts pass through
    // unchanged.
    if (loops < 0) loops = EffectEndlessLoops;
    return Sprig::pushInt(thread, entity->addEffect(effect, loops, colour));
}

// The arguments are (entity, name[, offset]). The name is at 1 - count, which is -1 with two
// arguments and -2 with three. The offset is the last slot and is read only when there are three
// arguments; otherwise it stays (0, 0).
int32_t entityAddEmitter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -count, false);
    if (entity == nullptr) return 0;
    PuxPoint offset(0, 0);
    if (count >= 3) Sprig::argPosition(&offset, thread, -1);
    PuxString* name = GameStringFromStack(thread, 1 - count);
    return Sprig::pushInt(thread, entity->addEmitter(name, offset));
}

// The registration is exactly two arguments, so the fixed indices -2 and -1 are the entity and the
// alpha.
int32_t entityAlpha(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -2, false);
    if (entity == nullptr) return GameUsageError(thread, "entityAlpha(entity[,alpha])");
    // Only the alpha channel changes, and argInt's default of 0 stands in for an unreadable value.
    entity->colour.a = Sprig::argFloat(thread, -1, 0);
    return 0;
}

// A missing entity only logs a warning and returns normally. A bad sixth argument, by contrast,
// raises a usage error.
int32_t entityAlphaFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -count, false);
    if (entity == nullptr) {
        PuxLogWarning("No entity on stack");
        return 0;
    }
    Sprig::Value callback{};
    if (!tweenCallback(thread, count, &callback))
        return GameUsageError(thread, "entityAlphaFromTo(entity,type,time,from,to[,callback])");
    // With five arguments the type is at -4, the time at -3, from at -2 and to at -1. A sixth
    // argument shifts each of them down by one, so these are always the four slots after the
    // entity.
    entity->alphaFromTo(Sprig::argInt(thread, 1 - count, 0), Sprig::argFloat(thread, 2 - count, 0),
                        Sprig::argFloat(thread, 3 - count, 0), Sprig::argFloat(thread, 4 - count, 0),
                        callback);
    return 0;
}

// "entityAt", "entityPos" and "putAt": with the entity alone its position (null on no map);
// otherwise ([map,] point) moves it onto the map and, given a point, places it on that tile.
int32_t entityAt(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -count, false);
    // One argument covers entityPos (registered for exactly one) and the bare form of entityAt and
    // putAt.
    if (count == 1) {
        if (entity == nullptr || entity->map == nullptr) return Sprig::pushNull(thread);
        return Sprig::pushPoint(thread, entity->position);
    }
    // From here on, a missing entity makes the call return quietly without a usage error.
    if (entity == nullptr) return 0;
    Map* map = nullptr;
    // pointIndex starts at the slot after the entity, which is -1 for (entity, point). A map
    // argument moves it to 2 - count. For (entity, map) that is 0, one past the last argument, so
    // the point check that follows stops the call after the map change.
    int32_t pointIndex = 1 - count;
    // Only a table in the second slot is taken as a map. If GameMapFromStack gives none, the call
    // returns with nothing changed.
    if (Sprig::isType(thread, 1 - count, Sprig::TypeTable)) {
        map = GameMapFromStack(thread, 1 - count, true);
        if (map == nullptr) return 0;
        pointIndex = 2 - count;
    } else {
        // Without a map argument the current map is used, and its absence is a script error.
        map = Map::getCurrent();
        if (map == nullptr) return GameUsageError(thread, "Current map is null");
    }
    // addEntity is called only when the entity isn't already on the chosen map, so repeated putAt
    // calls on the same map don't add it again.
    if (map != entity->map) map->addEntity(entity);
    // Without a point the entity only changes maps; the index past the last argument reads as
    // no value.
    if (pointIndex >= 0 || !Sprig::isType(thread, pointIndex, Sprig::TypePoint)) return 0;
    PuxPoint point(0, 0);
    Sprig::argPosition(&point, thread, pointIndex);
    // receivePutAt runs only after a placement. It never runs when only the map changed.
    entity->putAt(point);
    callEntityTable(entity, ScriptKey.receivePutAt);
    return 0;
}

// The three arguments are at fixed indices. The middle one goes to attachImage unchanged. Nothing
// happens without an entity or a current scene.
int32_t entityAttachImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -3, false);
    if (entity == nullptr || CurrentGameScene == nullptr) return 0;
    const int32_t imageId = Sprig::argInt(thread, -1, 0);
    // An image id of 0 attaches nullptr without asking the scene.
    GameImage* image = imageId != 0 ? CurrentGameScene->findImage(imageId) : nullptr;
    entity->attachImage(Sprig::argInt(thread, -2, 0), image);
    return 0;
}

int32_t entityCollisionMode(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -2, false);
    // A missing entity is ignored without an error, and an unreadable mode becomes argInt's
    // default of 0.
    if (entity != nullptr) entity->collisionMode = Sprig::argInt(thread, -1, 0);
    return 0;
}

int32_t entityColor(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -2, false);
    if (entity == nullptr) return GameUsageError(thread, "entityColor(entity[,color])");
    // The integer is cast to unsigned before conversion, so negative script values keep their bit
    // pattern. The whole colour is replaced, not only the RGB channels.
    entity->colour = GameColorFromRGB(static_cast<uint32_t>(Sprig::argInt(thread, -1, 0)));
    return 0;
}

int32_t entityCostume(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -count, false);
    if (entity == nullptr) {
        PuxLogWarning("No entity on stack (costume)");
        return 0;
    }
    // The layer is read only with a third argument. Otherwise, and as argInt's default, it is
    // EntityMainLayer.
    const int32_t layer = count >= 3 ? Sprig::argInt(thread, -1, EntityMainLayer) : EntityMainLayer;
    // The costume sits at 1 - count, which is -1 with two arguments and -2 with three.
    const int32_t costume = 1 - count;
    switch (Sprig::argType(thread, costume)) {
    case Sprig::TypeString:
        return finishLookChange(
            thread, entity,
            entity->setCostume(layer, nullptr, nullptr, GameStringFromStack(thread, costume)));
    // Null clears the layer's costume. No status comes back, so receiveCostume is always called.
    case Sprig::TypeNull:
        entity->setCostume(layer, nullptr, nullptr, nullptr);
        callEntityTable(entity, ScriptKey.receiveCostume);
        return 0;
    case Sprig::TypeInt:
        // An integer goes to setImageByTid, which is not given the layer.
        return finishLookChange(thread, entity, entity->setImageByTid(Sprig::argInt(thread, costume, 0)));
    default:
        return GameUsageError(thread, "entityCostume(entity,costume[,layer])");
    }
}

int32_t entityDistance(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const PuxPoint a = GamePositionFromStack(thread, -2, true);
    const PuxPoint b = GamePositionFromStack(thread, -1, true);
    // This is the Euclidean distance. For example, (0,0) and (3,4) give 5.
    return Sprig::pushFloat(thread, std::hypot(b.x - a.x, b.y - a.y));
}

int32_t entityDisabled(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -count, false);
    if (entity == nullptr) return GameUsageError(thread, "entityDisabled([entity])");
    // With one argument the call reports the flag as 0 or 1. With two it sets the flag, storing
    // any non-zero value as 1, and pushes nothing.
    if (count == 1) return Sprig::pushInt(thread, entity->disabled != 0 ? 1 : 0);
    entity->disabled = Sprig::argInt(thread, -1, 0) != 0 ? 1 : 0;
    return 0;
}

int32_t entityEffectOffset(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -count, false);
    // Instance id 0 makes the call do nothing.
    const int32_t instanceId = Sprig::argInt(thread, 1 - count, 0);
    if (entity == nullptr || instanceId == 0) return 0;
    PuxPoint offset(0, 0);
    // The offset is the third argument and stays (0,0) if it can't be read.
    Sprig::argPosition(&offset, thread, 2 - count);
    int32_t angle = EntityKeepEffectAngle;
    float scale = 1.0f;
    // The angle is taken only when there are exactly four arguments. Otherwise
    // EntityKeepEffectAngle is passed.
    if (count == 4) angle = Sprig::argInt(thread, -1, 0);
    // With five arguments the last slot is the scale, and the fourth slot is never read.
    if (count == 5) scale = Sprig::argFloat(thread, -1, 1);
    entity->setEffectOffset(instanceId, offset, angle, scale);
    return 0;
}

int32_t entityEffectColor(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -3, false);
    const int32_t instanceId = Sprig::argInt(thread, -2, 0);
    // A missing entity or instance id 0 is ignored without an error.
    if (entity == nullptr || instanceId == 0) return 0;
    entity->setEffectColor(instanceId, GameColorFromRGB(static_cast<uint32_t>(Sprig::argInt(thread, -1, 0))));
    return 0;
}

int32_t entityEndEffect(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -2, false);
    const int32_t instanceId = Sprig::argInt(thread, -1, 0);
    // Both checks must pass, so an unknown entity or id 0 does nothing.
    if (entity != nullptr && instanceId != 0) entity->endEffect(instanceId);
    return 0;
}

int32_t entityEndEmitter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -2, false);
    const int32_t emitterId = Sprig::argInt(thread, -1, 0);
    // Stopped, not deleted: the emitter leaves once its particles are gone.
    if (entity != nullptr && emitterId != 0) entity->endEmitter(emitterId, false);
    return 0;
}

int32_t entityFacing(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -1, false);
    if (entity == nullptr) return GameUsageError(thread, "entityFacing(entity)");
    // The call pushes the stored facing as it is.
    return Sprig::pushInt(thread, entity->facing);
}

int32_t entityFindForwardEntities(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -5, false);
    // A missing entity yields null, not an error.
    if (entity == nullptr) return Sprig::pushNull(thread);
    const ForwardQuery query = readForwardQuery(thread, entity);
    // The array goes on the stack as soon as it exists, so that it is reachable while it fills.
    Sprig::Array* found = nullptr;
    Entity::findForward(query.origin, query.direction, query.distance, query.cone, query.bits,
                        [&](Entity* hit) {
                            // The array is created only on the first hit. With no hits it never
                            // exists, and the call pushes null.
                            if (found == nullptr) {
                                found = Sprig::newArray(0);
                                // If creating the array fails, that hit is dropped and the next
                                // hit tries again.
                                if (found == nullptr) return;
                                Sprig::pushArray(thread, found);
                            }
                            found->append(hit->scriptValue());
                        });
    // An array that exists is already on the stack, so returning 1 hands it back without another
    // push.
    return found != nullptr ? 1 : Sprig::pushNull(thread);
}

int32_t entityFindSortedForwardEntities(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -5, false);
    if (entity == nullptr) return Sprig::pushNull(thread);
    const ForwardQuery query = readForwardQuery(thread, entity);
    // The static vector keeps its capacity between calls. Clearing it before and after use leaves
    // no Entity pointers in it between calls.
    static std::vector<Entity*> sorted;
    sorted.clear();
    Entity::findForwardSorted(query.origin, query.direction, query.distance, query.cone, query.bits, &sorted);
    // No hits give null rather than an empty array, the same as entityFindForwardEntities.
    if (sorted.empty()) return Sprig::pushNull(thread);
    Sprig::Array* found = Sprig::newArray(0);
    if (found == nullptr) return Sprig::pushNull(thread);
    // The array is pushed before it is filled, so it is on the stack while the appends run.
    Sprig::pushArray(thread, found);
    for (Entity* hit : sorted)
        found->append(hit->scriptValue());
    sorted.clear();
    return 1;
}

int32_t entityFindForwardEntity(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -5, false);
    if (entity == nullptr) return Sprig::pushNull(thread);
    const ForwardQuery query = readForwardQuery(thread, entity);
    Entity* nearest =
        Entity::findForwardNearest(query.origin, query.direction, query.distance, query.cone, query.bits);
    // The call pushes the single nearest hit, or null when there is none.
    if (nearest == nullptr) return Sprig::pushNull(thread);
    return Sprig::pushValue(thread, nearest->scriptValue());
}

int32_t entityImage(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -2, false);
    if (entity == nullptr) {
        PuxLogWarning("No entity on stack (image)");
        return 0;
    }
    // A string loads an image by name. Any other value goes through argInt as an id, so a
    // non-number becomes id 0.
    if (Sprig::isType(thread, -1, Sprig::TypeString))
        return finishLookChange(thread, entity, entity->setImage(nullptr, GameStringFromStack(thread, -1)));
    return finishLookChange(thread, entity, entity->setImageById(Sprig::argInt(thread, -1, 0)));
}

int32_t entityKnockback(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -3, false);
    Entity* source = GameEntityFromStack(thread, -2, false);
    const float force = floatOr(thread, -1, 0.0f);
    // Nothing happens unless both arguments are entities and the force is non-zero. Only the
    // source's position is used.
    if (entity != nullptr && source != nullptr && force != 0.0f) entity->knockback(source->position, force);
    return 0;
}

int32_t entityMap(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = GameEntityFromStack(thread, -1, false);
    // The call gives null for an unknown entity as well as for one that is on no map.
    if (entity == nullptr || entity->map == nullptr) return Sprig::pushNull(thread);
    return Sprig::pushValue(thread, entity->map->scriptValue());
}

} // namespace GameEntityNatives

// Each name is bound either with a minimum and maximum count or with one exact count. The natives
// read their arguments by negative index, so these counts fix which slot each index reaches.
void GameRegisterEntityNatives(Sprig::SprigVM* vm) {
    // Three or four arguments, matching the count >= 4 checks that read the collision bits.
    vm->registerNative("createEntity", 3, 4, GameEntityNatives::createEntity);
    vm->registerNative("entityAddEffect", 2, 4, GameEntityNatives::entityAddEffect);
    vm->registerNative("entityAddEmitter", 2, 3, GameEntityNatives::entityAddEmitter);
    vm->registerNativeExact("entityAlpha", 2, GameEntityNatives::entityAlpha);
    vm->registerNative("entityAlphaFromTo", 5, 6, GameEntityNatives::entityAlphaFromTo);
    // entityAt serves entityAt, entityPos and putAt, with 1 to 3 arguments for entityAt and putAt.
    vm->registerNative("entityAt", 1, 3, GameEntityNatives::entityAt);
    vm->registerNativeExact("entityAttachImage", 3, GameEntityNatives::entityAttachImage);
    vm->registerNativeExact("entityCollisionMode", 2, GameEntityNatives::entityCollisionMode);
    vm->registerNativeExact("entityColor", 2, GameEntityNatives::entityColor);
    vm->registerNative("entityCostume", 2, 3, GameEntityNatives::entityCostume);
    vm->registerNativeExact("entityDistance", 2, GameEntityNatives::entityDistance);
    vm->registerNative("entityDisabled", 1, 2, GameEntityNatives::entityDisabled);
    vm->registerNative("entityEffectOffset", 3, 5, GameEntityNatives::entityEffectOffset);
    vm->registerNativeExact("entityEffectColor", 3, GameEntityNatives::entityEffectColor);
    vm->registerNativeExact("entityEndEffect", 2, GameEntityNatives::entityEndEffect);
    vm->registerNativeExact("entityEndEmitter", 2, GameEntityNatives::entityEndEmitter);
    vm->registerNativeExact("entityFacing", 1, GameEntityNatives::entityFacing);
    // Exactly five arguments, which the entity at -5 and readForwardQuery's -4 to -1 rely on.
    vm->registerNativeExact("entityFindForwardEntities", 5, GameEntityNatives::entityFindForwardEntities);
    vm->registerNativeExact("entityFindSortedForwardEntities", 5,
                            GameEntityNatives::entityFindSortedForwardEntities);
    vm->registerNativeExact("entityFindForwardEntity", 5, GameEntityNatives::entityFindForwardEntity);
    vm->registerNativeExact("entityImage", 2, GameEntityNatives::entityImage);
    vm->registerNativeExact("entityKnockback", 3, GameEntityNatives::entityKnockback);
    vm->registerNativeExact("entityMap", 1, GameEntityNatives::entityMap);
    vm->registerNative("entityPathTo", 1, 3, GameEntityNatives::entityPathTo);
    // entityPos is registered for exactly one argument, so it only ever reaches the reading branch
    // of entityAt.
    vm->registerNativeExact("entityPos", 1, GameEntityNatives::entityAt);
    vm->registerNativeExact("entityProp", 3, GameEntityNatives::entityProp);
    vm->registerNative("entityRemapAnimation", 2, 3, GameEntityNatives::entityRemapAnimation);
    vm->registerNativeExact("entityRenderOffset", 2, GameEntityNatives::entityRenderOffset);
    vm->registerNativeExact("entityRenderOffsetFromTo", 5, GameEntityNatives::entityRenderOffsetFromTo);
    vm->registerNativeExact("entityRenderGroup", 2, GameEntityNatives::entityRenderGroup);
    vm->registerNativeExact("entityRotate", 2, GameEntityNatives::entityRotate);
    vm->registerNative("entityRotateFromTo", 5, 6, GameEntityNatives::entityRotateFromTo);
    vm->registerNative("entityScaleFromTo", 5, 6, GameEntityNatives::entityScaleFromTo);
    vm->registerNativeExact("entitySize", 2, GameEntityNatives::entitySize);
    vm->registerNative("entitySort", 1, 2, GameEntityNatives::entitySort);
    vm->registerNative("entitySpeed", 1, 2, GameEntityNatives::entitySpeed);
    vm->registerNative("entityType", 1, 3, GameEntityNatives::entityType);
    vm->registerNativeExact("entityVec", 1, GameEntityNatives::entityVec);
    vm->registerNativeExact("faceDir", 2, GameEntityNatives::faceDir);
    vm->registerNativeExact("findAdjacentTo", 2, GameEntityNatives::findAdjacentTo);
    vm->registerNativeExact("findInDir", 3, GameEntityNatives::findInDir);
    vm->registerNativeExact("hasLineOfSight", 3, GameEntityNatives::hasLineOfSight);
    vm->registerNativeExact("isEntity", 1, GameEntityNatives::isEntity);
    vm->registerNativeExact("isMoving", 1, GameEntityNatives::isMoving);
    vm->registerNativeExact("isPathing", 1, GameEntityNatives::isPathing);
    vm->registerNative("moveDir", 2, 3, GameEntityNatives::moveDir);
    vm->registerNativeExact("moveTo", 2, GameEntityNatives::moveTo);
    vm->registerNative("moveVec", 2, 3, GameEntityNatives::moveVec);
    vm->registerNative("playAnimation", 2, 4, GameEntityNatives::playAnimation);
    vm->registerNative("playStand", 1, 3, GameEntityNatives::playStand);
    vm->registerNative("putAt", 1, 3, GameEntityNatives::entityAt);
    vm->registerNativeExact("removeEntity", 1, GameEntityNatives::removeEntity);
    vm->registerNativeExact("stepAllEntities", 0, GameEntityNatives::stepAllEntities);
    // stepAllEntitiesExcept shares its native with stepAllEntities but takes one argument instead
    // of none.
    vm->registerNativeExact("stepAllEntitiesExcept", 1, GameEntityNatives::stepAllEntities);
    vm->registerNativeExact("stepEntity", 1, GameEntityNatives::stepEntity);
    vm->registerNativeExact("stopPathing", 1, GameEntityNatives::stopPathing);
    vm->registerNativeExact("updateFirst", 1, GameEntityNatives::updateFirst);
}

// The effect, emitter and entity-query natives: effects defined from sheet frames and played on
// the current map, particle emitters started, moved, ended and fast-forwarded on a map, and the
// searches that hand entities to scripts as their tables. Entity searches give an array only
// when something matched; nothing found is null, never an empty array.
#include "game/bindings/GameNativeConventions.h"
#include "game/bindings/GameNativeFamilies.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/world/Effect.h"
#include "game/world/Emitter.h"
#include "game/world/Entity.h"
#include "game/world/GameMapFromStack.h"
#include "game/world/Map.h"
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include <cmath>
#include <cstring>

namespace {

// Effects are defined in pixels; scripts give their offsets in tiles.
constexpr float QueryNativePixelsPerTile = 16.0f;
// The search that reaches every entity of a map.
constexpr float QueryNativeEverywhere = 99999.0f;
// The centre of the whole-map searches; together with QueryNativeEverywhere as the radius.
const PuxPoint QueryNativeOrigin{0, 0};
// A frame name that makes an empty frame.
constexpr const char* QueryNativeEmptyFrame = "null";
// findEntity's best distance before the first match.
constexpr float QueryNativeFarthest = 99999.0f;
// Loops and colour of an effect started without them: once, opaque white.
constexpr int32_t QueryNativeDefaultLoops = 1;
// Passed on as uint32_t, this becomes 0xFFFFFFFF.
constexpr int32_t QueryNativeWhite = -1;
// The loop count given to the instance that moveEffectFromTo starts.
constexpr int32_t QueryNativeEndless = -1;

// A point argument; a bad value reads as (0, 0).
PuxPoint queryNativePoint(Sprig::Thread* thread, int32_t index) {
    PuxPoint point{0, 0};
    // A nonzero result from GamePointFromStack means failure. Whatever it wrote is thrown away and
    // the point falls back to (0, 0).
    if (GamePointFromStack(thread, index, &point) != 0) point = PuxPoint{0, 0};
    return point;
}

PuxPoint queryNativePosition(Sprig::Thread* thread, int32_t index) {
    PuxPoint point{0, 0};
    // The result of argPosition is not checked, so an unreadable argument leaves the starting (0,
    // 0).
    Sprig::argPosition(&point, thread, index);
    return point;
}

// A nonzero result from getInt means the value could not be read, and the fallback is used
// instead. startEffect relies on this to keep its default loops and colour.
int32_t queryNativeInt(Sprig::Thread* thread, int32_t index, int32_t fallback) {
    int32_t value = fallback;
    if (Sprig::getInt(thread, index, &value) != 0) value = fallback;
    return value;
}

// Collects entity tables into a script array that exists from the first one on. The array is
// pushed as soon as it is made, so that it is reachable while it fills and is the result on top
// of the stack when the native returns.
class QueryNativeResults {
public:
    explicit QueryNativeResults(Sprig::Thread* thread) : thread(thread) {}

    // Null entities are skipped. The first real entity creates the array and pushes it. If
    // newArray fails, nothing is pushed, and the next add tries again with the array still null.
    void add(Entity* entity) {
        if (entity == nullptr) return;
        if (array == nullptr) {
            array = Sprig::newArray(0);
            if (array == nullptr) return;
            Sprig::pushArray(thread, array);
        }
        // The array is already on the stack at this point, so every appended table is reachable
        // from it.
        array->append(entity->scriptValue());
    }
    // The native's return value: 1 with the array on the stack, or 0 (null) when nothing matched.
    int32_t result() const { return array != nullptr ? 1 : 0; }

private:
    Sprig::Thread* thread;
    // Stays null until the first entity is added, which is how result() tells "no match" apart
    // from a match.
    Sprig::Array* array = nullptr;
};

// A null entity returns 0, which gives the script null. Otherwise the entity's script value is
// pushed.
int32_t queryNativePushEntity(Sprig::Thread* thread, Entity* entity) {
    if (entity == nullptr) return 0;
    return Sprig::pushValue(thread, entity->scriptValue());
}

// Whether the entity's name holds exactly the bytes of the script string.
bool queryNativeNameIs(Entity* entity, const Sprig::String* name) {
    // An entity without a name never matches.
    if (entity->name == nullptr) return false;
    const char* text = entity->name->cString();
    const auto length = int32_t(std::strlen(text));
    // The lengths are compared first, then the bytes. "bob" matches only a three-byte script
    // string "bob". strlen stops at the first zero byte, so a script string that contains a zero
    // byte cannot match.
    return length == name->length && std::memcmp(text, name->text, size_t(length)) == 0;
}

// --- Effects ----------------------------------------------------------------------------------

int32_t createEffect(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The arguments are fps, sheet name, frame array and an optional offset, located from -count:
    // with three arguments fps is at -3, with four at -4.
    const int32_t fps = Sprig::argInt(thread, -count, 0);
    PuxString* sheetName = GameStringFromStack(thread, 1 - count);
    Sprig::Array* frames = Sprig::argArray(thread, 2 - count);
    if (frames == nullptr)
        return GameUsageError(thread, "createEffect(fps, sheet_name, frame_array[, offset])");
    const PuxPoint offset = count >= 4 ? queryNativePoint(thread, -1) : PuxPoint{0, 0};

    auto* names = PuxNew<PuxArray<PuxString*>>();
    for (int32_t index = 0; index < frames->count; index++) {
        const Sprig::Value* element = frames->at(index);
        // Any element that is not a string becomes a frame named "null". The list therefore keeps
        // one entry per array element, and the frame positions stay aligned.
        if (element != nullptr && element->type == Sprig::TypeString) {
            const Sprig::String* text = element->string();
            names->addObject(PuxNew<PuxString>(text->text, text->length));
        } else {
            names->addObject(PuxNew<PuxString>(QueryNativeEmptyFrame));
        }
    }
    const int32_t id =
        Effect::create(fps, sheetName, names,
                       PuxPoint{offset.x * QueryNativePixelsPerTile, offset.y * QueryNativePixelsPerTile});
    return Sprig::pushInt(thread, id);
}

// Kept for old scripts: emitters are defined by their files.
int32_t defineEmitter(Sprig::Thread*, int32_t) {
    // Takes one or two arguments, does nothing and returns no value.
    return 0;
}

int32_t endEmitter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const int32_t id = Sprig::argInt(thread, -count, 0);
    // The emitter ends immediately only when a second argument is given and nonzero. With one
    // argument, false is passed.
    const bool immediate = count >= 2 && Sprig::argInt(thread, -1, 0) != 0;
    if (Map* map = Map::getCurrent()) map->endEmitter(id, immediate ? 1 : 0);
    return 0;
}

int32_t endEffect(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // Without a current map the call does nothing and pushes nothing.
    if (Map* map = Map::getCurrent()) map->endEffect(Sprig::argInt(thread, -1, 0));
    return 0;
}

int32_t effectAt(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const int32_t id = Sprig::argInt(thread, -2, 0);
    const PuxPoint point = queryNativePosition(thread, -1);
    if (Map* map = Map::getCurrent()) map->moveEffect(id, point);
    return 0;
}

// The current map's effect instance named by the first of two arguments, or null.
EffectInstance* queryNativeInstance(Sprig::Thread* thread) {
    // Reads the id at -2, so it suits only the two-argument natives below, each registered with
    // exactly two arguments.
    Map* map = Map::getCurrent();
    return map != nullptr ? map->findEffectInstance(Sprig::argInt(thread, -2, 0)) : nullptr;
}

int32_t effectColor(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (EffectInstance* instance = queryNativeInstance(thread))
        instance->setColor(GameColorFromRGB(uint32_t(Sprig::argInt(thread, -1, 0))));
    return 0;
}

int32_t effectScale(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (EffectInstance* instance = queryNativeInstance(thread))
        instance->setScale(Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t effectRotate(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (EffectInstance* instance = queryNativeInstance(thread))
        instance->setRotation(Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t startEffect(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The layout is id, point, then optional values: with three arguments -1 is the loop count;
    // with four, -2 is loops and -1 is colour. startEffect(7, p, 3) plays 3 loops in colour -1.
    const int32_t effectId = queryNativeInt(thread, -count, 0);
    const PuxPoint point = queryNativePoint(thread, 1 - count);
    int32_t loops = QueryNativeDefaultLoops;
    int32_t colour = QueryNativeWhite;
    if (count == 3) loops = queryNativeInt(thread, -1, loops);
    if (count >= 4) {
        loops = queryNativeInt(thread, -2, loops);
        colour = queryNativeInt(thread, -1, colour);
    }
    // Id 0 returns no value without a warning, while an id that cannot be found does log a
    // warning.
    if (effectId == 0) return 0;
    Effect* effect = Effect::findById(effectId);
    if (effect == nullptr) {
        PuxLogWarning("Effect ID %d can't be found.", effectId);
        return 0;
    }
    Map* map = Map::getCurrent();
    if (map == nullptr) return 0;
    // Pushes the instance id chosen by the map, which the other effect natives take as their first
    // argument.
    return Sprig::pushInt(thread, map->startEffect(effect, point, loops, uint32_t(colour)));
}

int32_t moveEffectFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The layout is id, easing, time, from, to and an optional flag. With five arguments the flag
    // is 0.
    const int32_t effectId = queryNativeInt(thread, -count, 0);
    const int32_t easing = Sprig::argInt(thread, 1 - count, 0);
    const float time = Sprig::argFloat(thread, 2 - count, 0);
    const PuxPoint from = queryNativePoint(thread, 3 - count);
    const PuxPoint to = queryNativePoint(thread, 4 - count);
    const int32_t flag = count >= 6 ? Sprig::argInt(thread, -1, 0) : 0;
    Effect* effect = Effect::findById(effectId);
    Map* map = Map::getCurrent();
    // A missing effect or map returns no value and logs nothing.
    if (effect == nullptr || map == nullptr) return 0;
    // A new instance is started at `from` and then moved. The returned id is the id of this
    // instance, not the effect id.
    const int32_t instanceId = map->startEffect(effect, from, QueryNativeEndless, uint32_t(QueryNativeWhite));
    map->moveEffectFromTo(instanceId, to, easing, time, flag);
    return Sprig::pushInt(thread, instanceId);
}

// --- Emitters ---------------------------------------------------------------------------------

int32_t forwardEmitter(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // A map that cannot be found has no emitter to forward.
    Map* map = GameMapFromStack(thread, -3, false);
    if (map == nullptr) return 0;
    // The arguments are map at -3, emitter id at -2 and seconds at -1. An emitter without a
    // particle system is skipped.
    Emitter* emitter = map->findEmitter(Sprig::argInt(thread, -2, 0));
    if (emitter != nullptr && emitter->particleSystem != nullptr)
        emitter->particleSystem->fastForward(Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t moveEmitterFromTo(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // This native names its emitter by string, while the others use an id. A name that is not a
    // string returns without an error.
    if (!Sprig::isType(thread, -5, Sprig::TypeString)) return 0;
    PuxString* name = GameStringFromStack(thread, -5);
    const int32_t easing = Sprig::argInt(thread, -4, 0);
    const float time = Sprig::argFloat(thread, -3, 0);
    const PuxPoint from = queryNativePoint(thread, -2);
    const PuxPoint to = queryNativePoint(thread, -1);
    if (Map* map = Map::getCurrent()) map->moveEmitterFromTo(name, from, to, easing, time);
    return 0;
}

int32_t startEmitter(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The layout is map, name, position and an optional angle, so the name is at -2 with three
    // arguments and at -3 with four.
    const int32_t nameIndex = 1 - count;
    if (!Sprig::isType(thread, nameIndex, Sprig::TypeString))
        return GameUsageError(thread, "startEmitter(map,name,pos[,angle)");
    PuxString* name = GameStringFromStack(thread, nameIndex);
    const PuxPoint point = queryNativePoint(thread, 2 - count);
    const int32_t angle = count >= 4 ? Sprig::argInt(thread, -1, 0) : 0;
    Map* map = GameMapFromStack(thread, -count, false);
    if (map == nullptr) return 0;
    const int32_t id = map->startEmitter(name, point, angle);
    // An id of 0 from the map means the emitter could not be opened. The error reports the
    // emitter's name.
    if (id == 0)
        return Sprig::threadError(thread, GameNativeErrorCode, "Can't open emitter %s", name->cString());
    return Sprig::pushInt(thread, id);
}

int32_t emitterAt(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const int32_t id = Sprig::argInt(thread, -2, 0);
    // The position is read with GamePositionFromStack, unlike effectAt, which reads it with
    // argPosition.
    const PuxPoint point = GamePositionFromStack(thread, -1, true);
    if (Map* map = Map::getCurrent()) map->moveEmitter(id, point);
    return 0;
}

// --- Entity queries ---------------------------------------------------------------------------

int32_t findAllEntities(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const auto bits = uint32_t(Sprig::argInt(thread, -1, 0));
    // The second argument is read both ways. A string selects entities by exact name; any other
    // value is used as a type mask, so a mask of 4 keeps entities whose typeBits include that bit.
    const Sprig::String* name = Sprig::argStringObject(thread, -1);
    QueryNativeResults results(thread);
    const auto visit = [&](Entity* entity) {
        const bool matches =
            name != nullptr ? queryNativeNameIs(entity, name) : (entity->typeBits & bits) != 0;
        if (matches) results.add(entity);
    };
    // A null first argument searches through Entity::forEachLive rather than one map.
    if (Sprig::argType(thread, -2) == Sprig::TypeNull) {
        Entity::forEachLive(visit);
    } else {
        Map* map = GameMapFromStack(thread, -2, true);
        // A map that cannot be found gives null without a search.
        if (map == nullptr) return 0;
        map->findEntities(QueryNativeOrigin, QueryNativeEverywhere, visit);
    }
    return results.result();
}

int32_t findAt(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const PuxPoint point = queryNativePosition(thread, -1);
    Map* map = Map::getCurrent();
    if (map == nullptr) return 0;
    // Only the current map is searched, within 0.5 of the point. If nothing is that close, the
    // result is null.
    return queryNativePushEntity(thread, map->entityNear(point, 0.5f, nullptr));
}

int32_t findAwakeEntities(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Map* map = GameMapFromStack(thread, -1, false);
    if (map == nullptr) return 0;
    QueryNativeResults results(thread);
    map->findEntities(QueryNativeOrigin, QueryNativeEverywhere, [&](Entity* entity) {
        // Only the awake flag is tested; there is no type mask.
        if (entity->awake) results.add(entity);
    });
    return results.result();
}

// The map and search of findEntities and findEntity.
struct QueryNativeSearch {
    // Null after queryNativeSearch has already raised the script error.
    Map* map = nullptr;
    PuxPoint point{0, 0};
    float radius = 0;
    // Entities match when they share any bit with this mask, so a mask of 0 matches nothing.
    uint32_t bits = 0;
};

// Reads [map,] position, radius, bits. The map is null, after the script error, when there is none.
QueryNativeSearch queryNativeSearch(Sprig::Thread* thread, int32_t count) {
    QueryNativeSearch search;
    // With four arguments the map is at -4. With three, the current map is used. The point, radius
    // and bits are read from the top in both forms, which is why they use fixed indices.
    search.map = count >= 4 ? GameMapFromStack(thread, -count, true) : Map::getCurrent();
    if (search.map == nullptr) {
        Sprig::threadError(thread, GameNativeErrorCode, "null map");
        return search;
    }
    search.point = queryNativePoint(thread, -3);
    search.radius = Sprig::argFloat(thread, -2, 0);
    search.bits = uint32_t(Sprig::argInt(thread, -1, 0));
    return search;
}

int32_t findEntities(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const QueryNativeSearch search = queryNativeSearch(thread, count);
    // The error was already raised inside queryNativeSearch; this only passes its code back to the
    // VM.
    if (search.map == nullptr) return GameNativeErrorCode;
    QueryNativeResults results(thread);
    search.map->findEntities(search.point, search.radius, [&](Entity* entity) {
        if ((entity->typeBits & search.bits) != 0) results.add(entity);
    });
    return results.result();
}

int32_t findEntity(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    const QueryNativeSearch search = queryNativeSearch(thread, count);
    if (search.map == nullptr) return GameNativeErrorCode;
    const PuxPoint point = search.point;
    Entity* best = nullptr;
    // Only an entity closer than this starting value can become the best match, even when it lies
    // inside the search radius.
    float bestDistance = QueryNativeFarthest;
    search.map->findEntities(point, search.radius, [&](Entity* entity) {
        if ((entity->typeBits & search.bits) == 0) return;
        // The straight-line distance: an entity at (3, 4) from a point at (0, 0) is 5 away.
        const float distance = std::sqrt((entity->position.x - point.x) * (entity->position.x - point.x) +
                                         (entity->position.y - point.y) * (entity->position.y - point.y));
        // An equal distance keeps the entity visited first.
        if (distance < bestDistance) {
            best = entity;
            bestDistance = distance;
        }
    });
    return queryNativePushEntity(thread, best);
}

int32_t sweepEntities(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // The warning is logged on every call.
    PuxLogWarning("sweepEntities is deprecated.");
    // The layout, from the top, is origin at -6, the two angles, the two distances and the type
    // mask at -1.
    const PuxPoint origin = queryNativePosition(thread, -6);
    const float fromAngle = Sprig::argFloat(thread, -5, 0);
    const float toAngle = Sprig::argFloat(thread, -4, 0);
    const float minDistance = Sprig::argFloat(thread, -3, 0);
    const float maxDistance = Sprig::argFloat(thread, -2, 0);
    const auto bits = uint32_t(Sprig::argInt(thread, -1, 0));
    QueryNativeResults results(thread);
    Entity::sweep(origin, fromAngle, toAngle, minDistance, maxDistance, bits,
                  [&](Entity* entity) { results.add(entity); });
    return results.result();
}

} // namespace

// The two numbers of registerNative match the optional trailing arguments each native tests for:
// createEffect reads its offset only with four. registerNativeExact is used for the natives that
// read fixed indices.
void GameRegisterQueryNatives(Sprig::SprigVM* vm) {
    vm->registerNative("createEffect", 3, 4, createEffect);
    vm->registerNative("defineEmitter", 1, 2, defineEmitter);
    vm->registerNative("endEmitter", 1, 2, endEmitter);
    vm->registerNativeExact("endEffect", 1, endEffect);
    vm->registerNativeExact("effectAt", 2, effectAt);
    vm->registerNativeExact("effectColor", 2, effectColor);
    vm->registerNativeExact("effectScale", 2, effectScale);
    vm->registerNativeExact("effectRotate", 2, effectRotate);
    vm->registerNativeExact("findAllEntities", 2, findAllEntities);
    vm->registerNativeExact("findAt", 1, findAt);
    vm->registerNativeExact("findAwakeEntities", 1, findAwakeEntities);
    vm->registerNative("findEntities", 3, 4, findEntities);
    vm->registerNative("findEntity", 3, 4, findEntity);
    vm->registerNativeExact("forwardEmitter", 3, forwardEmitter);
    vm->registerNative("moveEffectFromTo", 5, 6, moveEffectFromTo);
    vm->registerNativeExact("moveEmitterFromTo", 5, moveEmitterFromTo);
    vm->registerNative("startEffect", 2, 4, startEffect);
    vm->registerNative("startEmitter", 3, 4, startEmitter);
    vm->registerNativeExact("emitterAt", 2, emitterAt);
    vm->registerNativeExact("sweepEntities", 7, sweepEntities);
}

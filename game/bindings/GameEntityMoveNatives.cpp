// The entity natives: paths, properties, tweens, movement, animation, the other queries and
// stepping. Each one reads its entity (always the first argument) without a report and does what
// its own row says when there is none: nothing, a warning or a usage error.
#include "game/bindings/GameEntityNatives.h"
#include "game/bindings/GameNativeConventions.h"

#include "game/Settings.h"
#include "game/world/Entity.h"
#include "game/world/GameEntityFromStack.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxAnimatedSprite.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include <new>
#include <string>
#include <vector>

namespace {

// The shared text of the missing-entity warnings; moveDir, moveTo, moveVec, playAnimation and
// playStand add a tag after it to tell the warnings apart.
constexpr const char* NoEntityWarning = "No entity on stack";

// The stack index of the argument at position (0 the first) of a call with count arguments.
int32_t argumentIndex(int32_t count, int32_t position) {
    // Arguments sit at negative indexes counted from the top of the stack. With count 3, position
    // 0 is -3 and position 2 is -1, so -1 is always the last argument whatever the count.
    return position - count;
}

// The entity of the first argument, read without a report.
Entity* firstEntity(Sprig::Thread* thread, int32_t count) {
    // Passing false keeps the lookup silent: each native chooses for itself between nothing, a
    // warning or an error when this returns null.
    return GameEntityFromStack(thread, argumentIndex(count, 0), false);
}

// A tween's optional sixth argument: null when absent; false when it is there but no closure.
bool tweenClosureArgument(Sprig::Thread* thread, int32_t count, Sprig::Value* callback) {
    *callback = Sprig::Value::makeNull();
    // With fewer than six arguments there is no callback: it stays null and reading succeeds.
    if (count < 6) return true;
    // With six arguments the callback is the last one, at -1; any value there that is not a
    // closure makes the whole tween a usage error.
    if (!Sprig::isType(thread, -1, Sprig::TypeClosure)) return false;
    Sprig::getValue(thread, -1, callback);
    return true;
}

// The arguments every tween shares: (entity, type, time, from, to[, callback]).
struct TweenArguments {
    // Checked first: when it is null, readTween fills in none of the other fields.
    Entity* entity;
    // The integer "type" argument, passed to the entity as its easing; 0 when the argument is not
    // read as a number.
    int32_t easing;
    float duration;
    float from;
    float to;
    // Null when the call has only five arguments.
    Sprig::Value callback;
};

// Reads a tween's arguments; the native's result when it must stop (no entity: a warning and no
// value; a callback that is no closure: the usage error), else 1 with the arguments filled in.
int32_t readTween(Sprig::Thread* thread, int32_t count, const char* usage, TweenArguments* tween) {
    // The entity is checked before the callback, so a call with no entity and a bad callback only
    // logs the warning.
    tween->entity = firstEntity(thread, count);
    if (tween->entity == nullptr) {
        PuxLogWarning("%s", NoEntityWarning);
        // 0 means the native pushes no value, so the script sees no result.
        return 0;
    }
    // The usage error's result is handed back unchanged; the caller returns it as its own result.
    if (!tweenClosureArgument(thread, count, &tween->callback)) return GameUsageError(thread, usage);
    // Positions count from the bottom of the call. With five arguments, type, time, from and to
    // are at -4 to -1; with six they move to -5 to -2, leaving -1 to the callback.
    tween->easing = Sprig::argInt(thread, argumentIndex(count, 1), 0);
    tween->duration = Sprig::argFloat(thread, argumentIndex(count, 2), 0);
    tween->from = Sprig::argFloat(thread, argumentIndex(count, 3), 0);
    tween->to = Sprig::argFloat(thread, argumentIndex(count, 4), 0);
    return 1;
}

// The argument as a position: a point, or an entity table's position. False for anything else.
bool pointOrEntityPosition(Sprig::Thread* thread, int32_t index, PuxPoint* point) {
    // A point value is taken as it is; anything else is tried as an entity.
    if (Sprig::isType(thread, index, Sprig::TypePoint)) {
        *point = Sprig::argPoint(thread, index);
        return true;
    }
    Entity* entity = GameEntityFromStack(thread, index, false);
    // Neither a point nor an entity: the caller turns false into its usage error.
    if (entity == nullptr) return false;
    *point = entity->position;
    return true;
}

// Pushes the entity's own script value, so the script gets the same table it already knows, or
// null when nothing was found.
int32_t pushEntityOrNull(Sprig::Thread* thread, Entity* entity) {
    if (entity == nullptr) return Sprig::pushNull(thread);
    return Sprig::pushValue(thread, entity->scriptValue());
}

} // namespace

namespace GameEntityNatives {

// Three forms: (entity, array) follows the given points, (entity, goal, int) searches a path to
// the goal, and (entity) alone only returns 1.
int32_t entityPathTo(Sprig::Thread* thread, int32_t count) {
    // A null thread returns 0 before anything is read; every native here starts the same way.
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) return Sprig::pushNull(thread);
    if (count == 2) {
        // Any second argument that is not an array pushes null, and no path is set.
        Sprig::Array* array = Sprig::argArray(thread, -1);
        if (array == nullptr) return Sprig::pushNull(thread);
        auto* points = new (std::nothrow) std::vector<PuxPoint>();
        // On allocation failure the thread's out-of-memory result is returned and the entity is
        // left untouched.
        if (points == nullptr) return Sprig::threadOutOfMemory(thread);
        for (int32_t i = 0; i < array->count; i++) {
            const Sprig::Value* element = array->at(i);
            // Elements that are not points are skipped without a report, so [p1, 5, p2] gives a
            // two-point path, and an empty array still passes an empty vector to the entity.
            if (element != nullptr && element->type == Sprig::TypePoint)
                points->push_back(PuxPoint{element->x(), element->y()});
        }
        // The vector is handed to the entity; this native does not delete it.
        entity->followPath(points);
        return Sprig::pushInt(thread, 1);
    }
    // With the entity alone there is no goal to search for.
    if (count >= 3) {
        // Starts at (0,0) before argPosition fills it from the second argument.
        PuxPoint goal{0, 0};
        Sprig::argPosition(&goal, thread, argumentIndex(count, 1));
        // The third argument is passed as an integer with 0 as its default; with more than three
        // arguments the extras are not read.
        entity->pathTo(goal, Sprig::argInt(thread, argumentIndex(count, 2), 0));
    }
    return Sprig::pushInt(thread, 1);
}

// (entity, name, value): the value is read as an integer and each known name sets one field.
int32_t entityProp(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    const char* prop = Sprig::argString(thread, argumentIndex(count, 1));
    // Without an entity or a string name the call returns without an error.
    if (entity == nullptr || prop == nullptr) return 0;
    const int32_t value = Sprig::argInt(thread, argumentIndex(count, 2), 0);
    const std::string name = prop;
    if (name == "no_delete") {
        // Any nonzero value counts as true, here and for the other flag props.
        entity->noDelete = value != 0;
    } else if (name == "sleepable") {
        // A wake radius of 0 never lets the entity fall asleep, so it must be awake now.
        entity->wakeRadius = value;
        if (value == 0) entity->awake = 1;
    } else if (name == "show_debug_pathing") {
        entity->showDebugPathing = value != 0;
    } else if (name == "collide_while_pathing") {
        entity->collideWhilePathing = value != 0;
    } else {
        // The error names the unknown prop, for example "Unknown entity prop: speed"; no field is
        // changed.
        Sprig::threadError(thread, GameNativeErrorCode, "Unknown entity prop: %s", name.c_str());
    }
    return 0;
}

int32_t entityRemapAnimation(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    // Unlike the tweens, a missing entity fails the call with the text "[error]".
    if (entity == nullptr) return Sprig::threadError(thread, GameNativeErrorCode, "%s", "[error]");
    const int32_t remapIndex = argumentIndex(count, 1);
    // The keep flag is read from the last argument only when there are three or more arguments;
    // with two, -1 would be the remap itself.
    const bool keep = count >= 3 && Sprig::argInt(thread, -1, 0) != 0;
    // A null remap clears the remap.
    if (Sprig::argType(thread, remapIndex) == Sprig::TypeNull) {
        entity->setAnimationRemap(nullptr, keep);
        return 0;
    }
    PuxDictionary* remap = nullptr;
    // Only a table is converted; any other value leaves remap null and becomes a usage error.
    if (Sprig::isType(thread, remapIndex, Sprig::TypeTable))
        remap = Sprig::argPuxDictionary(thread, remapIndex);
    if (remap == nullptr) return GameUsageError(thread, "entityRemapAnimation(entity,remap_table|null)");
    entity->setAnimationRemap(remap, keep);
    return 0;
}

int32_t entityRenderOffset(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) return GameUsageError(thread, "entityRenderOffset(entity,offset)");
    PuxPoint offset{0, 0};
    // The offset is the last argument.
    Sprig::argPosition(&offset, thread, -1);
    // Passes type 0 and time 0 with the offset as both ends.
    entity->renderOffsetFromTo(0, 0, offset, offset);
    return 0;
}

int32_t entityRenderOffsetFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) return 0;
    PuxPoint from{0, 0};
    PuxPoint to{0, 0};
    // Read from the top: type -4, time -3, from -2, to -1, so the call expects exactly five
    // arguments. A missing entity is ignored without a report.
    Sprig::argPosition(&from, thread, -2);
    Sprig::argPosition(&to, thread, -1);
    entity->renderOffsetFromTo(Sprig::argInt(thread, -4, 0), Sprig::argFloat(thread, -3, 0), from, to);
    return 0;
}

int32_t entityRenderGroup(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) return Sprig::threadError(thread, GameNativeErrorCode, "%s", "[error]");
    // Only the main layer gets the flags; an entity without a main layer ignores the call.
    PuxAnimatedSprite* mainLayer = entity->layers[EntityMainLayer];
    if (mainLayer != nullptr) mainLayer->setRenderFlags(static_cast<uint32_t>(Sprig::argInt(thread, -1, 0)));
    return 0;
}

int32_t entityRotate(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        PuxLogWarning("%s", NoEntityWarning);
        return 0;
    }
    // The angle is the last argument, 0 when it is not read as a number.
    entity->setRotation(Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t entityRotateFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    TweenArguments tween{};
    const int32_t status =
        readTween(thread, count, "entityRotateFromTo(entity,type,time,from,to[,callback])", &tween);
    // The status is 0 after the missing-entity warning, or the usage error's result; only 1 goes
    // on.
    if (status != 1) return status;
    tween.entity->rotateFromTo(tween.easing, tween.duration, tween.from, tween.to, tween.callback);
    return 0;
}

int32_t entityScaleFromTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    TweenArguments tween{};
    const int32_t status =
        readTween(thread, count, "entityScaleFromTo(entity,type,time,from,to[,callback])", &tween);
    if (status != 1) return status;
    tween.entity->scaleFromTo(tween.easing, tween.duration, tween.from, tween.to, tween.callback);
    return 0;
}

int32_t entitySize(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        PuxLogWarning("%s", NoEntityWarning);
        return 0;
    }
    // Setter only: there is no form that reads the size back.
    entity->size = Sprig::argFloat(thread, -1, 0);
    return 0;
}

int32_t entitySort(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) return GameUsageError(thread, "entitySort(entity,zsort)");
    // One argument reads the sort value; otherwise the last argument becomes the z sort.
    if (count == 1) return Sprig::pushFloat(thread, entity->sortValue());
    entity->setZSort(Sprig::argFloat(thread, -1, 0));
    return 0;
}

int32_t entitySpeed(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        PuxLogWarning("%s", NoEntityWarning);
        return 0;
    }
    // The same getter and setter split as entitySort, but a missing entity only logs a warning.
    if (count == 1) return Sprig::pushFloat(thread, entity->speed);
    entity->speed = Sprig::argFloat(thread, -1, 0);
    return 0;
}

int32_t entityType(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) return 0;
    // The bits are pushed as a signed integer, so 0x80000000 reads back as -2147483648.
    if (count == 1) return Sprig::pushInt(thread, static_cast<int32_t>(entity->typeBits));
    if (count == 2) {
        // The type bits alone are not accepted: the call fails with whatever error the machine
        // holds, and the entity stays as it was.
        Sprig::SprigVM* machine = thread->vm != nullptr ? thread->vm : Sprig::SprigVM::current();
        // The message is copied into a std::string, so it remains readable while threadError
        // formats it.
        std::string message = "Unknown error";
        int32_t code = GameNativeErrorCode;
        if (machine != nullptr && machine->lastErrorMessage != nullptr)
            message = machine->lastErrorMessage->text;
        if (machine != nullptr && machine->lastErrorCode != 0) code = machine->lastErrorCode;
        // A code of 0 or above would not fail the call.
        if (code >= 0) code = GameNativeErrorCode;
        return Sprig::threadError(thread, code, "%s", message.c_str());
    }
    // The last two arguments: type bits at -2 and collision bits at -1. With four arguments the
    // second is not read.
    entity->typeBits = static_cast<uint32_t>(Sprig::argInt(thread, -2, 0));
    entity->collisionBits = static_cast<uint32_t>(Sprig::argInt(thread, -1, 0));
    return 0;
}

int32_t entityVec(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    // A missing entity pushes nothing.
    if (entity == nullptr) return 0;
    return Sprig::pushPoint(thread, entity->vector);
}

int32_t faceDir(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) return GameUsageError(thread, "faceDir(entity, dir|entity)");
    int32_t direction = 0;
    // Any value whose type has the number bit is taken as direction bits.
    if (Sprig::argType(thread, -1) & Sprig::NumberTypeBit) {
        direction = Sprig::argInt(thread, -1, 0);
    } else {
        Entity* other = GameEntityFromStack(thread, -1, false);
        // A second argument that is neither a number nor an entity does nothing.
        if (other == nullptr) return 0;
        // The angle is truncated to whole degrees before the quarter is chosen: 100.7 gives 100,
        // which is right (1); 44.9 gives 44, which is back (8).
        direction =
            directionFromAngle(Sprig::truncateToInt(GameAngleBetween(entity->position, other->position)));
    }
    // A direction of 0, from faceDir(e, 0), leaves the facing as it was.
    if (direction != 0) entity->faceDirection(direction);
    return 0;
}

int32_t findAdjacentTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) return GameUsageError(thread, "findAdjacentTo(entity, bits)");
    // The bits are the last argument.
    const auto bits = static_cast<uint32_t>(Sprig::argInt(thread, -1, 0));
    return pushEntityOrNull(thread, Entity::findAdjacent(entity, bits));
}

int32_t findInDir(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr || !Sprig::isType(thread, -1, Sprig::TypeClosure))
        return GameUsageError(thread, "findInDir(entity,dir,callback)");
    Sprig::Value callback{};
    // The callback is the last argument and the direction the one below it, at -2.
    Sprig::getValue(thread, -1, &callback);
    // The walk calls back into the scripts, which may grow the stack: keep the callback alive by
    // its own reference rather than by its stack slot.
    Sprig::retainValue(&callback);
    const PuxPoint found = Entity::findInDirection(entity, Sprig::argInt(thread, -2, 0), callback);
    // Balances the retain once the walk has returned, before the found point is pushed.
    Sprig::releaseValue(&callback);
    return Sprig::pushPoint(thread, found);
}

int32_t hasLineOfSight(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    PuxPoint start{0, 0};
    PuxPoint end{0, 0};
    // Start at -3 and end at -2 may each be a point or an entity; the blocker bits are the last
    // argument.
    if (!pointOrEntityPosition(thread, -3, &start) || !pointOrEntityPosition(thread, -2, &end))
        return GameUsageError(thread, "hasLineOfSight(start,end,blocker_bits)");
    const auto blockers = static_cast<uint32_t>(Sprig::argInt(thread, -1, 0));
    // Pushes 1 when the line is clear of the blocker bits and 0 otherwise; there is no entity
    // argument here.
    return Sprig::pushInt(thread, Map::hasLineOfSight(start, end, blockers) ? 1 : 0);
}

int32_t isEntity(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // Never reports: it pushes 0 for anything that does not resolve to an entity.
    return Sprig::pushInt(thread, firstEntity(thread, count) != nullptr ? 1 : 0);
}

int32_t isMoving(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        PuxLogWarning("%s", NoEntityWarning);
        return 0;
    }
    // Moving means a nonzero vector on either axis or a path in progress.
    const bool moving = entity->vector.x != 0 || entity->vector.y != 0 || entity->path != nullptr;
    return Sprig::pushInt(thread, moving ? 1 : 0);
}

int32_t isPathing(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        PuxLogWarning("%s", NoEntityWarning);
        return 0;
    }
    // Pathing counts both a search still under way and a path already being followed.
    return Sprig::pushInt(thread, entity->pathSearch != nullptr || entity->path != nullptr ? 1 : 0);
}

int32_t moveDir(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        PuxLogWarning("%s (movedir)", NoEntityWarning);
        return 0;
    }
    // The direction bits are at position 1; the time is read from the last argument only with
    // three or more arguments, else the move has no end.
    const int32_t bits = Sprig::argInt(thread, argumentIndex(count, 1), 0);
    const float time = count >= 3 ? Sprig::argFloat(thread, -1, 0) : EntityEndlessMove;
    // Pushes the entity's own result for the move.
    return Sprig::pushInt(thread, entity->moveDirection(bits, time));
}

int32_t moveTo(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        PuxLogWarning("%s (moveto)", NoEntityWarning);
        return 0;
    }
    PuxPoint point{0, 0};
    // The target is the last argument.
    Sprig::argPosition(&point, thread, -1);
    entity->moveTo(point);
    return 0;
}

int32_t moveVec(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        PuxLogWarning("%s (movevec)", NoEntityWarning);
        return 0;
    }
    PuxPoint vector{0, 0};
    // The vector is at position 1; the time follows the same rule as moveDir.
    Sprig::argPosition(&vector, thread, argumentIndex(count, 1));
    const float time = count >= 3 ? Sprig::argFloat(thread, -1, 0) : EntityEndlessMove;
    return Sprig::pushInt(thread, entity->moveVector(vector, time));
}

int32_t playAnimation(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        // The warning's text has always been without its closing parenthesis.
        PuxLogWarning("%s (play animation", NoEntityWarning);
        return 0;
    }
    const int32_t nameIndex = argumentIndex(count, 1);
    // The animation name must be a string; any other value is a usage error.
    if (!Sprig::isType(thread, nameIndex, Sprig::TypeString))
        return GameUsageError(thread, "playAnimation(entity,animation[,looping[,layer]])");
    PuxString* name = GameStringFromStack(thread, nameIndex);
    int32_t layer = EntityMainLayer;
    bool looping = false;
    // Looping is at position 2. The layer is always the last argument, so with five arguments
    // position 3 is not read.
    if (count >= 3) looping = Sprig::argInt(thread, argumentIndex(count, 2), 0) != 0;
    if (count >= 4) layer = Sprig::argInt(thread, -1, EntityMainLayer);
    // The animation plays in the entity's current facing.
    entity->playAnimation(layer, name, looping, entity->facing);
    return 0;
}

int32_t playStand(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    if (entity == nullptr) {
        PuxLogWarning("%s (stand)", NoEntityWarning);
        return 0;
    }
    if (count == 1) {
        // No name is the stand animation.
        entity->playStand(entity->facing, nullptr, true);
        return 0;
    }
    // An empty or missing name finds no animation: the stand state is set, nothing new plays.
    PuxString* name = GameStringFromStack(thread, argumentIndex(count, 1));
    // Looping defaults to true when no third argument is given.
    const bool looping = count >= 3 ? Sprig::argInt(thread, -1, 0) != 0 : true;
    entity->playStand(entity->facing, name, looping);
    return 0;
}

int32_t removeEntity(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    // A missing entity is ignored without a report.
    if (entity != nullptr) entity->remove();
    return 0;
}

int32_t stepAllEntities(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    // The optional argument is an entity to skip; with no arguments, or a non-entity, none is
    // skipped.
    Entity* skip = count >= 1 ? firstEntity(thread, count) : nullptr;
    // Pushes the count that stepAll returns.
    return Sprig::pushInt(thread, Entity::stepAll(skip));
}

int32_t stepEntity(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    // A missing entity is a usage error here, unlike the silent natives.
    if (entity == nullptr) return GameUsageError(thread, "stepEntity(entity)");
    return Sprig::pushInt(thread, entity->step());
}

int32_t stopPathing(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    // With no entity the call pushes 0; after stopping a path it pushes nothing.
    if (entity == nullptr) return Sprig::pushInt(thread, 0);
    entity->stopPathing();
    return 0;
}

int32_t updateFirst(Sprig::Thread* thread, int32_t count) {
    if (thread == nullptr) return 0;
    Entity* entity = firstEntity(thread, count);
    // An entity that belongs to no map is ignored.
    if (entity != nullptr && entity->map != nullptr) entity->map->moveToFrontOfUpdate(entity);
    return 0;
}

} // namespace GameEntityNatives

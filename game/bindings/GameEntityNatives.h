// The entity natives' callbacks, one per native (a few shared by several names), split over
// GameEntityNatives.cpp (creation, looks, effects, forward queries) and GameEntityMoveNatives.cpp
// (paths, properties, tweens, movement, animation, the other queries and stepping).
#pragma once

#include <cstdint>

namespace Sprig {
// Only declared here, because every callback below takes the thread by pointer and so the header
// needs no definition of it.
class Thread;
} // namespace Sprig

namespace GameEntityNatives {

// Each callback has the shape that registerNative and registerNativeExact accept: the calling
// thread and the number of arguments the script passed, which sit at stack indices -count through
// -1. The game natives return 0 when they push nothing and otherwise pass on the result of their
// push or error call. Registration fixes the argument range a callback can be called with, so a
// callback may read fixed negative indices only within the range it was registered for.
int32_t createEntity(Sprig::Thread* thread, int32_t count);
int32_t entityAddEffect(Sprig::Thread* thread, int32_t count);
int32_t entityAddEmitter(Sprig::Thread* thread, int32_t count);
int32_t entityAlpha(Sprig::Thread* thread, int32_t count);
int32_t entityAlphaFromTo(Sprig::Thread* thread, int32_t count);
int32_t entityAt(Sprig::Thread* thread, int32_t count);
int32_t entityAttachImage(Sprig::Thread* thread, int32_t count);
int32_t entityCollisionMode(Sprig::Thread* thread, int32_t count);
int32_t entityColor(Sprig::Thread* thread, int32_t count);
int32_t entityCostume(Sprig::Thread* thread, int32_t count);
int32_t entityDistance(Sprig::Thread* thread, int32_t count);
int32_t entityDisabled(Sprig::Thread* thread, int32_t count);
int32_t entityEffectOffset(Sprig::Thread* thread, int32_t count);
int32_t entityEffectColor(Sprig::Thread* thread, int32_t count);
int32_t entityEndEffect(Sprig::Thread* thread, int32_t count);
int32_t entityEndEmitter(Sprig::Thread* thread, int32_t count);
int32_t entityFacing(Sprig::Thread* thread, int32_t count);
int32_t entityFindForwardEntities(Sprig::Thread* thread, int32_t count);
int32_t entityFindSortedForwardEntities(Sprig::Thread* thread, int32_t count);
int32_t entityFindForwardEntity(Sprig::Thread* thread, int32_t count);
int32_t entityImage(Sprig::Thread* thread, int32_t count);
int32_t entityKnockback(Sprig::Thread* thread, int32_t count);
int32_t entityMap(Sprig::Thread* thread, int32_t count);
int32_t entityPathTo(Sprig::Thread* thread, int32_t count);
int32_t entityProp(Sprig::Thread* thread, int32_t count);
int32_t entityRemapAnimation(Sprig::Thread* thread, int32_t count);
int32_t entityRenderOffset(Sprig::Thread* thread, int32_t count);
int32_t entityRenderOffsetFromTo(Sprig::Thread* thread, int32_t count);
int32_t entityRenderGroup(Sprig::Thread* thread, int32_t count);
int32_t entityRotate(Sprig::Thread* thread, int32_t count);
int32_t entityRotateFromTo(Sprig::Thread* thread, int32_t count);
int32_t entityScaleFromTo(Sprig::Thread* thread, int32_t count);
int32_t entitySize(Sprig::Thread* thread, int32_t count);
int32_t entitySort(Sprig::Thread* thread, int32_t count);
int32_t entitySpeed(Sprig::Thread* thread, int32_t count);
int32_t entityType(Sprig::Thread* thread, int32_t count);
int32_t entityVec(Sprig::Thread* thread, int32_t count);
int32_t faceDir(Sprig::Thread* thread, int32_t count);
int32_t findAdjacentTo(Sprig::Thread* thread, int32_t count);
int32_t findInDir(Sprig::Thread* thread, int32_t count);
int32_t hasLineOfSight(Sprig::Thread* thread, int32_t count);
int32_t isEntity(Sprig::Thread* thread, int32_t count);
int32_t isMoving(Sprig::Thread* thread, int32_t count);
int32_t isPathing(Sprig::Thread* thread, int32_t count);
int32_t moveDir(Sprig::Thread* thread, int32_t count);
int32_t moveTo(Sprig::Thread* thread, int32_t count);
int32_t moveVec(Sprig::Thread* thread, int32_t count);
int32_t playAnimation(Sprig::Thread* thread, int32_t count);
int32_t playStand(Sprig::Thread* thread, int32_t count);
int32_t removeEntity(Sprig::Thread* thread, int32_t count);
int32_t stepAllEntities(Sprig::Thread* thread, int32_t count);
int32_t stepEntity(Sprig::Thread* thread, int32_t count);
int32_t stopPathing(Sprig::Thread* thread, int32_t count);
int32_t updateFirst(Sprig::Thread* thread, int32_t count);

} // namespace GameEntityNatives

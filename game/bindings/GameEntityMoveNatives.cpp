// The entity natives: paths, properties, tweens, movement, animation, the other queries and
// stepping.
#include "game/bindings/GameEntityNatives.h"

#include "sprig/vm/SprigVM.h"

namespace GameEntityNatives {

int32_t entityPathTo(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityProp(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityRemapAnimation(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityRenderOffset(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityRenderOffsetFromTo(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityRenderGroup(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityRotate(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityRotateFromTo(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityScaleFromTo(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entitySize(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entitySort(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entitySpeed(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityType(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityVec(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t faceDir(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t findAdjacentTo(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t findInDir(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t hasLineOfSight(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t isEntity(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t isMoving(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t isPathing(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t moveDir(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t moveTo(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t moveVec(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t playAnimation(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t playStand(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t removeEntity(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t stepAllEntities(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t stepEntity(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t stopPathing(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t updateFirst(Sprig::Thread* thread, int32_t count) {
    return 0;
}

} // namespace GameEntityNatives

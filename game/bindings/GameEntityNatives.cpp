// The entity natives: creation, looks, effects, emitters and the forward queries, and the
// family's registration.
#include "game/bindings/GameEntityNatives.h"
#include "game/bindings/GameNativeFamilies.h"

#include "sprig/vm/SprigVM.h"

namespace GameEntityNatives {

int32_t createEntity(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityAddEffect(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityAddEmitter(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityAlpha(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityAlphaFromTo(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityAt(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityAttachImage(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityCollisionMode(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityColor(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityCostume(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityDistance(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityDisabled(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityEffectOffset(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityEffectColor(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityEndEffect(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityEndEmitter(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityFacing(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityFindForwardEntities(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityFindSortedForwardEntities(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityFindForwardEntity(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityImage(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityKnockback(Sprig::Thread* thread, int32_t count) {
    return 0;
}

int32_t entityMap(Sprig::Thread* thread, int32_t count) {
    return 0;
}

} // namespace GameEntityNatives

void GameRegisterEntityNatives(Sprig::SprigVM* vm) {
    vm->registerNative("createEntity", 3, 4, GameEntityNatives::createEntity);
    vm->registerNative("entityAddEffect", 2, 4, GameEntityNatives::entityAddEffect);
    vm->registerNative("entityAddEmitter", 2, 3, GameEntityNatives::entityAddEmitter);
    vm->registerNativeExact("entityAlpha", 2, GameEntityNatives::entityAlpha);
    vm->registerNative("entityAlphaFromTo", 5, 6, GameEntityNatives::entityAlphaFromTo);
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
    vm->registerNativeExact("entityFindForwardEntities", 5, GameEntityNatives::entityFindForwardEntities);
    vm->registerNativeExact("entityFindSortedForwardEntities", 5,
                            GameEntityNatives::entityFindSortedForwardEntities);
    vm->registerNativeExact("entityFindForwardEntity", 5, GameEntityNatives::entityFindForwardEntity);
    vm->registerNativeExact("entityImage", 2, GameEntityNatives::entityImage);
    vm->registerNativeExact("entityKnockback", 3, GameEntityNatives::entityKnockback);
    vm->registerNativeExact("entityMap", 1, GameEntityNatives::entityMap);
    vm->registerNative("entityPathTo", 1, 3, GameEntityNatives::entityPathTo);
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
    vm->registerNativeExact("stepAllEntitiesExcept", 1, GameEntityNatives::stepAllEntities);
    vm->registerNativeExact("stepEntity", 1, GameEntityNatives::stepEntity);
    vm->registerNativeExact("stopPathing", 1, GameEntityNatives::stopPathing);
    vm->registerNativeExact("updateFirst", 1, GameEntityNatives::updateFirst);
}

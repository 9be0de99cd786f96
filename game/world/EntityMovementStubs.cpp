// Inert movement and path finding, so that entities link and stand still until the movement and
// path-finding files replace this one.

#include "game/world/Entity.h"

#include <limits>

// Returns 0 whatever the target, as every integer command in this file does, and the entity is
// left as it was.
int32_t Entity::moveTo(PuxPoint) {
    return 0;
}
int32_t Entity::headToward(PuxPoint) {
    return 0;
}
int32_t Entity::moveVector(PuxPoint, float) {
    return 0;
}
int32_t Entity::moveDirection(int32_t, float) {
    return 0;
}
int32_t Entity::setMovement(PuxPoint, float) {
    return 0;
}
int32_t Entity::putAt(PuxPoint) {
    return 0;
}
// Knockback, facing and animation calls leave the entity and its look untouched.
void Entity::knockback(PuxPoint, float) {}
void Entity::faceDirection(int32_t) {}
void Entity::playStandFacing(int32_t) {}
void Entity::playWalkFacing(int32_t) {}
int32_t Entity::step() {
    return 0;
}
int32_t Entity::stepAll(Entity*) {
    return 0;
}
void Entity::update(float) {}
bool Entity::bumpCheck(Entity*) {
    return false;
}
// collisionWord is written without a null check, so callers must pass storage. It reports no
// contact, and the entity's own position comes back, so it stays put.
PuxPoint Entity::computeMove(float, uint32_t* collisionWord) {
    *collisionWord = 0;
    return position;
}
PuxPoint Entity::moveWithGridCollision(float, uint32_t* collisionWord) {
    *collisionWord = 0;
    return position;
}
PuxPoint Entity::moveWithSweptCollision(float, uint32_t* collisionWord) {
    *collisionWord = 0;
    return position;
}
PuxPoint Entity::castAndSlide(PuxPoint start, PuxPoint, PuxPoint, float, uint32_t* collisionWord) {
    *collisionWord = 0;
    return start;
}
// Infinity stands above any finite distance, so no tile shape is ever the nearer one.
float Entity::tileShapeDistance(PuxPoint, PuxPoint, PuxPoint, float, PuxPoint*) {
    return std::numeric_limits<float>::infinity();
}
void Entity::updateTriggers() {}
// Every step counts as passable, just as no tile counts as blocked below.
bool Entity::pathPassable(PuxPoint, PuxPoint) {
    return true;
}
void Entity::pathTo(PuxPoint, int32_t) {}
void Entity::stepPathSearch() {}
// followPath owns the vector it is given and deletes it at once; deleting a null pointer does
// nothing.
void Entity::followPath(std::vector<PuxPoint>* points) {
    delete points;
}
int32_t Entity::nextWaypoint() {
    return 0;
}
void Entity::stopPathing() {}
bool Entity::isTileBlocked(PuxPoint, uint32_t) {
    return false;
}

// Entities draw no effects until effect instances can be attached to them.

#include "game/world/Entity.h"

void Entity::renderEffects(int32_t) {}

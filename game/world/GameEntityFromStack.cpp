// Reading an entity argument: only a table whose "_id" names a registered entity gives one.

#include "game/world/GameEntityFromStack.h"

#include "game/ScriptKeys.h"
#include "game/world/Entity.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigTableFields.h"
#include "sprig/vm/SprigThread.h"

Entity* GameEntityFromStack(Sprig::Thread* thread, int32_t index, bool report) {
    if (thread == nullptr) return nullptr;
    // A null argument gets its own message and returns before any table lookup.
    if (Sprig::argType(thread, index) == Sprig::TypeNull) {
        if (report) Sprig::threadError(thread, -1, "Entity null on stack.");
        return nullptr;
    }
    Entity* entity = nullptr;
    // Only a table is looked up. A missing _id reads as 0, for which findById returns null.
    if (Sprig::argType(thread, index) == Sprig::TypeTable)
        entity = Entity::findById(Sprig::tableGetInt(Sprig::argTable(thread, index), ScriptKey._id, 0));
    // Any other argument that yields no entity gets the second message.
    if (entity == nullptr && report) Sprig::threadError(thread, -1, "Entity not on stack.");
    return entity;
}

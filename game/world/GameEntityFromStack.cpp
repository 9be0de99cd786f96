// Reading an entity argument: only a table whose "_id" names a registered entity gives one.

#include "game/world/GameEntityFromStack.h"

#include "game/ScriptKeys.h"
#include "game/world/Entity.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"

namespace {

int32_t entityIdOfTable(Sprig::Table* table) {
    Sprig::Value idValue = Sprig::Value::makeNull();
    if (table == nullptr || table->get(ScriptKey._id, &idValue) != 0) return 0;
    if (idValue.type == Sprig::TypeInt) return idValue.intValue();
    if (idValue.type == Sprig::TypeFloat) return Sprig::truncateToInt(idValue.floatValue());
    return 0;
}

} // namespace

Entity* GameEntityFromStack(Sprig::Thread* thread, int32_t index, bool report) {
    if (thread == nullptr) return nullptr;
    if (Sprig::argType(thread, index) == Sprig::TypeNull) {
        if (report) Sprig::threadError(thread, -1, "Entity null on stack.");
        return nullptr;
    }
    Entity* entity = nullptr;
    if (Sprig::argType(thread, index) == Sprig::TypeTable)
        entity = Entity::findById(entityIdOfTable(Sprig::argTable(thread, index)));
    if (entity == nullptr && report) Sprig::threadError(thread, -1, "Entity not on stack.");
    return entity;
}

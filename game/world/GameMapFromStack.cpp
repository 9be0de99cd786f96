// Reading a map argument: null means the current map (which may be absent without a report),
// a string a map's name and a table its "_id".

#include "game/world/GameMapFromStack.h"

#include "engine/foundation/PuxString.h"
#include "game/world/Map.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"

namespace {

int32_t mapIdOfTable(Sprig::Table* table) {
    Sprig::Value idValue = Sprig::Value::makeNull();
    if (table == nullptr || table->getField("_id", &idValue) != 0) return 0;
    if (idValue.type == Sprig::TypeInt) return idValue.intValue();
    if (idValue.type == Sprig::TypeFloat) return Sprig::truncateToInt(idValue.floatValue());
    return 0;
}

} // namespace

Map* GameMapFromStack(Sprig::Thread* thread, int32_t index, bool report) {
    if (thread == nullptr) return nullptr;
    const int32_t type = Sprig::argType(thread, index);
    if (type == Sprig::TypeNull) return Map::getCurrent();

    Map* map = nullptr;
    if (type == Sprig::TypeString) {
        const char* text = Sprig::argString(thread, index);
        map = Map::findByName(PuxNew<PuxString>(text != nullptr ? text : ""));
    } else if (type == Sprig::TypeTable) {
        map = Map::findById(mapIdOfTable(Sprig::argTable(thread, index)));
    }
    if (map == nullptr && report) Sprig::threadError(thread, -1, "Map not found on stack.");
    return map;
}

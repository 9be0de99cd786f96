// The native-call interface over the thread's stack operations: the argument readers and pushes
// that the header does not define inline (texts, points, positions, engine containers), and the
// constructors of script objects and threads.
#include "sprig/vm/SprigNativeApi.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativePtr.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"

#include <cstring>

namespace Sprig {

namespace {

// A coordinate field of a position table. Only numbers count: any other value would otherwise
// hand out the bits of a pointer or of a point as a coordinate.
float positionCoordinate(Table* table, const Value& key) {
    Value field;
    // A missing field (tableLookup gives nonzero) or a field that is not a number reads as 0.0f,
    // so a table with x = 3 and y = "a" gives the point (3, 0).
    if (tableLookup(table, key, &field) != 0 || !field.isNumber()) return 0.0f;
    return field.numberAsFloat();
}

// The facing codes that a position table's "facing" field may name.
struct FacingName {
    const char* name;
    int32_t code;
};
// Two names share each of the codes 4 and 8. A name not listed here gives 0.
constexpr FacingName FacingNames[] = {{"left", 2}, {"right", 1}, {"front", 4},
                                      {"down", 4}, {"back", 8},  {"up", 8}};

// A number facing is taken as it is (a float is truncated). A string facing is matched exactly
// against FacingNames. A missing field or any other type gives 0.
int32_t positionFacing(Table* table) {
    Value field;
    if (tableLookup(table, wellKnownStrings.facing, &field) != 0) return 0;
    switch (field.type) {
    case TypeInt:
        return field.intValue();
    case TypeFloat:
        return truncateToInt(field.floatValue());
    case TypeString: {
        const char* text = valueText(field);
        for (const FacingName& facing : FacingNames) {
            // A string value without text matches no name and falls through to 0.
            if (text != nullptr && std::strcmp(text, facing.name) == 0) return facing.code;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

// For a point the facing is not read, and *facing keeps whatever the caller put there. For a
// table, x and y come from positionCoordinate.
int32_t Thread::getPosition(int32_t index, PuxPoint* out, int32_t* facing) {
    const Value* value = at(index);
    if (value == nullptr || out == nullptr) return -1;
    if (value->type == TypePoint) {
        *out = PuxPoint(value->x(), value->y());
        return 0;
    }
    // A table tag with a zero payload has no table object behind it, so it is treated as no
    // position.
    if (value->type != TypeTable || value->payload == 0) return -1;
    Table* table = value->table();
    *out = PuxPoint(positionCoordinate(table, wellKnownStrings.x),
                    positionCoordinate(table, wellKnownStrings.y));
    if (facing != nullptr) *facing = positionFacing(table);
    return 0;
}

int32_t getString(Thread* thread, int32_t index, const char** out) {
    return thread != nullptr ? thread->getStringAt(index, out) : -1;
}

int32_t getStringObject(Thread* thread, int32_t index, String** out) {
    if (out == nullptr) return -1;
    // Only a string tag with a heap object behind it counts. Any other value nulls *out and gives
    // -1.
    const Value* value = taggedObjectArgument(thread, index, TypeString);
    *out = value != nullptr ? value->string() : nullptr;
    return value != nullptr ? 0 : -1;
}

int32_t getPoint(Thread* thread, int32_t index, PuxPoint* out) {
    if (out == nullptr) return -1;
    const Value* value = argValue(thread, index);
    // Unlike the int and float getters, failure also resets out to (0, 0).
    if (value == nullptr || value->type != TypePoint) {
        *out = PuxPoint(0.0f, 0.0f);
        return -1;
    }
    *out = PuxPoint(value->x(), value->y());
    return 0;
}

const char* argString(Thread* thread, int32_t index) {
    const char* text = nullptr;
    // The getter's result is ignored: on failure text stays null, which is what a caller of
    // argString tests for.
    getString(thread, index, &text);
    return text;
}

PuxObject* argNativeObject(Thread* thread, int32_t index) {
    NativePtr* pointer = argNativePtr(thread, index);
    return pointer != nullptr ? pointer->object : nullptr;
}

PuxPoint argPoint(Thread* thread, int32_t index) {
    PuxPoint point(0.0f, 0.0f);
    getPoint(thread, index, &point);
    return point;
}

PuxDictionary* argPuxDictionary(Thread* thread, int32_t index) {
    const Value* value = argValue(thread, index);
    if (value == nullptr) return nullptr;
    PuxObject* object = objectFromValue(*value);
    // objectFromValue may give an engine object of another kind. Only one whose typeId is
    // PuxTypeDictionary is returned.
    return object != nullptr && object->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(object)
                                                                      : nullptr;
}

int32_t argPosition(PuxPoint* out, Thread* thread, int32_t index) {
    if (out == nullptr) return -1;
    *out = PuxPoint(0.0f, 0.0f);
    return thread != nullptr ? thread->getPosition(index, out, nullptr) : -1;
}

int32_t pushPoint(Thread* thread, PuxPoint point) {
    const Value value = Value::makePoint(point.x, point.y);
    // A null thread gives 0 through pushValue.
    return pushValue(thread, &value);
}

int32_t pushString(Thread* thread, const char* text) {
    // The 0 here matches the other pushes, which return 0 for a null thread without pushing.
    if (thread == nullptr) return 0;
    thread->pushCString(text);
    return 1;
}

int32_t pushPuxArray(Thread* thread, PuxArray<PuxObject*>* array) {
    if (thread == nullptr) return 0;
    // A null array converts to null, which pushArray pushes as a null value.
    return pushArray(thread, arrayFromPuxArray(array));
}

int32_t pushPuxDictionary(Thread* thread, PuxDictionary* dictionary) {
    if (thread == nullptr) return 0;
    return pushTable(thread, tableFromPuxDictionary(dictionary));
}

void popValue(Value* out, Thread* thread) {
    if (thread != nullptr) {
        // The thread's pop handles the empty stack.
        thread->pop(out);
    } else if (out != nullptr) {
        *out = Value::makeNull();
    }
}

Table* newTable() {
    return new Table();
}

Array* newArray(int32_t count) {
    // Only the upper bound is checked here. A negative count goes to the Array constructor.
    if (count > MaxArrayCount) return nullptr;
    return new Array(count);
}

NativePtr* newNativePtr(PuxObject* object) {
    return new NativePtr(object);
}

Thread* newThread() {
    // The thread belongs to whatever VM is current at the call. The caller gives back the kept
    // count with PuxRelease.
    return PuxNewKept<Thread>(SprigVM::current());
}

Table* threadRootTable(Thread* thread) {
    // Both the thread and its VM are checked, so either being null gives null.
    return thread != nullptr && thread->vm != nullptr ? thread->vm->root : nullptr;
}

} // namespace Sprig

// The conversions between engine objects and script values. Both directions walk nested
// containers recursively and keep the path of containers being converted, so that a container
// that holds itself, or nesting past the depth limit, is cut off with a warning.
#include "sprig/vm/SprigValueBridge.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <vector>

namespace Sprig {

namespace {

// The containers between the outermost one and the one being converted.
class ConversionPath {
public:
    // False, after a warning, when the container is already on the path or the path is full;
    // the caller then leaves the container out.
    bool enter(const void* container) {
        // Checked before the self-reference test, so a full path refuses any container, new or
        // repeated. With a limit of 256, the 257th nested open container is left out.
        if (path.size() >= static_cast<size_t>(MaxConversionDepth)) {
            PuxLogWarning("Containers nested deeper than %d levels were left out of a conversion.",
                          MaxConversionDepth);
            return false;
        }
        // A linear search over the open containers. Its cost grows with depth, which
        // MaxConversionDepth bounds.
        if (std::find(path.begin(), path.end(), container) != path.end()) {
            PuxLogWarning("A container that holds itself was left out of a conversion.");
            return false;
        }
        // Each true result must be matched by one leave() once the container's contents are
        // converted; a false result pushes nothing and must not be matched.
        path.push_back(container);
        return true;
    }
    void leave() { path.pop_back(); }

private:
    // Holds addresses only and never dereferences them, so engine and script containers can share
    // the type.
    std::vector<const void*> path;
};

// Declared ahead because scriptValueFrom and the two container converters call each other
// recursively.
Array* scriptArrayFrom(PuxArray<PuxObject*>* array, ConversionPath& path);
Table* scriptTableFrom(PuxDictionary* dictionary, ConversionPath& path);

// Numbers and strings are tested before the type-id switch. A container refused by the path, or
// one that fails to convert, becomes a null value in its parent.
Value scriptValueFrom(PuxObject* object, ConversionPath& path) {
    if (object == nullptr) return Value::makeNull();
    if (object->isFloatNumber()) return Value::makeFloat(object->floatValue());
    if (object->isIntegerNumber()) return Value::makeInt(object->intValue());
    if (object->isString()) {
        // A text that cannot be interned becomes null, not an empty string.
        String* string = internString(object->cString());
        return string != nullptr ? Value::makeString(string) : Value::makeNull();
    }
    switch (object->typeId()) {
    case PuxTypeDictionary: {
        Table* table = scriptTableFrom(static_cast<PuxDictionary*>(object), path);
        return table != nullptr ? Value::makeTable(table) : Value::makeNull();
    }
    case PuxTypeArray: {
        Array* array = scriptArrayFrom(static_cast<PuxArray<PuxObject*>*>(object), path);
        return array != nullptr ? Value::makeArray(array) : Value::makeNull();
    }
    case PuxTypePointObject: {
        PuxPoint point = object->pointValue();
        return Value::makePoint(point.x, point.y);
    }
    default:
        return Value::makeNull();
    }
}

Array* scriptArrayFrom(PuxArray<PuxObject*>* array, ConversionPath& path) {
    // Returns null without calling leave() when enter() refused, keeping the path balanced.
    if (array == nullptr || !path.enter(array)) return nullptr;
    auto* result = new Array(0);
    result->grow(0, array->count());
    for (PuxObject* element : *array) {
        // A refused or unconvertible element still takes a slot as null, so element indexes match
        // the engine array.
        const Value value = scriptValueFrom(element, path);
        result->append(&value);
    }
    path.leave();
    return result;
}

Table* scriptTableFrom(PuxDictionary* dictionary, ConversionPath& path) {
    if (dictionary == nullptr || !path.enter(dictionary)) return nullptr;
    auto* result = new Table();
    for (const PuxDictionary::iterator& entry : *dictionary) {
        String* key = internString(entry.key()->cString());
        // A key that cannot be interned drops its whole entry; its value is never converted.
        if (key == nullptr) continue;
        const Value value = scriptValueFrom(dictionary->objectForKey(entry.key()), path);
        result->set(Value::makeString(key), &value);
    }
    path.leave();
    return result;
}

PuxObject* engineObjectFrom(const Value& value, ConversionPath& path);

PuxObject* engineArrayFrom(Array* array, ConversionPath& path) {
    // No null check here: engineObjectFrom tests the array pointer before calling.
    if (!path.enter(array)) return nullptr;
    auto* result = PuxNew<PuxArray<PuxObject*>>();
    // The result check ends the loop at once when allocation failed. leave() still runs, and null
    // is returned.
    for (int32_t i = 0; result != nullptr && i < array->count; i++)
        result->addObject(engineObjectFrom(*array->at(i), path));
    path.leave();
    return result;
}

PuxObject* engineDictionaryFrom(Table* table, ConversionPath& path) {
    if (!path.enter(table)) return nullptr;
    auto* result = PuxNew<PuxDictionary>();
    String* key = nullptr;
    Value entry;
    // next(0, ...) starts the walk. Each returned index feeds the following call, and a negative
    // index ends the walk.
    for (int32_t index = table->next(0, &key, &entry); result != nullptr && index >= 0;
         index = table->next(index, &key, &entry)) {
        // An empty key uses the shared empty string instead of a new object. A key whose
        // allocation fails skips its entry.
        PuxString* engineKey = key->length > 0 ? PuxNew<PuxString>(key->text, key->length) : PuxEmptyString();
        if (engineKey == nullptr) continue;
        result->setObjectForKey(engineKey, engineObjectFrom(entry, path), false);
    }
    path.leave();
    return result;
}

PuxObject* engineObjectFrom(const Value& value, ConversionPath& path) {
    switch (value.type) {
    case TypeNull:
        // Script null maps to the engine's null object, not nullptr. nullptr is kept to mean the
        // value has no counterpart.
        return PuxNull();
    case TypePoint:
        return PuxPointObjectWithPoint(PuxPoint(value.x(), value.y()));
    case TypeInt:
        return PuxNumberWithInt(value.intValue());
    case TypeFloat:
        return PuxNumberWithFloat(value.floatValue());
    case TypeString: {
        const String* string = value.string();
        if (string == nullptr) return nullptr;
        return string->length > 0 ? PuxNew<PuxString>(string->text, string->length) : PuxEmptyString();
    }
    case TypeArray:
        // A null array or table pointer gives nullptr without touching the path.
        return value.array() != nullptr ? engineArrayFrom(value.array(), path) : nullptr;
    case TypeTable:
        return value.table() != nullptr ? engineDictionaryFrom(value.table(), path) : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

Array* arrayFromPuxArray(PuxArray<PuxObject*>* array) {
    // Each public entry point starts with an empty path, so depth counts from the container passed
    // in. Nothing carries over between calls.
    ConversionPath path;
    return scriptArrayFrom(array, path);
}

Table* tableFromPuxDictionary(PuxDictionary* dictionary) {
    ConversionPath path;
    return scriptTableFrom(dictionary, path);
}

PuxObject* objectFromValue(const Value& value) {
    ConversionPath path;
    return engineObjectFrom(value, path);
}

} // namespace Sprig

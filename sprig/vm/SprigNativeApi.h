// The native-call interface: how a native reads its arguments from the calling thread's stack,
// leaves its result there and makes script objects. Every native, the VM's own and the game's, is
// written against these operations only. Main thread only.
#pragma once

#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigValue.h"
#include "sprig/vm/SprigValueBridge.h"

#include "engine/foundation/PuxPoint.h"

#include <cstdint>

class PuxObject;
class PuxDictionary;
template <class T>
class PuxArray;

namespace Sprig {

class Thread;

// The most elements a script may ask a native for in one array. Larger requests fail with an
// error instead of taking the process down when the memory is not there.
constexpr int32_t MaxArrayCount = 4 * 1024 * 1024;

// Argument addressing: a native called with argc arguments finds them at the top of the stack,
// the first at -argc and the last at -1; index 0 is the first free slot and never an argument.
// The getters, type tests and argument readers accept a null thread (the probe call made at
// registration) and then give their failure results.

// The stack slot at the index; null for a null thread or an index with no value.
inline Value* argValue(Thread* thread, int32_t index);
// The tag at the index; 0 for a null thread or an index with no value.
inline int32_t argType(Thread* thread, int32_t index);
inline bool isType(Thread* thread, int32_t index, int32_t tag);

// The getters give 0 and the value, or -1 and leave out unchanged unless said otherwise.
// An int, a float truncated toward zero, null as 0.
inline int32_t getInt(Thread* thread, int32_t index, int32_t* out);
// A float, an int converted, null as 0.0.
inline int32_t getFloat(Thread* thread, int32_t index, float* out);
// The NUL-terminated text of a string.
int32_t getString(Thread* thread, int32_t index, const char** out);
// The string object; on failure out becomes null.
int32_t getStringObject(Thread* thread, int32_t index, String** out);
// The point; on failure out becomes (0, 0).
int32_t getPoint(Thread* thread, int32_t index, PuxPoint* out);
// A copy of the whole value.
inline int32_t getValue(Thread* thread, int32_t index, Value* out);

// Readers with defaults; none of them takes a reference on what it returns.
inline int32_t argInt(Thread* thread, int32_t index, int32_t defaultValue);
// The default is an integer, converted to float when the argument does not read.
inline float argFloat(Thread* thread, int32_t index, int32_t defaultValue);
const char* argString(Thread* thread, int32_t index);
inline String* argStringObject(Thread* thread, int32_t index);
inline Array* argArray(Thread* thread, int32_t index);
inline Table* argTable(Thread* thread, int32_t index);
inline NativePtr* argNativePtr(Thread* thread, int32_t index);
// The engine object inside a native-pointer argument, or null.
PuxObject* argNativeObject(Thread* thread, int32_t index);
// (0, 0) for anything but a point.
PuxPoint argPoint(Thread* thread, int32_t index);
// The argument converted to an engine object (objectFromValue) when that gives a dictionary.
PuxDictionary* argPuxDictionary(Thread* thread, int32_t index);
// A point argument, or a table with "x" and "y" fields, into out; out is (0, 0) first, and stays
// so for anything else. 0, or -1 when the argument is no position.
int32_t argPosition(PuxPoint* out, Thread* thread, int32_t index);

// Pushes return 1, so that a native can end with `return pushX(...)`, or 0 without doing
// anything for a null thread. A push takes no reference. A push onto a full stack fails the
// native call that made it.
inline int32_t pushNull(Thread* thread);
inline int32_t pushInt(Thread* thread, int32_t number);
inline int32_t pushFloat(Thread* thread, float number);
int32_t pushPoint(Thread* thread, PuxPoint point);
// pushPoint for a thread known not to be null.
inline int32_t pushPointUnchecked(Thread* thread, float x, float y);
// The interned string of the text; null for a null text.
int32_t pushString(Thread* thread, const char* text);
// The object, or null for a null object.
inline int32_t pushArray(Thread* thread, Array* array);
inline int32_t pushTable(Thread* thread, Table* table);
// A copy of the value, or null for a null pointer.
inline int32_t pushValue(Thread* thread, const Value* value);
// The engine container converted (arrayFromPuxArray, tableFromPuxDictionary); null for null.
int32_t pushPuxArray(Thread* thread, PuxArray<PuxObject*>* array);
int32_t pushPuxDictionary(Thread* thread, PuxDictionary* dictionary);
// Moves the top value into out; a null thread or an empty stack gives null.
void popValue(Value* out, Thread* thread);

// Script objects for natives. They live on the script heap: the collector frees them unless
// something reachable or an external reference keeps them.
// An empty table without parent.
Table* newTable();
// count null elements; a negative count gives an empty array, a count above MaxArrayCount null.
Array* newArray(int32_t count);
// Wraps the engine object, which the wrapper retains.
NativePtr* newNativePtr(PuxObject* object);
// A thread of the current VM, tracked, with a count of one that the caller gives back with
// PuxRelease.
Thread* newThread();
// The root table of the thread's VM; null for a null thread or a VM without one.
Table* threadRootTable(Thread* thread);

// The readers and pushes that nearly every native call uses are defined here, so that a native
// reads its arguments and leaves its result without a call per value.

// The value at the index when it has the tag and a heap object behind it.
inline const Value* taggedObjectArgument(Thread* thread, int32_t index, int32_t tag) {
    const Value* value = thread != nullptr ? thread->at(index) : nullptr;
    return value != nullptr && value->type == tag && value->payload != 0 ? value : nullptr;
}

inline Value* argValue(Thread* thread, int32_t index) {
    return thread != nullptr ? thread->at(index) : nullptr;
}

inline int32_t argType(Thread* thread, int32_t index) {
    return thread != nullptr ? thread->typeAt(index) : TypeNull;
}

inline bool isType(Thread* thread, int32_t index, int32_t tag) {
    return thread != nullptr && thread->typeAt(index) == tag;
}

inline int32_t getInt(Thread* thread, int32_t index, int32_t* out) {
    return thread != nullptr ? thread->getIntAt(index, out) : -1;
}

inline int32_t getFloat(Thread* thread, int32_t index, float* out) {
    return thread != nullptr ? thread->getFloatAt(index, out) : -1;
}

inline int32_t getValue(Thread* thread, int32_t index, Value* out) {
    return thread != nullptr ? thread->copyAt(index, out) : -1;
}

inline int32_t argInt(Thread* thread, int32_t index, int32_t defaultValue) {
    int32_t number = defaultValue;
    getInt(thread, index, &number);
    return number;
}

inline float argFloat(Thread* thread, int32_t index, int32_t defaultValue) {
    float number = static_cast<float>(defaultValue);
    getFloat(thread, index, &number);
    return number;
}

inline String* argStringObject(Thread* thread, int32_t index) {
    const Value* value = taggedObjectArgument(thread, index, TypeString);
    return value != nullptr ? value->string() : nullptr;
}

inline Array* argArray(Thread* thread, int32_t index) {
    const Value* value = taggedObjectArgument(thread, index, TypeArray);
    return value != nullptr ? value->array() : nullptr;
}

inline Table* argTable(Thread* thread, int32_t index) {
    const Value* value = taggedObjectArgument(thread, index, TypeTable);
    return value != nullptr ? value->table() : nullptr;
}

inline NativePtr* argNativePtr(Thread* thread, int32_t index) {
    const Value* value = taggedObjectArgument(thread, index, TypePointer);
    return value != nullptr ? value->nativePointer() : nullptr;
}

inline int32_t pushValue(Thread* thread, const Value* value) {
    if (thread == nullptr) return 0;
    // A push onto a full stack marks the thread, and the native call that made it fails.
    thread->pushValue(value);
    return 1;
}

inline int32_t pushNull(Thread* thread) {
    return pushValue(thread, nullptr);
}

inline int32_t pushInt(Thread* thread, int32_t number) {
    const Value value = Value::makeInt(number);
    return pushValue(thread, &value);
}

inline int32_t pushFloat(Thread* thread, float number) {
    const Value value = Value::makeFloat(number);
    return pushValue(thread, &value);
}

inline int32_t pushPointUnchecked(Thread* thread, float x, float y) {
    thread->pushValue(Value::makePoint(x, y));
    return 1;
}

inline int32_t pushArray(Thread* thread, Array* array) {
    const Value value = array != nullptr ? Value::makeArray(array) : Value::makeNull();
    return pushValue(thread, &value);
}

inline int32_t pushTable(Thread* thread, Table* table) {
    const Value value = table != nullptr ? Value::makeTable(table) : Value::makeNull();
    return pushValue(thread, &value);
}

} // namespace Sprig

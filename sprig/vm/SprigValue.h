// Sprig::Value, the tagged value that scripts handle: a 32-bit type tag and an 8-byte payload,
// copied by value on stacks, in table nodes and array slots. Also value equality, the value
// hash scripts can read, and the value-level helpers for strings and object counting.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace Sprig {

class RefCounted;
class String;
class Array;
class Table;
class FunctionClosure;
class NativePtr;

// The two flag bits that code tests directly: numbers and heap objects.
constexpr int32_t NumberTypeBit = 0x100;
constexpr int32_t ObjectTypeBit = 0x200;

constexpr int32_t TypeNull = 0;
constexpr int32_t TypeNative = 8;
constexpr int32_t TypeReference = 9;
constexpr int32_t TypePoint = 10;
constexpr int32_t TypeInvalid = 12;
constexpr int32_t TypeInt = NumberTypeBit | 2;
constexpr int32_t TypeFloat = NumberTypeBit | 3;
constexpr int32_t TypeString = ObjectTypeBit | 4;
constexpr int32_t TypeArray = ObjectTypeBit | 5;
constexpr int32_t TypeTable = ObjectTypeBit | 6;
constexpr int32_t TypeClosure = ObjectTypeBit | 7;
constexpr int32_t TypePointer = ObjectTypeBit | 11;

static_assert(std::endian::native == std::endian::little, "payload words assume a little-endian machine");
static_assert(sizeof(void*) == 8, "object payloads are 8-byte pointers");

// The payload is kept as one 64-bit word so that values stay trivially copyable and every
// reinterpretation is well defined: an int, a float or a native index sits in the low word
// (the payload's first four bytes), a point's x in the low and y in the high word, a pointer
// in the whole word. Makers clear the bytes they do not use, so two values can be compared
// payload to payload. A zero-filled value is null.
struct Value {
    int32_t type;
    uint64_t payload;

    static constexpr Value makeNull() { return Value{TypeNull, 0}; }
    static constexpr Value makeInt(int32_t number) {
        return Value{TypeInt, static_cast<uint64_t>(static_cast<uint32_t>(number))};
    }
    static constexpr Value makeFloat(float number) {
        return Value{TypeFloat, static_cast<uint64_t>(std::bit_cast<uint32_t>(number))};
    }
    static constexpr Value makePoint(float x, float y) {
        return Value{TypePoint, static_cast<uint64_t>(std::bit_cast<uint32_t>(x)) |
                                    (static_cast<uint64_t>(std::bit_cast<uint32_t>(y)) << 32)};
    }
    static constexpr Value makeNative(int32_t index) {
        return Value{TypeNative, static_cast<uint64_t>(static_cast<uint32_t>(index))};
    }
    static Value makeReference(Value* slot) { return Value{TypeReference, addressBits(slot)}; }
    static Value makeString(String* string) { return Value{TypeString, addressBits(string)}; }
    static Value makeArray(Array* array) { return Value{TypeArray, addressBits(array)}; }
    static Value makeTable(Table* table) { return Value{TypeTable, addressBits(table)}; }
    static Value makeClosure(FunctionClosure* closure) { return Value{TypeClosure, addressBits(closure)}; }
    static Value makePointer(NativePtr* pointer) { return Value{TypePointer, addressBits(pointer)}; }

    bool isNull() const { return type == TypeNull; }
    bool isNumber() const { return (type & NumberTypeBit) != 0; }
    bool isObject() const { return (type & ObjectTypeBit) != 0; }

    // The payload's first 32-bit word, read as an int whatever the tag.
    int32_t intValue() const { return static_cast<int32_t>(static_cast<uint32_t>(payload)); }
    float floatValue() const { return std::bit_cast<float>(static_cast<uint32_t>(payload)); }
    float x() const { return floatValue(); }
    float y() const { return std::bit_cast<float>(static_cast<uint32_t>(payload >> 32)); }
    int32_t nativeIndex() const { return intValue(); }
    // The number as a float: an int converted, a float as it is.
    float numberAsFloat() const { return type == TypeFloat ? floatValue() : static_cast<float>(intValue()); }

    // Heap classes derive from RefCounted alone, so an object's address is its RefCounted's.
    RefCounted* object() const { return pointerAs<RefCounted>(); }
    String* string() const { return pointerAs<String>(); }
    Array* array() const { return pointerAs<Array>(); }
    Table* table() const { return pointerAs<Table>(); }
    FunctionClosure* closure() const { return pointerAs<FunctionClosure>(); }
    NativePtr* nativePointer() const { return pointerAs<NativePtr>(); }
    Value* reference() const { return pointerAs<Value>(); }

private:
    static uint64_t addressBits(const void* address) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    }
    template <class T>
    T* pointerAs() const {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(payload));
    }
};

static_assert(std::is_trivially_copyable_v<Value>, "values are copied as plain bytes");

// The "no result" value that host calls hand back when a call fails.
inline constexpr Value invalidValue{TypeInvalid, 0};

// The name scripts and messages use for a value's tag; "nullptr" for a null value pointer.
const char* typeName(const Value* value);
const char* typeNameOfTag(int32_t type);

// Truncates towards zero; values outside the int range saturate to INT32_MIN or INT32_MAX and
// NaN gives 0, so every float converts (a plain cast would be undefined behaviour).
int32_t truncateToInt(float number);

// The language's ==: ints and floats compare across kinds, floats with a small tolerance,
// strings by their interned text, other objects by identity.
bool valuesEqual(const Value& a, const Value& b);

// The 64-bit value hash scripts read through the "hash" native; start with depth 0.
uint64_t hashValue(const Value& value, int32_t depth);

// External references on the payload object of an object value; anything else is ignored.
void retainValue(const Value* value);
void releaseValue(const Value* value);

// A string value of the interned text (ordinary or permanent); a null text, or no current
// string table, gives the null value.
void makeStringValue(Value* out, const char* text);
void makePermanentStringValue(Value* out, const char* text);

// The text of a string value, null for any other value or a null string pointer.
const char* valueText(const Value& value);
// The array of an array value, else null.
Array* valueArray(const Value& value);

} // namespace Sprig

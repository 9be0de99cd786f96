// Value names, equality, the value hash and the value-level string and counting helpers.
#include "sprig/vm/SprigValue.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"

#include <cmath>

namespace Sprig {

namespace {

constexpr float FloatTolerance = 0.0001f;
// Fixed results for null values and null containers, and multipliers for the other kinds; being
// constant, they make the hashes scripts read the same on every run.
constexpr uint64_t NullHash = 0xF0DC82D3CD3A9B16ull;
constexpr uint64_t IntHashFactor = 0xC67ACFE19642327Bull;
constexpr uint64_t ContainerHashFactor = 0x85659CADDD22FA0Cull;
constexpr uint64_t NullTableHash = 0xDE9E5FF32E3E379Full;
constexpr uint64_t OtherTagHashFactor = 0xA409DD68B50AE052ull;
constexpr float FloatHashFactor = 1.4217664e19f;
constexpr float PointXHashFactor = 8.337169e18f;
constexpr float PointYHashFactor = 1.0685683e19f;
// Past this depth a container hashes by its count alone.
constexpr int32_t HashDepthLimit = 10;
constexpr uint64_t TopBit = 0x8000000000000000ull;

// Truncation to 64 bits that is defined for every float: values from 2^63 to 2^64 keep their
// low bits under a set top bit; NaN and anything else out of range give the top bit alone.
uint64_t floatToInteger(float number) {
    // Every float converts to double exactly, so the range test below is exact.
    double value = number;
    // Example: -1.5 passes and truncates to -1, all 64 bits set; NaN fails the comparison and
    // gives TopBit.
    if (!(value >= -0x1p63 && value < 0x1p64)) return TopBit;
    if (value < 0x1p63) return static_cast<uint64_t>(static_cast<int64_t>(value));
    // Example: exactly 2^63 becomes 0 after the subtraction, so the result is TopBit alone.
    return static_cast<uint64_t>(static_cast<int64_t>(value - 0x1p63)) | TopBit;
}

} // namespace

const char* typeNameOfTag(int32_t type) {
    switch (type) {
    case TypeNull:
        return "null";
    case TypeNative:
        return "native";
    case TypeReference:
        return "refvalue";
    case TypePoint:
        return "point";
    case TypeInvalid:
        return "(nat)";
    case TypeInt:
        return "int";
    case TypeFloat:
        return "float";
    case TypeString:
        return "string";
    case TypeArray:
        return "array";
    case TypeTable:
        return "table";
    case TypeClosure:
        return "closure";
    case TypePointer:
        return "pointer";
    default:
        return "unknown";
    }
}

const char* typeName(const Value* value) {
    return value != nullptr ? typeNameOfTag(value->type) : "nullptr";
}

int32_t truncateToInt(float number) {
    // NaN is caught first because every comparison with it is false, so it would otherwise reach
    // the cast.
    if (std::isnan(number)) return 0;
    if (number < -0x1p31f) return INT32_MIN;
    // Example: 3e9 gives INT32_MAX, while -2^31 itself is in range and casts to INT32_MIN.
    if (number >= 0x1p31f) return INT32_MAX;
    return static_cast<int32_t>(number);
}

bool valuesEqual(const Value& a, const Value& b) {
    switch (a.type) {
    case TypeInt:
        if (b.type == TypeInt) return a.intValue() == b.intValue();
        // The int is converted to float, so large ints compare after rounding: 16777217 equals
        // 16777216.0.
        if (b.type == TypeFloat) return static_cast<float>(a.intValue()) == b.floatValue();
        return false;
    case TypeFloat:
        if (b.type == TypeInt) return a.floatValue() == static_cast<float>(b.intValue());
        if (b.type == TypeFloat) {
            // Identical bits are equal first; this is what makes two equal infinities equal, since
            // their difference is NaN and fails the tolerance test.
            if (static_cast<uint32_t>(a.payload) == static_cast<uint32_t>(b.payload)) return true;
            float difference = a.floatValue() - b.floatValue();
            return std::fabs(static_cast<double>(difference)) < static_cast<double>(FloatTolerance);
        }
        return false;
    case TypeNull:
        return b.type == TypeNull;
    case TypePoint:
        return b.type == TypePoint && a.x() == b.x() && a.y() == b.y();
    default:
        break;
    }
    if (a.type == TypeString && b.type == TypeString) {
        // A string value with a null pointer equals only another such value.
        if (a.payload == 0 || b.payload == 0) return a.payload == b.payload;
        return sameText(a.string(), b.string());
    }
    // For the remaining object kinds equality is the same payload word; b needs only a tag other
    // than null.
    if (a.isObject()) return b.type != TypeNull && a.payload == b.payload;
    return false;
}

uint64_t hashValue(const Value& value, int32_t depth) {
    switch (value.type) {
    case TypeNull:
        return NullHash;
    case TypeInt:
        // The int is sign-extended before the multiply, so -1 hashes to the negated factor modulo
        // 2^64.
        return static_cast<uint64_t>(static_cast<int64_t>(value.intValue())) * IntHashFactor;
    case TypeFloat:
        // Scaling before truncation lets fractional values such as 0.5 and 0.75 reach different
        // integers instead of both truncating to 0.
        return floatToInteger(value.floatValue() * FloatHashFactor);
    case TypePoint: {
        float mixed = value.x() * PointXHashFactor + value.y() * PointYHashFactor;
        return floatToInteger(mixed);
    }
    case TypeString:
        // A string value with a null pointer hashes to 0.
        return value.payload != 0 ? value.string()->hash() : 0;
    case TypeArray: {
        const Array* array = value.array();
        if (array == nullptr) return ContainerHashFactor;
        uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(array->count)) * ContainerHashFactor;
        if (depth > HashDepthLimit) return h;
        // The depth grows with every element visited, so siblings share one budget.
        for (int32_t i = 0; i < array->count; i++) {
            // Example: at depth 0 with twelve elements, the eleventh and twelfth are hashed at
            // depths 11 and 12, so if they are containers only their counts contribute.
            depth++;
            h += hashValue(*array->at(i), depth);
        }
        return h;
    }
    case TypeTable: {
        const Table* table = value.table();
        if (table == nullptr) return NullTableHash;
        uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(table->count())) * ContainerHashFactor;
        if (depth > HashDepthLimit) return h;
        for (int32_t index = 0; index < table->nodeCount(); index++) {
            const TableNode* node = table->nodeAt(index);
            // Empty nodes have no key and are skipped; each step multiplies by the value's hash,
            // so the result depends on node order and a value hashing to 0 resets h.
            if (node->key == nullptr) continue;
            depth++;
            h = (h + node->key->hash()) * hashValue(node->value, depth);
        }
        return h;
    }
    default:
        // Closures, pointers, natives, references and invalid values hash by their tag alone, so
        // every value of one such kind gets the same hash.
        return static_cast<uint64_t>(static_cast<int64_t>(value.type)) * OtherTagHashFactor;
    }
}

void retainValue(const Value* value) {
    // Values that are not objects carry no reference, so nothing is retained or released for them.
    if (value != nullptr && value->isObject()) RefCounted::retain(value->object());
}

void releaseValue(const Value* value) {
    if (value != nullptr && value->isObject()) RefCounted::release(value->object());
}

void makeStringValue(Value* out, const char* text) {
    if (out == nullptr) return;
    String* string = internString(text);
    *out = string != nullptr ? Value::makeString(string) : Value::makeNull();
}

void makePermanentStringValue(Value* out, const char* text) {
    if (out == nullptr) return;
    String* string = internPermanentString(text);
    *out = string != nullptr ? Value::makeString(string) : Value::makeNull();
}

const char* valueText(const Value& value) {
    return value.type == TypeString && value.payload != 0 ? value.string()->text : nullptr;
}

Array* valueArray(const Value& value) {
    return value.type == TypeArray ? value.array() : nullptr;
}

} // namespace Sprig

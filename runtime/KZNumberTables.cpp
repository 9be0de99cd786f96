// The cast and compare tables, generated from two templates over the ten element types. Casts
// follow the C conversions of a two's-complement machine, with one deliberate exception: a float
// or double outside the integer target's range saturates to that range and NaN becomes 0, so no
// cast is undefined.
#include "runtime/KZNumberTables.h"

#include "runtime/KZDiagnostics.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// The element type of each code; void for the codes that name none.
template <uint32_t Code>
struct ElementType {
    using Type = void;
};
template <>
struct ElementType<8> {
    using Type = int8_t;
};
template <>
struct ElementType<9> {
    using Type = int16_t;
};
template <>
struct ElementType<11> {
    using Type = int32_t;
};
template <>
struct ElementType<15> {
    using Type = int64_t;
};
template <>
struct ElementType<16> {
    using Type = uint8_t;
};
template <>
struct ElementType<17> {
    using Type = uint16_t;
};
template <>
struct ElementType<19> {
    using Type = uint32_t;
};
template <>
struct ElementType<23> {
    using Type = uint64_t;
};
template <>
struct ElementType<24> {
    using Type = float;
};
template <>
struct ElementType<25> {
    using Type = double;
};

// 2 to the power, exact in every floating type for the exponents of the integer types.
template <typename Real>
constexpr Real powerOfTwo(int exponent) {
    Real value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 2;
    return value;
}

// One element by the C conversion, saturating where a real value does not fit an integer.
template <typename From, typename To>
To convertElement(From value) {
    if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
        if (std::isnan(value)) return 0;
        constexpr int bits = std::numeric_limits<To>::digits; // without the sign bit
        constexpr From upper = powerOfTwo<From>(bits);
        if (value >= upper) return std::numeric_limits<To>::max();
        if constexpr (std::is_signed_v<To>) {
            if (value <= -upper) return std::numeric_limits<To>::min();
        } else {
            if (value <= -1) return 0;
        }
        return static_cast<To>(value);
    } else {
        return static_cast<To>(value);
    }
}

// Elements are loaded and stored through memcpy, so buffers of any alignment are accepted; the
// compiler turns the copies into plain loads and stores.
template <typename Type>
Type load(const void* base, size_t index) {
    Type value;
    std::memcpy(&value, static_cast<const char*>(base) + index * sizeof(Type), sizeof(Type));
    return value;
}

template <typename Type>
void store(void* base, size_t index, Type value) {
    std::memcpy(static_cast<char*>(base) + index * sizeof(Type), &value, sizeof(Type));
}

template <typename From, typename To>
void castValues(const void* src, void* dst, size_t count) {
    if constexpr (std::is_integral_v<From> && std::is_integral_v<To> && sizeof(From) == sizeof(To)) {
        std::memmove(dst, src, count * sizeof(To));
    } else {
        for (size_t i = 0; i < count; ++i)
            store<To>(dst, i, convertElement<From, To>(load<From>(src, i)));
    }
}

template <typename First, typename Second>
int32_t compareValues(const void* a, const void* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const First left = load<First>(a, i);
        const First right = convertElement<Second, First>(load<Second>(b, i));
        if (left < right) return -1;
        if (left > right) return 1;
    }
    return 0;
}

void undefinedCast(const void*, void*, size_t) {
    KZFatalError("KZNumber: Undefined cast function.");
}

int32_t undefinedCompare(const void*, const void*, size_t) {
    KZFatalError("KZNumber: Undefined compare function.");
}

template <uint32_t Row, uint32_t Column>
constexpr KZCastFunction castCell() {
    using From = typename ElementType<Row + KZNumberFirstTypeCode>::Type;
    using To = typename ElementType<Column + KZNumberFirstTypeCode>::Type;
    if constexpr (std::is_void_v<From> || std::is_void_v<To>) {
        return undefinedCast;
    } else {
        return castValues<From, To>;
    }
}

template <uint32_t Row, uint32_t Column>
constexpr KZCompareValuesFunction compareCell() {
    using First = typename ElementType<Row + KZNumberFirstTypeCode>::Type;
    using Second = typename ElementType<Column + KZNumberFirstTypeCode>::Type;
    if constexpr (std::is_void_v<First> || std::is_void_v<Second>) {
        return undefinedCompare;
    } else {
        return compareValues<First, Second>;
    }
}

using CastRow = std::array<KZCastFunction, KZNumberTypeCodeCount>;
using CompareRow = std::array<KZCompareValuesFunction, KZNumberTypeCodeCount>;

template <uint32_t Row, uint32_t... Columns>
constexpr CastRow castRow(std::integer_sequence<uint32_t, Columns...>) {
    return {castCell<Row, Columns>()...};
}

template <uint32_t Row, uint32_t... Columns>
constexpr CompareRow compareRow(std::integer_sequence<uint32_t, Columns...>) {
    return {compareCell<Row, Columns>()...};
}

using Codes = std::make_integer_sequence<uint32_t, KZNumberTypeCodeCount>;

template <uint32_t... Rows>
constexpr std::array<CastRow, KZNumberTypeCodeCount> castTable(std::integer_sequence<uint32_t, Rows...>) {
    return {castRow<Rows>(Codes{})...};
}

template <uint32_t... Rows>
constexpr std::array<CompareRow, KZNumberTypeCodeCount>
compareTable(std::integer_sequence<uint32_t, Rows...>) {
    return {compareRow<Rows>(Codes{})...};
}

} // namespace

// Made at compile time: no start-up code, no writable function pointers.
constexpr std::array<CastRow, KZNumberTypeCodeCount> KZNumberCastTable = castTable(Codes{});
constexpr std::array<CompareRow, KZNumberTypeCodeCount> KZNumberCompareTable = compareTable(Codes{});

KZCastFunction KZNumberGetCastFunction(uint32_t fromType, uint32_t toType) {
    return KZNumberCastTable[fromType - KZNumberFirstTypeCode][toType - KZNumberFirstTypeCode];
}

KZCompareValuesFunction KZNumberGetCompareFunction(uint32_t firstType, uint32_t secondType) {
    return KZNumberCompareTable[firstType - KZNumberFirstTypeCode][secondType - KZNumberFirstTypeCode];
}

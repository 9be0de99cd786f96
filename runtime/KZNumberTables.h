// The two tables behind every numeric conversion and comparison: 18 x 18 function pointers
// indexed by the two element type codes minus 8 (row: the source or first operand, column: the
// destination or second operand). Each function handles a whole run of elements of fixed types.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts count elements of the row type at src into elements of the column type at dst.
typedef void (*KZCastFunction)(const void* src, void* dst, size_t count);
// Compares count elements of the row type at a with those of the column type at b, each b
// converted to the row type first: -1, 0 or 1 at the first difference; a NaN counts as equal.
typedef int32_t (*KZCompareValuesFunction)(const void* a, const void* b, size_t count);

constexpr uint32_t KZNumberFirstTypeCode = 8;
constexpr uint32_t KZNumberTypeCodeCount = 18;

// The cell for two type codes, each of which must lie in 8..25 (KZNumberCastTable and
// KZNumberCompareTable). The cells of the codes that name no type (10, 12, 13, 14, 18, 20, 21,
// 22) end the process with "KZNumber: Undefined cast function." or "KZNumber: Undefined compare
// function.".
KZCastFunction KZNumberGetCastFunction(uint32_t fromType, uint32_t toType);
KZCompareValuesFunction KZNumberGetCompareFunction(uint32_t firstType, uint32_t secondType);

// The compiled-unit record writer: appends one function's record (SprigUnitFormat.h) to a unit
// buffer. The compiler hands it a plain description of the function, its constant pool with the
// code already packed and the line runs collected; the completion marker is written last, so a
// record that was cut short is never taken for a complete one.
#pragma once

#include "sprig/compiler/SprigUnitFormat.h"

#include <cstdint>
#include <span>

class PuxData;

namespace Sprig {

// A compiler's unit buffer starts with this much zeroed capacity and grows by this step.
constexpr uint32_t UnitBufferCapacity = 50000;
constexpr uint32_t UnitBufferIncrement = 12500;

// A new empty unit buffer (autoreleased); null when the memory is not there.
PuxData* makeUnitBuffer();

// Constant kinds as the function builder numbers them.
enum ConstantKind : int32_t {
    ConstantNull = 0,
    ConstantInt = 1,
    ConstantFloat = 2,
    ConstantString = 3,
    ConstantBool = 4,
};

// One entry of a function's constant pool. The writer stores each string constant's offset in
// the strings body into stringOffset.
struct UnitConstant {
    int32_t kind;
    int32_t intValue;
    float floatValue;
    const char* text;
    int32_t stringOffset;
};

// What one record holds. The default count is the number of default indices; each index names a
// constant of the pool, or is -1 for a null default.
struct FunctionRecord {
    const char* guid;
    const char* name;
    // The path of the source file; the record keeps only its last component.
    const char* sourceName;
    int32_t parameterCount;
    int32_t localCount;
    bool usesUpvalues;
    std::span<const int32_t> defaultIndices;
    std::span<UnitConstant> constants;
    std::span<const uint32_t> code;
    std::span<const LineRun> lineRuns;
};

enum class RecordWriteStatus {
    Written,
    // A constant of a kind the format cannot store ("Illegal const type %d").
    IllegalConstant,
    // A count that does not fit its header byte, more defaults than parameters, fewer local slots
    // than "this" and the parameters, a default index outside the pool, or no code at all.
    BadRecord,
    // The buffer could not grow (or there is none); it is cut back to where the record began.
    BufferFull,
};

struct RecordWriteResult {
    RecordWriteStatus status;
    // The kind of the offending constant for IllegalConstant.
    int32_t constantKind;
};

// Appends the record at the buffer's length. Only a Written record changes the buffer's bytes;
// the string constants' offsets are set whenever the checks pass.
RecordWriteResult writeFunctionRecord(FunctionRecord& record, PuxData* unit);

// The text after the last '/' or '\' (a separator in the first byte is kept, as for a path that
// names a file at the root); the whole text when there is none; null for null.
const char* unitSourceComponent(const char* path);

} // namespace Sprig

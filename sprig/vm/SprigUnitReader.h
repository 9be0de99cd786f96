// The compiled-unit reader: fills a prototype from the function record at a position of a unit
// (layout in sprig/compiler/SprigUnitFormat.h). Every read is checked against the end of the
// bytes, so a damaged or truncated record is rejected as bad and nothing past the end is read.
#pragma once

#include <cstdint>

class PuxData;

namespace Sprig {

class FunctionProto;
struct BreakpointMap;

// Results of readFunctionRecord.
constexpr int32_t UnitRecordMore = 1;
constexpr int32_t UnitRecordLast = 2;
constexpr int32_t UnitRecordBad = -1;

// Reads the record at *position (at 0 without a position) into a new, empty prototype and
// advances the position past it: UnitRecordMore when bytes follow, UnitRecordLast when the
// record ends the unit, UnitRecordBad (position unchanged) when the bytes there are not a
// complete, sound record. Strings are interned into the current string table, which must exist.
// A bad record leaves the prototype partly filled for the caller to release. With a breakpoint
// map (SprigBreakpointMap.h) every line record is also entered there.
int32_t readFunctionRecord(FunctionProto* prototype, const uint8_t* bytes, uint32_t length,
                           uint32_t* position, BreakpointMap* breakpoints = nullptr);
// The same over a unit buffer's bytes (its length, not its capacity); null is a bad record.
int32_t readFunctionRecord(FunctionProto* prototype, PuxData* unit, uint32_t* position,
                           BreakpointMap* breakpoints = nullptr);

} // namespace Sprig

// The layout of a compiled unit, which the compiler's record writer produces and the VM's unit
// loader reads: one record per function, each a fixed preamble and six tagged sections. All
// integers are little-endian.
//
// Preamble: magic, record length (bytes after the length field), completion marker (written
// last), 0, 1, the bytes 1 and 4. Sections: u32 tag, u32 body length, body. The header body
// holds guid, name and source as NUL-terminated texts, the bytes parameter count, default count,
// local count and uses-upvalues, the u32 constant count, a u32 default-constant index per
// defaulted parameter (0xFFFFFFFF for null) and the end marker 0xFF. The strings body holds the
// string constants' texts, each with its NUL; the constants body a u32 tag and u32 value per
// constant; the code body the instruction words; the lines body u32 line, first and end per run;
// the end body is empty.
#pragma once

#include <cstdint>

namespace Sprig {

constexpr uint32_t UnitRecordMagic = 0x3441789C;
constexpr uint32_t UnitCompletionMarker = 0x7F46A125;

constexpr uint32_t UnitHeaderTag = 0x16F94B62;
constexpr uint32_t UnitStringsTag = 0x983F1CFA;
constexpr uint32_t UnitConstantsTag = 0xFD4BC33A;
constexpr uint32_t UnitCodeTag = 0x55ED4D1D;
constexpr uint32_t UnitLinesTag = 0x62D34042;
constexpr uint32_t UnitEndTag = 0x470DA31C;

// Positions relative to the record's first byte.
constexpr uint32_t UnitRecordLengthOffset = 4;
constexpr uint32_t UnitMarkerOffset = 8;
constexpr uint32_t UnitHeaderTagOffset = 22;
constexpr uint32_t UnitHeaderBodyOffset = 30;

// The fixed preamble fields after the marker.
constexpr uint32_t UnitFixedWord0 = 0;
constexpr uint32_t UnitFixedWord1 = 1;
constexpr uint8_t UnitFixedByte0 = 1;
constexpr uint8_t UnitFixedByte1 = 4;

constexpr uint8_t UnitHeaderEndMarker = 0xFF;
// The default-constant index of a parameter whose default is null.
constexpr uint32_t UnitNullDefault = 0xFFFFFFFF;

// Constant tags: the script-value tags of int, float and string. A bool is stored as an int.
constexpr uint32_t UnitConstantInt = 258;
constexpr uint32_t UnitConstantFloat = 259;
constexpr uint32_t UnitConstantString = 516;

// Bytes of one constant entry and of one line-run record.
constexpr uint32_t UnitConstantEntrySize = 8;
constexpr uint32_t UnitLineRunSize = 12;

// One run of consecutive instructions from the same source line: end is the index after the
// run's last instruction.
struct LineRun {
    int32_t line;
    int32_t first;
    int32_t end;
};

} // namespace Sprig

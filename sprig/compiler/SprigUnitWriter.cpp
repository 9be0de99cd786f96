// Writing one compiled-function record: the checks that keep a record readable, the preamble,
// the six sections with their lengths patched once the body is written, and the completion
// marker last of all.
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxData.h"

#include <bit>
#include <cstring>

namespace Sprig {

namespace {

// The largest count the header can store, since each count is written as a single byte. A larger
// parameter or local count would be cut short by the uint8_t casts in writeHeader, so
// hasSoundCounts rejects it first.
constexpr int32_t HeaderByteMax = 255;

// Appends through the buffer until the first failure and remembers it, so that the record can be
// written straight through and judged once at the end.
class RecordSink {
public:
    explicit RecordSink(PuxData* unit) : unit(unit) {}

    void byte(uint8_t value) {
        // Once failure is set, every later append is skipped, so the buffer stops growing at the
        // first failed write and the rest of the record becomes a no-op.
        if (!failure) note(unit->appendByte(value));
    }
    void word(uint32_t value) {
        if (!failure) note(unit->appendUInt32(value));
    }
    // The text's bytes and a NUL; null writes only the NUL.
    void text(const char* value) {
        // The loop stops at the NUL, at a null pointer or at a failure. The closing byte(0) below
        // still ends each text with exactly one NUL.
        for (const char* at = value; at != nullptr && *at != 0 && !failure; at++)
            byte(static_cast<uint8_t>(*at));
        byte(0);
    }
    void patch(uint32_t position, uint32_t value) {
        if (!failure) note(unit->writeUInt32At(position, value));
    }

    // Writes the tag and a length placeholder; returns the placeholder's position.
    uint32_t beginSection(uint32_t tag) {
        word(tag);
        // This is read after the tag is appended, so it is the position of the placeholder word
        // written next.
        uint32_t lengthPosition = unit->length;
        word(0);
        return lengthPosition;
    }
    // The stored length counts only the body, the bytes after the 4-byte length field. For
    // example, a placeholder at 30 and a buffer length of 44 give 44 - 34 = 10.
    void endSection(uint32_t lengthPosition) { patch(lengthPosition, unit->length - (lengthPosition + 4)); }

    uint32_t length() const { return unit->length; }
    bool failed() const { return failure; }

private:
    // Only a negative result from the buffer counts as failure.
    void note(int32_t result) {
        if (result < 0) failure = true;
    }

    PuxData* unit;
    bool failure = false;
};

bool isStoredKind(int32_t kind) {
    // ConstantNull is not in this list, so a null constant in the pool makes writeFunctionRecord
    // return IllegalConstant.
    return kind == ConstantInt || kind == ConstantFloat || kind == ConstantString || kind == ConstantBool;
}

// The record must read back as the same function: every count in its byte, the defaults among
// the parameters and pointing into the pool, a slot for "this" and each parameter, some code.
bool hasSoundCounts(const FunctionRecord& record) {
    auto defaultCount = static_cast<int64_t>(record.defaultIndices.size());
    if (record.parameterCount < 0 || record.parameterCount > HeaderByteMax) return false;
    if (defaultCount > record.parameterCount) return false;
    // Slot 0 holds "this" and the parameters follow it. So with parameterCount 2, localCount must
    // be at least 3.
    if (record.localCount < record.parameterCount + 1 || record.localCount > HeaderByteMax) return false;
    for (int32_t index : record.defaultIndices) {
        // A -1 is exempt because it marks a null default. The cast in writeHeader turns -1 into
        // 0xFFFFFFFF, which is UnitNullDefault.
        if (index != -1 && (index < 0 || static_cast<size_t>(index) >= record.constants.size())) return false;
    }
    return !record.code.empty();
}

void writeHeader(RecordSink& sink, const FunctionRecord& record) {
    uint32_t lengthPosition = sink.beginSection(UnitHeaderTag);
    sink.text(record.guid);
    sink.text(record.name);
    sink.text(unitSourceComponent(record.sourceName));
    sink.byte(static_cast<uint8_t>(record.parameterCount));
    // This byte cannot overflow: the defaults are checked to be no more than parameterCount, which
    // is at most 255.
    sink.byte(static_cast<uint8_t>(record.defaultIndices.size()));
    sink.byte(static_cast<uint8_t>(record.localCount));
    sink.byte(record.usesUpvalues ? 1 : 0);
    sink.word(static_cast<uint32_t>(record.constants.size()));
    for (int32_t index : record.defaultIndices)
        sink.word(static_cast<uint32_t>(index));
    sink.byte(UnitHeaderEndMarker);
    sink.endSection(lengthPosition);
}

void writeStrings(RecordSink& sink, std::span<UnitConstant> constants) {
    uint32_t lengthPosition = sink.beginSection(UnitStringsTag);
    // Each offset is relative to the first byte of the strings body and advances by the text plus
    // its NUL. For "ab" then "c", the offsets are 0 and 3. A null text still adds 1 for its lone
    // NUL.
    int32_t offset = 0;
    for (UnitConstant& constant : constants) {
        if (constant.kind != ConstantString) continue;
        // Writing into the pool is why the record is taken by non-const reference. It is also why
        // this section must come before writeConstants, which reads stringOffset.
        constant.stringOffset = offset;
        uint32_t before = sink.length();
        sink.text(constant.text);
        offset += static_cast<int32_t>(sink.length() - before);
    }
    sink.endSection(lengthPosition);
}

void writeConstants(RecordSink& sink, std::span<const UnitConstant> constants) {
    uint32_t lengthPosition = sink.beginSection(UnitConstantsTag);
    for (const UnitConstant& constant : constants) {
        switch (constant.kind) {
        case ConstantInt:
            sink.word(UnitConstantInt);
            sink.word(static_cast<uint32_t>(constant.intValue));
            break;
        case ConstantBool:
            sink.word(UnitConstantInt);
            // A bool is normalised to 0 or 1 and tagged as an int, so the stored bits never keep
            // the raw value.
            sink.word(constant.intValue != 0 ? 1 : 0);
            break;
        case ConstantFloat:
            sink.word(UnitConstantFloat);
            // The float is stored as its raw IEEE bits, not converted to an integer.
            sink.word(std::bit_cast<uint32_t>(constant.floatValue));
            break;
        // Only ConstantString reaches this branch, because isStoredKind has already rejected every
        // other kind.
        default:
            sink.word(UnitConstantString);
            sink.word(static_cast<uint32_t>(constant.stringOffset));
            break;
        }
    }
    sink.endSection(lengthPosition);
}

void writeCode(RecordSink& sink, std::span<const uint32_t> code) {
    uint32_t lengthPosition = sink.beginSection(UnitCodeTag);
    for (uint32_t word : code)
        sink.word(word);
    sink.endSection(lengthPosition);
}

void writeLines(RecordSink& sink, std::span<const LineRun> runs) {
    uint32_t lengthPosition = sink.beginSection(UnitLinesTag);
    for (const LineRun& run : runs) {
        sink.word(static_cast<uint32_t>(run.line));
        sink.word(static_cast<uint32_t>(run.first));
        sink.word(static_cast<uint32_t>(run.end));
    }
    sink.endSection(lengthPosition);
}

} // namespace

PuxData* makeUnitBuffer() {
    PuxData* unit = PuxDataWithLength(UnitBufferCapacity);
    if (unit == nullptr) return nullptr;
    // The length is reset to 0 so the first record is appended at the start of the capacity.
    unit->length = 0;
    unit->increment = UnitBufferIncrement;
    return unit;
}

const char* unitSourceComponent(const char* path) {
    if (path == nullptr) return nullptr;
    size_t length = std::strlen(path);
    // The loop stops before index 0, so a leading separator is never split off. "a/b.spr" gives
    // "b.spr" (found at i = 2). "/b.spr" is returned whole. "dir/" gives the empty text after the
    // slash.
    for (size_t i = length; i > 1; i--) {
        char c = path[i - 1];
        if (c == '/' || c == '\\') return path + i;
    }
    return path;
}

RecordWriteResult writeFunctionRecord(FunctionRecord& record, PuxData* unit) {
    // Every check runs before anything is appended, so a rejected record leaves the buffer's
    // length unchanged. Constants are checked first, so IllegalConstant wins when counts are also
    // bad.
    for (const UnitConstant& constant : record.constants) {
        if (!isStoredKind(constant.kind)) return {RecordWriteStatus::IllegalConstant, constant.kind};
    }
    if (!hasSoundCounts(record)) return {RecordWriteStatus::BadRecord, 0};
    if (unit == nullptr) return {RecordWriteStatus::BufferFull, 0};

    RecordSink sink(unit);
    // This is the rollback point if any append fails.
    uint32_t start = unit->length;
    sink.word(UnitRecordMagic);
    // These are placeholders for the record length and the completion marker, both patched once
    // the whole record is written.
    sink.word(0);
    sink.word(0);
    sink.word(UnitFixedWord0);
    sink.word(UnitFixedWord1);
    sink.byte(UnitFixedByte0);
    sink.byte(UnitFixedByte1);

    writeHeader(sink, record);
    writeStrings(sink, record.constants);
    writeConstants(sink, record.constants);
    writeCode(sink, record.code);
    writeLines(sink, record.lineRuns);
    // The end section is written inline: its tag and a fixed zero length, with no body.
    sink.word(UnitEndTag);
    sink.word(0);

    // The stored length counts from start + 8, the byte after the length field. A 200-byte record
    // stores 192.
    sink.patch(start + UnitRecordLengthOffset, unit->length - (start + UnitMarkerOffset));
    // The marker is patched last, so a record whose writing stopped partway never carries it.
    sink.patch(start + UnitMarkerOffset, UnitCompletionMarker);
    if (sink.failed()) {
        // The buffer length is cut back to the record's start. The string offsets set in
        // writeStrings keep their new values.
        unit->length = start;
        return {RecordWriteStatus::BufferFull, 0};
    }
    return {RecordWriteStatus::Written, 0};
}

} // namespace Sprig

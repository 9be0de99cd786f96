// Reading one compiled-function record into a prototype. A cursor over the unit's bytes does every
// read, and each read first checks that its bytes lie inside the unit; texts must end inside the
// unit, string constants inside the strings body, and counts must describe a frame the
// interpreter can run. The breakpoint map is here too.
#include "sprig/vm/SprigUnitReader.h"

#include "sprig/vm/SprigBreakpointMap.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigValue.h"

#include "sprig/compiler/SprigUnitFormat.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <bit>
#include <cstring>

namespace Sprig {

static_assert(UnitConstantInt == static_cast<uint32_t>(TypeInt) &&
                  UnitConstantFloat == static_cast<uint32_t>(TypeFloat) &&
                  UnitConstantString == static_cast<uint32_t>(TypeString),
              "unit constant tags are the script value tags");

namespace {

uint32_t loadWord(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Reads forward through the unit; every read fails instead of passing the end. Positions are
// 64-bit so that lengths read from the unit cannot wrap them.
class RecordCursor {
public:
    RecordCursor(const uint8_t* bytes, uint32_t length, uint64_t at) : bytes(bytes), length(length), at(at) {}

    bool has(uint64_t count) const { return at <= length && length - at >= count; }
    uint64_t position() const { return at; }
    void moveTo(uint64_t position) { at = position; }
    bool skip(uint64_t count) {
        if (!has(count)) return false;
        at += count;
        return true;
    }

    bool word(uint32_t* out) {
        if (!has(4)) return false;
        *out = loadWord(bytes + at);
        at += 4;
        return true;
    }
    bool byte(uint8_t* out) {
        if (!has(1)) return false;
        *out = bytes[at++];
        return true;
    }
    bool expect(uint32_t value) {
        uint32_t found = 0;
        return word(&found) && found == value;
    }
    // A NUL-terminated text that ends inside the unit; the cursor moves past its NUL.
    bool text(const char** out, int32_t* outLength) {
        if (!has(1)) return false;
        const void* end = std::memchr(bytes + at, 0, static_cast<size_t>(length - at));
        if (end == nullptr) return false;
        *out = reinterpret_cast<const char*>(bytes + at);
        *outLength = static_cast<int32_t>(static_cast<const uint8_t*>(end) - (bytes + at));
        at += static_cast<uint64_t>(*outLength) + 1;
        return true;
    }
    // The word at an absolute position, when it lies inside the unit.
    bool wordAt(uint64_t position, uint32_t* out) const {
        if (position > length || length - position < 4) return false;
        *out = loadWord(bytes + position);
        return true;
    }

    const uint8_t* bytes;

private:
    uint64_t length;
    uint64_t at;
};

// An interned string with one counted reference; null when there is no string table.
String* internCounted(const char* text, int32_t length) {
    String* string = internString(text, length);
    RefCounted::retain(string);
    return string;
}

bool readPreamble(const RecordCursor& cursor, uint64_t start) {
    uint32_t magic = 0;
    uint32_t marker = 0;
    uint32_t headerTag = 0;
    return cursor.wordAt(start, &magic) && magic == UnitRecordMagic &&
           cursor.wordAt(start + UnitMarkerOffset, &marker) && marker == UnitCompletionMarker &&
           cursor.wordAt(start + UnitHeaderTagOffset, &headerTag) && headerTag == UnitHeaderTag;
}

bool readHeader(RecordCursor& cursor, FunctionProto* prototype) {
    const char* text = nullptr;
    int32_t textLength = 0;
    if (!cursor.text(&text, &textLength)) return false;
    prototype->guid = textLength == 0 ? PuxRetain(PuxEmptyString()) : PuxNewKept<PuxString>(text);
    if (prototype->guid == nullptr) return false;

    if (!cursor.text(&text, &textLength)) return false;
    prototype->name = internCounted(text, textLength);
    if (!cursor.text(&text, &textLength)) return false;
    prototype->source = internCounted(text, textLength);
    if (prototype->name == nullptr || prototype->source == nullptr) return false;

    uint8_t parameters = 0;
    uint8_t defaults = 0;
    uint8_t locals = 0;
    uint8_t upvalues = 0;
    uint32_t constantCount = 0;
    if (!cursor.byte(&parameters) || !cursor.byte(&defaults) || !cursor.byte(&locals) ||
        !cursor.byte(&upvalues) || !cursor.word(&constantCount)) {
        return false;
    }
    // A frame needs slot 0 for "this" and a slot per parameter, which the interpreter fills
    // without checks; defaults are the last parameters.
    if (locals < parameters + 1 || defaults > parameters) return false;
    // Each constant takes an entry of the unit, so a count beyond the bytes left is damage.
    if (!cursor.has(static_cast<uint64_t>(constantCount) * UnitConstantEntrySize)) return false;
    prototype->parameterCount = parameters;
    prototype->defaultCount = defaults;
    prototype->localCount = locals;
    prototype->usesUpvalues = upvalues;
    prototype->constantCount = static_cast<int32_t>(constantCount);

    prototype->defaultIndices.reserve(defaults);
    for (uint8_t i = 0; i < defaults; i++) {
        uint32_t index = 0;
        if (!cursor.word(&index)) return false;
        if (index != UnitNullDefault && index >= constantCount) return false;
        prototype->defaultIndices.push_back(static_cast<int32_t>(index));
    }
    uint8_t endMarker = 0;
    return cursor.byte(&endMarker) && endMarker == UnitHeaderEndMarker;
}

// The string constant at an offset of the strings body: it must start and end inside the body.
String* stringConstant(const RecordCursor& cursor, uint64_t stringsStart, uint32_t stringsLength,
                       uint32_t offset) {
    if (offset >= stringsLength) return nullptr;
    const uint8_t* text = cursor.bytes + stringsStart + offset;
    const void* end = std::memchr(text, 0, stringsLength - offset);
    if (end == nullptr) return nullptr;
    auto length = static_cast<int32_t>(static_cast<const uint8_t*>(end) - text);
    return internCounted(reinterpret_cast<const char*>(text), length);
}

bool readConstants(RecordCursor& cursor, FunctionProto* prototype) {
    uint32_t stringsLength = 0;
    if (!cursor.expect(UnitStringsTag) || !cursor.word(&stringsLength)) return false;
    uint64_t stringsStart = cursor.position();
    uint32_t ignoredLength = 0;
    if (!cursor.skip(stringsLength) || !cursor.expect(UnitConstantsTag) || !cursor.word(&ignoredLength))
        return false;
    if (!cursor.has(static_cast<uint64_t>(prototype->constantCount) * UnitConstantEntrySize)) return false;

    prototype->constants.reserve(static_cast<size_t>(prototype->constantCount));
    for (int32_t i = 0; i < prototype->constantCount; i++) {
        uint32_t tag = 0;
        uint32_t value = 0;
        if (!cursor.word(&tag) || !cursor.word(&value)) return false;
        switch (tag) {
        case UnitConstantInt:
            prototype->constants.push_back(Value::makeInt(static_cast<int32_t>(value)));
            break;
        case UnitConstantFloat:
            prototype->constants.push_back(Value::makeFloat(std::bit_cast<float>(value)));
            break;
        case UnitConstantString: {
            String* string = stringConstant(cursor, stringsStart, stringsLength, value);
            if (string == nullptr) return false;
            prototype->constants.push_back(Value::makeString(string));
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

bool readCode(RecordCursor& cursor, FunctionProto* prototype) {
    uint32_t codeLength = 0;
    if (!cursor.expect(UnitCodeTag) || !cursor.word(&codeLength)) return false;
    uint32_t wordCount = codeLength / 4;
    // The interpreter runs from the first word on; a function has at least its return.
    if (wordCount == 0 || !cursor.has(static_cast<uint64_t>(wordCount) * 4)) return false;
    prototype->code.resize(wordCount);
    for (uint32_t& word : prototype->code)
        cursor.word(&word);
    return true;
}

bool readLines(RecordCursor& cursor, FunctionProto* prototype) {
    uint32_t linesLength = 0;
    if (!cursor.expect(UnitLinesTag) || !cursor.word(&linesLength)) return false;
    uint32_t runCount = linesLength / UnitLineRunSize;
    if (!cursor.has(static_cast<uint64_t>(runCount) * UnitLineRunSize)) return false;

    const char* source = prototype->source->text;
    const char* name = prototype->name->text;
    prototype->lineRecords.reserve(runCount > 0 ? runCount : 1);
    for (uint32_t i = 0; i < runCount; i++) {
        uint32_t line = 0;
        uint32_t first = 0;
        uint32_t end = 0;
        cursor.word(&line);
        cursor.word(&first);
        cursor.word(&end);
        prototype->lineRecords.push_back(LineRecord{static_cast<int32_t>(line), static_cast<int32_t>(first),
                                                    static_cast<int32_t>(end), source, name});
    }
    if (runCount == 0) prototype->lineRecords.push_back(LineRecord{0, 0, 0, source, name});
    prototype->lineCount = static_cast<int32_t>(runCount);
    return true;
}

} // namespace

void BreakpointMap::add(const LineRecord* record) {
    if (record == nullptr || record->source == nullptr) return;
    auto source = sources.find(record->source);
    if (source == sources.end())
        source = sources.emplace(record->source, std::map<int32_t, const LineRecord*>{}).first;
    source->second.emplace(record->line, record);
}

const LineRecord* BreakpointMap::find(const char* source, int32_t line) const {
    if (source == nullptr) return nullptr;
    auto lines = sources.find(source);
    if (lines == sources.end()) return nullptr;
    auto record = lines->second.find(line);
    return record != lines->second.end() ? record->second : nullptr;
}

int32_t readFunctionRecord(FunctionProto* prototype, const uint8_t* bytes, uint32_t length,
                           uint32_t* position, BreakpointMap* breakpoints) {
    if (prototype == nullptr || bytes == nullptr) return UnitRecordBad;
    uint64_t start = position != nullptr ? *position : 0;
    RecordCursor cursor(bytes, length, start + UnitHeaderBodyOffset);
    if (!readPreamble(cursor, start) || !cursor.has(0)) return UnitRecordBad;
    if (!readHeader(cursor, prototype) || !readConstants(cursor, prototype) || !readCode(cursor, prototype) ||
        !readLines(cursor, prototype)) {
        return UnitRecordBad;
    }
    // The end section's length field must be there too, whatever it says.
    if (!cursor.expect(UnitEndTag) || !cursor.skip(4)) return UnitRecordBad;

    if (breakpoints != nullptr) {
        for (int32_t i = 0; i < prototype->lineCount; i++)
            breakpoints->add(&prototype->lineRecords[static_cast<size_t>(i)]);
    }
    if (position != nullptr) *position = static_cast<uint32_t>(cursor.position());
    return cursor.position() >= length ? UnitRecordLast : UnitRecordMore;
}

int32_t readFunctionRecord(FunctionProto* prototype, PuxData* unit, uint32_t* position,
                           BreakpointMap* breakpoints) {
    if (unit == nullptr) return UnitRecordBad;
    return readFunctionRecord(prototype, unit->bytes, unit->length, position, breakpoints);
}

} // namespace Sprig

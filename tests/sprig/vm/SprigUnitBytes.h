// Hand-made compiled units for the reader's tests: a record described field by field and laid
// out byte by byte here, independently of the compiler's writer, so that a test can damage any
// field it likes (a wrong tag, a bad offset, an unset completion marker).
#pragma once

#include "sprig/compiler/SprigUnitFormat.h"

#include <cstdint>
#include <string>
#include <vector>

struct HandRecord {
    std::string guid = "ABCDEFGHIJKLMNOP";
    std::string name = "$root$";
    std::string source = "main.sp";
    uint8_t parameters = 0;
    uint8_t defaults = 0;
    uint8_t locals = 1;
    uint8_t upvalues = 0;
    std::vector<uint32_t> defaultIndices;
    // The strings body as it stands, NULs included.
    std::string strings;
    // Tag and value per constant.
    std::vector<std::pair<uint32_t, uint32_t>> constants;
    std::vector<uint32_t> code = {0x33};
    std::vector<Sprig::LineRun> lines;

    // Damage: the preamble's fields and section tags can be replaced.
    uint32_t magic = Sprig::UnitRecordMagic;
    uint32_t marker = Sprig::UnitCompletionMarker;
    uint8_t headerEnd = Sprig::UnitHeaderEndMarker;
    uint32_t headerTag = Sprig::UnitHeaderTag;
    uint32_t stringsTag = Sprig::UnitStringsTag;
    uint32_t constantsTag = Sprig::UnitConstantsTag;
    uint32_t codeTag = Sprig::UnitCodeTag;
    uint32_t linesTag = Sprig::UnitLinesTag;
    uint32_t endTag = Sprig::UnitEndTag;
    // When set, the header's constant count and the section lengths say this instead.
    int64_t constantCount = -1;
    int64_t stringsLength = -1;
    int64_t codeLength = -1;
    int64_t linesLength = -1;
};

class UnitBytes {
public:
    void byte(uint8_t value) { bytes.push_back(value); }
    void word(uint32_t value) {
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void text(const std::string& value) {
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
    }
    void patch(size_t position, uint32_t value) {
        for (int i = 0; i < 4; i++)
            bytes[position + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // Tag and a length placeholder; returns the placeholder's position.
    size_t begin(uint32_t tag) {
        word(tag);
        word(0);
        return bytes.size() - 4;
    }
    void end(size_t lengthPosition, int64_t forced = -1) {
        patch(lengthPosition, forced >= 0 ? static_cast<uint32_t>(forced)
                                          : static_cast<uint32_t>(bytes.size() - lengthPosition - 4));
    }

    void append(const HandRecord& r) {
        size_t start = bytes.size();
        word(r.magic);
        word(0);
        word(0);
        word(0);
        word(1);
        byte(1);
        byte(4);
        size_t header = begin(r.headerTag);
        text(r.guid);
        text(r.name);
        text(r.source);
        byte(r.parameters);
        byte(r.defaults);
        byte(r.locals);
        byte(r.upvalues);
        word(r.constantCount >= 0 ? static_cast<uint32_t>(r.constantCount)
                                  : static_cast<uint32_t>(r.constants.size()));
        for (uint32_t index : r.defaultIndices)
            word(index);
        byte(r.headerEnd);
        end(header);
        size_t strings = begin(r.stringsTag);
        bytes.insert(bytes.end(), r.strings.begin(), r.strings.end());
        end(strings, r.stringsLength);
        size_t constants = begin(r.constantsTag);
        for (const auto& [tag, value] : r.constants) {
            word(tag);
            word(value);
        }
        end(constants);
        size_t code = begin(r.codeTag);
        for (uint32_t instruction : r.code)
            word(instruction);
        end(code, r.codeLength);
        size_t lines = begin(r.linesTag);
        for (const Sprig::LineRun& run : r.lines) {
            word(static_cast<uint32_t>(run.line));
            word(static_cast<uint32_t>(run.first));
            word(static_cast<uint32_t>(run.end));
        }
        end(lines, r.linesLength);
        word(r.endTag);
        word(0);
        patch(start + 4, static_cast<uint32_t>(bytes.size() - start - 8));
        patch(start + 8, r.marker);
    }

    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> handUnit(const std::vector<HandRecord>& records) {
    UnitBytes unit;
    for (const HandRecord& record : records)
        unit.append(record);
    return unit.bytes;
}

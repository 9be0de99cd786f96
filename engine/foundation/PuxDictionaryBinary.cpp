// The writer and reader of the dictionary binary form, and the entry points that choose between
// it and the text form. The reader checks every offset, index and length against the data: a
// damaged file gives an error object, never a read outside the buffer.
#include "engine/foundation/PuxDictionaryBinary.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Each value in the stream starts with one of these bytes. The dictionary and array markers also
// close their containers. The table and texts markers appear only in the string table section,
// where value() refuses them.
enum Marker : uint8_t {
    MarkerNull = 1,
    MarkerDictionary = 2,
    MarkerArray = 3,
    MarkerString = 4,
    MarkerInteger = 5,
    MarkerFloat = 6,
    MarkerTableStart = 7,
    MarkerTextsStart = 8,
    MarkerPoint = 9,
    MarkerRect = 10,
    MarkerQuad = 11,
};

// The first four bytes of every binary form; data that does not start with them is parsed as text.
constexpr uint8_t Magic[4] = {1, 2, 3, 4};
constexpr uint32_t FormatVersion = 1;
// Header layout: four magic bytes, the 32-bit version at 4, the table offset at 8, and the root
// dictionary from byte 12 on.
constexpr uint32_t TableOffset = 8; // where the header keeps the string table's offset
// Closes the table's offset list; the reader stops at it.
constexpr uint32_t OffsetListEnd = 0xFFFFFFFF;
// String indices are 16 bits wide.
constexpr size_t MaxTexts = 65536;

bool hasMagic(const PuxData* data) {
    // More than four bytes are needed, so data holding only the four magic bytes goes to the text
    // parser.
    return data->length > 4 && data->bytes != nullptr && std::memcmp(data->bytes, Magic, 4) == 0;
}

// Texts sort by their bytes taken as signed values, a shorter text before its longer extensions.
struct SignedByteOrder {
    // Example: "a" sorts before "ab", and a byte of 0x80 reads as -128 and so sorts before every
    // ASCII byte.
    bool operator()(const std::string& a, const std::string& b) const {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < common; i++) {
            const auto x = static_cast<signed char>(a[i]);
            const auto y = static_cast<signed char>(b[i]);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

class BinaryWriter {
public:
    // The size only reserves room; the buffer still grows as needed.
    explicit BinaryWriter(uint32_t initialSize) { out.reserve(initialSize); }

    // The whole form of the root dictionary; false (after a message) when it cannot be written.
    bool write(PuxDictionary* root) {
        for (uint8_t byte : Magic)
            out.push_back(byte);
        u32(FormatVersion);
        // A placeholder, patched through u32At once the table's position is known.
        u32(0); // the string table's offset, known at the end
        if (!dictionary(root, 1)) return false;

        const size_t table = out.size();
        out.push_back(MarkerTableStart);
        // One zero-filled 4-byte slot per text, in index order; the loop below fills each slot
        // with the offset of its text.
        out.resize(out.size() + 4 * texts.size(), 0);
        u32(OffsetListEnd);
        out.push_back(MarkerTextsStart);
        std::vector<const std::pair<const std::string, uint32_t>*> sorted;
        sorted.reserve(texts.size());
        for (const auto& entry : texts)
            sorted.push_back(&entry);
        // Texts are laid out in signed-byte order while their indices stay in order of first use,
        // so slot i need not point at the i-th text written. Example: if "b" got index 0 and "a"
        // index 1, "a" is written first and its offset goes into slot 1.
        std::sort(sorted.begin(), sorted.end(),
                  [](auto* a, auto* b) { return SignedByteOrder()(a->first, b->first); });
        for (const auto* entry : sorted) {
            // Slot i lies at table + 1 + 4i, just after the table marker byte.
            u32At(table + 1 + 4 * size_t(entry->second), out.size());
            out.insert(out.end(), entry->first.begin(), entry->first.end());
            out.push_back(0);
        }
        u32At(TableOffset, table);
        // The size limit is checked only after the whole form is built.
        if (out.size() <= PuxDataMaxLength) return true;
        PuxLogWarning("A PuxDictionary of %lld bytes is too large for the binary form!",
                      (long long)out.size());
        return false;
    }

    std::vector<uint8_t> out;

private:
    void u32(uint32_t value) {
        // Little-endian: 0x01020304 is pushed as 04, 03, 02, 01.
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(uint8_t(value >> shift));
    }

    // Overwrites four bytes already in the buffer; the value is cut to 32 bits.
    void u32At(size_t position, size_t value) {
        for (int i = 0; i < 4; i++)
            out[position + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
    }

    // The 16-bit index of the text, which joins the table when it is new.
    bool index(const char* value) {
        // A new text gets the next index, the current table size, and a repeated text keeps its
        // first index. The text that would be number 65,537 is taken back out, so every index fits
        // in 16 bits.
        auto [found, added] = texts.try_emplace(value, uint32_t(texts.size()));
        if (added && texts.size() > MaxTexts) {
            texts.erase(found);
            PuxLogError("json string table too big.");
            return false;
        }
        // Low byte first, matching the reader's u16.
        out.push_back(uint8_t(found->second));
        out.push_back(uint8_t(found->second >> 8));
        return true;
    }

    bool text(uint8_t marker, const char* value) {
        out.push_back(marker);
        return index(value);
    }

    bool dictionary(PuxDictionary* dictionary, int32_t depth) {
        out.push_back(MarkerDictionary);
        // The count comes from count() before the walk. Keys are written as bare indices with no
        // marker byte.
        u32(uint32_t(dictionary->count()));
        for (const PuxDictionary::iterator& entry : *dictionary) {
            if (!index(entry.key()->cString()) || !value(entry.value(), depth)) return false;
        }
        out.push_back(MarkerDictionary);
        return true;
    }

    bool array(PuxArrayStorage* array, int32_t depth) {
        out.push_back(MarkerArray);
        u32(uint32_t(array->count()));
        PuxObject* const* elements = PuxArrayElementSlots(array);
        for (int32_t i = 0; i < array->count(); i++) {
            if (!value(elements[i], depth)) return false;
        }
        out.push_back(MarkerArray);
        return true;
    }

    // A value inside a container at the given depth.
    bool value(PuxObject* value, int32_t depth) {
        // The root is written at depth 1. A container nested at PuxDictionaryMaxDepth or deeper
        // stops the write.
        switch (value->typeId()) {
        case PuxTypeDictionary:
        case PuxTypeArray:
            if (depth >= PuxDictionaryMaxDepth) {
                PuxLogWarning("Error trying to emit %s nested deeper than %d in a PuxDictionary!",
                              value->className(), PuxDictionaryMaxDepth);
                return false;
            }
            if (value->typeId() == PuxTypeDictionary)
                return dictionary(static_cast<PuxDictionary*>(value), depth + 1);
            return array(static_cast<PuxArrayStorage*>(value), depth + 1);
        case PuxTypeString:
        case PuxTypeMutableString:
            // Strings and the point, rect and quad objects all go through the string table as
            // text, told apart only by their marker; equal texts share one index.
            return text(MarkerString, value->cString());
        case PuxTypePointObject:
            return text(MarkerPoint,
                        PuxStringFromPoint(static_cast<PuxPointObject*>(value)->point)->cString());
        case PuxTypeRectObject:
            return text(MarkerRect, PuxStringFromRect(static_cast<PuxRectObject*>(value)->rect)->cString());
        case PuxTypeQuadObject:
            return text(MarkerQuad, PuxStringFromQuad(static_cast<PuxQuadObject*>(value)->quad)->cString());
        case PuxTypeNumber: {
            char number[PuxDictionaryFloatTextSize];
            if (value->isFloatNumber()) {
                PuxDictionaryFloatText(value->floatValue(), number);
                return text(MarkerFloat, number);
            }
            // Integers are stored as their decimal text under MarkerInteger, so equal numbers also
            // share a table entry.
            std::snprintf(number, sizeof number, "%d", int(value->intValue()));
            return text(MarkerInteger, number);
        }
        case PuxTypeNullObject:
            // Null takes no index, only its marker byte.
            out.push_back(MarkerNull);
            return true;
        default:
            // Any other type, error objects included, ends the write with false after a warning.
            if (value->typeId() == PuxTypeError && PuxIsError(value)) {
                PuxLogWarning("Error trying to emit error %s in a PuxDictionary!", PuxErrorMessage(value));
            } else {
                PuxLogWarning("Error trying to emit %s in a PuxDictionary!", value->className());
            }
            return false;
        }
    }

    // Text to index; sorted only once, when the table is written.
    std::unordered_map<std::string, uint32_t> texts;
};

// The zero rect unless the text holds all four numbers.
PuxRect rectFromText(const char* text) {
    PuxRect rect{};
    // The notation follows the first character: '(' selects the parenthesised form, anything else
    // the braced one.
    const char* form = text[0] == '(' ? "((%g,%g),(%g,%g))" : "{{%g,%g},{%g,%g}}";
    if (std::sscanf(text, form, &rect.origin.x, &rect.origin.y, &rect.corner.x, &rect.corner.y) != 4)
        return PuxRect{};
    return rect;
}

// The zero quad unless the text holds all eight numbers.
PuxQuad quadFromText(const char* text) {
    PuxQuad quad{};
    const char* form =
        text[0] == '(' ? "((%g,%g),(%g,%g),(%g,%g),(%g,%g))" : "{{%g,%g},{%g,%g},{%g,%g},{%g,%g}}";
    PuxPoint* p = quad.points;
    if (std::sscanf(text, form, &p[0].x, &p[0].y, &p[1].x, &p[1].y, &p[2].x, &p[2].y, &p[3].x, &p[3].y) != 8)
        return PuxQuad{};
    return quad;
}

class BinaryReader {
public:
    BinaryReader(PuxData* data, PuxDictionary* lookup)
        : bytes(data->bytes), length(data->bytes != nullptr ? data->length : 0), position(data->cursor),
          lookup(lookup) {}

    // Drops the one reference that each table slot holds, repeated offsets included.
    ~BinaryReader() {
        for (PuxString* string : table)
            PuxRelease(string);
    }
    // A copy would release the table's strings a second time.
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    // The root dictionary, or the error object that says why there is none.
    PuxObject* read() {
        // The magic is compared only when there are more than four bytes.
        if (length > 4 && std::memcmp(bytes, Magic, 4) != 0)
            return PuxErrorWithFormat("bad marker: %d,%d,%d,%d", bytes[0], bytes[1], bytes[2], bytes[3]);
        position += 4;
        u32(); // the version, never checked
        // The table offset indexes the whole data. The root's position is kept so that reading can
        // return to it after the table.
        const uint64_t tableStart = u32();
        const uint64_t rootStart = position;
        // The table is read first because every key and text value refers to it by index.
        if (!readTable(tableStart)) return failure;
        position = rootStart;
        const uint8_t marker = byte();
        if (marker != MarkerDictionary) return PuxErrorWithFormat("Illegal dict start marker: %d", marker);
        PuxObject* root = dictionary();
        // A null root means a nested read failed and recorded why in failure.
        return root != nullptr ? root : failure;
    }

    // Where the reading stopped, within the data.
    uint32_t end() const { return uint32_t(position < length ? position : length); }

private:
    // Beyond the end of the data every byte reads as zero; the position still advances.
    uint8_t byte() {
        const uint64_t at = position++;
        // Example: a u32 read two bytes before the end gives those two bytes followed by two
        // zeros.
        return at < length ? bytes[at] : 0;
    }

    uint32_t u16() {
        const uint32_t low = byte();
        // The low byte is read in its own statement first, so the order of the two reads is fixed.
        return low | uint32_t(byte()) << 8;
    }

    uint32_t u32() {
        const uint32_t low = u16();
        return low | u16() << 16;
    }

    std::nullptr_t fail(PuxObject* error) {
        // The last failure recorded wins. Returning nullptr_t lets any reader that returns a
        // pointer write return fail(...).
        failure = error;
        return nullptr;
    }

    bool readTable(uint64_t start) {
        // The offset must lie inside the data and point at the table marker.
        if (start >= length || bytes[start] != MarkerTableStart) {
            fail(PuxErrorWithFormat("Missing string table"));
            return false;
        }
        position = start + 1;
        // Offsets are read until the end marker or the end of the data, whichever comes first.
        while (position < length) {
            const uint32_t offset = u32();
            if (offset == OffsetListEnd) break;
            if (offset >= length) {
                fail(PuxErrorWithFormat("String offset %u outside the data", offset));
                return false;
            }
            // A written table holds each text once; offsets that repeat share one string, and
            // texts that overlap beyond what the data could hold are refused, so a damaged table
            // cannot make reading quadratic.
            if (auto known = stringsByOffset.find(offset); known != stringsByOffset.end()) {
                table.push_back(PuxRetain(known->second));
                continue;
            }
            const auto* text = reinterpret_cast<const char*>(bytes + offset);
            // The search for the NUL is limited to the bytes left after the offset.
            const void* nul = std::memchr(text, 0, size_t(length - offset));
            if (nul == nullptr) {
                fail(PuxErrorWithFormat("Unterminated string at offset %u", offset));
                return false;
            }
            tableTextBytes += uint64_t(static_cast<const char*>(nul) - text) + 1;
            // Example: 100 bytes of data allow at most 1,224 bytes of distinct texts in all.
            if (tableTextBytes > 2 * uint64_t(length) + 1024) {
                fail(PuxErrorWithFormat("String table larger than the data"));
                return false;
            }
            // Each text is interned and retained once for its table slot; the offset map shares
            // that same reference.
            PuxString* string = PuxRetain(PuxStringIntern(text));
            if (string == nullptr) {
                fail(PuxErrorWithFormat("No memory for the string at offset %u", offset));
                return false;
            }
            stringsByOffset.emplace(offset, string);
            table.push_back(string);
        }
        return true;
    }

    // The table's string at the next 16-bit index, resolved through the lookup dictionary.
    PuxString* resolvedText() {
        const uint32_t index = u16();
        // Example: with three texts in the table, index 3 or more is refused.
        if (index >= table.size())
            return fail(PuxErrorWithFormat("String index %u outside the table", index));
        PuxString* string = table[index];
        if (lookup == nullptr) return string;
        // A lookup value replaces the text: a string as it is, a float number as
        // PuxDictionaryFloatText output, and an integer as "%d" text. Other kinds, or no entry,
        // leave the table's string.
        PuxObject* stand = lookup->objectForKey(string);
        if (stand == nullptr) return string;
        if (stand->isString()) return static_cast<PuxString*>(stand);
        if (stand->isFloatNumber()) {
            char number[PuxDictionaryFloatTextSize];
            PuxDictionaryFloatText(stand->floatValue(), number);
            return PuxNew<PuxString>(number);
        }
        if (stand->isIntegerNumber()) return PuxStringWithFormat("%d", stand->intValue());
        return string;
    }

    PuxObject* dictionary() {
        // The depth is checked before anything is read; the root enters at depth 0.
        if (depth >= PuxDictionaryMaxDepth) return fail(PuxErrorWithFormat("Nesting too deep"));
        depth++;
        PuxDictionary* result = PuxNew<PuxDictionary>();
        // The count comes from the data. When it outruns the data, the zeros read past the end
        // fail as an illegal marker, which ends the loop.
        const uint32_t count = u32();
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t keyIndex = u16();
            PuxObject* entry = value();
            if (entry == nullptr) return nullptr;
            // A key index outside the table stores nothing for the entry.
            if (keyIndex < table.size()) result->set(table[keyIndex], entry);
        }
        // The container must end with the same marker it opened with.
        if (byte() != MarkerDictionary) return fail(PuxErrorWithFormat("Illegal dict end marker"));
        depth--;
        return result;
    }

    PuxObject* array() {
        if (depth >= PuxDictionaryMaxDepth) return fail(PuxErrorWithFormat("Nesting too deep"));
        depth++;
        auto* result = PuxNew<PuxArray<PuxObject*>>();
        const uint32_t count = u32();
        for (uint32_t i = 0; i < count; i++) {
            PuxObject* element = value();
            if (element == nullptr) return nullptr;
            result->addObject(element);
        }
        if (byte() != MarkerArray) return fail(PuxErrorWithFormat("Illegal array end marker"));
        depth--;
        return result;
    }

    PuxObject* value() {
        const uint8_t marker = byte();
        PuxString* text = nullptr;
        // Markers 4 to 11, other than the two table markers, carry a 16-bit text index, which is
        // read here before the switch.
        if (marker >= MarkerString && marker <= MarkerQuad && marker != MarkerTableStart &&
            marker != MarkerTextsStart) {
            text = resolvedText();
            if (text == nullptr) return nullptr;
        }
        switch (marker) {
        case MarkerNull:
            return PuxNew<PuxNullObject>();
        case MarkerDictionary:
            return dictionary();
        case MarkerArray:
            return array();
        case MarkerString:
            // The text itself, which may be the lookup's replacement.
            return text;
        case MarkerInteger:
            return PuxNumberWithInt(text->intValue());
        case MarkerFloat:
            return PuxNumberWithFloat(text->floatValue());
        case MarkerPoint:
            return PuxPointObjectWithPoint(text->pointValue(PuxPoint{0, 0}));
        case MarkerRect:
            return PuxRectObjectWithRect(rectFromText(text->cString()));
        case MarkerQuad:
            return PuxQuadObjectWithQuad(quadFromText(text->cString()));
        default:
            // Markers 0, 7, 8 and those above 11 are refused.
            return fail(PuxErrorWithFormat("Illegal marker: %d", marker));
        }
    }

    const uint8_t* bytes;
    uint64_t length;
    uint64_t position;
    PuxDictionary* lookup;
    std::vector<PuxString*> table;
    std::unordered_map<uint32_t, PuxString*> stringsByOffset;
    // Bytes of the distinct texts read so far, held against the limit in readTable.
    uint64_t tableTextBytes = 0;
    int32_t depth = 0;
    PuxObject* failure = nullptr;
};

// The binary form's root dictionary, or an error object.
PuxObject* readBinary(PuxData* data, PuxDictionary* lookup) {
    BinaryReader reader(data, lookup);
    PuxObject* result = reader.read();
    // The cursor moves to where reading stopped, but only on success.
    if (!PuxIsError(result)) data->cursor = reader.end();
    return result;
}

PuxObject* readText(PuxData* data, PuxDictionary* lookup, bool lowercase) {
    // The whole data is handed to the text parser as a string.
    return PuxParseText(PuxNew<PuxString>(data), lookup, lowercase);
}

} // namespace

PuxData* PuxDictionaryToBinaryData(PuxObject* object, uint32_t initialSize) {
    if (object == nullptr) return nullptr;
    if (object->typeId() == PuxTypeError && PuxIsError(object)) {
        // An error object is reported as fatal and gives no data.
        PuxLogFatal("JSON error: %s", PuxErrorMessage(object));
        return nullptr;
    }
    if (object->typeId() != PuxTypeDictionary) {
        PuxLogWarning("Error trying to emit %s in a PuxDictionary!", object->className());
        return nullptr;
    }
    BinaryWriter writer(initialSize);
    if (!writer.write(static_cast<PuxDictionary*>(object))) return nullptr;
    // The bytes are copied into a malloc'd block, which the data object takes without copying
    // again.
    void* bytes = std::malloc(writer.out.size());
    if (bytes == nullptr) return nullptr;
    std::memcpy(bytes, writer.out.data(), writer.out.size());
    return PuxDataWithBytesNoCopy(bytes, uint32_t(writer.out.size()));
}

PuxDictionary* PuxParseBinaryDictionary(PuxData* data, PuxDictionary* lookup) {
    if (data == nullptr) return nullptr;
    PuxObject* result = readBinary(data, lookup);
    // An error is dropped and gives null.
    return PuxIsError(result) ? nullptr : static_cast<PuxDictionary*>(result);
}

PuxObject* PuxParseData(PuxData* data, PuxDictionary* lookup) {
    if (data == nullptr) return nullptr;
    // Empty data gives a new empty dictionary rather than an error.
    if (data->length == 0) return PuxNew<PuxDictionary>();
    if (hasMagic(data)) return readBinary(data, lookup);
    return readText(data, lookup, false);
}

PuxObject* PuxParseDataWithKey(PuxData* data, const PuxCipherKey* key, PuxDictionary* lookup,
                               bool lowercase) {
    if (data == nullptr) return PuxErrorWithFormat("data is nullptr");
    if (key != nullptr) {
        // The deciphered data replaces the input for the rest of the parse.
        data = data->decrypt(key);
        if (data == nullptr) return PuxErrorWithFormat("data does not decipher");
    }
    if (hasMagic(data)) return readBinary(data, lookup);
    return readText(data, lookup, lowercase);
}

PuxObject* PuxParseBytes(void* bytes, uint32_t length, PuxObject** result) {
    if (result == nullptr) return nullptr;
    PuxObject* parsed = nullptr;
    {
        // The result is retained inside the scope so that it outlives the scope's end. It is then
        // autoreleased once more for the caller.
        PuxAutoreleaseScope scope;
        parsed = PuxRetain(PuxParseData(PuxDataWithBytesNoCopy(bytes, length), nullptr));
    }
    *result = PuxAutorelease(parsed);
    // The same object is stored in *result.
    return parsed;
}

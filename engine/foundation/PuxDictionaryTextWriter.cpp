// The writers of the dictionary text form: the indented form (one entry per line, CR LF line ends,
// four spaces a level, bare keys where they are plain words, optional sorting), the compact
// one-line JSON of flat dictionaries, and the float text that both dictionary forms store.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

void PuxDictionaryFloatText(float value, char (&text)[PuxDictionaryFloatTextSize]) {
    const double number = value;
    if (!std::isfinite(number)) {
        PuxFormatBuffer(text, PuxDictionaryFloatTextSize, "%g", number);
        return;
    }
    // Six significant digits as d.ddddde±x, correctly rounded; then the digits are placed around
    // the point by the exponent instead of being followed by it.
    char scientific[32];
    // Precision 5 after the point yields exactly one leading digit and five fraction digits. The
    // code below relies on those fixed positions, taking digits[0] from index 0 and the rest from
    // index 2.
    const auto converted = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(number),
                                         std::chars_format::scientific, 5);
    *converted.ptr = 0;
    char digits[6];
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, 5);
    int32_t digitCount = 6;
    // At least one digit is kept, so zero gives the digit "0". Only zeros after the last nonzero
    // digit go, so 1.50000 keeps "15".
    while (digitCount > 1 && digits[digitCount - 1] == '0')
        digitCount--;
    // Scientific format always contains an 'e', so strchr cannot return null here.
    const char* exponentText = std::strchr(scientific, 'e') + 1;
    // from_chars does not accept a leading '+', so it is skipped; a '-' is left for from_chars to
    // read.
    if (*exponentText == '+') exponentText++;
    int32_t exponent = 0;
    std::from_chars(exponentText, converted.ptr, exponent);
    double rounded = 0;
    // This is the magnitude after rounding to six digits. The INT32_MAX test below uses it, so the
    // value tested is the one actually written.
    std::from_chars(scientific, converted.ptr, rounded);

    char* out = text;
    if (std::signbit(number)) *out++ = '-';
    if (exponent >= 0) {
        // With exponent 6, seven whole digits are written; places past the kept digits become '0'.
        const int32_t wholeDigits = exponent + 1;
        for (int32_t i = 0; i < wholeDigits; i++)
            *out++ = i < digitCount ? digits[i] : '0';
        if (digitCount > wholeDigits) {
            *out++ = '.';
            for (int32_t i = wholeDigits; i < digitCount; i++)
                *out++ = digits[i];
        } else if (rounded > double(INT32_MAX)) {
            // Read back without a point, the digits would be an integer cut to 32 bits.
            *out++ = '.';
            *out++ = '0';
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        // With exponent -3, this loop adds two zeros after "0.", so the digits start in the third
        // decimal place.
        for (int32_t i = 1; i < -exponent; i++)
            *out++ = '0';
        for (int32_t i = 0; i < digitCount; i++)
            *out++ = digits[i];
    }
    *out = 0;
}

namespace {

// Reaches the protected slots of an array through a pointer to member, which a derived class may
// form; the array itself may be a PuxArray of any element class.
struct ArraySlots : PuxArrayStorage {
    // The pointer to member is formed in the derived class's scope, where access to the protected
    // member is allowed. It is then applied to a plain PuxArrayStorage.
    static PuxObject* const* of(const PuxArrayStorage* array) { return array->*(&ArraySlots::items); }
};

} // namespace

PuxObject* const* PuxArrayElementSlots(const PuxArrayStorage* array) {
    return ArraySlots::of(array);
}

namespace {

bool isPlainKey(const PuxString* key) {
    // An empty key is not plain, so it is written quoted as "".
    if (key->length == 0) return false;
    // Only ASCII letters, digits and '_' count. For example, width_2 is written bare, while "my
    // key" and "a-b" are quoted.
    for (int32_t i = 0; i < key->length; i++) {
        const char c = key->text[i];
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) return false;
    }
    return true;
}

bool isScalar(const PuxObject* value) {
    // Strings and numbers count as scalars. Everything else, containers and geometry included,
    // goes in the second pass of the scalars-first order.
    return value->isString() || value->typeId() == PuxTypeNumber;
}

// Builds one text in a plain buffer; the public writers turn it into a string once at the end.
class TextWriter {
public:
    std::string out;

    void dictionary(PuxDictionary* dictionary, int32_t indent, int32_t flags, int32_t depth) {
        const bool enclosed = (flags & PuxTextNoEnclosing) == 0;
        // Only the container that receives the flags loses its braces. Nested containers get the
        // flags without PuxTextNoEnclosing, so they are always enclosed, while the sorting flags
        // reach every level.
        const int32_t inner = flags & ~PuxTextNoEnclosing;
        if (enclosed) out += "{\r\n";
        if ((flags & PuxTextSortedKeys) == 0) {
            for (const PuxDictionary::iterator& entry : *dictionary)
                writeEntry(entry.key(), entry.value(), indent, inner, depth);
        } else if ((flags & PuxTextScalarsFirst) == 0) {
            for (PuxString* key : *dictionary->allKeys(true))
                writeEntry(key, dictionary->objectForKey(key), indent, inner, depth);
        } else {
            // Keys are fetched once and walked twice. An entry is written in the pass matching its
            // isScalar result, so each entry appears exactly once.
            PuxArray<PuxString*>* keys = dictionary->allKeys(true);
            for (bool scalars : {true, false}) {
                for (PuxString* key : *keys) {
                    PuxObject* entryValue = dictionary->objectForKey(key);
                    if (isScalar(entryValue) == scalars) writeEntry(key, entryValue, indent, inner, depth);
                }
            }
        }
        if (enclosed) {
            // The closing brace sits one level left of the entries. With indent 1, {a:1} becomes
            // "{", then four spaces and "a: 1", then "}" at column 0. The opening brace gets no
            // spaces because it follows "key: " on the same line.
            spaces(indent * 4 - 4);
            out += "}\r\n";
        }
    }

    void array(PuxArrayStorage* array, int32_t indent, int32_t flags, int32_t depth) {
        const bool enclosed = (flags & PuxTextNoEnclosing) == 0;
        const int32_t inner = flags & ~PuxTextNoEnclosing;
        if (enclosed) out += "[\r\n";
        PuxObject* const* elements = PuxArrayElementSlots(array);
        // Elements are written one per line at the array's indent, with no keys or commas.
        for (int32_t i = 0; i < array->count(); i++) {
            spaces(indent * 4);
            value(elements[i], indent, inner, depth);
        }
        if (enclosed) {
            spaces(indent * 4 - 4);
            out += "]\r\n";
        }
    }

    // A value inside a container at the given depth.
    void value(PuxObject* value, int32_t indent, int32_t flags, int32_t depth) {
        if (value == nullptr) {
            out += "ERROR\r\n";
            return;
        }
        char text[256];
        switch (value->typeId()) {
        case PuxTypeDictionary:
        case PuxTypeArray:
            // Depth counts enclosing containers. A container at the limit is replaced by ERROR,
            // and nothing inside it is walked. Output stays well formed line by line, and the
            // recursion is bounded.
            if (depth >= PuxDictionaryMaxDepth) {
                PuxLogWarning("Error trying to emit %s nested deeper than %d in a PuxDictionary!",
                              value->className(), PuxDictionaryMaxDepth);
                out += "ERROR\r\n";
            } else if (value->typeId() == PuxTypeDictionary) {
                // Entries of the nested container go one level deeper, and its closing brace lines
                // up with the entry that holds it.
                dictionary(static_cast<PuxDictionary*>(value), indent + 1, flags, depth + 1);
            } else {
                array(static_cast<PuxArrayStorage*>(value), indent + 1, flags, depth + 1);
            }
            return;
        case PuxTypePointObject: {
            const PuxPoint p = static_cast<PuxPointObject*>(value)->point;
            // Geometry uses %g rather than the float text, so large coordinates may appear with an
            // exponent. The parenthesised rect and quad forms match what rectFromText and
            // quadFromText in the dictionary getters parse.
            PuxFormatBuffer(text, sizeof text, "(%g,%g)\r\n", double(p.x), double(p.y));
            out += text;
            return;
        }
        case PuxTypeRectObject: {
            const PuxRect r = static_cast<PuxRectObject*>(value)->rect;
            PuxFormatBuffer(text, sizeof text, "((%g,%g),(%g,%g))\r\n", double(r.origin.x),
                            double(r.origin.y), double(r.corner.x), double(r.corner.y));
            out += text;
            return;
        }
        case PuxTypeQuadObject: {
            const PuxPoint* p = static_cast<PuxQuadObject*>(value)->quad.points;
            PuxFormatBuffer(text, sizeof text, "((%g,%g),(%g,%g),(%g,%g),(%g,%g))\r\n", double(p[0].x),
                            double(p[0].y), double(p[1].x), double(p[1].y), double(p[2].x), double(p[2].y),
                            double(p[3].x), double(p[3].y));
            out += text;
            return;
        }
        case PuxTypeString:
        case PuxTypeMutableString:
            // The escapes make each string occupy a single output line even when it contains line
            // ends.
            quoted(value->cString());
            out += "\r\n";
            return;
        case PuxTypeNumber:
            if (value->isFloatNumber()) {
                char number[PuxDictionaryFloatTextSize];
                PuxDictionaryFloatText(value->floatValue(), number);
                out += number;
            } else {
                out += std::to_string(value->intValue());
            }
            out += "\r\n";
            return;
        case PuxTypeNullObject:
            out += "null\r\n";
            return;
        default:
            // For an object that is not an error of status 1, PuxErrorMessage gives "[not error
            // type]", so other types such as data are logged under that text.
            PuxLogWarning("Error trying to emit error %s in a PuxDictionary!", PuxErrorMessage(value));
            out += "ERROR\r\n";
            return;
        }
    }

private:
    void spaces(int32_t count) {
        // Negative counts write nothing. This happens for the closing brace at indent 0 (0*4-4).
        if (count > 0) out.append(size_t(count), ' ');
    }

    // Double quotes around the text, with the quote, the backslash and both line-end bytes escaped.
    void quoted(const char* text) {
        out += '"';
        for (const char* c = text; *c != 0; c++) {
            switch (*c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                // All other bytes, including tabs and non-ASCII bytes, are copied unchanged.
                out += *c;
                break;
            }
        }
        out += '"';
    }

    // Writes an indented "key: " line start, then the value, which supplies its own line end.
    void writeEntry(PuxString* key, PuxObject* entryValue, int32_t indent, int32_t flags, int32_t depth) {
        spaces(indent * 4);
        if (isPlainKey(key)) {
            out.append(key->text, size_t(key->length));
        } else {
            quoted(key->cString());
        }
        out += ": ";
        value(entryValue, indent, flags, depth);
    }
};

PuxMutableString* finish(const TextWriter& writer) {
    return PuxNew<PuxMutableString>(writer.out.c_str());
}

} // namespace

PuxMutableString* PuxDictionary::textWithIndent(int32_t indent, int32_t flags) {
    TextWriter writer;
    // The dictionary itself counts as depth 1, so its entries' containers start at depth 2.
    writer.dictionary(this, indent, flags, 1);
    return finish(writer);
}

PuxMutableString* PuxArrayStorage::textWithIndent(int32_t indent, int32_t flags) {
    TextWriter writer;
    writer.array(this, indent, flags, 1);
    return finish(writer);
}

PuxMutableString* PuxValueToText(PuxObject* value, int32_t indent, int32_t flags) {
    TextWriter writer;
    // The value starts at depth 0, and a container passed here is written one indent level deeper
    // than the indent given.
    writer.value(value, indent, flags, 0);
    return finish(writer);
}

PuxMutableString* PuxDictionaryToText(PuxObject* object) {
    if (object == nullptr || object->typeId() != PuxTypeDictionary) return nullptr;
    // Indent 0 without braces puts top-level entries at column 0, while nested containers get
    // braces and four-space indents. A null or non-dictionary object yields nullptr.
    return static_cast<PuxDictionary*>(object)->textWithIndent(0, PuxTextNoEnclosing);
}

PuxString* jsonStringFromDict(PuxDictionary* dictionary) {
    if (dictionary == nullptr) return nullptr;
    std::string out = "{ ";
    bool first = true;
    // Entries come in the dictionary's iteration order, unsorted.
    for (const PuxDictionary::iterator& entry : *dictionary) {
        PuxObject* value = entry.value();
        std::string text;
        if (value->isString()) {
            text = value->jsonString(0)->cString();
        } else if (value->isFloatNumber()) {
            char number[PuxDictionaryFloatTextSize];
            PuxDictionaryFloatText(value->floatValue(), number);
            text = number;
        } else if (value->isIntegerNumber()) {
            text = std::to_string(value->intValue());
        } else {
            PuxLogWarning("bad value when exporting with jsonStringFromDict()");
            // A skipped entry adds no separator, because the comma is written only before an entry
            // that is actually appended.
            continue;
        }
        if (!first) out += ", ";
        first = false;
        out += entry.key()->jsonString(0)->cString();
        out += ": ";
        out += text;
    }
    // An empty or fully skipped dictionary gives "{  }".
    out += " }";
    return PuxNew<PuxString>(out.c_str());
}

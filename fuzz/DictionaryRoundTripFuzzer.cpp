// Whatever the dictionary readers accept (either form), written and read again gives the same
// dictionary: through the text form (plain and sorted) and through the binary form. Numbers
// compare as the text form stores them, six significant digits; the text form also reads a
// whole float back as an integer and a non-finite float as its text. Strings that the quoted
// text form cannot carry unchanged (four-byte or malformed UTF-8) skip the text check.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUTF8.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Chooses which writer's rules same() applies: Text allows the text form's integer and non-finite
// conversions, and Binary allows neither.
enum class Form { Text, Binary };

// The float that six significant digits of the value stand for, by the C library's own rounding.
float sixDigits(float value) {
    char text[64];
    // %.5e prints one digit before the point and five after, six significant digits; 3.14159265
    // prints as 3.14159e+00 and reads back as the float nearest 3.14159.
    std::snprintf(text, sizeof text, "%.5e", double(value));
    return float(std::strtod(text, nullptr));
}

bool sameFloat(float a, float b) {
    // NaN never equals itself, so two NaNs are counted as the same here.
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool samePoint(const PuxPoint& a, const PuxPoint& b) {
    // Only the original is rounded, because the second point is the value that was read back.
    return sameFloat(sixDigits(a.x), b.x) && sameFloat(sixDigits(a.y), b.y);
}

// True when a quoted token gives back exactly these bytes.
bool survivesQuoting(const char* text) {
    std::string again;
    // Each UTF-8 sequence is decoded and encoded again, so any sequence the encoder cannot give
    // back unchanged makes the rebuilt string differ.
    for (const char* cursor = text; *cursor != 0;) {
        char encoded[4];
        char* end = encoded;
        PuxUTF8Encode(PuxUTF8DecodeNext(&cursor), &end);
        again.append(encoded, size_t(end - encoded));
    }
    return again == text;
}

PuxObject* const* slots(PuxObject* array) {
    return PuxArrayElementSlots(static_cast<PuxArrayStorage*>(array));
}

// Strings are checked directly, arrays by each element, and dictionaries by each key and value;
// numbers, geometry and null are always quotable.
bool quotable(PuxObject* value) {
    if (value->isString()) return survivesQuoting(value->cString());
    if (value->typeId() == PuxTypeArray) {
        const int32_t count = static_cast<PuxArrayStorage*>(value)->count();
        for (int32_t i = 0; i < count; i++) {
            if (!quotable(slots(value)[i])) return false;
        }
    }
    if (value->typeId() == PuxTypeDictionary) {
        for (const PuxDictionary::iterator& entry : *static_cast<PuxDictionary*>(value)) {
            if (!survivesQuoting(entry.key()->cString()) || !quotable(entry.value())) return false;
        }
    }
    return true;
}

bool same(PuxObject* original, PuxObject* again, Form form) {
    // Numbers and strings are compared before typeId, because the text form may read a float back
    // as an integer or as a string.
    if (original->isFloatNumber()) {
        const float value = original->floatValue();
        // In text form a non-finite float comes back as the string that PuxDictionaryFloatText
        // writes for it.
        if (form == Form::Text && !std::isfinite(value)) {
            char text[PuxDictionaryFloatTextSize];
            PuxDictionaryFloatText(value, text);
            return again->isString() && std::strcmp(again->cString(), text) == 0;
        }
        // In text form a whole float such as 3.0 may return as the integer 3, whose floatValue
        // still compares equal.
        if (!again->isFloatNumber() && !(form == Form::Text && again->isIntegerNumber())) return false;
        return sameFloat(sixDigits(value), again->floatValue());
    }
    if (original->isIntegerNumber())
        return again->isIntegerNumber() && original->intValue() == again->intValue();
    if (original->isString())
        return again->isString() && std::strcmp(original->cString(), again->cString()) == 0;
    // All other kinds must keep their type, which makes the casts below valid.
    if (original->typeId() != again->typeId()) return false;
    switch (original->typeId()) {
    case PuxTypeNullObject:
        return true;
    case PuxTypePointObject:
        return samePoint(static_cast<PuxPointObject*>(original)->point,
                         static_cast<PuxPointObject*>(again)->point);
    case PuxTypeRectObject: {
        const PuxRect& a = static_cast<PuxRectObject*>(original)->rect;
        const PuxRect& b = static_cast<PuxRectObject*>(again)->rect;
        return samePoint(a.origin, b.origin) && samePoint(a.corner, b.corner);
    }
    case PuxTypeQuadObject: {
        const PuxQuad& a = static_cast<PuxQuadObject*>(original)->quad;
        const PuxQuad& b = static_cast<PuxQuadObject*>(again)->quad;
        for (int i = 0; i < 4; i++) {
            if (!samePoint(a.points[i], b.points[i])) return false;
        }
        return true;
    }
    case PuxTypeArray: {
        const int32_t count = static_cast<PuxArrayStorage*>(original)->count();
        if (static_cast<PuxArrayStorage*>(again)->count() != count) return false;
        for (int32_t i = 0; i < count; i++) {
            if (!same(slots(original)[i], slots(again)[i], form)) return false;
        }
        return true;
    }
    case PuxTypeDictionary: {
        auto* a = static_cast<PuxDictionary*>(original);
        auto* b = static_cast<PuxDictionary*>(again);
        if (a->count() != b->count()) return false;
        // Entries are matched by key, not by position, so the sorted text form still compares
        // equal.
        for (const PuxDictionary::iterator& entry : *a) {
            PuxObject* other = b->objectForKey(entry.key());
            if (other == nullptr || !same(entry.value(), other, form)) return false;
        }
        return true;
    }
    // Any other kind compares unequal, which makes the caller abort.
    default:
        return false;
    }
}

void checkText(PuxDictionary* dictionary, int32_t flags) {
    // The text is written with no indent and the given flags, then read back without a lookup
    // dictionary.
    PuxObject* again = PuxParseText(dictionary->textWithIndent(0, flags), nullptr, false);
    if (again == nullptr || again->typeId() != PuxTypeDictionary || !same(dictionary, again, Form::Text))
        std::abort();
}

void checkBinary(PuxDictionary* dictionary) {
    // The binary output is read back through the autodetecting reader, so it must still be
    // recognised as binary.
    PuxData* data = PuxDictionaryToBinaryData(dictionary, 100);
    if (data == nullptr) std::abort();
    PuxObject* again = PuxParseData(data, nullptr);
    if (again == nullptr || again->typeId() != PuxTypeDictionary || !same(dictionary, again, Form::Binary))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    {
        PuxAutoreleaseScope scope;
        // An exact-size block, and one byte when empty, so any read past the input lands outside
        // the allocation.
        void* block = std::malloc(size == 0 ? 1 : size);
        if (block == nullptr) return 0;
        if (size > 0) std::memcpy(block, bytes, size);
        PuxObject* read = PuxParseData(PuxDataWithBytesNoCopy(block, uint32_t(size)), nullptr);
        // Only dictionaries are round-tripped; arrays and errors are not checked.
        if (read != nullptr && read->typeId() == PuxTypeDictionary) {
            auto* dictionary = static_cast<PuxDictionary*>(read);
            checkBinary(dictionary);
            // The text checks run only when every string and key survives quoting unchanged.
            if (quotable(dictionary)) {
                checkText(dictionary, PuxTextNoEnclosing);
                checkText(dictionary, 7);
            }
        }
    }
    // Called after the inner scope has ended, so the objects of this input are released before the
    // interned strings are purged.
    PuxStringPurgeInterned();
    return 0;
}

// The dictionary's typed getters and setters: conversions of stored numbers, strings (with their
// point, rect, quad, vector and colour notations) and geometry objects into values, and the
// boxing of values into new objects; also the frame values and a string's colour.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <cstdio>
#include <cstring>

namespace {

// Colour components closer than one step of eight bits to 0 or 1 snap to it.
constexpr float ColorLowSnap = 0.003921569f;
// For example, 0.002 snaps to 0 and 0.999 snaps to 1, while 0.5 is unchanged.
constexpr float ColorHighSnap = 0.99607843f;

bool isNumber(const PuxObject* value) {
    return value->typeId() == PuxTypeNumber;
}

bool hasText(const PuxString* string) {
    return string->text != nullptr && string->length > 0;
}

float snapColorComponent(float component) {
    // Written so that a NaN also becomes 0.
    if (!(component >= ColorLowSnap)) return 0;
    // Because anything below the low snap returns 0, including negatives, and anything above the
    // high snap returns 1, components are also clamped to [0,1]. So 2 becomes 1 and -1 becomes 0.
    if (component > ColorHighSnap) return 1;
    return component;
}

// The bits are read as alpha, red, green, blue from high byte to low. For example, 0x80FF0000
// gives r 1, g 0, b 0, a 128/255. A value whose top byte is zero, such as 0xFF0000, gives alpha 0.
PuxColor colorFromBits(uint32_t bits) {
    return PuxColor{float((bits >> 16) & 0xFF) / 255.0f, float((bits >> 8) & 0xFF) / 255.0f,
                    float(bits & 0xFF) / 255.0f, float(bits >> 24) / 255.0f};
}

// The zero rect unless all four numbers are read.
PuxRect rectFromText(const PuxString* string) {
    PuxRect rect{};
    if (string->text == nullptr) return rect;
    // Any first character other than '(' selects the brace form, including the terminator of an
    // empty text, which then fails to parse.
    const char* form = string->text[0] == '(' ? "((%g,%g),(%g,%g))" : "{{%g,%g},{%g,%g}}";
    // A partial read discards the numbers already parsed and returns the zero rect, so rectForKey
    // gives zeros rather than its default for a malformed string.
    if (std::sscanf(string->text, form, &rect.origin.x, &rect.origin.y, &rect.corner.x, &rect.corner.y) != 4)
        return PuxRect{};
    return rect;
}

// The zero quad unless all eight numbers are read.
PuxQuad quadFromText(const PuxString* string) {
    PuxQuad quad{};
    if (string->text == nullptr) return quad;
    const char* form =
        string->text[0] == '(' ? "((%g,%g),(%g,%g),(%g,%g),(%g,%g))" : "{{%g,%g},{%g,%g},{%g,%g},{%g,%g}}";
    PuxPoint* p = quad.points;
    if (std::sscanf(string->text, form, &p[0].x, &p[0].y, &p[1].x, &p[1].y, &p[2].x, &p[2].y, &p[3].x,
                    &p[3].y) != 8)
        return PuxQuad{};
    return quad;
}

} // namespace

PuxColor PuxStringColorValue(PuxString* string) {
    const PuxColor black{0, 0, 0, 1};
    if (string == nullptr || !hasText(string)) return black;
    if (string->text[0] == '#') {
        unsigned bits = 0;
        // At most six hex digits are read, so "#FF8000" gives r 1, g 128/255, b 0. The top byte is
        // always zero here, which is why alpha is set to 1 afterwards.
        if (std::sscanf(string->text, "#%06x", &bits) != 1) return black;
        PuxColor color = colorFromBits(bits);
        color.a = 1;
        return color;
    }
    PuxColor color{};
    // Exactly four components are needed. "{1,0,0}" gives opaque black, while "{0.5,2,-1,1}" gives
    // {0.5,1,0,1} after snapping.
    if (std::sscanf(string->text, "{%g,%g,%g,%g}", &color.r, &color.g, &color.b, &color.a) != 4) return black;
    return PuxColor{snapColorComponent(color.r), snapColorComponent(color.g), snapColorComponent(color.b),
                    snapColorComponent(color.a)};
}

PuxObject* PuxDictionary::resolved(PuxObject* value) const {
    // A string value is used as a key into lookup, one level only. The replacement is not resolved
    // again, and a string missing from lookup is returned as it stands. Callers must pass a
    // non-null value.
    if (lookup == nullptr || !value->isString()) return value;
    PuxObject* replacement = lookup->objectForKey(value);
    return replacement != nullptr ? replacement : value;
}

// Typed getters

int32_t PuxDictionary::intForKey(const char* key, int32_t defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    // The type is checked both before and after resolution, because the replacement may be any
    // object. With lookup {big: 12}, a stored "big" gives 12, while a replacement dictionary gives
    // the default.
    if (value == nullptr || !(isNumber(value) || value->isString())) return defaultValue;
    value = resolved(value);
    if (!(isNumber(value) || value->isString())) return defaultValue;
    return value->intValue();
}

float PuxDictionary::floatForKey(const char* key, float defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr || !(isNumber(value) || value->isString())) return defaultValue;
    value = resolved(value);
    if (!(isNumber(value) || value->isString())) return defaultValue;
    return value->floatValue();
}

uint32_t PuxDictionary::unsignedForKey(const char* key, uint32_t defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr || !(isNumber(value) || value->isString())) return defaultValue;
    value = resolved(value);
    if (!(isNumber(value) || value->isString())) return defaultValue;
    return value->unsignedValue();
}

bool PuxDictionary::boolForKey(const char* key, bool defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr) return defaultValue;
    // Unlike the numeric getters, this one does not resolve strings through lookup.
    if (isNumber(value)) return value->intValue() != 0;
    if (!value->isString()) return defaultValue;
    static const char* const trueWords[] = {"yes", "true", "YES", "TRUE"};
    static const char* const falseWords[] = {"no", "false", "NO", "FALSE"};
    const char* text = value->cString();
    // Matches are exact and case-sensitive, so "True" matches neither list and falls through to
    // the string's intValue.
    for (const char* word : trueWords) {
        if (std::strcmp(text, word) == 0) return true;
    }
    for (const char* word : falseWords) {
        if (std::strcmp(text, word) == 0) return false;
    }
    return value->intValue() != 0;
}

PuxString* PuxDictionary::stringForKey(const char* key, PuxString* defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr) return defaultValue;
    if (value->isString()) return static_cast<PuxString*>(value);
    // Numbers are converted to a new string. A stored string is returned as it is.
    if (isNumber(value)) return value->stringValue();
    return defaultValue;
}

PuxPoint PuxDictionary::pointForKey(const char* key, PuxPoint defaultPoint) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr) return defaultPoint;
    if (value->isString()) return value->pointValue(defaultPoint);
    if (value->typeId() == PuxTypePointObject) return static_cast<PuxPointObject*>(value)->point;
    return defaultPoint;
}

PuxRect PuxDictionary::rectForKey(const char* key, PuxRect defaultRect) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr) return defaultRect;
    // An unparsable string yields the zero rect, not defaultRect.
    if (value->isString()) return rectFromText(static_cast<PuxString*>(value));
    if (value->typeId() == PuxTypeRectObject) return static_cast<PuxRectObject*>(value)->rect;
    return defaultRect;
}

PuxQuad PuxDictionary::quadForKey(const char* key, PuxQuad defaultQuad) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr) return defaultQuad;
    if (value->isString()) return quadFromText(static_cast<PuxString*>(value));
    if (value->typeId() == PuxTypeQuadObject) return static_cast<PuxQuadObject*>(value)->quad;
    if (value->typeId() == PuxTypeRectObject) {
        const PuxRect& rect = static_cast<PuxRectObject*>(value)->rect;
        // Corners are listed from the origin through (origin.x, corner.y), the corner, and
        // (corner.x, origin.y). For example, ((0,0),(2,1)) becomes (0,0),(0,1),(2,1),(2,0).
        return PuxQuad{{{rect.origin.x, rect.origin.y},
                        {rect.origin.x, rect.corner.y},
                        {rect.corner.x, rect.corner.y},
                        {rect.corner.x, rect.origin.y}}};
    }
    return defaultQuad;
}

PuxVector2 PuxDictionary::vector2ForKey(const char* key, PuxVector2 defaultVector) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr) return defaultVector;
    if (isNumber(value)) {
        const float component = value->floatValue();
        // A single number fills both components, so 3 gives (3,3).
        return PuxVector2{component, component};
    }
    if (value->typeId() == PuxTypePointObject) {
        const PuxPoint& point = static_cast<PuxPointObject*>(value)->point;
        return PuxVector2{point.x, point.y};
    }
    if (!value->isString()) return defaultVector;
    const char* text = value->cString();
    PuxVector2 vector{};
    if (text[0] == '(') {
        if (std::sscanf(text, "(%g,%g)", &vector.x, &vector.y) == 2) return vector;
    } else if (text[0] == '{') {
        if (std::sscanf(text, "{%g,%g}", &vector.x, &vector.y) == 2) return vector;
    } else if (std::sscanf(text, "%g", &vector.x) == 1) {
        vector.y = vector.x;
        return vector;
    }
    return defaultVector;
}

PuxVector3 PuxDictionary::vector3ForKey(const char* key, PuxVector3 defaultVector) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr || !value->isString()) return defaultVector;
    PuxVector3 vector{};
    // The scan count is not checked. Any string gives a vector, with unread components left 0; for
    // example, "{1,2}" gives (1,2,0). Only a missing or non-string value gives the default.
    std::sscanf(value->cString(), "{%g,%g,%g}", &vector.x, &vector.y, &vector.z);
    return vector;
}

PuxVector4 PuxDictionary::vector4ForKey(const char* key, PuxVector4 defaultVector) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr || !value->isString()) return defaultVector;
    PuxVector4 vector{};
    std::sscanf(value->cString(), "{%g,%g,%g,%g}", &vector.x, &vector.y, &vector.z, &vector.w);
    return vector;
}

PuxColor PuxDictionary::colorForKey(const char* key, PuxColor defaultColor) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr) return defaultColor;
    // Numbers are read as packed colour bits through colorFromBits, so alpha comes from the top
    // byte.
    if (isNumber(value)) return colorFromBits(uint32_t(value->intValue()));
    if (value->isString()) return PuxStringColorValue(static_cast<PuxString*>(value));
    return defaultColor;
}

float PuxDictionary::floatOrPercentForKey(const char* key, float defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr) return defaultValue;
    if (isNumber(value)) return value->floatValue();
    // A value that is neither number nor string gives 0, not defaultValue.
    if (!value->isString()) return 0;
    const PuxString* string = static_cast<PuxString*>(value);
    const bool percent = hasText(string) && string->text[string->length - 1] == '%';
    // A string ending in '%' gives its floatValue divided by 100. Other strings give their
    // floatValue.
    return percent ? value->floatValue() / 100.0f : value->floatValue();
}

PuxDictionary* PuxDictionary::dictionaryForKey(const char* key, PuxDictionary* defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr || value->typeId() != PuxTypeDictionary) return defaultValue;
    return static_cast<PuxDictionary*>(value);
}

PuxArray<PuxObject*>* PuxDictionary::arrayForKey(const char* key, PuxArray<PuxObject*>* defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr || value->typeId() != PuxTypeArray) return defaultValue;
    return static_cast<PuxArray<PuxObject*>*>(value);
}

PuxData* PuxDictionary::dataForKey(const char* key, PuxData* defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    if (value == nullptr || value->typeId() != PuxTypeData) return defaultValue;
    return static_cast<PuxData*>(value);
}

// Typed setters

int32_t PuxDictionary::setIntForKey(const char* key, int32_t value) {
    // A null key stores nothing. Either way, the value passed in is returned.
    if (key != nullptr) storeNew(key, PuxNewKept<PuxNumber>(value));
    return value;
}

float PuxDictionary::setFloatForKey(const char* key, float value) {
    if (key != nullptr) storeNew(key, PuxNewKept<PuxNumber>(value));
    return value;
}

PuxPoint PuxDictionary::setPointForKey(const char* key, PuxPoint value) {
    // Geometry is stored as objects, which the matching getters return directly and the text
    // writer prints in parenthesised form.
    if (key != nullptr) storeNew(key, PuxPointObjectCreateWithPoint(value));
    return value;
}

PuxRect PuxDictionary::setRectForKey(const char* key, PuxRect value) {
    if (key != nullptr) storeNew(key, PuxRectObjectCreateWithRect(value));
    return value;
}

PuxQuad PuxDictionary::setQuadForKey(const char* key, PuxQuad value) {
    if (key != nullptr) storeNew(key, PuxQuadObjectCreateWithQuad(value));
    return value;
}

PuxColor PuxDictionary::setColorForKey(const char* key, PuxColor value) {
    if (key != nullptr) {
        // Stored as "{r,g,b,a}" text with six significant digits. PuxStringColorValue reads it
        // back with snapping, so for example 0.999 returns as 1.
        storeNew(key, PuxRetain(PuxStringWithFormat("{%g,%g,%g,%g}", double(value.r), double(value.g),
                                                    double(value.b), double(value.a))));
    }
    return value;
}

PuxVector4 PuxDictionary::setVector4ForKey(const char* key, PuxVector4 value) {
    if (key != nullptr) {
        // The brace form written here is the one vector4ForKey scans. The three-component setter
        // below likewise matches vector3ForKey.
        storeNew(key, PuxRetain(PuxStringWithFormat("{%g,%g,%g,%g}", double(value.x), double(value.y),
                                                    double(value.z), double(value.w))));
    }
    return value;
}

PuxVector3 PuxDictionary::setVector3ForKey(const char* key, PuxVector3 value) {
    if (key != nullptr) {
        storeNew(key, PuxRetain(PuxStringWithFormat("{%g,%g,%g}", double(value.x), double(value.y),
                                                    double(value.z))));
    }
    return value;
}

// Frame values

PuxPoint PuxDictionary::sizeValue() {
    // Width and height are read through intForKey, so lookup resolution applies and a missing key
    // gives 0.
    return PuxPoint{float(intForKey("w", 0)), float(intForKey("h", 0))};
}

PuxRect PuxDictionary::rectFromFrame() {
    const PuxPoint origin = pointValue();
    const PuxPoint size = sizeValue();
    // The corner is origin plus size. For example, origin (10,20) with w 30 and h 40 gives
    // ((10,20),(40,60)).
    return PuxRect{origin, PuxPoint{origin.x + size.x, origin.y + size.y}};
}

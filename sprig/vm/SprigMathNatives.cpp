// The maths family of the standard natives: arithmetic helpers, angles and positions, colour,
// the random natives over the engine's shared seed, conversions between value kinds and the type
// tests. Numbers read through argFloat or argInt, so a non-number argument counts as 0.
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"

#include "engine/foundation/PuxRandom.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Sprig {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr float DegreesPerRadian = 57.295776f;
// The squared length below which "normalize" gives (0, 0) rather than divide by almost nothing.
constexpr float NormalizeEpsilon = 1.1920929e-7f;
// What "distance" gives for arguments it cannot measure.
constexpr int32_t NoDistance = 2147483647;

// The draws of the random natives, stepping the engine's seed with its linear congruential rule.

// One step: 16 bits, 0 to 65535.
int32_t smallDraw() {
    return static_cast<int32_t>(PuxRandomStep() >> 16);
}

// Two steps make 31 bits, scaled to 0..1. Converting the largest of them to float rounds up to
// 2^31, so 1 itself can come out.
float unitDraw() {
    uint32_t first = PuxRandomStep();
    uint32_t second = PuxRandomStep();
    uint32_t bits = ((first >> 16) & 0x7FFFu) << 16 | second >> 16;
    return static_cast<float>(bits) * 0x1p-31f;
}

bool isNumberArgument(Thread* thread, int32_t index) {
    return (argType(thread, index) & NumberTypeBit) != 0;
}

float radians(float degrees) {
    return static_cast<float>(degrees * Pi / 180.0);
}

// A double to an int, truncated toward zero; out-of-range values saturate and NaN gives 0.
int32_t saturatingInt(double number) {
    if (std::isnan(number)) return 0;
    if (number <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (number >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(number);
}

// The whole number a script's text spells: "0x" or "#" and hexadecimal digits after it, else
// decimal, each up to the first character that is no digit. A hexadecimal text keeps 32 bits,
// so "#ffffffff" is the colour word -1; a decimal one saturates at the int range.
int32_t parseWholeNumber(const char* text) {
    const char* hexadecimal = nullptr;
    if (std::strncmp(text, "0x", 2) == 0)
        hexadecimal = text + 2;
    else if (text[0] == '#')
        hexadecimal = text + 1;
    if (hexadecimal != nullptr) {
        unsigned long long number = std::strtoull(hexadecimal, nullptr, 16);
        if (number > 0xFFFFFFFFull) number = 0xFFFFFFFFull;
        return static_cast<int32_t>(static_cast<uint32_t>(number));
    }
    long long number = std::strtoll(text, nullptr, 10);
    if (number < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(number);
}

// Maths.

int32_t absNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (argType(thread, -1) == TypeInt) {
        int32_t number = argInt(thread, -1, 0);
        // The smallest int has no positive counterpart; the largest is the nearest.
        if (number == std::numeric_limits<int32_t>::min())
            return pushInt(thread, std::numeric_limits<int32_t>::max());
        return pushInt(thread, number < 0 ? -number : number);
    }
    return pushFloat(thread, std::fabs(argFloat(thread, -1, 0)));
}

int32_t minNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    float a = argFloat(thread, -2, 0);
    float b = argFloat(thread, -1, 0);
    return pushFloat(thread, a < b ? a : b);
}

int32_t maxNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    float a = argFloat(thread, -2, 0);
    float b = argFloat(thread, -1, 0);
    return pushFloat(thread, a > b ? a : b);
}

int32_t clampNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    float x = argFloat(thread, -3, 0);
    float low = argFloat(thread, -2, 0);
    float high = argFloat(thread, -1, 0);
    if (x < low) return pushFloat(thread, low);
    if (high < x) return pushFloat(thread, high);
    return pushFloat(thread, x);
}

int32_t lerpNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    float a = argFloat(thread, -3, 0);
    float b = argFloat(thread, -2, 0);
    float t = argFloat(thread, -1, 0);
    if (t <= 0.0f) return pushFloat(thread, a);
    if (t >= 1.0f) return pushFloat(thread, b);
    return pushFloat(thread, (1.0f - t) * a + t * b);
}

int32_t powNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushFloat(thread, std::pow(argFloat(thread, -2, 0), argFloat(thread, -1, 0)));
}

int32_t sinNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushFloat(thread, std::sin(radians(argFloat(thread, -1, 0))));
}

int32_t cosNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushFloat(thread, std::cos(radians(argFloat(thread, -1, 0))));
}

// Degrees clockwise from +y: 0 along +y, 90 along +x, always 0 to below 360.
int32_t angleNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    PuxPoint direction;
    argPosition(&direction, thread, -1);
    if (argc == 2) {
        PuxPoint from;
        argPosition(&from, thread, -2);
        direction = PuxPointSubtract(direction, from);
    }
    float degrees = std::atan2(direction.x, direction.y) * DegreesPerRadian;
    if (degrees < 0.0f) degrees += 360.0f;
    return pushFloat(thread, degrees);
}

int32_t plotNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    float angle = radians(argFloat(thread, -2, 0));
    float length = argFloat(thread, -1, 0);
    return pushPoint(thread, PuxPoint(std::sin(angle) * length, std::cos(angle) * length));
}

int32_t distanceNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    if (argc == 1) {
        if (isNumberArgument(thread, -1)) return pushFloat(thread, std::fabs(argFloat(thread, -1, 0)));
        if (argType(thread, -1) == TypePoint) {
            PuxPoint point = argPoint(thread, -1);
            return pushFloat(thread, std::sqrt(PuxPointDot(point, point)));
        }
        return pushInt(thread, NoDistance);
    }
    if (isNumberArgument(thread, -2) && isNumberArgument(thread, -1))
        return pushFloat(thread, std::fabs(argFloat(thread, -2, 0) - argFloat(thread, -1, 0)));
    if (argType(thread, -2) == TypePoint && argType(thread, -1) == TypePoint) {
        PuxPoint difference = PuxPointSubtract(argPoint(thread, -1), argPoint(thread, -2));
        return pushFloat(thread, std::sqrt(PuxPointDot(difference, difference)));
    }
    return pushInt(thread, NoDistance);
}

int32_t normalizeNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    PuxPoint point;
    argPosition(&point, thread, -1);
    float squaredLength = PuxPointDot(point, point);
    if (squaredLength <= NormalizeEpsilon) return pushPoint(thread, PuxPoint(0.0f, 0.0f));
    float length = std::sqrt(squaredLength);
    return pushPoint(thread, PuxPoint(point.x / length, point.y / length));
}

// A colour component of 0..1 as a byte value. Components are not clamped, so one outside 0..1
// spills into its neighbours' bits; only values beyond the int range are held at its ends.
uint32_t componentBits(double component) {
    return static_cast<uint32_t>(saturatingInt(component * 255.0));
}

struct Rgb {
    double red;
    double green;
    double blue;
};

int32_t hsv2rgbNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    double hue = argFloat(thread, -3, 0);
    double saturation = argFloat(thread, -2, 0);
    double value = argFloat(thread, -1, 0);
    Rgb rgb{value, value, value};
    if (saturation != 0.0) {
        double sector = hue / 60.0;
        double whole = std::trunc(sector);
        double fraction = sector - whole;
        double p = (1.0 - saturation) * value;
        double q = (1.0 - fraction * saturation) * value;
        double t = (1.0 - (1.0 - fraction) * saturation) * value;
        // Sectors outside 0..5 (negative hues, 360 and above) all take the last one.
        const Rgb sectors[6] = {{value, t, p}, {q, value, p}, {p, value, t},
                                {p, q, value}, {t, p, value}, {value, p, q}};
        rgb = sectors[whole >= 0.0 && whole < 6.0 ? static_cast<int32_t>(whole) : 5];
    }
    uint32_t colour =
        0xFF000000u | componentBits(rgb.red) << 16 | componentBits(rgb.green) << 8 | componentBits(rgb.blue);
    return pushInt(thread, static_cast<int32_t>(colour));
}

int32_t hashNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const Value* value = argValue(thread, -1);
    uint64_t hash = value != nullptr ? hashValue(*value, 0) : 0;
    return pushInt(thread, static_cast<int32_t>(static_cast<uint32_t>(hash)));
}

// Random numbers.

int32_t randomNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    if (argc == 1) {
        if (argType(thread, -1) != TypePoint) return pushValue(thread, argValue(thread, -1));
        PuxPoint range = argPoint(thread, -1);
        if (range.x == range.y) return pushFloat(thread, range.x);
        return pushFloat(thread, range.x + unitDraw() * (range.y - range.x));
    }
    if (argType(thread, -2) == TypeFloat || argType(thread, -1) == TypeFloat) {
        float low = argFloat(thread, -2, 0);
        float high = argFloat(thread, -1, 0);
        return pushFloat(thread, low + unitDraw() * (high - low));
    }
    int64_t low = argInt(thread, -2, 0);
    int64_t high = argInt(thread, -1, 0);
    int64_t drawn = smallDraw();
    // The range just below min would divide by zero: it gives min. Other upside-down ranges
    // keep the remainder's reading (C's remainder takes the dividend's sign, so min and above).
    if (high - low + 1 == 0) return pushFloat(thread, static_cast<float>(low));
    return pushFloat(thread, static_cast<float>(low + drawn % (high - low + 1)));
}

int32_t randomoddsNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    float probability = argFloat(thread, -1, 0);
    if (probability <= 0.0f) return pushInt(thread, 0);
    if (probability >= 1.0f) return pushInt(thread, 1);
    return pushInt(thread, probability >= unitDraw() ? 1 : 0);
}

// No argument counts as null: the seed comes from the time.
int32_t randomseedNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    if (argc == 1 && argType(thread, -1) != TypeNull) {
        PuxRandomSetSeed(static_cast<uint32_t>(argInt(thread, -1, 0)));
    } else {
        PuxRandomSeedFromTime();
    }
    return pushInt(thread, static_cast<int32_t>(PuxRandomSeed()));
}

int32_t randomfromNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // Counting from the top, so a remainder of 0 picks the last argument.
    if (argc > 1) return pushValue(thread, argValue(thread, -(smallDraw() % argc + 1)));
    switch (argType(thread, -1)) {
    case TypeNull:
        return pushNull(thread);
    case TypeArray: {
        Array* array = argArray(thread, -1);
        if (array == nullptr || array->count == 0) return pushNull(thread);
        return pushValue(thread, array->at(smallDraw() % array->count));
    }
    case TypeTable: {
        Table* table = argTable(thread, -1);
        if (table == nullptr || table->count() == 0) return pushNull(thread);
        int32_t wanted = smallDraw() % table->count();
        String* key = nullptr;
        Value value;
        int32_t position = 0;
        for (int32_t index = table->next(0, &key, &value); index >= 0;
             index = table->next(index, &key, &value)) {
            if (position++ == wanted) {
                const Value name = Value::makeString(key);
                return pushValue(thread, &name);
            }
        }
        return pushNull(thread);
    }
    default:
        smallDraw();
        return pushValue(thread, argValue(thread, -1));
    }
}

// Conversions.

int32_t ordNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const char* text = argString(thread, -1);
    return pushInt(thread, text != nullptr ? static_cast<int8_t>(text[0]) : 0);
}

int32_t chrNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const char text[2] = {static_cast<char>(argInt(thread, -1, 0) & 0xFF), '\0'};
    return pushString(thread, text);
}

// trunc and as_int differ only in what a parsed text gives: a float or an int.
int32_t truncateValue(Thread* thread, bool textAsInt) {
    const Value* value = argValue(thread, -1);
    switch (value != nullptr ? value->type : TypeNull) {
    case TypeInt:
        return pushValue(thread, value);
    case TypeFloat:
        return pushInt(thread, truncateToInt(value->floatValue()));
    case TypePoint:
        return pushPoint(thread, PuxPoint(std::trunc(value->x()), std::trunc(value->y())));
    case TypeString: {
        const char* text = valueText(*value);
        int32_t number = text != nullptr ? parseWholeNumber(text) : 0;
        return textAsInt ? pushInt(thread, number) : pushFloat(thread, static_cast<float>(number));
    }
    default:
        return pushInt(thread, 0);
    }
}

int32_t truncNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return truncateValue(thread, false);
}

int32_t asIntNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return truncateValue(thread, true);
}

// Only digits, signs, points and spaces: what as_float accepts as a number text.
bool isPlainNumberText(const char* text) {
    if (text[0] == '\0') return false;
    return text[std::strspn(text, "0123456789-. ")] == '\0';
}

int32_t asFloatNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    switch (argType(thread, -1)) {
    case TypeFloat:
    case TypeInt:
        return pushFloat(thread, argFloat(thread, -1, 0));
    case TypeString: {
        const char* text = argString(thread, -1);
        if (text == nullptr || !isPlainNumberText(text)) return pushNull(thread);
        return pushFloat(thread, static_cast<float>(std::strtod(text, nullptr)));
    }
    default:
        return pushFloat(thread, 0.0f);
    }
}

int32_t asStringNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const Value* value = argValue(thread, -1);
    char text[64];
    switch (value != nullptr ? value->type : TypeNull) {
    case TypeInt:
        std::snprintf(text, sizeof text, "%d", value->intValue());
        return pushString(thread, text);
    case TypeFloat:
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value->floatValue()));
        return pushString(thread, text);
    case TypePoint:
        std::snprintf(text, sizeof text, "(%g,%g)", static_cast<double>(value->x()),
                      static_cast<double>(value->y()));
        return pushString(thread, text);
    case TypeString:
        return pushValue(thread, value);
    default:
        return pushNull(thread);
    }
}

// "(x,y)" when the text opens with a bracket, else "{x,y}"; (0, 0) unless both numbers read.
int32_t asPointNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (argType(thread, -1) == TypePoint) return pushValue(thread, argValue(thread, -1));
    PuxPoint point(0.0f, 0.0f);
    if (const char* text = argString(thread, -1)) {
        const char* form = text[0] == '(' ? "(%g,%g)" : "{%g,%g}";
        if (std::sscanf(text, form, &point.x, &point.y) != 2) point = PuxPoint(0.0f, 0.0f);
    }
    return pushPoint(thread, point);
}

// A point of two 16-bit halves packs into one int (x high, y low) and back; the halves are
// signed, so negative coordinates survive the round trip.
int32_t packpointNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (argType(thread, -1) == TypePoint) {
        PuxPoint point = argPoint(thread, -1);
        uint32_t x = static_cast<uint32_t>(truncateToInt(point.x));
        uint32_t y = static_cast<uint32_t>(truncateToInt(point.y));
        return pushInt(thread, static_cast<int32_t>(x << 16 | (y & 0xFFFFu)));
    }
    if (argType(thread, -1) == TypeInt) {
        int32_t packed = argInt(thread, -1, 0);
        return pushPoint(thread, PuxPoint(static_cast<float>(packed >> 16),
                                          static_cast<float>(static_cast<int16_t>(packed & 0xFFFF))));
    }
    return pushNull(thread);
}

// Type tests.

template <int32_t Tag>
int32_t isTypeNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushInt(thread, argType(thread, -1) == Tag ? 1 : 0);
}

int32_t isNumberNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushInt(thread, isNumberArgument(thread, -1) ? 1 : 0);
}

// With a count: whether a call with that many arguments fits the parameters, counting the
// defaulted ones as optional.
int32_t isFunctionNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    const Value* value = argValue(thread, -argc);
    if (value == nullptr || value->type != TypeClosure || value->payload == 0) return pushInt(thread, 0);
    if (argc == 1) return pushInt(thread, 1);
    const FunctionProto* prototype = value->closure()->prototype;
    int32_t count = argInt(thread, -1, 0);
    int32_t parameters = prototype->parameterCount;
    int32_t defaults = prototype->defaultCount;
    bool accepts =
        defaults != 0 ? count >= parameters - defaults && count <= parameters : count == parameters;
    return pushInt(thread, accepts ? 1 : 0);
}

constexpr StandardNative MathNatives[] = {
    {"hash", 1, 1, hashNative},
    {"random", 1, 2, randomNative},
    {"randomodds", 1, 1, randomoddsNative},
    {"randomseed", 0, 1, randomseedNative},
    {"randomfrom", 1, 99, randomfromNative},
    {"distance", 1, 2, distanceNative},
    {"normalize", 1, 1, normalizeNative},
    {"angle", 1, 2, angleNative},
    {"plot", 2, 2, plotNative},
    {"hsv2rgb", 3, 3, hsv2rgbNative},
    {"min", 2, 2, minNative},
    {"max", 2, 2, maxNative},
    {"lerp", 3, 3, lerpNative},
    {"clamp", 3, 3, clampNative},
    {"sin", 1, 1, sinNative},
    {"cos", 1, 1, cosNative},
    {"abs", 1, 1, absNative},
    {"pow", 2, 2, powNative},
    {"ord", 1, 1, ordNative},
    {"chr", 1, 1, chrNative},
    {"trunc", 1, 1, truncNative},
    {"as_int", 1, 1, asIntNative},
    {"as_float", 1, 1, asFloatNative},
    {"as_string", 1, 1, asStringNative},
    {"as_point", 1, 1, asPointNative},
    {"as_pair", 1, 1, asPointNative},
    {"packpoint", 1, 1, packpointNative},
    {"is_table", 1, 1, isTypeNative<TypeTable>},
    {"is_array", 1, 1, isTypeNative<TypeArray>},
    {"is_int", 1, 1, isTypeNative<TypeInt>},
    {"is_float", 1, 1, isTypeNative<TypeFloat>},
    {"is_string", 1, 1, isTypeNative<TypeString>},
    {"is_number", 1, 1, isNumberNative},
    {"is_function", 1, 2, isFunctionNative},
    {"is_point", 1, 1, isTypeNative<TypePoint>},
    {"is_pair", 1, 1, isTypeNative<TypePoint>},
};

} // namespace

std::span<const StandardNative> mathNatives() {
    return MathNatives;
}

} // namespace Sprig

// Blends and conversions read their inputs into locals before writing, so an output may be an
// input. HSL conversions run in double. The parser tries its forms in a fixed order (hexadecimal,
// number list, "rgb(", "hsl(", name, terminal escape) and takes the first that matches.
#include "platform/QYColor.h"

#include "platform/QYEasing.h"
#include "platform/QYValueText.h"
#include "platform/QYVector.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// About 1/255 and 1/15: byte 255 and nibble 15 both map to nearly 1.0, the inverse of the × 255 in
// channelByte.
constexpr float kByteToFloat = 0.003921569f;
constexpr float kNibbleToFloat = 0.06666667f;

// The weights sum to 1, so white gives 1 and black 0; Colorize and Desaturate use the result as
// their level.
float grey(const Color4& c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// × 255, truncated toward zero, low 8 bits. A channel that does not fit 32 bits (or NaN) gives 0,
// which is also what the x86 conversion instruction leaves in the low byte.
uint32_t channelByte(float channel) {
    // For example 1.0 gives 255 and 0.5 gives 127.5, truncated to 127; the range test runs on the
    // scaled value so the int32 cast below is always defined.
    const float scaled = channel * 255.0f;
    if (!(std::fabs(scaled) < 2147483648.0f)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
}

float byteChannel(uint32_t byte) {
    // Masking first means a caller can pass a shifted word and get just its low byte.
    return static_cast<float>(byte & 0xFFu) * kByteToFloat;
}

// A word in QYPackRGBA order: red in the low byte.
Color4 unpackRGBA(uint32_t packed) {
    // This order differs from QYColor4FromRGBA32, which takes red from the high byte; words built
    // by QYPackRGBA must be read here instead.
    return {byteChannel(packed), byteChannel(packed >> 8), byteChannel(packed >> 16),
            byteChannel(packed >> 24)};
}

struct BlendEntry {
    const char* name;
    QYBlendFunction function;
};

// Sorted by name in byte order, for bsearch.
const BlendEntry kBlendTable[] = {
    {"AdjustHSL", QYBlendAdjustHSL},     {"Blend", QYBlendBlend},
    {"Colorize", QYBlendColorize},       {"Darken", QYBlendDarken},
    {"Desaturate", QYBlendDesaturate},   {"Lighten", QYBlendLighten},
    {"LinearDodge", QYBlendLinearDodge}, {"Multiply", QYBlendMultiply},
    {"Passthrough", QYBlendPassthrough}, {"Replace", QYBlendReplace},
};

// Both comparators take the searched string as key; strcmp makes lookups case-sensitive and
// byte-ordered, which is why both tables must be sorted in that order.
int compareBlendName(const void* key, const void* entry) {
    return std::strcmp(static_cast<const char*>(key), static_cast<const BlendEntry*>(entry)->name);
}

int compareColorName(const void* key, const void* entry) {
    return std::strcmp(static_cast<const char*>(key), static_cast<const QYNamedColor*>(entry)->name);
}

// Hue arrives offset by at most a third from [0, 1], so one wrap puts t back in range; the four
// segments rise from p, hold q, fall back and hold p.
double hueChannel(double p, double q, double t) {
    if (t < 0) {
        t += 1;
    } else if (t > 1) {
        t -= 1;
    }
    if (t < 1.0 / 6.0) return p + 6 * (q - p) * t;
    if (t < 1.0 / 2.0) return q;
    if (t < 2.0 / 3.0) return p + 6 * (q - p) * (2.0 / 3.0 - t);
    return p;
}

// Only ASCII letters, whatever the sign of the byte, as isalpha answers in the C locale.
int isLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int toLower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Compares against a lowercase name, so "RGB(" and "rgb(" both match; a shorter text stops at its
// NUL because NUL never equals a name letter.
bool startsWithFunction(const char* text, const char* lowerName) {
    for (size_t i = 0; lowerName[i] != 0; i++) {
        if (toLower(static_cast<unsigned char>(text[i])) != lowerName[i]) return false;
    }
    return true;
}

// Rows 0-7 serve the 0 prefix and rows 8-15 the 1 prefix in QYParseTerminalColor; null text reads
// row 0.
const uint8_t kTerminalColors[16][3] = {
    {77, 77, 77},   {203, 101, 101}, {121, 175, 94}, {209, 209, 120}, {63, 147, 190}, {170, 125, 193},
    {63, 190, 169}, {179, 179, 179}, {0, 0, 0},      {254, 50, 50},   {107, 216, 53}, {254, 254, 76},
    {0, 169, 254},  {182, 91, 228},  {0, 254, 211},  {255, 255, 255},
};

uint32_t packTerminalColor(int index) {
    const uint8_t* rgb = kTerminalColors[index];
    // Alpha is always 255, so a packed terminal colour is never 0; parseTerminalEscape relies on
    // that to tell a match from a miss.
    return QYPackRGBA(rgb[0], rgb[1], rgb[2], 255);
}

bool parseHexadecimal(const char* digits, Color4* color, const char** end) {
    char* stop = nullptr;
    // The count of characters strtoul consumed, not the value, picks the form: "#f80" has 3 digits
    // and takes the 12-bit path, "#ff8800" 6, "#ff8800cc" 8; any other length fails.
    const unsigned long value = std::strtoul(digits, &stop, 16);
    const uint32_t word = static_cast<uint32_t>(value);
    switch (stop - digits) {
    case 3:
        QYColor4FromRGB12(color, word);
        break;
    case 6:
        QYColor4FromRGB24(color, word);
        break;
    case 8:
        QYColor4FromRGBA32(color, word);
        break;
    default:
        return false;
    }
    *end = stop;
    return true;
}

bool parseNumbers(const char* text, Color4* color, const char** end) {
    float values[4];
    // The count read picks the form: one value is a grey, two a grey with alpha, three an opaque
    // colour, four a full colour; any other count fails.
    switch (QYParseUnitValueList(text, end, ',', 255, values, 4)) {
    case 1:
        *color = {values[0], values[0], values[0], 1};
        return true;
    case 2:
        *color = {values[0], values[0], values[0], values[1]};
        return true;
    case 3:
        *color = {values[0], values[1], values[2], 1};
        return true;
    case 4:
        *color = {values[0], values[1], values[2], values[3]};
        return true;
    default:
        return false;
    }
}

bool parseRGBFunction(const char* arguments, Color4* color, const char** end) {
    // Alpha starts at 1 so that "rgb(r, g, b)" with three values stays opaque; fewer than three
    // values fails.
    float values[4] = {0, 0, 0, 1};
    const char* stop = arguments;
    if (QYParseUnitValueList(arguments, &stop, ',', 255, values, 4) < 3) return false;
    *color = {values[0], values[1], values[2], values[3]};
    *end = QYSkipSpaceAndCharacter(stop, ')');
    return true;
}

bool parseHSLFunction(const char* arguments, Color4* color, const char** end) {
    float hue = 0;
    const char* stop = arguments;
    // The hue is read as a one-value list with 360 where the rest use 100; at least saturation and
    // lightness must follow, and alpha defaults to 1.
    if (QYParseUnitValueList(arguments, &stop, ',', 360, &hue, 1) != 1) return false;
    float values[3] = {0, 0, 1};
    if (QYParseUnitValueList(stop, &stop, ',', 100, values, 3) < 2) return false;
    const Color4 hsl = {hue, values[0], values[1], values[2]};
    QYColor4HSLToRGB(&hsl, color);
    *end = QYSkipSpaceAndCharacter(stop, ')');
    return true;
}

// Room for the longest table name, "lightgoldenrodyellow" at 20 letters, with the buffer adding
// one for the terminator.
constexpr size_t kLongestName = 23;

bool parseName(const char* text, Color4* color, const char** end) {
    char name[kLongestName + 1];
    // The copy runs with toLower while isLetter holds, so "Red" and "RED" both find "red"; the
    // returned length is how far end advances.
    const size_t length = QYStringCopyTransformWhile(name, sizeof(name), text, toLower, isLetter);
    if (length == 0) return false;
    const QYNamedColor* entry = static_cast<const QYNamedColor*>(
        std::bsearch(name, QYNamedColorTable, QYNamedColorCount, sizeof(QYNamedColor), compareColorName));
    // A miss lets QYColor4Parse go on to the terminal escape.
    if (entry == nullptr) return false;
    *color = {byteChannel(entry->r), byteChannel(entry->g), byteChannel(entry->b), byteChannel(entry->a)};
    *end = text + length;
    return true;
}

bool parseTerminalEscape(const char* text, Color4* color, const char** end) {
    // Opaque white is the default, so a reset escape still yields a non-zero word and counts as a
    // match.
    const uint32_t packed = QYParseTerminalColor(text, end, QYPackRGBA(255, 255, 255, 255));
    // Zero means no escape form matched, so the name-or-escape chain in QYColor4Parse fails.
    if (packed == 0) return false;
    *color = unpackRGBA(packed);
    return true;
}

} // namespace

// Must stay lowercase and sorted in byte order for the bsearch in parseName; "clear" and "none"
// are the only entries with alpha 0, and both gray and grey spellings appear.
const QYNamedColor QYNamedColorTable[] = {
    {"aliceblue", 240, 248, 255, 255},
    {"antiquewhite", 250, 235, 215, 255},
    {"aqua", 0, 255, 255, 255},
    {"aquamarine", 127, 255, 212, 255},
    {"azure", 240, 255, 255, 255},
    {"beige", 245, 245, 220, 255},
    {"bisque", 255, 228, 196, 255},
    {"black", 0, 0, 0, 255},
    {"blanchedalmond", 255, 235, 205, 255},
    {"blue", 0, 0, 255, 255},
    {"blueviolet", 138, 43, 226, 255},
    {"brown", 165, 42, 42, 255},
    {"burlywood", 222, 184, 135, 255},
    {"cadetblue", 95, 158, 160, 255},
    {"chartreuse", 127, 255, 0, 255},
    {"chocolate", 210, 105, 30, 255},
    {"clear", 0, 0, 0, 0},
    {"coral", 255, 127, 80, 255},
    {"cornflowerblue", 100, 149, 237, 255},
    {"cornsilk", 255, 248, 220, 255},
    {"crimson", 220, 20, 60, 255},
    {"cyan", 0, 255, 255, 255},
    {"darkblue", 0, 0, 139, 255},
    {"darkcyan", 0, 139, 139, 255},
    {"darkgoldenrod", 184, 134, 11, 255},
    {"darkgray", 169, 169, 169, 255},
    {"darkgreen", 0, 100, 0, 255},
    {"darkgrey", 169, 169, 169, 255},
    {"darkkhaki", 189, 183, 107, 255},
    {"darkmagenta", 139, 0, 139, 255},
    {"darkolivegreen", 85, 107, 47, 255},
    {"darkorange", 255, 140, 0, 255},
    {"darkorchid", 153, 50, 204, 255},
    {"darkred", 139, 0, 0, 255},
    {"darksalmon", 233, 150, 122, 255},
    {"darkseagreen", 143, 188, 143, 255},
    {"darkslateblue", 72, 61, 139, 255},
    {"darkslategray", 47, 79, 79, 255},
    {"darkslategrey", 47, 79, 79, 255},
    {"darkturquoise", 0, 206, 209, 255},
    {"darkviolet", 148, 0, 211, 255},
    {"deeppink", 255, 20, 147, 255},
    {"deepskyblue", 0, 191, 255, 255},
    {"dimgray", 105, 105, 105, 255},
    {"dimgrey", 105, 105, 105, 255},
    {"dodgerblue", 30, 144, 255, 255},
    {"firebrick", 178, 34, 34, 255},
    {"floralwhite", 255, 250, 240, 255},
    {"forestgreen", 34, 139, 34, 255},
    {"fuchsia", 255, 0, 255, 255},
    {"gainsboro", 220, 220, 220, 255},
    {"ghostwhite", 248, 248, 255, 255},
    {"gold", 255, 215, 0, 255},
    {"goldenrod", 218, 165, 32, 255},
    {"gray", 128, 128, 128, 255},
    {"green", 0, 128, 0, 255},
    {"greenyellow", 173, 255, 47, 255},
    {"grey", 128, 128, 128, 255},
    {"honeydew", 240, 255, 240, 255},
    {"hotpink", 255, 105, 180, 255},
    {"indianred", 205, 92, 92, 255},
    {"indigo", 75, 0, 130, 255},
    {"ivory", 255, 255, 240, 255},
    {"khaki", 240, 230, 140, 255},
    {"lavender", 230, 230, 250, 255},
    {"lavenderblush", 255, 240, 245, 255},
    {"lawngreen", 124, 252, 0, 255},
    {"lemonchiffon", 255, 250, 205, 255},
    {"lightblue", 173, 216, 230, 255},
    {"lightcoral", 240, 128, 128, 255},
    {"lightcyan", 224, 255, 255, 255},
    {"lightgoldenrodyellow", 250, 250, 210, 255},
    {"lightgray", 211, 211, 211, 255},
    {"lightgreen", 144, 238, 144, 255},
    {"lightgrey", 211, 211, 211, 255},
    {"lightpink", 255, 182, 193, 255},
    {"lightsalmon", 255, 160, 122, 255},
    {"lightseagreen", 32, 178, 170, 255},
    {"lightskyblue", 135, 206, 250, 255},
    {"lightslategray", 119, 136, 153, 255},
    {"lightslategrey", 119, 136, 153, 255},
    {"lightsteelblue", 176, 196, 222, 255},
    {"lightyellow", 255, 255, 224, 255},
    {"lime", 0, 255, 0, 255},
    {"limegreen", 50, 205, 50, 255},
    {"linen", 250, 240, 230, 255},
    {"magenta", 255, 0, 255, 255},
    {"maroon", 128, 0, 0, 255},
    {"mediumaquamarine", 102, 205, 170, 255},
    {"mediumblue", 0, 0, 205, 255},
    {"mediumorchid", 186, 85, 211, 255},
    {"mediumpurple", 147, 112, 219, 255},
    {"mediumseagreen", 60, 179, 113, 255},
    {"mediumslateblue", 123, 104, 238, 255},
    {"mediumspringgreen", 0, 250, 154, 255},
    {"mediumturquoise", 72, 209, 204, 255},
    {"mediumvioletred", 199, 21, 133, 255},
    {"midnightblue", 25, 25, 112, 255},
    {"mintcream", 245, 255, 250, 255},
    {"mistyrose", 255, 228, 225, 255},
    {"moccasin", 255, 228, 181, 255},
    {"navajowhite", 255, 222, 173, 255},
    {"navy", 0, 0, 128, 255},
    {"none", 0, 0, 0, 0},
    {"oldlace", 253, 245, 230, 255},
    {"olive", 128, 128, 0, 255},
    {"olivedrab", 107, 142, 35, 255},
    {"orange", 255, 165, 0, 255},
    {"orangered", 255, 69, 0, 255},
    {"orchid", 218, 112, 214, 255},
    {"palegoldenrod", 238, 232, 170, 255},
    {"palegreen", 152, 251, 152, 255},
    {"paleturquoise", 175, 238, 238, 255},
    {"palevioletred", 219, 112, 147, 255},
    {"papayawhip", 255, 239, 213, 255},
    {"peachpuff", 255, 218, 185, 255},
    {"peru", 205, 133, 63, 255},
    {"pink", 255, 192, 203, 255},
    {"plum", 221, 160, 221, 255},
    {"powderblue", 176, 224, 230, 255},
    {"purple", 128, 0, 128, 255},
    {"red", 255, 0, 0, 255},
    {"rosybrown", 188, 143, 143, 255},
    {"royalblue", 65, 105, 225, 255},
    {"saddlebrown", 139, 69, 19, 255},
    {"salmon", 250, 128, 114, 255},
    {"sandybrown", 244, 164, 96, 255},
    {"seagreen", 46, 139, 87, 255},
    {"seashell", 255, 245, 238, 255},
    {"sienna", 160, 82, 45, 255},
    {"silver", 192, 192, 192, 255},
    {"skyblue", 135, 206, 235, 255},
    {"slateblue", 106, 90, 205, 255},
    {"slategray", 112, 128, 144, 255},
    {"slategrey", 112, 128, 144, 255},
    {"snow", 255, 250, 250, 255},
    {"springgreen", 0, 255, 127, 255},
    {"steelblue", 70, 130, 180, 255},
    {"tan", 210, 180, 140, 255},
    {"teal", 0, 128, 128, 255},
    {"thistle", 216, 191, 216, 255},
    {"tomato", 255, 99, 71, 255},
    {"turquoise", 64, 224, 208, 255},
    {"violet", 238, 130, 238, 255},
    {"wheat", 245, 222, 179, 255},
    {"white", 255, 255, 255, 255},
    {"whitesmoke", 245, 245, 245, 255},
    {"yellow", 255, 255, 0, 255},
    {"yellowgreen", 154, 205, 50, 255},
};
const uint32_t QYNamedColorCount = sizeof(QYNamedColorTable) / sizeof(QYNamedColorTable[0]);

void QYBlendAdjustHSL(const Color4* base, const Color4* other, Color4* out) {
    // The four delta channels are added straight to hue, saturation, lightness and alpha with no
    // wrap or clamp, unlike QYColor4AdjustHSL; the final alpha is the product of both inputs.
    const Color4 delta = *other;
    const float alpha = base->a * other->a;
    Color4 hsl;
    QYColor4RGBToHSL(base, &hsl);
    hsl = {hsl.r + delta.r, hsl.g + delta.g, hsl.b + delta.b, hsl.a + delta.a};
    QYColor4HSLToRGB(&hsl, out);
    out->a = alpha;
}

void QYBlendBlend(const Color4* base, const Color4* other, Color4* out) {
    // The base's own alpha is the weight toward other: base alpha 0 keeps the base colour, 1 gives
    // other's, 0.25 moves a quarter of the way; the result alpha is the product.
    const Color4 x = *base, y = *other;
    *out = {x.r + (y.r - x.r) * x.a, x.g + (y.g - x.g) * x.a, x.b + (y.b - x.b) * x.a, x.a * y.a};
}

void QYBlendColorize(const Color4* base, const Color4* other, Color4* out) {
    const Color4 x = *base, y = *other;
    // Tints the base's grey level with other: level 0.5 and other (1, 0, 0) give (0.5, 0, 0).
    const float level = grey(x);
    *out = {level * y.r, level * y.g, level * y.b, x.a * y.a};
}

void QYBlendDarken(const Color4* base, const Color4* other, Color4* out) {
    // Each channel becomes x × (1 − y): 0.8 darkened by 0.5 is 0.4, and other 0 leaves the base
    // unchanged.
    const Color4 x = *base, y = *other;
    *out = {x.r - x.r * y.r, x.g - x.g * y.g, x.b - x.b * y.b, x.a * y.a};
}

void QYBlendDesaturate(const Color4* base, const Color4* other, Color4* out) {
    const Color4 x = *base, y = *other;
    const float level = grey(x);
    *out = {level, level, level, x.a * y.a};
}

void QYBlendLighten(const Color4* base, const Color4* other, Color4* out) {
    // Each channel moves toward 1 by other's share of the gap: 0.6 lightened by 0.5 is 0.8.
    const Color4 x = *base, y = *other;
    *out = {x.r + (1 - x.r) * y.r, x.g + (1 - x.g) * y.g, x.b + (1 - x.b) * y.b, x.a * y.a};
}

void QYBlendLinearDodge(const Color4* base, const Color4* other, Color4* out) {
    // Channels add without a clamp here, so 0.7 + 0.6 gives 1.3.
    const Color4 x = *base, y = *other;
    *out = {x.r + y.r, x.g + y.g, x.b + y.b, x.a * y.a};
}

void QYBlendMultiply(const Color4* base, const Color4* other, Color4* out) {
    const Color4 x = *base, y = *other;
    *out = {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}

// Other is not read; this is also the fallback for null or unknown names in QYBlendFunctionByName.
void QYBlendPassthrough(const Color4* base, const Color4* other, Color4* out) {
    *out = *base;
}

void QYBlendReplace(const Color4* base, const Color4* other, Color4* out) {
    *out = *other;
}

QYBlendFunction QYBlendFunctionByName(const char* name) {
    // The match is case-sensitive, so "multiply" finds nothing and yields Passthrough.
    if (name == nullptr) return QYBlendPassthrough;
    const BlendEntry* entry = static_cast<const BlendEntry*>(
        std::bsearch(name, kBlendTable, sizeof(kBlendTable) / sizeof(kBlendTable[0]), sizeof(BlendEntry),
                     compareBlendName));
    return entry != nullptr ? entry->function : QYBlendPassthrough;
}

const char* QYBlendFunctionGetName(QYBlendFunction function) {
    // A linear scan of the same table; a function not in it reads as "Passthrough", matching the
    // lookup's fallback.
    for (const BlendEntry& entry : kBlendTable) {
        if (entry.function == function) return entry.name;
    }
    return "Passthrough";
}

void QYColor4RGBToHSL(const Color4* rgb, Color4* outHsl) {
    // Hue, saturation and lightness come back in the r, g and b slots, each in [0, 1] for inputs
    // in [0, 1]; alpha passes through.
    const double r = rgb->r, g = rgb->g, b = rgb->b;
    const float alpha = rgb->a;
    const double largest = std::fmax(std::fmax(r, g), b);
    const double smallest = std::fmin(std::fmin(r, g), b);
    const double range = largest - smallest;
    double hue = 0;
    if (range != 0) {
        // Pure red (1, 0, 0) gives hue 0; pure green takes the second branch for 120°, stored as
        // 1/3. Adding 360 when g < b keeps the red sector's hue positive.
        if (r == largest) {
            hue = 60 * (g - b) / range;
            if (g < b) hue += 360;
        } else if (g == largest) {
            hue = 60 * (b - r) / range + 120;
        } else {
            hue = 60 * (r - g) / range + 240;
        }
        // Dividing by 360 stores hue as a fraction of a turn.
        hue = std::fmod(hue, 360.0) * (1.0 / 360.0);
    }
    const double lightness = (largest + smallest) / 2;
    double saturation = 0;
    // Grey and black have no saturation. Red (1, 0, 0) has lightness 0.5, not above it, so
    // saturation is 1 / (1 + 0) = 1.
    if (lightness != 0 && range != 0) {
        saturation = lightness > 0.5 ? range / (2 - largest - smallest) : range / (largest + smallest);
    }
    *outHsl = {static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(lightness), alpha};
}

void QYColor4HSLToRGB(const Color4* hsl, Color4* outRgb) {
    const double h = hsl->r, s = hsl->g, l = hsl->b;
    const float alpha = hsl->a;
    // Zero saturation is a grey at the lightness, and the hue is ignored.
    if (s == 0) {
        const float level = static_cast<float>(l);
        *outRgb = {level, level, level, alpha};
        return;
    }
    // Tracing h 0, s 1, l 0.5: q = 1 and p = 0; red samples t = 1/3 and gets q, green t = 0 and
    // gets p, blue t = −1/3 wraps to 2/3 and gets p, giving (1, 0, 0).
    const double q = l >= 0.5 ? l + s - l * s : l * (1 + s);
    const double p = 2 * l - q;
    *outRgb = {static_cast<float>(hueChannel(p, q, h + 1.0 / 3.0)), static_cast<float>(hueChannel(p, q, h)),
               static_cast<float>(hueChannel(p, q, h - 1.0 / 3.0)), alpha};
}

void QYColor4AdjustHSL(const Color4* rgb, const Color4* delta, Color4* out) {
    const Color4 change = *delta;
    Color4 hsl;
    QYColor4RGBToHSL(rgb, &hsl);
    // fmod keeps the sign, so the sum lands in (−1, 1) and a negative hue is lifted by 1: 0.9 +
    // 0.3 gives 0.2, 0.1 − 0.3 gives 0.8. Saturation, lightness and alpha are clamped to [0, 1].
    float hue = std::fmin(std::fmax(std::fmod(hsl.r + change.r, 1.0f), -1.0f), 1.0f);
    if (hue < 0) hue += 1;
    hsl = {hue, std::fmin(std::fmax(hsl.g + change.g, 0.0f), 1.0f),
           std::fmin(std::fmax(hsl.b + change.b, 0.0f), 1.0f),
           std::fmin(std::fmax(hsl.a + change.a, 0.0f), 1.0f)};
    QYColor4HSLToRGB(&hsl, out);
}

void QYColor4LerpHSL(const Color4* hslA, const Color4* hslB, float t, Color4* out) {
    // Inputs are already HSL. Hue goes through QYLerpWrappedf over the range 0 to 1; the other
    // channels move in a straight line, t = 0 giving a and t = 1 giving b.
    const Color4 a = *hslA, b = *hslB;
    *out = {QYLerpWrappedf(a.r, b.r, 0, 1, t), a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

void QYColor4LerpViaHSL(const Color4* rgbA, const Color4* rgbB, float t, Color4* out) {
    // Both ends convert to HSL before mixing, so the blend follows hue rather than the straight
    // RGB line.
    Color4 a, b, mixed;
    QYColor4RGBToHSL(rgbA, &a);
    QYColor4RGBToHSL(rgbB, &b);
    QYColor4LerpHSL(&a, &b, t, &mixed);
    QYColor4HSLToRGB(&mixed, out);
}

uint32_t QYColor4ToARGB32(const Color4* c) {
    // Alpha lands in the high byte and blue in the low one; QYColor4ToRGBA32 below puts red high
    // and alpha low.
    return channelByte(c->a) << 24 | channelByte(c->r) << 16 | channelByte(c->g) << 8 | channelByte(c->b);
}

uint32_t QYColor4ToRGBA32(const Color4* c) {
    return channelByte(c->r) << 24 | channelByte(c->g) << 16 | channelByte(c->b) << 8 | channelByte(c->a);
}

void QYColor4ToRGBABytes(const Color4* c, uint8_t bytes[4]) {
    const Color4 color = *c;
    bytes[0] = static_cast<uint8_t>(channelByte(color.r));
    bytes[1] = static_cast<uint8_t>(channelByte(color.g));
    bytes[2] = static_cast<uint8_t>(channelByte(color.b));
    bytes[3] = static_cast<uint8_t>(channelByte(color.a));
}

uint32_t QYVector3ToRGB24(const Vector3* v) {
    // Red in bits 16-23, green 8-15, blue 0-7; the top byte stays 0.
    return channelByte(v->x) << 16 | channelByte(v->y) << 8 | channelByte(v->z);
}

void QYVector3ToRGBBytes(const Vector3* v, uint8_t bytes[3]) {
    const Vector3 color = *v;
    bytes[0] = static_cast<uint8_t>(channelByte(color.x));
    bytes[1] = static_cast<uint8_t>(channelByte(color.y));
    bytes[2] = static_cast<uint8_t>(channelByte(color.z));
}

// Reads the layout QYColor4ToARGB32 writes: alpha from the high byte, then red, green and blue.
void QYColor4FromARGB32(Color4* out, uint32_t argb) {
    *out = {byteChannel(argb >> 16), byteChannel(argb >> 8), byteChannel(argb), byteChannel(argb >> 24)};
}

// Red comes from the high byte, the reverse of QYPackRGBA's order.
void QYColor4FromRGBA32(Color4* out, uint32_t rgba) {
    *out = {byteChannel(rgba >> 24), byteChannel(rgba >> 16), byteChannel(rgba >> 8), byteChannel(rgba)};
}

// Alpha is 1 and the top byte of the word is ignored.
void QYColor4FromRGB24(Color4* out, uint32_t rgb) {
    *out = {byteChannel(rgb >> 16), byteChannel(rgb >> 8), byteChannel(rgb), 1};
}

// One hex digit per channel scaled by about 1/15: 0xF80 gives red 1, green 8/15 ≈ 0.53 and blue 0.
void QYColor4FromRGB12(Color4* out, uint32_t rgb) {
    *out = {static_cast<float>((rgb >> 8) & 0xF) * kNibbleToFloat,
            static_cast<float>((rgb >> 4) & 0xF) * kNibbleToFloat,
            static_cast<float>(rgb & 0xF) * kNibbleToFloat, 1};
}

void QYColor4FromRGBBytes(Color4* out, const uint8_t bytes[3]) {
    *out = {byteChannel(bytes[0]), byteChannel(bytes[1]), byteChannel(bytes[2]), 1};
}

void QYColor4FromRGBABytes(Color4* out, const uint8_t bytes[4]) {
    *out = {byteChannel(bytes[0]), byteChannel(bytes[1]), byteChannel(bytes[2]), byteChannel(bytes[3])};
}

uint32_t QYPackRGB(uint32_t r, uint32_t g, uint32_t b) {
    return QYPackRGBA(r, g, b, 0xFF);
}

uint32_t QYPackRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // Each argument is masked to a byte, so 256 packs as 0; red is the low byte, so
    // QYPackRGBA(255, 0, 0, 255) is 0xFF0000FF.
    return (a & 0xFFu) << 24 | (b & 0xFFu) << 16 | (g & 0xFFu) << 8 | (r & 0xFFu);
}

bool QYColor4Parse(Color4* out, const char* text, const char** outEnd) {
    if (text == nullptr) return false;
    // Leading space is skipped before any form is tried.
    const char* start = QYSkipSpace(text);
    const char* end = start;
    Color4 color = {0, 0, 0, 0};
    bool found;
    // A '#' commits to the hexadecimal form; if it fails no other form is tried.
    if (*start == '#') {
        found = parseHexadecimal(start + 1, &color, &end);
    } else if (parseNumbers(start, &color, &end)) {
        found = true;
    } else if (startsWithFunction(start, "rgb(")) {
        found = parseRGBFunction(start + 4, &color, &end);
    } else if (startsWithFunction(start, "hsl(")) {
        found = parseHSLFunction(start + 4, &color, &end);
    } else {
        found = parseName(start, &color, &end) || parseTerminalEscape(start, &color, &end);
    }
    if (!found) return false;
    // Out and outEnd are written only on success and either may be null, so a failed parse leaves
    // the caller's values untouched.
    if (out != nullptr) *out = color;
    if (outEnd != nullptr) *outEnd = end;
    return true;
}

uint32_t QYParseTerminalColor(const char* text, const char** outEnd, uint32_t defaultColor) {
    // Null text gives the first table colour rather than 0.
    if (text == nullptr) return packTerminalColor(0);
    // Each byte is looked at only once the ones before it matched, so a short text ends the test
    // at its NUL.
    if (text[0] != 0x1B || text[1] != '[') return 0;
    // The reset form ESC [ 0 m returns the caller's default and ends four bytes in.
    if (text[2] == '0' && text[3] == 'm') {
        if (outEnd != nullptr) *outEnd = text + 4;
        return defaultColor;
    }
    // Otherwise ESC [ must be followed by 0 or 1 and a semicolon, then a code from 30 to 37 and an
    // m.
    if ((text[2] != '0' && text[2] != '1') || text[3] != ';') return 0;
    char* stop = nullptr;
    const long code = std::strtol(text + 4, &stop, 10);
    if (code < 30 || code > 37 || *stop != 'm') return 0;
    // End points just past the m.
    if (outEnd != nullptr) *outEnd = stop + 1;
    // Codes 30 to 37 map to rows 0-7, and a 1 prefix adds 8: ESC [ 1 ; 31 m gives row 9, ESC [ 0 ;
    // 34 m row 4.
    return packTerminalColor((text[2] == '1' ? 8 : 0) + static_cast<int>(code - 30));
}

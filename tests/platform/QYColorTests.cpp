// Colour text in every form the parser takes, the terminal escapes, the blend table, RGB ↔ HSL
// with interpolation, the packers, and the named-colour table's order and count.
#include "platform/QYColor.h"

#include "platform/QYVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Compares the four channels separately, each within the same absolute tolerance. The default of
// 1e-6 is tight enough that an exact float division by 255 or 15 in the parser has to match.
void expectColor(const Color4& c, const Color4& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(c.r, expected.r, tolerance);
    EXPECT_NEAR(c.g, expected.g, tolerance);
    EXPECT_NEAR(c.b, expected.b, tolerance);
    EXPECT_NEAR(c.a, expected.a, tolerance);
}

// Turns byte values into 0..1 channels, with alpha defaulting to opaque; bytes(255, 128, 0) gives
// {1, 128/255, 0, 1}.
Color4 bytes(float r, float g, float b, float a = 255) {
    return {r / 255, g / 255, b / 255, a / 255};
}

struct ParseCase {
    const char* text;
    bool found;
    Color4 color;
    // A value of 9 for "#ff800080 rest" points at the space right after the eight digits.
    int end; // offset after the colour, or -1 for the end of the text
};

// Each case is parsed into a colour prefilled with -1, so both the result and the untouched state
// on failure can be checked.
TEST(QYColor4Parse, EveryForm) {
    const Color4 none = {};
    const ParseCase cases[] = {
        // "#" with 3, 6 or 8 digits.
        {"#FF8000", true, bytes(255, 128, 0), -1},
        {"#ff800080 rest", true, bytes(255, 128, 0, 128), 9},
        {"#F80", true, {1, 8.0f / 15, 0, 1}, -1},
        {"#FF80", false, none, 0},
        {"#", false, none, 0},
        {"#GGG", false, none, 0},
        // Number lists: grey, grey and alpha, RGB, RGBA; above 1 means bytes.
        {"0.5", true, {0.5f, 0.5f, 0.5f, 1}, -1},
        {"128", true, bytes(128, 128, 128), -1},
        {"50%", true, {0.5f, 0.5f, 0.5f, 1}, -1},
        {"0.25, 0.5", true, {0.25f, 0.25f, 0.25f, 0.5f}, -1},
        {"1, 0, 0", true, {1, 0, 0, 1}, -1},
        {"255 0 0 128", true, bytes(255, 0, 0, 128), -1},
        // rgb( and hsl( in any case.
        {"rgb(1, 1, 1)", true, {1, 1, 1, 1}, -1},
        {"RGB(255,0,0)", true, {1, 0, 0, 1}, -1},
        {"rgb(255,0)", false, none, 0},
        {"rgb(255, 0, 0, 0.5) tail", true, {1, 0, 0, 0.5f}, 19},
        {"Rgb( 10% , 20%,30% )", true, {0.1f, 0.2f, 0.3f, 1}, -1},
        {"hsl(120, 100%, 50%)", true, {0, 1, 0, 1}, -1},
        {"hsl(0.5, 1, 0.5)", true, {0, 1, 1, 1}, -1},
        {"HSL(240, 100%, 50%, 0.5)", true, {0, 0, 1, 0.5f}, -1},
        {"hsl(120)", false, none, 0},
        {"hsl(120, 1)", false, none, 0},
        // Names, in any case, up to the first byte that is not a letter.
        {"  red", true, {1, 0, 0, 1}, -1},
        {"Red", true, {1, 0, 0, 1}, -1},
        {"RED, blue", true, {1, 0, 0, 1}, 3},
        {"clear", true, {0, 0, 0, 0}, -1},
        {"none", true, {0, 0, 0, 0}, -1},
        {"sienna", true, bytes(160, 82, 45), -1},
        {"LightGoldenrodYellow", true, bytes(250, 250, 210), -1},
        {"reddish", false, none, 0},
        {"notacolour", false, none, 0},
        {"", false, none, 0},
        {"   ", false, none, 0},
        // Terminal escapes.
        {"\x1b[1;31m", true, bytes(254, 50, 50), -1},
        {"\x1b[0;37mtext", true, bytes(179, 179, 179), 7},
        {"\x1b[0m", true, {1, 1, 1, 1}, -1},
        {"\x1b[2;31m", false, none, 0},
    };
    for (const ParseCase& c : cases) {
        // The -1 fill marks "not written": a failed parse must leave r at -1, and a successful one
        // must overwrite every channel.
        Color4 color = {-1, -1, -1, -1};
        const char* end = nullptr;
        const bool found = QYColor4Parse(&color, c.text, &end);
        // ASSERT stops at the first mismatch, because the colour and end checks below only make
        // sense once the found flag agrees.
        ASSERT_EQ(found, c.found) << '"' << c.text << '"';
        if (!found) {
            EXPECT_EQ(color.r, -1) << c.text; // nothing written
            EXPECT_EQ(end, nullptr) << c.text;
            continue;
        }
        SCOPED_TRACE(c.text);
        expectColor(color, c.color);
        // Turns the -1 sentinel into strlen, so "#FF8000" expects end at offset 7.
        const size_t expectedEnd = c.end < 0 ? std::strlen(c.text) : size_t(c.end);
        EXPECT_EQ(size_t(end - c.text), expectedEnd) << '"' << c.text << '"';
    }
    // A null output still reports whether the text names a colour, while null text reports nothing
    // found.
    EXPECT_TRUE(QYColor4Parse(nullptr, "red", nullptr));
    EXPECT_FALSE(QYColor4Parse(nullptr, nullptr, nullptr));
}

TEST(QYColor4Parse, EveryNamedColourParsesToItsEntry) {
    // The strcmp loop requires strictly ascending names, which rules out duplicates as well as
    // disorder.
    ASSERT_EQ(QYNamedColorCount, 149u);
    for (uint32_t i = 1; i < QYNamedColorCount; i++)
        EXPECT_LT(std::strcmp(QYNamedColorTable[i - 1].name, QYNamedColorTable[i].name), 0) << i;
    int transparent = 0;
    for (uint32_t i = 0; i < QYNamedColorCount; i++) {
        const QYNamedColor& entry = QYNamedColorTable[i];
        Color4 color;
        ASSERT_TRUE(QYColor4Parse(&color, entry.name, nullptr)) << entry.name;
        // Red goes in the top byte and alpha in the bottom. The uint32_t cast keeps the shift by
        // 24 in unsigned arithmetic.
        EXPECT_EQ(QYColor4ToRGBA32(&color), uint32_t(entry.r) << 24 | entry.g << 16 | entry.b << 8 | entry.a)
            << entry.name;
        if (entry.a == 0) transparent++;
    }
    EXPECT_EQ(transparent, 2); // clear and none
}

TEST(QYColor, TerminalEscapes) {
    // Returned only for the reset escape "\x1b[0m"; every colour escape yields its own packed
    // value instead.
    const uint32_t fallback = 0x12345678;
    struct Case {
        const char* text;
        uint32_t expected;
        // For failing inputs the expected value is 0 and the end pointer must stay nullptr.
        int end; // -1: outEnd untouched
    };
    const Case cases[] = {
        {"\x1b[0m", fallback, 4},
        {"\x1b[0;30m", QYPackRGBA(77, 77, 77, 255), 7},
        {"\x1b[1;30m", QYPackRGBA(0, 0, 0, 255), 7},
        {"\x1b[0;34mx", QYPackRGBA(63, 147, 190, 255), 7},
        {"\x1b[1;36m", QYPackRGBA(0, 254, 211, 255), 7},
        {"\x1b[1;37m", QYPackRGBA(255, 255, 255, 255), 7},
        {"\x1b[1;38m", 0, -1},
        {"\x1b[1;29m", 0, -1},
        {"\x1b[1;31", 0, -1},
        {"\x1b[1", 0, -1},
        {"\x1b", 0, -1},
        {"[0m", 0, -1},
        {"", 0, -1},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(QYParseTerminalColor(c.text, &end, fallback), c.expected) << c.text + 1;
        if (c.end < 0) {
            EXPECT_EQ(end, nullptr);
        } else {
            EXPECT_EQ(end, c.text + c.end);
        }
    }
    // Null text is expected to give the same grey as "\x1b[0;30m", not the fallback.
    EXPECT_EQ(QYParseTerminalColor(nullptr, nullptr, fallback), QYPackRGBA(77, 77, 77, 255));
}

TEST(QYColor, BlendFunctionsByName) {
    struct Case {
        const char* name;
        Color4 expected;
    };
    const Color4 base = {0.2f, 0.4f, 0.6f, 0.5f};
    const Color4 other = {0.5f, 0.25f, 1, 0.5f};
    // The grey value is what Desaturate yields for base, and Colorize is expected to scale other's
    // channels by that same grey.
    const float grey = 0.362f;
    // Apart from Passthrough and Replace, every expected alpha is 0.25, the product of the two 0.5
    // alphas. Blend averages the channels and LinearDodge adds them without clamping, so 0.6 + 1
    // gives 1.6.
    const Case cases[] = {
        // HSL(base) = (210/360, 0.5, 0.4) plus other, not wrapped or clamped.
        {"AdjustHSL", {1.1f, 1.4f, 1.7f, 0.25f}},
        {"Blend", {0.35f, 0.325f, 0.8f, 0.25f}},
        {"Colorize", {grey * 0.5f, grey * 0.25f, grey, 0.25f}},
        {"Darken", {0.1f, 0.3f, 0, 0.25f}},
        {"Desaturate", {grey, grey, grey, 0.25f}},
        {"Lighten", {0.6f, 0.55f, 1, 0.25f}},
        {"LinearDodge", {0.7f, 0.65f, 1.6f, 0.25f}},
        {"Multiply", {0.1f, 0.1f, 0.6f, 0.25f}},
        {"Passthrough", base},
        {"Replace", other},
    };
    for (const Case& c : cases) {
        const QYBlendFunction function = QYBlendFunctionByName(c.name);
        EXPECT_STREQ(QYBlendFunctionGetName(function), c.name);
        Color4 out;
        function(&base, &other, &out);
        expectColor(out, c.expected, 1e-5f);
        // Passing the same colour as input and output must give the same result as a separate
        // output, so each blend may not overwrite a channel it still needs to read.
        Color4 inPlace = base;
        function(&inPlace, &other, &inPlace);
        expectColor(inPlace, c.expected, 1e-5f);
    }
    const Color4 grey50 = {0.5f, 0.5f, 0.5f, 1}, mix = {0.5f, 0, 1, 0.5f};
    Color4 out;
    // The expectations fit base + (1 − base) × other: 0.5 + 0.5 × 0.5 = 0.75 for red and 0.5 + 0.5
    // × 1 = 1 for blue.
    QYBlendFunctionByName("Lighten")(&grey50, &mix, &out);
    expectColor(out, {0.75f, 0.5f, 1, 0.5f});
    // The expectations fit base × (1 − other): 0.5 × (1 − 0.5) = 0.25, 0.5 × 1 = 0.5 and 0.5 × 0 =
    // 0.
    QYBlendFunctionByName("Darken")(&grey50, &mix, &out);
    expectColor(out, {0.25f, 0.5f, 0, 0.5f});

    // Name lookup is case-sensitive, and an unknown or null name falls back to Passthrough.
    EXPECT_EQ(QYBlendFunctionByName("lighten"), &QYBlendPassthrough);
    EXPECT_EQ(QYBlendFunctionByName(nullptr), &QYBlendPassthrough);
    // A function pointer missing from the table reads back as "Passthrough", the same default that
    // lookup uses.
    QYBlendFunction notABlend = [](const Color4*, const Color4*, Color4*) {};
    EXPECT_STREQ(QYBlendFunctionGetName(notABlend), "Passthrough");
}

TEST(QYColor, RGBAndHSL) {
    struct Case {
        Color4 rgb;
        Color4 hsl;
    };
    // HSL is stored in the r, g, b slots as hue in turns (0..1), saturation and lightness, with
    // alpha carried through. Each pair is checked in both directions.
    const Case cases[] = {
        {{1, 0, 0, 1}, {0, 1, 0.5f, 1}},
        {{0, 1, 0, 0.5f}, {1.0f / 3, 1, 0.5f, 0.5f}},
        {{0, 0, 1, 1}, {2.0f / 3, 1, 0.5f, 1}},
        {{1, 0, 1, 1}, {5.0f / 6, 1, 0.5f, 1}},
        {{1, 1, 1, 1}, {0, 0, 1, 1}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0.5f, 1}},
        {{0.2f, 0.4f, 0.6f, 1}, {210.0f / 360, 0.5f, 0.4f, 1}},
        {{0.75f, 0.5f, 0.25f, 1}, {30.0f / 360, 0.5f, 0.5f, 1}},
        {{1, 0.5f, 0.5f, 1}, {0, 1, 0.75f, 1}},
    };
    for (const Case& c : cases) {
        Color4 hsl, rgb;
        QYColor4RGBToHSL(&c.rgb, &hsl);
        expectColor(hsl, c.hsl);
        QYColor4HSLToRGB(&c.hsl, &rgb);
        expectColor(rgb, c.rgb);
    }

    // AdjustHSL wraps the hue and holds the rest in [0, 1].
    struct Adjustment {
        Color4 delta;
        Color4 expected;
    };
    const Color4 red = {1, 0, 0, 0.5f};
    // With red at hue 0: +0.5 gives cyan; −0.25 wraps to 0.75, giving {0.5, 0, 1}; +1.5 also wraps
    // to 0.5. Saturation −2 clamps to 0, giving grey, and +5 on lightness and alpha clamps both to
    // 1, giving white.
    const Adjustment adjustments[] = {
        {{0.5f, 0, 0, 0}, {0, 1, 1, 0.5f}}, {{-0.25f, 0, 0, 0}, {0.5f, 0, 1, 0.5f}},
        {{1.5f, 0, 0, 0}, {0, 1, 1, 0.5f}}, {{0, -2, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0, 0, 5, 5}, {1, 1, 1, 1}},
    };
    for (const Adjustment& a : adjustments) {
        Color4 out;
        QYColor4AdjustHSL(&red, &a.delta, &out);
        expectColor(out, a.expected);
    }

    // The hue goes the short way round: red to blue passes magenta.
    const Color4 blue = {0, 0, 1, 1}, opaqueRed = {1, 0, 0, 1};
    Color4 mixed, mixedHsl;
    // Red sits at hue 0 and blue at 2/3. The short way round goes through 1, so the midpoint is
    // 5/6 (magenta), not 1/3 (green).
    QYColor4LerpViaHSL(&opaqueRed, &blue, 0.5f, &mixed);
    expectColor(mixed, {1, 0, 1, 1});
    QYColor4RGBToHSL(&mixed, &mixedHsl);
    EXPECT_NEAR(mixedHsl.r, 5.0f / 6, 1e-6f);
    const Color4 a = {0.9f, 0, 0.2f, 0}, b = {0.2f, 1, 0.6f, 1};
    Color4 lerped;
    // Hue moves from 0.9 to 0.2 the short way, +0.3, so the midpoint is 1.05, which wraps to 0.05.
    // The other three channels average linearly to 0.5, 0.4 and 0.5.
    QYColor4LerpHSL(&a, &b, 0.5f, &lerped);
    expectColor(lerped, {0.05f, 0.5f, 0.4f, 0.5f});
}

TEST(QYColor, Packing) {
    const Color4 orange = {1, 0.5f, 0, 1};
    // 0.5 × 255 = 127.5 truncates to 127 (0x7F). ARGB moves the alpha byte to the top.
    EXPECT_EQ(QYColor4ToRGBA32(&orange), 0xFF7F00FFu);
    EXPECT_EQ(QYColor4ToARGB32(&orange), 0xFFFF7F00u);
    uint8_t rgba[4];
    QYColor4ToRGBABytes(&orange, rgba);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rgba), 4), std::string("\xff\x7f\x00\xff", 4));
    const Vector3 v = {1, 0.5f, 0.25f};
    // 0.25 × 255 = 63.75 truncates to 63 (0x3F).
    EXPECT_EQ(QYVector3ToRGB24(&v), 0xFF7F3Fu);
    uint8_t rgb[3];
    QYVector3ToRGBBytes(&v, rgb);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rgb), 3), std::string("\xff\x7f\x3f", 3));

    // Channels outside 0..1 keep the low 8 bits of the truncated value; NaN and huge give 0.
    const Color4 odd = {2, -0.5f, NAN, 1e20f};
    // 2 × 255 = 510 = 0x1FE keeps 0xFE. −0.5 × 255 = −127.5 truncates to −127, whose low byte is
    // 0x81.
    EXPECT_EQ(QYColor4ToRGBA32(&odd), 0xFE810000u);

    Color4 c;
    QYColor4FromRGBA32(&c, 0xFF800080);
    expectColor(c, bytes(255, 128, 0, 128));
    QYColor4FromARGB32(&c, 0x80FF8000);
    expectColor(c, bytes(255, 128, 0, 128));
    QYColor4FromRGB24(&c, 0x00FF00);
    expectColor(c, {0, 1, 0, 1});
    // Each 4-bit digit is divided by 15, so 0x8 becomes 8/15, the same value the "#F80" parse
    // expects.
    QYColor4FromRGB12(&c, 0xF80);
    expectColor(c, {1, 8.0f / 15, 0, 1});
    const uint8_t three[3] = {0, 51, 255}, four[4] = {255, 0, 102, 0};
    QYColor4FromRGBBytes(&c, three);
    expectColor(c, {0, 0.2f, 1, 1});
    QYColor4FromRGBABytes(&c, four);
    expectColor(c, {1, 0, 0.4f, 0});

    // Every byte survives a round trip through a float channel.
    for (uint32_t value = 0; value < 256; value++) {
        // Each channel gets a different function of value, and the XOR with 0x5A keeps alpha
        // distinct from red, so a swapped byte would fail.
        const uint32_t word = value << 24 | (255 - value) << 16 | value << 8 | (value ^ 0x5A);
        QYColor4FromRGBA32(&c, word);
        ASSERT_EQ(QYColor4ToRGBA32(&c), word) << value;
    }

    // Unlike QYColor4ToRGBA32, the packers put red in the lowest byte. QYPackRGB keeps only the
    // low 8 bits of 0x1FF and fills alpha with 0xFF.
    EXPECT_EQ(QYPackRGB(0x1FF, 2, 3), 0xFF0302FFu);
    EXPECT_EQ(QYPackRGBA(1, 2, 3, 4), 0x04030201u);
}

} // namespace

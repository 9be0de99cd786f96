// Colours as four floats: the named blend functions, RGB ↔ HSL with interpolation through HSL,
// packing to and from 32-bit words and bytes, and the colour text parser ("#" hexadecimal, number
// lists, "rgb(", "hsl(", names, terminal escapes) with its tables of named and terminal colours.
#pragma once

#include <cstdint>

struct Vector3;

// r, g, b, a nominally in 0..1; an HSL colour is (h, s, l, a) with h in [0, 1) of a turn.
struct Color4 {
    float r, g, b, a;
};

// The output may be either input.
typedef void (*QYBlendFunction)(const Color4* base, const Color4* other, Color4* out);

// Every one but Passthrough and Replace takes the product of the alphas; grey(c) is
// 0.3 r + 0.59 g + 0.11 b.
void QYBlendAdjustHSL(const Color4* base, const Color4* other, Color4* out); // HSL(base) + other, unwrapped
void QYBlendBlend(const Color4* base, const Color4* other, Color4* out);     // toward other by base.a
void QYBlendColorize(const Color4* base, const Color4* other, Color4* out);  // grey(base) × other
void QYBlendDarken(const Color4* base, const Color4* other, Color4* out);    // base − base × other
void QYBlendDesaturate(const Color4* base, const Color4* other, Color4* out);
void QYBlendLighten(const Color4* base, const Color4* other, Color4* out); // base + (1 − base) × other
void QYBlendLinearDodge(const Color4* base, const Color4* other, Color4* out);
void QYBlendMultiply(const Color4* base, const Color4* other, Color4* out);
void QYBlendPassthrough(const Color4* base, const Color4* other, Color4* out);
void QYBlendReplace(const Color4* base, const Color4* other, Color4* out);

// A name not in the table (or NULL) gives Passthrough, and a function not in it "Passthrough".
QYBlendFunction QYBlendFunctionByName(const char* name);
const char* QYBlendFunctionGetName(QYBlendFunction function);

// Computed in double; alpha is copied.
void QYColor4RGBToHSL(const Color4* rgb, Color4* outHsl);
void QYColor4HSLToRGB(const Color4* hsl, Color4* outRgb);
// Adds delta to the HSL form of rgb, wrapping the hue and holding s, l and a in [0, 1].
void QYColor4AdjustHSL(const Color4* rgb, const Color4* delta, Color4* out);
// The hue the shorter way round the circle, the rest linearly.
void QYColor4LerpHSL(const Color4* hslA, const Color4* hslB, float t, Color4* out);
void QYColor4LerpViaHSL(const Color4* rgbA, const Color4* rgbB, float t, Color4* out);

// Each channel × 255, truncated toward zero, low 8 bits kept (NaN and channels too large for 32
// bits give 0).
uint32_t QYColor4ToARGB32(const Color4* c);
uint32_t QYColor4ToRGBA32(const Color4* c);
void QYColor4ToRGBABytes(const Color4* c, uint8_t bytes[4]);
uint32_t QYVector3ToRGB24(const Vector3* v);
void QYVector3ToRGBBytes(const Vector3* v, uint8_t bytes[3]);
void QYColor4FromARGB32(Color4* out, uint32_t argb);
void QYColor4FromRGBA32(Color4* out, uint32_t rgba);
void QYColor4FromRGB24(Color4* out, uint32_t rgb);
// 0x0RGB, each digit a fifteenth.
void QYColor4FromRGB12(Color4* out, uint32_t rgb);
void QYColor4FromRGBBytes(Color4* out, const uint8_t bytes[3]);
void QYColor4FromRGBABytes(Color4* out, const uint8_t bytes[4]);

// The bytes R, G, B, A in the memory order of a little-endian word (each argument's low 8 bits);
// QYPackRGB sets alpha to 255.
uint32_t QYPackRGB(uint32_t r, uint32_t g, uint32_t b);
uint32_t QYPackRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a);

// True when the text, after leading white space, starts with a colour: out (may be NULL) receives
// it and outEnd (may be NULL) the position after it. On false neither is written.
bool QYColor4Parse(Color4* out, const char* text, const char** outEnd);
// ESC "[0m" answers defaultColor; ESC "[0;3Nm" and ESC "[1;3Nm" (N 0 to 7) the normal or bright
// table colour, packed as QYPackRGBA with alpha 255; outEnd goes past the "m". Anything else
// answers 0 and leaves outEnd alone; NULL text answers the first table colour.
uint32_t QYParseTerminalColor(const char* text, const char** outEnd, uint32_t defaultColor);

// The named colours sorted by name in byte order: the extended colour keywords of CSS (both the
// gray and grey spellings) and the transparent "clear" and "none".
struct QYNamedColor {
    const char* name;
    uint8_t r, g, b, a;
};
extern const QYNamedColor QYNamedColorTable[];
extern const uint32_t QYNamedColorCount;

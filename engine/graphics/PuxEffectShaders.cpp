// The effect shaders' parameters, per-drawable values, meshes and editor rows, and the
// process-wide clocks and values every drawable of an effect shares. Random values come from
// the engine's shared generator in a fixed order, so a seeded generator gives the same drawables.
#include "engine/graphics/PuxEffectShaders.h"

#include "engine/foundation/PuxRandom.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxNoise.h"
#include "engine/graphics/PuxShaderValue.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZString.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Angles are computed in double and narrowed to float only when handed to a uniform.
constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr float DegreesToRadians = 0.017453292f;
constexpr float SmallestExtent = 1.1920929e-7f;

// The three clocks wrap at 600, 233 and 89 seconds. Since 233 and 89 are primes that do not divide
// 600, all three return to 0 together only every 600 × 233 × 89 seconds.
struct FoliageClocks {
    double t600 = 0;
    double t233 = 0;
    double t89 = 0;
    double n = 0;
};

struct WrithingClocks {
    double a = 0;
    double b = 0;
    double n = 0;
};

// Shared by every drawable of its effect, moved only by advanceClocks or advanceClock and cleared
// by the reset methods.
FoliageClocks foliageClocks;
WrithingClocks writhingClocks;
double distortionClock = 0;

// One draw from the shared generator with the range's two ends as bounds. Each call uses one draw,
// so call order decides which value lands in which uniform.
float randomBetween(PuxPoint range) {
    return PuxRandomFloat(range.x, range.y);
}

float randomPhase() {
    // Scales a draw between 0 and 1 to a phase between 0 and 2π.
    return static_cast<float>(TwoPi * PuxRandomFloat(0.0f, 1.0f));
}

// A shared value made on first use and kept for the process.
PuxShaderValue& sharedValue(PuxShaderValue& value, void (PuxShaderValue::*init)()) {
    // A value counts as made once its number is set. The init member passed in (initVec4, initVec2
    // or initFloat) decides its shape.
    if (value.number == nullptr) (value.*init)();
    return value;
}

PuxString* key(const char* text) {
    return PuxNew<PuxString>(text);
}

PuxDictionary* newParameters(const char* shaderName) {
    auto* dictionary = PuxNew<PuxDictionary>();
    // Every written dictionary starts with "shader" naming the effect, followed by that effect's
    // own keys.
    dictionary->set(key("shader"), key(shaderName));
    return dictionary;
}

void setImage(PuxDictionary* dictionary, PuxString* image) {
    // A missing image leaves the key out rather than storing a null.
    if (image != nullptr) dictionary->set(key("image"), image);
}

// The image loaded as a new texture with linear filters and mipmaps (and wrapping when asked).
// When there is no name or it does not load, a 1x1 texture of the neutral texel stands in: the
// programs sample the texture in every pixel, and a draw with a texture left unbound is one the
// Vulkan back end cannot make whole (the device reads an empty descriptor).
PuxTexture2D* loadEffectImage(PuxString* image, bool wrap, const uint8_t (&neutral)[4]) {
    PuxTextureOptions options{};
    options.minFilterLinear = 1;
    options.magFilterLinear = 1;
    options.generateMipmaps = 1;
    if (wrap) {
        options.wrapX = 1;
        options.wrapY = 1;
    }
    auto* texture = PuxNew<PuxTexture2D>();
    if (image != nullptr && texture->loadFromPath(image, options)) return texture;
    auto* standIn = PuxNew<PuxTexture2D>();
    return standIn->initWithRGBA8Pixels(neutral, 1, 1, PuxTextureOptions{}) ? standIn : nullptr;
}

// No sheen: a clear texel. No bend: the normal map's flat middle.
constexpr uint8_t ClearTexel[4] = {0, 0, 0, 0};
constexpr uint8_t FlatNormalTexel[4] = {128, 128, 255, 255};

void setVec2(PuxGraphicsDrawable* drawable, const char* name, float x, float y) {
    const float values[2] = {x, y};
    drawable->setUniformVec2(name, values);
}

void setVec4(PuxGraphicsDrawable* drawable, const char* name, float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    drawable->setUniformVec4(name, values);
}

// 2π / extent; 0 for an extent of nothing, which would otherwise place vertices at infinity.
float radiansPerUnit(float extent) {
    // For example, an extent of 100 gives about 0.0628 radians per unit, which is one full wave
    // across the extent.
    return extent > SmallestExtent ? static_cast<float>(TwoPi / extent) : 0.0f;
}

// A grid dimension of eight vertices a wave as an int; frequencies that are not numbers, or too
// large for any grid, stay within what the grid builder reduces anyway.
int32_t gridVertices(float waves) {
    const float count = 8.0f * waves;
    // The negated test also catches NaN, which compares false with everything. For example, 2
    // waves give 16, zero or negative waves give 0, and anything past 8192 waves is held at 65536.
    if (!(count > 0.0f)) return 0;
    return static_cast<int32_t>(std::min(count, 65536.0f));
}

} // namespace

// Foliage

PuxFoliageShader::PuxFoliageShader() = default;

// Copies every parameter, including the grid cell size, bend exponent and reference height, which
// readParameters does not read.
PuxFoliageShader::PuxFoliageShader(PuxFoliageShader* source)
    : PuxShader(source), gridCellWidth(source->gridCellWidth), gridCellHeight(source->gridCellHeight),
      anchor(source->anchor), bendExponent(source->bendExponent), referenceHeight(source->referenceHeight),
      weight(source->weight), speed(source->speed), sway(source->sway), shear(source->shear) {}

PuxShader* PuxFoliageShader::clone() {
    return PuxNewKept<PuxFoliageShader>(this);
}

bool PuxFoliageShader::hasParameters() {
    return true;
}

// Each key missing from the dictionary resets its field to zero, so a partial dictionary does not
// keep older values.
void PuxFoliageShader::readParameters(PuxDictionary* dictionary) {
    if (dictionary == nullptr) return;
    speed = dictionary->pointForKey("speed", PuxPoint(0, 0));
    sway = dictionary->pointForKey("sway", PuxPoint(0, 0));
    shear = dictionary->pointForKey("shear", PuxPoint(0, 0));
    anchor = dictionary->pointForKey("anchor", PuxPoint(0, 0));
    weight = dictionary->vector4ForKey("weight", PuxVector4{0, 0, 0, 0});
}

PuxDictionary* PuxFoliageShader::writeParameters() {
    PuxDictionary* dictionary = newParameters("Foliage");
    dictionary->setPointForKey("speed", speed);
    dictionary->setPointForKey("sway", sway);
    dictionary->setPointForKey("shear", shear);
    dictionary->setPointForKey("anchor", anchor);
    dictionary->setVector4ForKey("weight", weight);
    return dictionary;
}

// The drawable's values take eight random draws in a fixed order: three speeds, three phases, then
// sway and shear.
void PuxFoliageShader::applyUniforms(PuxGraphicsDrawable* drawable, int32_t) {
    if (drawable == nullptr) return;
    timeValue().bind("time", drawable);
    // Each speed is ten times a draw from the speed range, floored to a whole number. A draw of
    // 0.37 gives 3.
    const float speed1 = std::floor(10.0f * randomBetween(speed));
    const float speed2 = std::floor(10.0f * randomBetween(speed));
    const float speed3 = std::floor(10.0f * randomBetween(speed));
    setVec4(drawable, "speed", speed1, speed2, speed3, 1.0f);
    setVec4(drawable, "weight", weight.x, weight.y, weight.z, weight.w);
    const float phase1 = randomPhase();
    const float phase2 = randomPhase();
    const float phase3 = randomPhase();
    // Each drawable gets its own starting phases for the three cycles, while the time value it
    // binds stays shared.
    setVec4(drawable, "offset", phase1, phase2, phase3, 0.0f);
    // The sway draw is converted from degrees to radians; the shear draw is passed on unconverted.
    drawable->setUniformFloat("sway", randomBetween(sway) * DegreesToRadians);
    drawable->setUniformFloat("shear", randomBetween(shear));
}

bool PuxFoliageShader::buildMesh(PuxGraphicsDrawable* drawable, const PuxQuad& quad, const PuxQuad& texQuad) {
    if (drawable == nullptr) return false;
    const PuxPoint* p = quad.points;
    // The anchor is placed along the quad's edges: 0 or below pins it to corner 0, and 1 or above
    // to corner 1 across or corner 2 down. Values in between interpolate, so anchor.x 0.5 on a
    // quad from x 0 to 40 gives 20.
    const float anchorX = anchor.x <= 0   ? p[0].x
                          : anchor.x >= 1 ? p[1].x
                                          : p[0].x + (p[1].x - p[0].x) * anchor.x;
    const float anchorY = anchor.y <= 0   ? p[0].y
                          : anchor.y >= 1 ? p[2].y
                                          : p[0].y + (p[2].y - p[0].y) * anchor.y;
    // The squared distance from the anchor to its farthest corner. Each vertex's distance below is
    // scaled by it, running from 0 at the anchor to 1 at that corner.
    float farthest = 0;
    for (const PuxPoint& corner : quad.points) {
        const float dx = corner.x - anchorX;
        const float dy = corner.y - anchorY;
        farthest = std::max(farthest, dx * dx + dy * dy);
    }
    const float height = std::fabs(p[2].y - p[0].y);
    // Quads shorter than referenceHeight bend proportionally less: height 50 against 100 gives
    // 0.5. With a referenceHeight of 0 no quad is shorter, so the scale stays 1.
    const float heightScale = height < referenceHeight ? height / referenceHeight : 1.0f;
    const float exponent = bendExponent;
    // A quad of no size has nothing to bend: its vertices get 0 instead of a division by zero.
    drawable->buildGridByCellSize(
        PuxDrawableTexcoord | PuxDrawableFx1, quad, texQuad, static_cast<float>(gridCellWidth),
        static_cast<float>(gridCellHeight),
        [=](PuxGraphicsDrawable::MeshWriter& writer, uint32_t i, float x, float y, float s, float t) {
            const float dx = x - anchorX;
            const float dy = y - anchorY;
            const float distance = farthest > 0 ? (dx * dx + dy * dy) / farthest : 0.0f;
            // The bend is the vertical distance from the anchor as a fraction of the height,
            // raised to the exponent. With exponent 2, a vertex halfway up gets 0.25 before the
            // height scale.
            const float bend = height > 0 ? std::pow(std::fabs(dy) / height, exponent) * heightScale : 0.0f;
            writer.setPosition(i, x, y);
            writer.setTexcoord(i, s, t);
            // Anchor, normalised distance and bend travel to the program in each vertex's Fx1
            // attribute.
            writer.setFx1(i, anchorX, anchorY, distance, bend);
        });
    return true;
}

bool PuxFoliageShader::editParameters(PuxDictionary* dictionary) {
    // A null or empty dictionary returns false without calling any editor.
    if (dictionary == nullptr || dictionary->count() == 0) return false;
    // |= rather than || so every editor still runs after an earlier one reports a change.
    bool changed = editRange("Speed (RPM)", "speed", dictionary);
    changed |= editRange("Sway  (degrees)", "sway", dictionary);
    changed |= editRange("Shear (pixels)", "shear", dictionary);
    changed |= editWeights("Cycle Weight", "weight", dictionary);
    changed |= editPoint("Anchor Point", "anchor", dictionary);
    return changed;
}

PuxShaderValue& PuxFoliageShader::timeValue() {
    static PuxShaderValue value;
    // One value shared by every foliage drawable; each applyUniforms binds this same value to
    // "time".
    return sharedValue(value, &PuxShaderValue::initVec4);
}

void PuxFoliageShader::advanceClocks(double dt) {
    FoliageClocks& c = foliageClocks;
    // Each clock wraps at its period and is turned into the angle 2π·t/period, climbing from 0 to
    // 2π and restarting. t233 at 116.5 gives π.
    c.t600 = std::fmod(c.t600 + dt, 600.0);
    c.t233 = std::fmod(c.t233 + dt, 233.0);
    c.t89 = std::fmod(c.t89 + dt, 89.0);
    // n grows by 0.15 per second without wrapping and feeds the noise; the sine of π times the
    // noise becomes the fourth component.
    c.n = c.n + 0.15 * dt;
    const double w = std::sin(std::numbers::pi * PuxNoise1D(c.n, 0.5));
    timeValue().setVec4(static_cast<float>(TwoPi * c.t600 / 600.0),
                        static_cast<float>(TwoPi * c.t233 / 233.0), static_cast<float>(TwoPi * c.t89 / 89.0),
                        static_cast<float>(w));
}

void PuxFoliageShader::resetClocks() {
    foliageClocks = FoliageClocks{};
    // Resetting the shared value too keeps bound drawables from showing the old angles until the
    // next advance.
    timeValue().setVec4(0, 0, 0, 0);
}

// Sheen

PuxSheenShader::PuxSheenShader() : image(PuxNew<PuxString>("DefaultSheen.png")) {}

PuxSheenShader::PuxSheenShader(PuxSheenShader* source)
    : PuxShader(source), image(source->image), color(source->color), scale(source->scale),
      offset(source->offset), parallax(source->parallax) {}

PuxShader* PuxSheenShader::clone() {
    return PuxNewKept<PuxSheenShader>(this);
}

bool PuxSheenShader::hasParameters() {
    return true;
}

void PuxSheenShader::readParameters(PuxDictionary* dictionary) {
    if (dictionary == nullptr) return;
    image = dictionary->stringForKey("image", nullptr);
    color = dictionary->colorForKey("color", PuxColor{0, 0, 0, 1});
    scale = dictionary->pointForKey("scale", PuxPoint(0, 0));
    offset = dictionary->pointForKey("offset", PuxPoint(0, 0));
    parallax = dictionary->pointForKey("parallax", PuxPoint(0, 0));
}

PuxDictionary* PuxSheenShader::writeParameters() {
    PuxDictionary* dictionary = newParameters("Sheen");
    setImage(dictionary, image.get());
    dictionary->setColorForKey("color", color);
    dictionary->setPointForKey("scale", scale);
    dictionary->setPointForKey("offset", offset);
    dictionary->setPointForKey("parallax", parallax);
    return dictionary;
}

void PuxSheenShader::applyUniforms(PuxGraphicsDrawable* drawable, int32_t) {
    if (drawable == nullptr) return;
    parallaxOffsetValue().bind("parallaxOffset", drawable);
    setVec2(drawable, "parallaxFactor", parallax.x, parallax.y);
    drawable->setUniformTexture("sheenTexture", loadEffectImage(image.get(), false, ClearTexel));
    setVec4(drawable, "sheenColor", color.r, color.g, color.b, color.a);
    // A scale of 0 (what a dictionary without "scale" gives) holds the sheen still across the
    // image instead of sampling it at infinity.
    const float inverseX = std::fabs(scale.x) > SmallestExtent ? 1.0f / scale.x : 0.0f;
    const float inverseY = std::fabs(scale.y) > SmallestExtent ? 1.0f / scale.y : 0.0f;
    // The x and y slots carry the reciprocal scale, so a scale.x of 4 gives 0.25.
    setVec4(drawable, "scaleOffset", inverseX, inverseY, offset.x, offset.y);
}

bool PuxSheenShader::editParameters(PuxDictionary* dictionary) {
    if (dictionary == nullptr || dictionary->count() == 0) return false;
    bool changed = editImageName("Sheen Image", "image", dictionary);
    changed |= editColor("Sheen Color", "color", dictionary);
    changed |= editPoint("Scale", "scale", dictionary);
    changed |= editPoint("Offset", "offset", dictionary);
    changed |= editPoint("Parallax", "parallax", dictionary);
    return changed;
}

PuxShaderValue& PuxSheenShader::parallaxOffsetValue() {
    static PuxShaderValue value;
    // A single parallax offset for all sheen drawables, set through setParallaxOffset; each
    // drawable adds its own "parallaxFactor".
    return sharedValue(value, &PuxShaderValue::initVec2);
}

void PuxSheenShader::setParallaxOffset(PuxPoint offset) {
    parallaxOffsetValue().setPoint(offset);
}

// Writhing

PuxWrithingShader::PuxWrithingShader() = default;

PuxWrithingShader::PuxWrithingShader(PuxWrithingShader* source)
    : PuxShader(source), frequency(source->frequency), amplitude(source->amplitude), speed(source->speed) {}

PuxShader* PuxWrithingShader::clone() {
    return PuxNewKept<PuxWrithingShader>(this);
}

bool PuxWrithingShader::hasParameters() {
    return true;
}

void PuxWrithingShader::readParameters(PuxDictionary* dictionary) {
    if (dictionary == nullptr) return;
    frequency = dictionary->pointForKey("frequency", PuxPoint(0, 0));
    amplitude = dictionary->pointForKey("amplitude", PuxPoint(0, 0));
    speed = dictionary->pointForKey("speed", PuxPoint(0, 0));
}

PuxDictionary* PuxWrithingShader::writeParameters() {
    PuxDictionary* dictionary = newParameters("Writhing");
    dictionary->setPointForKey("frequency", frequency);
    dictionary->setPointForKey("amplitude", amplitude);
    dictionary->setPointForKey("speed", speed);
    return dictionary;
}

void PuxWrithingShader::applyUniforms(PuxGraphicsDrawable* drawable, int32_t) {
    if (drawable == nullptr) return;
    timeValue().bind("time", drawable);
    // Writhing speed is not random: it is floor(10 × speed) per axis, so 0.25 gives 2.
    setVec2(drawable, "speed", std::floor(10.0f * speed.x), std::floor(10.0f * speed.y));
    const float phase1 = randomPhase();
    const float phase2 = randomPhase();
    setVec4(drawable, "timeOffset", phase1, phase2, 0.0f, 0.0f);
}

bool PuxWrithingShader::buildMesh(PuxGraphicsDrawable* drawable, const PuxQuad& quad,
                                  const PuxQuad& texQuad) {
    if (drawable == nullptr) return false;
    // Frequencies round up to whole waves, so 2.3 gives 3.
    const float wavesX = std::ceil(frequency.x);
    const float wavesY = std::ceil(frequency.y);
    setVec2(drawable, "frequency", wavesX, wavesY);
    const PuxPoint* p = quad.points;
    // Width and height are measured between corners 0 and 3, the opposite corners of the quad.
    const float width = std::fabs(p[0].x - p[3].x);
    const float height = std::fabs(p[0].y - p[3].y);
    // A tenth of the quad's extent, times amplitude, is shared among the waves. Amplitude 1 on
    // width 200 with 4 waves gives 5; zero waves give 0 rather than a division by zero.
    setVec2(drawable, "amplitude", wavesX > 0 ? amplitude.x * 0.1f * width / wavesX : 0.0f,
            wavesY > 0 ? amplitude.y * 0.1f * height / wavesY : 0.0f);
    setVec4(drawable, "warpTransform", (p[0].x + p[3].x) / 2, (p[0].y + p[3].y) / 2, radiansPerUnit(width),
            radiansPerUnit(height));
    // Eight vertices per wave on each axis, so 3 waves across give a dimension of 24.
    drawable->buildGridDefault(quad, texQuad, gridVertices(wavesX), gridVertices(wavesY));
    return true;
}

bool PuxWrithingShader::editParameters(PuxDictionary* dictionary) {
    if (dictionary == nullptr || dictionary->count() == 0) return false;
    bool changed = editPoint("Frequency", "frequency", dictionary);
    changed |= editPoint("Amplitude", "amplitude", dictionary);
    changed |= editPoint("Speed", "speed", dictionary);
    return changed;
}

PuxShaderValue& PuxWrithingShader::timeValue() {
    static PuxShaderValue value;
    return sharedValue(value, &PuxShaderValue::initVec4);
}

void PuxWrithingShader::advanceClocks(double dt) {
    WrithingClocks& c = writhingClocks;
    c.a = std::fmod(c.a + dt, 600.0);
    // b runs 1.01 times as fast as a, so both wrap at 600 but their angles drift apart rather than
    // staying locked.
    c.b = std::fmod(c.b + 1.01 * dt, 600.0);
    c.n = c.n + 0.15 * dt;
    const double w = std::sin(std::numbers::pi * PuxNoise1D(c.n, 0.5));
    timeValue().setVec4(static_cast<float>(TwoPi * c.a / 600.0), static_cast<float>(TwoPi * c.b / 600.0),
                        static_cast<float>(w), 0.0f);
}

void PuxWrithingShader::resetClocks() {
    writhingClocks = WrithingClocks{};
    timeValue().setVec4(0, 0, 0, 0);
}

// Distortion

PuxDistortionShader::PuxDistortionShader() : image(PuxNew<PuxString>("WaterNormals.png")) {}

PuxDistortionShader::PuxDistortionShader(PuxDistortionShader* source)
    : PuxShader(source), image(source->image), offset(source->offset), scale(source->scale),
      speed(source->speed), amount(source->amount) {}

PuxShader* PuxDistortionShader::clone() {
    return PuxNewKept<PuxDistortionShader>(this);
}

bool PuxDistortionShader::hasParameters() {
    return true;
}

void PuxDistortionShader::readParameters(PuxDictionary* dictionary) {
    if (dictionary == nullptr) return;
    // Without "image" the field becomes null and applyUniforms binds the flat normal texel instead
    // of "WaterNormals.png".
    image = dictionary->stringForKey("image", nullptr);
    offset = dictionary->pointForKey("offset", PuxPoint(0, 0));
    scale = dictionary->pointForKey("scale", PuxPoint(0, 0));
    speed = dictionary->pointForKey("speed", PuxPoint(0, 0));
    amount = dictionary->pointForKey("amount", PuxPoint(0, 0));
}

PuxDictionary* PuxDistortionShader::writeParameters() {
    PuxDictionary* dictionary = newParameters("Distortion");
    setImage(dictionary, image.get());
    dictionary->setPointForKey("offset", offset);
    dictionary->setPointForKey("scale", scale);
    dictionary->setPointForKey("speed", speed);
    dictionary->setPointForKey("amount", amount);
    return dictionary;
}

void PuxDistortionShader::applyUniforms(PuxGraphicsDrawable* drawable, int32_t) {
    if (drawable == nullptr) return;
    timeValue().bind("time", drawable);
    // Wrapping is on for this texture, so sampling past its edges repeats the image.
    drawable->setUniformTexture("normalMap", loadEffectImage(image.get(), true, FlatNormalTexel));
    setVec2(drawable, "offset", offset.x, offset.y);
    setVec2(drawable, "scale", scale.x, scale.y);
    // The floored speed is divided by 600, the clock's period. A speed of 3 gives 0.005, which
    // reaches 3 after the full 600 seconds.
    setVec2(drawable, "speed", std::floor(speed.x) / 600.0f, std::floor(speed.y) / 600.0f);
    float size[2] = {0, 0};
    // The "colorMap" texture's pixel size divides amount, so 8 on a 256-pixel-wide map gives
    // 0.03125. With no such texture or a size of 0, that axis gets 1.0 and ignores amount.
    void* colorMap =
        drawable->shaderInstance != nullptr
            ? QYShaderInstanceGetValue(drawable->shaderInstance, KZStringGetConstantString("colorMap", true))
            : nullptr;
    if (colorMap != nullptr && KZIsKindOfClass(colorMap, QYTextureClass()))
        QYTextureGetPixelSize(static_cast<QYTexture*>(colorMap), size);
    setVec2(drawable, "distortionAmount", std::fabs(size[0]) > SmallestExtent ? amount.x / size[0] : 1.0f,
            std::fabs(size[1]) > SmallestExtent ? amount.y / size[1] : 1.0f);
}

bool PuxDistortionShader::buildMesh(PuxGraphicsDrawable* drawable, const PuxQuad& quad,
                                    const PuxQuad& texQuad) {
    if (drawable == nullptr) return false;
    const PuxPoint* t = texQuad.points;
    // The texcoord box is taken from corners 0 and 3 across and 0 and 2 down, whichever way they
    // run.
    setVec2(drawable, "minTexcoord", std::min(t[0].x, t[3].x), std::min(t[0].y, t[2].y));
    setVec2(drawable, "maxTexcoord", std::max(t[0].x, t[3].x), std::max(t[0].y, t[2].y));
    drawable->buildCorners(
        PuxDrawableTexcoord | PuxDrawableFx1, quad, texQuad,
        [](PuxGraphicsDrawable::MeshWriter& writer, uint32_t i, float x, float y, float s, float tt) {
            writer.setPosition(i, x, y);
            writer.setTexcoord(i, s, tt);
            // Each corner gets ±1 from the bits of its index: 0 gives (-1,-1), 1 gives (1,-1), 2
            // gives (-1,1) and 3 gives (1,1).
            writer.setFx1(i, (i & 1) != 0 ? 1.0f : -1.0f, (i & 2) != 0 ? 1.0f : -1.0f, 0.0f, 0.0f);
        });
    return true;
}

bool PuxDistortionShader::editParameters(PuxDictionary* dictionary) {
    if (dictionary == nullptr || dictionary->count() == 0) return false;
    bool changed = editImageName("Distortion Image", "image", dictionary);
    changed |= editPoint("Offset", "offset", dictionary);
    changed |= editPoint("Scale", "scale", dictionary);
    changed |= editPoint("Speed", "speed", dictionary);
    changed |= editPoint("Amount", "amount", dictionary);
    return changed;
}

PuxShaderValue& PuxDistortionShader::timeValue() {
    static PuxShaderValue value;
    return sharedValue(value, &PuxShaderValue::initFloat);
}

void PuxDistortionShader::advanceClock(double dt) {
    // The time is passed in seconds, not as an angle, wrapping at the same 600 that divides speed
    // above.
    distortionClock = std::fmod(distortionClock + dt, 600.0);
    timeValue().setFloat(static_cast<float>(distortionClock));
}

void PuxDistortionShader::resetClock() {
    distortionClock = 0;
    timeValue().setFloat(0);
}

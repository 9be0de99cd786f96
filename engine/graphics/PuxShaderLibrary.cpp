// The shader library: the table of the engine's shaders (programs, blend mode, default values and
// varying-colour variant of each id), the id cache, presets, variants and descriptor resolution.
// Descriptors come from scripts and data, so whatever does not resolve falls back to shader 2.
#include "engine/graphics/PuxShaderLibrary.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxEffectShaders.h"
#include "engine/graphics/PuxShader.h"

// Starts null; nothing shown here sets it.
PuxShaderLibrary* PuxSharedShaderLibrary = nullptr;

namespace {

// Texture shader with normal blending, the same id as the "Normal" preset. Every failed lookup
// ends here.
constexpr int32_t FallbackShaderID = 2;

// Default for every matrix parameter: the 4×4 identity.
constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Preset {
    const char* name;
    int32_t id;
};

// Registered by the constructor in this order. The "+VC" names point to the varying-colour ids 5
// and 11 to 14, and the last five names point to the effect and outline shaders.
constexpr Preset RegisteredPresets[] = {
    {"Normal", 2},      {"Add", 7},      {"Multiply", 8},     {"Subtract", 9},     {"Screen", 10},
    {"Normal+VC", 5},   {"Add+VC", 11},  {"Multiply+VC", 12}, {"Subtract+VC", 13}, {"Screen+VC", 14},
    {"Distortion", 17}, {"Foliage", 18}, {"Writhing", 19},    {"Sheen", 20},       {"PixelOutline", 21},
};

// Default-value sets of the table: S (solid), T (S with a texture matrix), L (post-process
// lighting and overlay).
enum class Uniforms { S, T, DebugLines, PixelOutline, MergeLayers, L, Distortion };

struct TableRow {
    const char* vertex;
    const char* fragment;
    int32_t blendMode;
    Uniforms uniforms;
    // An id that createShader resolves through shaderWithID. Variant rows have -1, so the chain
    // stops after one step.
    int32_t varyingColorVariant; // -1 for none
};

// Ids 0-16 and 21-25; ids 17-20 are the effect shaders, built by createEffectShader.
constexpr TableRow Table[26] = {
    {"SolidColorVertex", "FillColorFragment", 2, Uniforms::S, 4},
    {"SolidColorVertex", "FillColorFragment", 2, Uniforms::S, 4},
    {"TextureWithSolidColorVertex", "FillTextureFragment", 2, Uniforms::T, 5},
    {"MaskTextureVertex", "MaskTextureFragment", 2, Uniforms::T, 6},
    {"VaryingColorVertex", "FillColorFragment", 2, Uniforms::S, -1},
    {"TextureWithVaryingColorVertex", "FillTextureFragment", 2, Uniforms::T, -1},
    {"TextureWithVaryingColorVertex", "MaskTextureFragment", 2, Uniforms::T, -1},
    {"TextureWithSolidColorVertex", "FillTextureFragment", 3, Uniforms::T, 11},
    {"TextureWithSolidColorVertex", "MultiplyTextureFragment", 4, Uniforms::T, 12},
    {"TextureWithSolidColorVertex", "FillTextureFragment", 5, Uniforms::T, 13},
    {"TextureWithSolidColorVertex", "ScreenTextureFragment", 6, Uniforms::T, 14},
    {"TextureWithVaryingColorVertex", "FillTextureFragment", 3, Uniforms::T, -1},
    {"TextureWithVaryingColorVertex", "MultiplyTextureFragment", 4, Uniforms::T, -1},
    {"TextureWithVaryingColorVertex", "FillTextureFragment", 5, Uniforms::T, -1},
    {"TextureWithVaryingColorVertex", "ScreenTextureFragment", 6, Uniforms::T, -1},
    {"TextureWithSolidColorVertex", "FillTextureFragment", 1, Uniforms::T, -1},
    {"DebugLinesVertex", "FillColorFragment", 2, Uniforms::DebugLines, -1},
    {nullptr, nullptr, 0, Uniforms::S, -1},
    {nullptr, nullptr, 0, Uniforms::S, -1},
    {nullptr, nullptr, 0, Uniforms::S, -1},
    {nullptr, nullptr, 0, Uniforms::S, -1},
    {"PixelOutlineVertex", "PixelOutlineFragment", 2, Uniforms::PixelOutline, -1},
    {"PostProcessVertex", "PostProcessMergeLayersFragment", 1, Uniforms::MergeLayers, -1},
    {"PostProcessLightingVertex", "PostProcessLightingFragment", 1, Uniforms::L, -1},
    {"PostProcessVertex", "PostProcessOverlayFragment", 1, Uniforms::L, -1},
    {"PostProcessDistortionVertex", "PostProcessDistortionFragment", 1, Uniforms::Distortion, -1},
};

// Builds the default-value list for the row's set. The black pointer also serves the Vec2
// "pixelPerfect", which reads only its first two floats.
void setUp(PuxGraphicsShader* graphics, const TableRow& row, const float* black, const float* white) {
    switch (row.uniforms) {
    case Uniforms::S:
        graphics->setup(row.vertex, row.fragment, row.blendMode, PuxShaderDefaultBuiltin, "projectionMatrix",
                        "$ProjectionMatrix", PuxShaderDefaultVec4, "color", white, PuxShaderDefaultVec4,
                        "blackLevel", black, PuxShaderDefaultVec2, "pixelPerfect", black,
                        PuxShaderDefaultEnd);
        break;
    case Uniforms::T:
        graphics->setup(row.vertex, row.fragment, row.blendMode, PuxShaderDefaultBuiltin, "projectionMatrix",
                        "$ProjectionMatrix", PuxShaderDefaultVec4, "color", white, PuxShaderDefaultVec4,
                        "blackLevel", black, PuxShaderDefaultVec2, "pixelPerfect", black,
                        PuxShaderDefaultMatrix, "textureMatrix", Identity, PuxShaderDefaultEnd);
        break;
    case Uniforms::DebugLines:
        graphics->setup(row.vertex, row.fragment, row.blendMode, PuxShaderDefaultVec4, "color", white,
                        PuxShaderDefaultVec4, "blackLevel", black, PuxShaderDefaultEnd);
        break;
    case Uniforms::PixelOutline: {
        // Local arrays whose pointers go into the list, so they must live until setup returns.
        const float strokeColor[4] = {1, 0, 0, 1};
        const float shadowColor[4] = {0, 1, 0, 1};
        const float two[2] = {2, 2};
        graphics->setup(row.vertex, row.fragment, row.blendMode, PuxShaderDefaultBuiltin, "projectionMatrix",
                        "$ProjectionMatrix", PuxShaderDefaultMatrix, "textureMatrix", Identity,
                        PuxShaderDefaultVec4, "color", white, PuxShaderDefaultVec4, "strokeColor",
                        strokeColor, PuxShaderDefaultVec4, "shadowColor", shadowColor, PuxShaderDefaultVec2,
                        "strokeSize", two, PuxShaderDefaultVec2, "shadowDist", two, PuxShaderDefaultVec2,
                        "pixelPerfect", black, PuxShaderDefaultEnd);
        break;
    }
    case Uniforms::MergeLayers:
        graphics->setup(row.vertex, row.fragment, row.blendMode, PuxShaderDefaultMatrix, "modelViewProj",
                        Identity, PuxShaderDefaultEnd);
        break;
    // Used by ids 23 and 24. Float defaults are written as double literals because the list reads
    // doubles.
    case Uniforms::L:
        graphics->setup(row.vertex, row.fragment, row.blendMode, PuxShaderDefaultMatrix, "modelViewProj",
                        Identity, PuxShaderDefaultVec4, "ambientFactor", white, PuxShaderDefaultVec4,
                        "dynamicFactor", white, PuxShaderDefaultVec4, "shadowColor", white,
                        PuxShaderDefaultVec4, "midtoneColor", white, PuxShaderDefaultVec4, "highlightColor",
                        black, PuxShaderDefaultFloat, "highlightIntensity", 1.0, PuxShaderDefaultFloat,
                        "highlightPower", 2.0, PuxShaderDefaultEnd);
        break;
    // Id 25. "$ScreenPixelPitch" is a renderer value, not a number.
    case Uniforms::Distortion:
        graphics->setup(row.vertex, row.fragment, row.blendMode, PuxShaderDefaultMatrix, "modelViewProj",
                        Identity, PuxShaderDefaultBuiltin, "screenPitch", "$ScreenPixelPitch",
                        PuxShaderDefaultFloat, "distortionAmount", 10.0, PuxShaderDefaultEnd);
        break;
    }
}

// The effect shaders of ids 17-20, each of its own class with its parameter defaults. Their
// vertex programs place vertices with "modelViewProj", so no projection is among the defaults.
PuxShader* createEffectShader(int32_t id, const float* white) {
    const float zero2[2] = {0, 0};
    const float one2[2] = {1, 1};
    const float zero4[4] = {0, 0, 0, 0};
    PuxShader* shader = nullptr;
    switch (id) {
    case 17:
        // Each effect shader is its own class but sets up its own graphics shader, as a fresh
        // PuxShader does.
        shader = PuxNewKept<PuxDistortionShader>();
        shader->graphicsShader()->setup("DistortionVertex", "DistortionFragment", 2, PuxShaderDefaultMatrix,
                                        "textureMatrix", Identity, PuxShaderDefaultVec4, "color", white,
                                        PuxShaderDefaultVec2, "offset", zero2, PuxShaderDefaultVec2, "scale",
                                        one2, PuxShaderDefaultVec2, "speed", zero2, PuxShaderDefaultEnd);
        break;
    case 18:
        shader = PuxNewKept<PuxFoliageShader>();
        shader->graphicsShader()->setup(
            "FoliageVertex", "FillTextureFragment", 2, PuxShaderDefaultMatrix, "textureMatrix", Identity,
            PuxShaderDefaultVec4, "color", white, PuxShaderDefaultVec4, "blackLevel", zero4,
            PuxShaderDefaultFloat, "theta", 0.0, PuxShaderDefaultFloat, "phi", 0.0, PuxShaderDefaultFloat,
            "speed", 1.0, PuxShaderDefaultFloat, "sway", 0.0, PuxShaderDefaultEnd);
        break;
    case 19:
        shader = PuxNewKept<PuxWrithingShader>();
        shader->graphicsShader()->setup("WrithingVertex", "FillTextureFragment", 2, PuxShaderDefaultMatrix,
                                        "textureMatrix", Identity, PuxShaderDefaultVec4, "color", white,
                                        PuxShaderDefaultVec4, "blackLevel", zero4, PuxShaderDefaultVec2,
                                        "frequency", zero2, PuxShaderDefaultVec2, "amplitude", zero2,
                                        PuxShaderDefaultVec2, "speed", zero2, PuxShaderDefaultEnd);
        break;
    case 20:
        shader = PuxNewKept<PuxSheenShader>();
        shader->graphicsShader()->setup("SheenVertex", "SheenFragment", 2, PuxShaderDefaultMatrix,
                                        "textureMatrix", Identity, PuxShaderDefaultVec4, "color", white,
                                        PuxShaderDefaultEnd);
        break;
    default:
        break;
    }
    return shader;
}

} // namespace

// The fifteen built-in presets are registered with duplicates refused, so a repeated name in the
// table would be warned about and skipped.
PuxShaderLibrary::PuxShaderLibrary()
    : presetNames(PuxNewKept<PuxArray<PuxString*>>()), presetIds(PuxNewKept<PuxDictionary>()),
      presets(PuxNewKept<PuxDictionary>()), variants(PuxNewKept<PuxDictionary>()) {
    for (const Preset& preset : RegisteredPresets)
        registerPreset(PuxNew<PuxString>(preset.name), preset.id, false);
}

PuxShaderLibrary::~PuxShaderLibrary() {
    // Releases the shaders and variants first, then the dictionaries and the name list.
    releaseShaders();
    presetIds = PuxRelease(presetIds);
    presets = PuxRelease(presets);
    variants = PuxRelease(variants);
    presetNames = PuxRelease(presetNames);
}

// Resets the shared clocks that the animated effect classes read. Sheen has no clock here.
void PuxShaderLibrary::resetTime() {
    PuxDistortionShader::resetClock();
    PuxFoliageShader::resetClocks();
    PuxWrithingShader::resetClocks();
}

// Advances the same three clocks by dt.
void PuxShaderLibrary::advanceTime(float dt) {
    PuxDistortionShader::advanceClock(dt);
    PuxFoliageShader::advanceClocks(dt);
    PuxWrithingShader::advanceClocks(dt);
}

void PuxShaderLibrary::noOperation() {}

void PuxShaderLibrary::setSheenOffset(PuxPoint offset) {
    PuxSheenShader::setParallaxOffset(offset);
}

// The effect ids are checked first because their table rows are null. Negative ids, ids of 26 or
// more, and null rows give null.
PuxShader* PuxShaderLibrary::createShader(int32_t id) {
    if (id >= 17 && id <= 20) return createEffectShader(id, white);
    if (id < 0 || id >= 26 || Table[id].vertex == nullptr) return nullptr;
    const TableRow& row = Table[id];
    auto* shader = PuxNewKept<PuxShader>();
    if (shader == nullptr) return nullptr;
    setUp(shader->graphicsShader(), row, black, white);
    // Resolving the variant through the cache means creating id 2 also creates and caches id 5.
    if (row.varyingColorVariant >= 0) shader->setVaryingColorVariant(shaderWithID(row.varyingColorVariant));
    return shader;
}

// The unsigned cast also catches negative ids. For example, -1 becomes a huge value, is logged and
// becomes id 0.
PuxShader* PuxShaderLibrary::shaderWithID(int32_t id) {
    if (static_cast<uint32_t>(id) >= PuxShaderLibraryCapacity) {
        PuxLogError("PuxShaderLibrary: Shader ID %d is out of range.", id);
        id = 0;
    }
    if (shaders[id] != nullptr) return shaders[id];
    PuxShader* shader = createShader(id);
    if (shader == nullptr) {
        // Ids come from scripts and data descriptors: a wrong one falls back like every other
        // descriptor that does not resolve, rather than ending the program.
        PuxLogError("PuxShaderLibrary: Failed to load shader ID %d", id);
        // Only one retry: a failing id falls to 2, and if 2 itself fails the result is null
        // instead of an endless loop.
        return id != FallbackShaderID ? shaderWithID(FallbackShaderID) : nullptr;
    }
    // Only successes are cached, so a failing id is tried again and logged on every call.
    shaders[id] = shader;
    return shader;
}

// Ignores a null name or an id of 0 or less. A new name is appended to presetNames. An existing
// name keeps its place; with allowDuplicate it gets the new id, and without it the call warns and
// changes nothing.
void PuxShaderLibrary::registerPreset(PuxString* name, int32_t id, bool allowDuplicate) {
    if (name == nullptr || id <= 0) return;
    if (presetIds->objectForKey(name) == nullptr) {
        presetNames->addObject(name);
    } else if (!allowDuplicate) {
        PuxLogWarning("Shader Library: Duplicate shader name '%@'", name);
        return;
    }
    presetIds->set(name, PuxNew<PuxNumber>(id));
}

// A shader is returned as it is. A number is an id. A string is tried as a registered name, then a
// preset, then a variant key such as "@2:1". A dictionary clones the shader named by its "shader"
// entry. Anything unresolved falls back to id 2.
PuxShader* PuxShaderLibrary::resolveShader(PuxObject* descriptor) {
    if (descriptor == nullptr) return nullptr;
    PuxShader* found = nullptr;
    switch (descriptor->typeId()) {
    case PuxTypeShader:
        return static_cast<PuxShader*>(descriptor);
    case PuxTypeNumber:
        found = shaderWithID(descriptor->intValue());
        break;
    case PuxTypeString:
    case PuxTypeMutableString: {
        PuxObject* id = presetIds->objectForKey(descriptor);
        // An id of 0 is treated as absent; registerPreset never stores ids of 0 or less.
        if (id != nullptr && id->intValue() != 0) {
            found = shaderWithID(id->intValue());
        } else {
            found = static_cast<PuxShader*>(presets->objectForKey(descriptor));
            if (found == nullptr) found = static_cast<PuxShader*>(variants->objectForKey(descriptor));
        }
        break;
    }
    case PuxTypeDictionary: {
        auto* dictionary = static_cast<PuxDictionary*>(descriptor);
        PuxObject* name = dictionary->objectForCStringKey("shader");
        // Only a string "shader" entry is followed. A string that resolves to nothing still yields
        // the fallback, so base is usually non-null.
        PuxShader* base = name != nullptr && name->isString() ? resolveShader(name) : nullptr;
        if (base != nullptr) {
            PuxShader* copy = base->clone();
            // The whole descriptor dictionary is passed as parameters, including its "shader"
            // entry.
            if (copy != nullptr) copy->readParameters(dictionary);
            // Autoreleased, so the caller does not own it. Stored presets are kept instead.
            found = PuxAutorelease(copy);
        }
        break;
    }
    default:
        break;
    }
    if (found != nullptr) return found;
    PuxLogWarning("Shader Library: Failed to resolve a shader or preset with descriptor '%@'", descriptor);
    return shaderWithID(FallbackShaderID);
}

// Looks only in the presets dictionary, not in the registered ids.
PuxShader* PuxShaderLibrary::presetNamed(PuxString* name) {
    auto* preset = static_cast<PuxShader*>(presets->objectForKey(name));
    if (preset != nullptr) return preset;
    PuxLogWarning("Shader Library: No preset with name '%@'", name);
    return shaderWithID(FallbackShaderID);
}

void PuxShaderLibrary::addPreset(PuxString* name, PuxObject* descriptor, PuxDictionary* parameters) {
    if (name == nullptr || descriptor == nullptr) return;
    // An unresolvable descriptor gives the fallback shader, so the preset becomes a configured
    // copy of shader 2.
    PuxShader* base = resolveShader(descriptor);
    if (base == nullptr) return;
    PuxShader* copy = base->clone();
    if (copy == nullptr) return;
    copy->readParameters(parameters);
    presets->setObjectForKey(name, copy, true);
}

// A dictionary without "shader" passes a null descriptor, and addPreset then does nothing.
void PuxShaderLibrary::addPresetFromDictionary(PuxString* name, PuxDictionary* dictionary) {
    if (dictionary == nullptr) return;
    addPreset(name, dictionary->objectForCStringKey("shader"), dictionary);
}

PuxShader* PuxShaderLibrary::shaderVariant(int32_t id, int32_t variantKind) {
    // Id 2 with kind 1 gives the key "@2:1". resolveShader's string branch can find variants by
    // this same key.
    PuxString* key = PuxStringWithFormat("@%d:%d", id, variantKind);
    auto* variant = static_cast<PuxShader*>(variants->objectForKey(key));
    if (variant != nullptr) return variant;
    // Built from shaderWithID, so an unknown id gives a variant of the fallback, cached under the
    // requested key.
    variant = PuxNewKept<PuxShader>(shaderWithID(id), variantKind);
    if (variant == nullptr) return nullptr;
    variants->setObjectForKey(key, variant, true);
    return variant;
}

// Empties the variants dictionary before releasing the cached shaders, and sets each slot to what
// PuxRelease returns.
void PuxShaderLibrary::releaseShaders() {
    variants->removeAllObjects();
    for (PuxShader*& shader : shaders)
        shader = PuxRelease(shader);
}

// Engine shaders over platform shaders: program loading by graphics API, blend modes, default
// values and variants of renamed parameters; PuxShader adds the prototype chain that lets clones
// share their programs and the virtual operations the effect shaders override.
#include "engine/graphics/PuxShader.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxRuntimeRef.h"
#include "engine/graphics/PuxShaderValue.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYShader.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZNumber.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"

#include <cstdarg>
#include <cstring>

#include <imgui.h>

namespace {

// Platform blend words of modes 1-6; mode 0 turns blending off.
constexpr uint32_t BlendWords[] = {0,
                                   QYBlendModeOpaque,
                                   QYBlendModeNormal,
                                   QYBlendModeAdd,
                                   QYBlendModeMultiply,
                                   QYBlendModeSubtract,
                                   QYBlendModeScreen};

// Gets the runtime's constant string for a name; the two parameter maps use these for both their
// keys and their values.
KZString* constantName(const char* name) {
    return KZStringGetConstantString(name, true);
}

// Builds a new runtime string from a C string, turning a null text into the empty string. Callers
// therefore never pass null on, and setProgramSources with a null text sets an empty source.
KZString* newRuntimeString(const char* text) {
    return KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text != nullptr ? text : "");
}

// Holds the platform shader's write lock for a scope; the unlock stamps the shader.
class ShaderWriteLock {
public:
    // Takes the write lock on the platform shader's base resource for the rest of the scope. A
    // null shader, which happens when no device existed at construction, is neither locked nor
    // unlocked.
    explicit ShaderWriteLock(QYShader* shader) : shader(shader) {
        if (shader != nullptr) QYGraphicsResourceLock(&shader->base, true);
    }
    // Runs on every way out of the scope, so each setter below is unlocked even when it returns
    // early.
    ~ShaderWriteLock() {
        if (shader != nullptr) QYGraphicsResourceUnlock(&shader->base);
    }
    // Copying is deleted because a copy would unlock the same shader a second time.
    ShaderWriteLock(const ShaderWriteLock&) = delete;
    ShaderWriteLock& operator=(const ShaderWriteLock&) = delete;

private:
    QYShader* shader;
};

// A shader-side name -> supplier name map, built once from a table of pairs.
void* newParameterMap(const char* const (*pairs)[2], int count) {
    // Fills a mutable dictionary with the pairs, copies it into an immutable dictionary and
    // releases the mutable one. Only the immutable copy outlives the call.
    void* map = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    for (int i = 0; i < count; i++)
        KZDictionarySetObject(map, constantName(pairs[i][0]), constantName(pairs[i][1]));
    void* immutable = KZDictionaryInitWithDictionary(KZAlloc(KZDictionaryClass(), 0), map);
    KZRelease(map);
    return immutable;
}

// One program of loadPrograms: an entry-point name or a source, or neither when it is missing.
struct Program {
    // Set for back ends that name a compiled entry point.
    PuxRuntimeRef<KZString> entryPoint;
    // Set for back ends that load the program's text from a file.
    PuxRuntimeRef<KZString> source;
    // programFor fills at most one of the two fields, so a program counts as found when either one
    // is set.
    bool found() const { return entryPoint || source; }
};

// Cannot fail. For example, format "Main/%s" with "FillColorFragment" gives the entry point
// "Main/FillColorFragment".
Program entryPointProgram(const char* format, const char* name) {
    PuxString* text = PuxStringWithFormat(format, name);
    return Program{PuxRuntimeRef<KZString>(newRuntimeString(text->cString())), {}};
}

// Loads "<Resources>/<name>.<extension>", for example FillTextureFragment.glsl, whole as the
// source text. A missing file gives an empty Program, which loadPrograms then reports.
Program fileProgram(const char* name, const char* extension) {
    PuxString* path = PuxStringWithFormat("%@/%s.%s", PuxResourcesFolder(), name, extension);
    PuxData* data = PuxLoadDataFromFile(path, nullptr, 0, -1);
    if (data == nullptr) return Program{};
    return Program{{},
                   PuxRuntimeRef<KZString>(KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), data->bytes,
                                                                 static_cast<int64_t>(data->length)))};
}

// APIs 1 and 5 name entry points in two formats. APIs 2, 3 and 4 read files ending in glsl, cso
// and spv. Any other value finds nothing.
Program programFor(int32_t api, const char* name) {
    switch (api) {
    case 1:
        return entryPointProgram("Main/%s", name);
    case 2:
        return fileProgram(name, "glsl");
    case 3:
        return fileProgram(name, "cso");
    case 4:
        return fileProgram(name, "spv");
    case 5:
        return entryPointProgram("Shaders::%s", name);
    default:
        return Program{};
    }
}

// X position of every row's widget. editWeights also uses it to start its second line.
constexpr float EditorWidgetX = 140;
// Where the second field of a two-field row starts, from the row's widget.
constexpr float EditorSecondFieldX = 100;
// Width of every float field, so the second field at +100 leaves 10 units of gap.
constexpr float EditorFieldWidth = 90;

// One editor row: an ID scope of its key, the label, and the cursor at the widget's place.
class EditorRow {
public:
    // Pushes the key as an ID scope, draws the label and moves the cursor to x = 140 on the same
    // line. A null key becomes "" and is used both as the ID and as the dictionary key.
    EditorRow(const char* label, const char* rowKey) : key(rowKey != nullptr ? rowKey : "") {
        ImGui::PushID(key);
        ImGui::TextUnformatted(label != nullptr ? label : "");
        ImGui::SameLine(EditorWidgetX);
    }
    // Pops the ID that the constructor pushed, keeping ImGui's ID stack balanced when a row
    // returns early.
    ~EditorRow() { ImGui::PopID(); }
    EditorRow(const EditorRow&) = delete;
    EditorRow& operator=(const EditorRow&) = delete;

    // Never null, because the constructor replaces null with "".
    const char* key;
};

// A fixed-width field with steps set to 0 and shown with three decimals. It returns true only on
// the frame the user changed the value.
bool floatField(const char* label, float* value) {
    ImGui::SetNextItemWidth(EditorFieldWidth);
    return ImGui::InputFloat(label, value, 0, 0, "%.3f");
}

// Once-flag and cached map pointer for each parameter map, used by KZCreateOnce.
uint32_t fullMapFlag = 0;
void* fullMap = nullptr;
uint32_t simpleMapFlag = 0;
void* simpleMap = nullptr;

} // namespace

// Built on the first call and the same map returned afterwards. It renames five parameters, for
// example "vtxcolor" to "color" and "colorMap" to "fillTexture".
void* PuxShaderFullParameterMap() {
    return KZCreateOnce(&fullMap, &fullMapFlag, [] {
        static const char* const pairs[][2] = {{"position", "position"},
                                               {"vtxcolor", "color"},
                                               {"texcoord", "texcoord"},
                                               {"modelViewMatrix", "modelViewMatrix"},
                                               {"colorMap", "fillTexture"}};
        return newParameterMap(pairs, 5);
    });
}

// The first three pairs of the full map, without the matrix and the texture.
void* PuxShaderSimpleParameterMap() {
    return KZCreateOnce(&simpleMap, &simpleMapFlag, [] {
        static const char* const pairs[][2] = {
            {"position", "position"}, {"vtxcolor", "color"}, {"texcoord", "texcoord"}};
        return newParameterMap(pairs, 3);
    });
}

// PuxGraphicsShader

PuxGraphicsShader::PuxGraphicsShader() {
    // With no device, platformShader stays null. Every later setter then runs against a null
    // shader, and ShaderWriteLock skips the locking.
    PuxGraphicsDevice* device = PuxGetGraphics()->device;
    if (device != nullptr)
        platformShader = static_cast<QYShader*>(QYGraphicsDeviceNewShader(device->platformDevice));
}

// Kind 1 uses the full map as the variant key, kind 2 the simple map, and any other kind a null
// key. A null base asks for a variant of a null shader.
PuxGraphicsShader::PuxGraphicsShader(PuxGraphicsShader* base, int32_t variantKind) {
    void* key = variantKind == 1   ? PuxShaderFullParameterMap()
                : variantKind == 2 ? PuxShaderSimpleParameterMap()
                                   : nullptr;
    platformShader = QYShaderGetVariant(base != nullptr ? base->platformShader : nullptr, key);
}

PuxGraphicsShader::~PuxGraphicsShader() {
    // Stores whatever KZRelease returns in place of the released pointer.
    platformShader = static_cast<QYShader*>(KZRelease(platformShader));
}

// Checks the API, then the vertex program, then the fragment program. Only when all three succeed
// are the four fields written. Each Program carries one part and a null for the other, so every
// setter gets a value.
void PuxGraphicsShader::loadPrograms(const char* vertexName, const char* fragmentName) {
    const int32_t api = PuxGetGraphicsAPI();
    if (api < 1 || api > 5) {
        PuxLogFatal("Graphics API not defined");
        return;
    }
    const Program vertex = programFor(api, vertexName);
    if (!vertex.found()) {
        PuxLogFatal("Failed to load vertex shader '%s'", vertexName);
        return;
    }
    const Program fragment = programFor(api, fragmentName);
    if (!fragment.found()) {
        PuxLogFatal("Failed to load fragment shader '%s'", fragmentName);
        return;
    }
    // One write lock covers all four setters, so both programs change under a single lock and
    // unlock.
    const ShaderWriteLock lock(platformShader);
    QYShaderSetVertexEntryPoint(platformShader, vertex.entryPoint.get());
    QYShaderSetVertexSource(platformShader, vertex.source.get());
    QYShaderSetFragmentEntryPoint(platformShader, fragment.entryPoint.get());
    QYShaderSetFragmentSource(platformShader, fragment.source.get());
}

void PuxGraphicsShader::setBlendMode(int32_t mode) {
    // Mode 3 gives QYBlendModeAdd. An out-of-range mode such as 9 or -1 gives 0, which turns
    // blending off just like mode 0.
    const uint32_t word = mode >= 0 && mode < 7 ? BlendWords[mode] : 0;
    const ShaderWriteLock lock(platformShader);
    QYShaderSetBlendState(platformShader, word);
}

// Reads entries of kind, name, value until kind 0 and collects them in a new dictionary. The whole
// dictionary then replaces the platform shader's defaults in one locked call, and it is installed
// even when it is empty.
void PuxGraphicsShader::setDefaultValueList(int32_t firstKind, va_list arguments) {
    PuxRuntimeRef<void> values(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    // The next kind is read only after the current entry's name and value have been consumed. The
    // kind read last must therefore be PuxShaderDefaultEnd.
    for (int32_t kind = firstKind; kind != PuxShaderDefaultEnd; kind = va_arg(arguments, int32_t)) {
        if (kind < PuxShaderDefaultFloat || kind > PuxShaderDefaultTexture) {
            // The kind says how to read the value; past an unknown one nothing can be read safely.
            PuxLogError("PuxGraphicsShader: unknown default value kind %d", kind);
            break;
        }
        // The name always comes before the value, whatever the kind.
        PuxRuntimeRef<KZString> name(newRuntimeString(va_arg(arguments, const char*)));
        PuxRuntimeRef<void> value;
        switch (kind) {
        case PuxShaderDefaultFloat: {
            // A float argument arrives promoted to double, so it is read as a double and narrowed.
            // Literals such as 10.0 in the library's lists match this.
            const auto number = static_cast<float>(va_arg(arguments, double));
            value = PuxRuntimeRef<void>(
                KZNumberInit(KZAlloc(KZNumberClass(), 0), &number, PuxShaderValueFloatEncoding));
            break;
        }
        case PuxShaderDefaultVec4:
            value = PuxRuntimeRef<void>(KZNumberInit(
                KZAlloc(KZNumberClass(), 0), va_arg(arguments, const float*), PuxShaderValueVec4Encoding));
            break;
        case PuxShaderDefaultVec2:
            value = PuxRuntimeRef<void>(KZNumberInit(
                KZAlloc(KZNumberClass(), 0), va_arg(arguments, const float*), PuxShaderValueVec2Encoding));
            break;
        case PuxShaderDefaultMatrix:
            value = PuxRuntimeRef<void>(KZNumberInit(
                KZAlloc(KZNumberClass(), 0), va_arg(arguments, const float*), PuxShaderValueMatrixEncoding));
            break;
        case PuxShaderDefaultBuiltin:
            // The value is a renderer name such as "$ProjectionMatrix", stored as a string.
            value = PuxRuntimeRef<void>(newRuntimeString(va_arg(arguments, const char*)));
            break;
        // Only kind 6 reaches this branch, because the range check above rejects everything
        // outside 1 to 6. Its value is the texture's platform texture.
        default: {
            auto* texture = va_arg(arguments, PuxGraphicsTexture*);
            value = PuxRuntimeRef<void>(KZRetain(texture != nullptr ? texture->platformTexture : nullptr));
            break;
        }
        }
        // Adds an entry only when the value holds an object.
        if (value) KZDictionarySetObject(values.get(), name.get(), value.get());
    }
    // After the loop ends on an unknown kind, the entries read before it are still installed.
    const ShaderWriteLock lock(platformShader);
    QYShaderSetDefaultValues(platformShader, values.get());
}

// Variadic form of setDefaultValueList. va_end runs after the list has been fully read.
void PuxGraphicsShader::setDefaultValues(int32_t firstKind, ...) {
    va_list arguments;
    va_start(arguments, firstKind);
    setDefaultValueList(firstKind, arguments);
    va_end(arguments);
}

// Loads the programs, sets the blend mode, then sets the defaults. A failed load only logs, so the
// blend mode and defaults are still set.
void PuxGraphicsShader::setup(const char* vertexName, const char* fragmentName, int32_t blendMode,
                              int32_t firstKind, ...) {
    loadPrograms(vertexName, fragmentName);
    setBlendMode(blendMode);
    va_list arguments;
    va_start(arguments, firstKind);
    setDefaultValueList(firstKind, arguments);
    va_end(arguments);
}

// Replaces only the two sources and leaves any entry points as they were.
void PuxGraphicsShader::setProgramSources(const char* vertexText, const char* fragmentText) {
    PuxRuntimeRef<KZString> vertex(newRuntimeString(vertexText));
    PuxRuntimeRef<KZString> fragment(newRuntimeString(fragmentText));
    const ShaderWriteLock lock(platformShader);
    QYShaderSetVertexSource(platformShader, vertex.get());
    QYShaderSetFragmentSource(platformShader, fragment.get());
}

// Same order as setup, but the program texts come from the caller instead of being loaded.
void PuxGraphicsShader::setupWithSources(const char* vertexText, const char* fragmentText, int32_t blendMode,
                                         int32_t firstKind, ...) {
    setProgramSources(vertexText, fragmentText);
    setBlendMode(blendMode);
    va_list arguments;
    va_start(arguments, firstKind);
    setDefaultValueList(firstKind, arguments);
    va_end(arguments);
}

// PuxShader

PuxShader::PuxShader() : ownGraphicsShader(std::make_unique<PuxGraphicsShader>()) {
    // Type tag PuxTypeShader (23), the value that resolveShader switches on.
    type = PuxTypeShader;
}

// Has no graphics shader of its own. graphicsShader() follows the prototype, so this shader shares
// the prototype's programs.
PuxShader::PuxShader(PuxShader* prototypeShader) : prototype(prototypeShader) {
    type = PuxTypeShader;
}

// The base is the library shader's graphics shader, found through its own prototype chain.
PuxShader::PuxShader(PuxShader* libraryShader, int32_t variantKind)
    : ownGraphicsShader(std::make_unique<PuxGraphicsShader>(
          libraryShader != nullptr ? libraryShader->graphicsShader() : nullptr, variantKind)) {
    type = PuxTypeShader;
}

PuxShader::~PuxShader() = default;

const char* PuxShader::className() {
    return "PuxShader";
}

// The copy is derived, so it shares this shader's programs. Parameters pass through a dictionary
// that this shader writes and the copy reads; the base class writes an empty one.
PuxShader* PuxShader::clone() {
    PuxShader* copy = PuxNewKept<PuxShader>(this);
    if (copy == nullptr) return nullptr;
    copy->readParameters(writeParameters());
    copy->setVaryingColorVariant(varyingColorVariant.get());
    return copy;
}

bool PuxShader::hasParameters() {
    return false;
}

void PuxShader::readParameters(PuxDictionary*) {}

PuxDictionary* PuxShader::writeParameters() {
    return PuxNew<PuxDictionary>();
}

void PuxShader::applyUniforms(PuxGraphicsDrawable*, int32_t) {}

bool PuxShader::buildMesh(PuxGraphicsDrawable*, const PuxQuad&, const PuxQuad&) {
    return false;
}

bool PuxShader::editParameters(PuxDictionary*) {
    return false;
}

// Draws nothing for a missing or empty dictionary. A collapsed header returns false without
// calling editParameters.
bool PuxShader::drawEditor(const char* title, PuxDictionary* dictionary) {
    if (dictionary == nullptr || dictionary->count() == 0) return false;
    if (!ImGui::CollapsingHeader(title != nullptr ? title : "ShaderParameters",
                                 ImGuiTreeNodeFlags_DefaultOpen))
        return false;
    return editParameters(dictionary);
}

bool PuxShader::editColor(const char* label, const char* key, PuxDictionary* dictionary) {
    const EditorRow row(label, key);
    // A missing key shows white, and nothing is stored until the user changes a channel.
    const PuxColor current = dictionary->colorForKey(row.key, PuxColor{1, 1, 1, 1});
    float values[4] = {current.r, current.g, current.b, current.a};
    ImGui::SetNextItemWidth(200);
    if (!ImGui::ColorEdit4("color", values)) return false;
    dictionary->setColorForKey(row.key, PuxColor{values[0], values[1], values[2], values[3]});
    return true;
}

bool PuxShader::editPoint(const char* label, const char* key, PuxDictionary* dictionary) {
    const EditorRow row(label, key);
    // X sits at 140 and Y at 240. A missing key starts from (0, 0).
    PuxPoint point = dictionary->pointForKey(row.key, PuxPoint(0, 0));
    bool changed = floatField("X", &point.x);
    ImGui::SameLine(EditorWidgetX + EditorSecondFieldX);
    changed |= floatField("Y", &point.y);
    if (changed) dictionary->setPointForKey(row.key, point);
    return changed;
}

bool PuxShader::editRange(const char* label, const char* key, PuxDictionary* dictionary) {
    const EditorRow row(label, key);
    PuxPoint range = dictionary->pointForKey(row.key, PuxPoint(0, 0));
    bool changed = floatField("min", &range.x);
    // 240 is the same x that the other rows reach with EditorWidgetX + EditorSecondFieldX.
    ImGui::SameLine(240);
    changed |= floatField("max", &range.y);
    if (changed) dictionary->setPointForKey(row.key, range);
    return changed;
}

// The buffer holds 63 bytes plus the terminator. A stored name of 64 bytes or more leaves the
// field empty instead of being cut short.
bool PuxShader::editImageName(const char* label, const char* key, PuxDictionary* dictionary) {
    const EditorRow row(label, key);
    char name[64] = {};
    PuxObject* current = dictionary->objectForCStringKey(row.key);
    // Only a string names an image; another object's text is its class name.
    if (current != nullptr && current->isString() && std::strlen(current->cString()) < sizeof name)
        std::strcpy(name, current->cString());
    ImGui::SetNextItemWidth(200);
    // With EnterReturnsTrue, edits are written only when Enter is pressed. Plain typing returns
    // false.
    if (!ImGui::InputText("PNG", name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue)) return false;
    dictionary->set(PuxNew<PuxString>(row.key), PuxNew<PuxString>(name));
    return true;
}

// Lays out a two-by-two block: "1X" at 140 and "3X" at 240 on the label's line, then "7X" at 140
// and "noise" at 240 on the next line. These fields map to x, y, z and w.
bool PuxShader::editWeights(const char* label, const char* key, PuxDictionary* dictionary) {
    const EditorRow row(label, key);
    PuxVector4 weights = dictionary->vector4ForKey(row.key, PuxVector4{0, 0, 0, 0});
    bool changed = floatField("1X", &weights.x);
    ImGui::SameLine(EditorWidgetX + EditorSecondFieldX);
    changed |= floatField("3X", &weights.y);
    ImGui::SetCursorPosX(EditorWidgetX);
    changed |= floatField("7X", &weights.z);
    ImGui::SameLine(EditorWidgetX + EditorSecondFieldX);
    changed |= floatField("noise", &weights.w);
    if (changed) dictionary->setVector4ForKey(row.key, weights);
    return changed;
}

// Walks the prototype chain to its last shader and returns that shader's own graphics shader. The
// result is null if that shader has none.
PuxGraphicsShader* PuxShader::graphicsShader() {
    PuxShader* shader = this;
    while (shader->prototype)
        shader = shader->prototype.get();
    return shader->ownGraphicsShader.get();
}

// clone passes this on to its copies.
void PuxShader::setVaryingColorVariant(PuxShader* shader) {
    varyingColorVariant = shader;
}

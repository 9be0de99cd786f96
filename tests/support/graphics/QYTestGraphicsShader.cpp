// The recording shader and its parameters: a commit that reflects the manifest written in the
// vertex source by the parameter protocol, and parameters that write constants by the shared rule
// into per-renderer draw values and record the textures bound to them.
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderParameter.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZString.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"
#include "tests/support/graphics/QYTestGraphicsPrivate.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace {

// The Vulkan back end's code for the set-constant rule's error; this machine's real back end.
constexpr uint32_t constantConversionErrorCode = 4984;

// Adds the manifest's array length to the base parameter. setConstant sizes its buffer by it, and
// newParameter sets it to 1 until reflect reads the manifest.
struct TestShaderParameter {
    QYShaderParameter base;
    uint32_t arrayLength;
};

KZLazyClass testShaderClass;
KZLazyClass testParameterClass;

// Draw values by renderer, written by binders on the drawing thread and read by tests.
struct DrawValueRegistry {
    std::mutex mutex;
    // Keyed by renderer pointer. operator[] in the binders makes a renderer's entry on its first
    // write.
    std::unordered_map<const void*, QYTestDrawValues> values;
};

DrawValueRegistry& registry() {
    // Allocated once and never freed, so no exit-time destructor ever runs on the registry.
    static DrawValueRegistry* shared = new DrawValueRegistry;
    return *shared;
}

std::string nameOf(QYShaderParameter* parameter) {
    return KZStringGetCStringPtr(parameter->name);
}

// Records a constant's value for this renderer. It writes into a fresh buffer sized for the whole
// array, then replaces the entry stored under the parameter's name. Parameters of any other kind
// are ignored.
void setConstant(QYShaderParameter* parameter, QYRenderer* renderer, const void* bytes, KZEncoding encoding,
                 uint32_t count) {
    if (parameter->kind != QYShaderParameterConstant) return;
    const uint32_t arrayLength = reinterpret_cast<TestShaderParameter*>(parameter)->arrayLength;
    QYTestDrawConstant constant;
    constant.encoding = parameter->encoding;
    // The buffer is the element size times the array length. For example, an encoding of size 16
    // with array length 4 gives 64 bytes.
    constant.bytes.resize(KZEncodingGetSize(parameter->encoding) * arrayLength);
    // A zero result means the write was refused, and any earlier value recorded for this renderer
    // stays as it was.
    if (QYShaderParameterWriteConstant(parameter, constant.bytes.data(), constant.bytes.size(), bytes,
                                       encoding, count, constantConversionErrorCode) == 0)
        return;
    DrawValueRegistry& shared = registry();
    const std::lock_guard<std::mutex> guard(shared.mutex);
    shared.values[renderer].constants[nameOf(parameter)] = std::move(constant);
}

// Records what a resource parameter is bound to. A value that is not a texture is still recorded
// under the name, with a 0x0 size.
void bindResource(QYShaderParameter* parameter, QYRenderer* renderer, void* value) {
    if (parameter->kind != QYShaderParameterResource) return;
    QYTestDrawTexture texture{value, 0, 0};
    if (KZIsKindOfClass(value, QYTextureClass())) {
        auto* resource = static_cast<QYTexture*>(value);
        // The texture is committed before its size is read, which brings its GPU copy up to date
        // before the draw uses it.
        QYGraphicsResourceCommit(&resource->base);
        if (KZIsKindOfClass(renderer, QYTestGraphicsRendererClass())) {
            // Only a test renderer that has a frame token marks the texture as used, with that
            // token's serial.
            if (QYResidencyToken* token = QYTestGraphicsRendererGetFrameToken(renderer))
                QYGraphicsResourceMarkUsed(&resource->base, token->serial);
        }
        texture.width = resource->width;
        texture.height = resource->height;
    }
    DrawValueRegistry& shared = registry();
    const std::lock_guard<std::mutex> guard(shared.mutex);
    shared.values[renderer].textures[nameOf(parameter)] = texture;
}

void installParameterInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYShaderParameter());
    auto* slots = reinterpret_cast<QYShaderParameterInterface*>(interface);
    slots->setConstant = setConstant;
    slots->bindResource = bindResource;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Message handler for QYNewShaderParameter, called by reflect. It returns the new parameter as an
// integer, or null if init fails.
intptr_t newParameter(void*, KZSelector*, void* name) {
    void* parameter =
        QYShaderParameterInit(KZAlloc(QYTestGraphicsShaderParameterClass(), 0), static_cast<KZString*>(name));
    // The array length is 1 until reflect applies the manifest entry.
    if (parameter != nullptr) reinterpret_cast<TestShaderParameter*>(parameter)->arrayLength = 1;
    return reinterpret_cast<intptr_t>(parameter);
}

// One reflected parameter of the manifest.
struct ManifestEntry {
    std::string name;
    uint32_t kind;
    KZEncoding encoding;
    uint32_t arrayLength;
};

// Lines of another form are program text; an entry with a missing name, a zero encoding or a zero
// array length is left out, as a compiler would not reflect it.
std::vector<ManifestEntry> readManifest(KZString* source) {
    std::vector<ManifestEntry> entries;
    if (source == nullptr) return entries;
    std::istringstream text(KZStringGetCStringPtr(source));
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream words(line);
        std::string word;
        std::string name;
        // Each line is split on whitespace into a keyword, a name, and for constants an encoding
        // and an optional length. With base 0, the line 'constant weights 0x20 4' gives encoding
        // 32 and array length 4.
        words >> word >> name;
        if (name.empty()) continue;
        if (word == "resource") {
            entries.push_back(ManifestEntry{name, QYShaderParameterResource, 0, 1});
        } else if (word == "constant") {
            std::string encoding;
            // The length stays 1 when the line ends after the encoding, because the extraction
            // then fails and leaves the default untouched.
            std::string length = "1";
            words >> encoding >> length;
            const unsigned long long encodingValue = std::strtoull(encoding.c_str(), nullptr, 0);
            const unsigned long long lengthValue = std::strtoull(length.c_str(), nullptr, 0);
            // Rejects a missing or zero encoding, one wider than 32 bits, and a length of 0 or
            // over 65536. strtoull yields 0 for text that is not a number, so such lines drop out
            // here.
            if (encodingValue == 0 || encodingValue > UINT32_MAX || lengthValue == 0 || lengthValue > 65536)
                continue;
            entries.push_back(ManifestEntry{name, QYShaderParameterConstant,
                                            static_cast<KZEncoding>(encodingValue),
                                            static_cast<uint32_t>(lengthValue)});
        }
    }
    return entries;
}

// Step 2 of the parameter protocol on a root, under its GPU lock.
void reflect(QYShader* shader) {
    uint32_t constants = 0;
    uint32_t resources = 0;
    for (const ManifestEntry& entry : readManifest(shader->vertexSource)) {
        // A temporary key string, released once the lookup and any insertion are done.
        KZString* name = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), entry.name.c_str());
        auto* parameter = static_cast<QYShaderParameter*>(KZDictionaryGetObject(shader->parameters, name));
        if (parameter == nullptr) {
            // Parameters are made through the message handler, so the shader's class decides which
            // parameter class is made.
            KZMsgHandler* handler = KZGetMsgHandler(shader, QYNewShaderParameter());
            parameter =
                reinterpret_cast<QYShaderParameter*>(handler->method(shader, QYNewShaderParameter(), name));
            if (parameter != nullptr) {
                KZDictionarySetObject(shader->parameters, name, parameter);
                KZRelease(parameter);
            }
        }
        KZRelease(name);
        if (parameter == nullptr) continue;
        parameter->kind = entry.kind;
        parameter->encoding = entry.encoding;
        // Only test parameters carry the array length field. Parameters of other classes get the
        // kind and encoding only.
        if (KZIsKindOfClass(parameter, QYTestGraphicsShaderParameterClass()))
            reinterpret_cast<TestShaderParameter*>(parameter)->arrayLength = entry.arrayLength;
        (entry.kind == QYShaderParameterConstant ? constants : resources)++;
    }
    // Cleared here, so later commits skip reflection until needsRebuild is set again.
    shader->needsRebuild = false;
    QYTestGraphicsTrace(shader->base.device,
                        "QYTestGraphicsShader build update=" + std::to_string(shader->base.updateStamp) +
                            " constants=" + std::to_string(constants) +
                            " resources=" + std::to_string(resources));
}

// A shader with a source commits that source instead and returns the source's stamp. A root shader
// does all its own steps under its own GPU lock: it reflects when a rebuild is needed, disables
// unresolved parameters, and advances its stamp.
uint64_t commit(QYGraphicsResource* resource) {
    auto* shader = reinterpret_cast<QYShader*>(resource);
    if (shader->source != nullptr) return QYGraphicsResourceCommit(&shader->source->base);
    QYGraphicsResourceLockForGPU(resource);
    if (shader->needsRebuild) reflect(shader);
    if (shader->parametersChanged) {
        // Runs after reflect, so it sees the parameters that the manifest has just set.
        QYShaderDisableUnresolvedParameters(shader);
        shader->parametersChanged = false;
    }
    // Did-upload runs only when the stamp was behind. A repeated commit with no new update just
    // returns the same stamp.
    if (resource->commitStamp < resource->updateStamp) QYGraphicsResourceDidUpload(resource);
    resource->commitStamp = resource->updateStamp;
    // Read under the lock, so the returned stamp is the one this commit set.
    const uint64_t committed = resource->commitStamp;
    QYTestGraphicsTrace(resource->device, "QYTestGraphicsShader commit update=" + std::to_string(committed));
    QYGraphicsResourceUnlockGPU(resource);
    return committed;
}

void installShaderInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    reinterpret_cast<QYGraphicsResourceInterface*>(interface)->commit = commit;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    // Lets reflect create TestShaderParameter objects for shaders of this class.
    KZInstallMsgHandler(cls, QYNewShaderParameter(), newParameter);
}

// Appends element 'index' of the constant as text. The element type is taken from bits 24 to 30 of
// the encoding. Real types are printed through double with %g, and all other types through int64.
void appendValue(std::string& text, const QYTestDrawConstant& constant, size_t index) {
    const uint32_t type = (constant.encoding >> 24) & 0x7F;
    const uint32_t size = KZEncodingTypeGetSize(type);
    char buffer[32];
    if (KZEncodingIsReal(KZEncode(type, 1))) {
        double value = 0;
        KZNumberConvert(constant.bytes.data() + index * size, KZEncode(type, 1), &value,
                        KZEncode(KZEncodingTypeDouble, 1));
        std::snprintf(buffer, sizeof buffer, "%g", value);
    } else {
        int64_t value = 0;
        KZNumberConvert(constant.bytes.data() + index * size, KZEncode(type, 1), &value,
                        KZEncode(KZEncodingTypeInt64, 1));
        std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
    }
    text += buffer;
}

} // namespace

KZClass* QYTestGraphicsShaderClass() {
    static const KZClassDefinition definition{
        "QYTestGraphicsShader", QYShaderClass, sizeof(QYShader), 0, nullptr, nullptr,
        installShaderInterfaces};
    return KZGetLazyClass(&testShaderClass, definition);
}

KZClass* QYTestGraphicsShaderParameterClass() {
    static const KZClassDefinition definition{"QYTestGraphicsShaderParameter",
                                              QYShaderParameterClass,
                                              sizeof(TestShaderParameter),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installParameterInterfaces};
    return KZGetLazyClass(&testParameterClass, definition);
}

void* QYTestGraphicsShaderNew(QYGraphicsDevice* device) {
    return QYShaderInit(KZAlloc(QYTestGraphicsShaderClass(), 0), device);
}

uint32_t QYTestGraphicsShaderParameterGetArrayLength(void* parameter) {
    // Parameters of other classes have no array length field, so they count as one element.
    if (!KZIsKindOfClass(parameter, QYTestGraphicsShaderParameterClass())) return 1;
    return static_cast<TestShaderParameter*>(parameter)->arrayLength;
}

// Moves the renderer's values out and removes them, so the next draw's record starts empty. An
// unknown renderer gives empty values.
QYTestDrawValues QYTestGraphicsTakeDrawValues(const void* renderer) {
    DrawValueRegistry& shared = registry();
    const std::lock_guard<std::mutex> guard(shared.mutex);
    auto found = shared.values.find(renderer);
    if (found == shared.values.end()) return {};
    QYTestDrawValues values = std::move(found->second);
    shared.values.erase(found);
    return values;
}

// Copies the values and leaves the record in place for later reads.
QYTestDrawValues QYTestGraphicsGetDrawValues(const void* renderer) {
    DrawValueRegistry& shared = registry();
    const std::lock_guard<std::mutex> guard(shared.mutex);
    auto found = shared.values.find(renderer);
    return found != shared.values.end() ? found->second : QYTestDrawValues{};
}

// Converts every element to float. The count is the byte length divided by the element size: 64
// bytes of 4-byte elements give 16 floats. An element size of 0 returns nothing instead of
// dividing by zero.
std::vector<float> QYTestDrawConstantGetFloats(const QYTestDrawConstant& constant) {
    const uint32_t size = KZEncodingTypeGetSize((constant.encoding >> 24) & 0x7F);
    if (size == 0) return {};
    const uint32_t count = static_cast<uint32_t>(constant.bytes.size() / size);
    std::vector<float> floats(count);
    KZNumberConvert(constant.bytes.data(), KZEncode((constant.encoding >> 24) & 0x7F, count), floats.data(),
                    KZEncode(KZEncodingTypeFloat, count));
    return floats;
}

// Builds one space-separated line: constants first as name=v1,v2, then textures as
// name=texture(WxH). For example: 'scale=2,3 image=texture(4x2)'.
std::string QYTestGraphicsDescribeDrawValues(const QYTestDrawValues& values) {
    std::string text;
    for (const auto& [name, constant] : values.constants) {
        if (!text.empty()) text += ' ';
        text += name + '=';
        const uint32_t size = KZEncodingTypeGetSize((constant.encoding >> 24) & 0x7F);
        // A zero element size prints the name with no values.
        const size_t count = size != 0 ? constant.bytes.size() / size : 0;
        for (size_t index = 0; index < count; index++) {
            if (index != 0) text += ',';
            appendValue(text, constant, index);
        }
    }
    for (const auto& [name, texture] : values.textures) {
        if (!text.empty()) text += ' ';
        text +=
            name + "=texture(" + std::to_string(texture.width) + 'x' + std::to_string(texture.height) + ')';
    }
    return text;
}

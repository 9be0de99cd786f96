// The shader base: its class with the drop of CPU sources after an upload, variants and the walks
// along their chain, the parameter table that back ends and shader instances fill, and the GPU
// lock of a variant and its root.
#include "platform/graphics/QYShader.h"

#include "platform/graphics/QYShaderParameter.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZThreadContext.h"

#include <atomic>

namespace {

// The blend word for a new shader and the one QYShaderGetBlendState answers for NULL.
constexpr uint32_t opaqueBlendState = 0x200100;
// The color write mask for a new shader and the one QYShaderGetColorWriteMask answers for NULL.
constexpr uint32_t colorWriteEnabled = 1;

KZLazyClass shaderClass;

// Variants made by QYShaderGetVariant point straight at the root, so one step up always reaches
// it.
QYShader* rootOf(QYShader* shader) {
    return shader->source != nullptr ? shader->source : shader;
}

// Each release answers the value that is stored back, so the four text fields are left as the
// release returns them.
void releaseSources(QYShader* shader) {
    shader->vertexEntryPoint = static_cast<KZString*>(KZRelease(shader->vertexEntryPoint));
    shader->vertexSource = static_cast<KZString*>(KZRelease(shader->vertexSource));
    shader->fragmentEntryPoint = static_cast<KZString*>(KZRelease(shader->fragmentEntryPoint));
    shader->fragmentSource = static_cast<KZString*>(KZRelease(shader->fragmentSource));
}

// The flags word is read atomically. Only a resource created with the drop-CPU-data flag loses its
// sources and entry points; any other keeps its text after the upload.
void didUpload(QYGraphicsResource* resource) {
    if ((std::atomic_ref<uint32_t>(resource->flags).load(std::memory_order_relaxed) &
         QYGraphicsResourceDropCPUData) != 0)
        releaseSources(reinterpret_cast<QYShader*>(resource));
}

int32_t disableParameter(void*, void* parameter, void*) {
    QYShaderParameterDisable(static_cast<QYShaderParameter*>(parameter));
    return 0;
}

// Parameters of any kind other than unresolved are left enabled.
int32_t disableUnresolvedParameter(void*, void* parameter, void*) {
    auto* shaderParameter = static_cast<QYShaderParameter*>(parameter);
    if (shaderParameter->kind == QYShaderParameterUnresolved) QYShaderParameterDisable(shaderParameter);
    return 0;
}

// Instances that still hold a root's parameters after the root is gone apply nothing to them. A
// variant's parameters are its root's, still in use by the root and every other variant, so a
// variant leaves them alone.
void finalizeShader(void* object) {
    auto* shader = static_cast<QYShader*>(object);
    // Only a root disables, since a variant's own parameter dictionary is never filled. The
    // disabling comes before the dictionary release below, so holders of the parameters see them
    // disabled.
    if (shader->source == nullptr) QYShaderDisableAllParameters(shader);
    releaseSources(shader);
    // The root is released only after the variant's own fields, which never point into the root.
    shader->source = static_cast<QYShader*>(KZRelease(shader->source));
    shader->variantKey = KZRelease(shader->variantKey);
    shader->defaultValues = KZRelease(shader->defaultValues);
    shader->info = KZRelease(shader->info);
    shader->parameters = KZRelease(shader->parameters);
}

// Only didUpload is set on the resource interface. The local reference is released once the class
// has the interface installed.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    reinterpret_cast<QYGraphicsResourceInterface*>(interface)->didUpload = didUpload;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Equality is by pointer only: an equal string in a different object is still copied and still
// flags a rebuild. The copy keeps later changes to the caller's string out of the shader.
void setText(QYShader* shader, KZString** field, KZString* text) {
    if (shader == nullptr || *field == text) return;
    KZRelease(*field);
    *field = static_cast<KZString*>(KZCopy(text));
    shader->needsRebuild = true;
}

// The new dictionary is retained before the old one is released and is stored as given, not
// copied.
void setDictionary(void** field, void* dictionary) {
    if (*field == dictionary) return;
    KZRetain(dictionary);
    KZRelease(*field);
    *field = dictionary;
}

// Carries the caller's function and context through KZForeachKeyAndObject, along with the shader
// whose variant key renames the parameters.
struct ParameterWalk {
    QYShader* shader;
    QYShaderParameterFunction function;
    void* context;
};

// The key looks up the root's parameter name. For example, with the key {"color": "tint"} the
// function receives "tint". A name the key lacks, or any name on a root, is passed unchanged.
int32_t visitParameter(void* name, void* parameter, void* context) {
    auto* walk = static_cast<ParameterWalk*>(context);
    void* mapped =
        walk->shader->variantKey != nullptr ? KZDictionaryGetObject(walk->shader->variantKey, name) : nullptr;
    walk->function(static_cast<KZString*>(mapped != nullptr ? mapped : name),
                   static_cast<QYShaderParameter*>(parameter), walk->context);
    return 0;
}

// Locks the shader first, then its source. A root has no source, so the recursion stops after at
// most one step for variants made here.
void gpuLock(QYShader* shader) {
    QYGraphicsResourceLockForGPU(&shader->base);
    if (shader->source != nullptr) gpuLock(shader->source);
}

// Unlocks in the reverse order of gpuLock: the source first, then the shader.
void gpuUnlock(QYShader* shader) {
    if (shader->source != nullptr) gpuUnlock(shader->source);
    QYGraphicsResourceUnlockGPU(&shader->base);
}

} // namespace

KZClass* QYShaderClass() {
    static const KZClassDefinition definition{
        "QYShader", QYGraphicsResourceClass, sizeof(QYShader), KZClassAbstract,
        nullptr,    finalizeShader,          installInterfaces};
    return KZGetLazyClass(&shaderClass, definition);
}

QYShader* QYShaderInit(void* object, QYGraphicsDevice* device) {
    // The resource init gets no flags, so the sources of a shader made here survive an upload.
    auto* shader = reinterpret_cast<QYShader*>(QYGraphicsResourceInit(object, device, 0));
    if (shader == nullptr) return nullptr;
    shader->colorWriteMask = colorWriteEnabled;
    shader->blendState = opaqueBlendState;
    // The root owns the empty mutable dictionary that QYShaderAddParameter fills.
    shader->parameters = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    return shader;
}

QYShader* QYShaderGetVariant(QYShader* shader, void* key) {
    if (shader == nullptr) return nullptr;
    // A NULL key answers the shader itself, with an extra retain, to match the +1 of a new
    // variant.
    if (key == nullptr) return static_cast<QYShader*>(KZRetain(shader));
    // The walk checks the shader and then its root. A variant asked for its own key, or for
    // another variant's key that the root happens to hold, answers that shader.
    for (QYShader* link = shader; link != nullptr; link = link->source) {
        if (link->variantKey != nullptr && KZEqual(link->variantKey, key))
            return static_cast<QYShader*>(KZRetain(link));
    }
    QYShader* root = rootOf(shader);
    // A variant is built through the plain resource init, not QYShaderInit. It never gets a
    // parameter dictionary, write mask or blend word of its own, which is why the getters and the
    // parameter calls go to the root.
    auto* variant = reinterpret_cast<QYShader*>(
        QYGraphicsResourceInit(KZAlloc(KZGetClass(shader), 0), shader->base.device, 0));
    if (variant == nullptr) return nullptr;
    // Each variant holds a retain on the root, so the root outlives all its variants.
    variant->source = static_cast<QYShader*>(KZRetain(root));
    variant->variantKey = KZRetain(key);
    return variant;
}

void QYShaderSetVertexSource(QYShader* shader, KZString* text) {
    if (shader != nullptr) setText(shader, &shader->vertexSource, text);
}

void QYShaderSetVertexEntryPoint(QYShader* shader, KZString* text) {
    if (shader != nullptr) setText(shader, &shader->vertexEntryPoint, text);
}

void QYShaderSetFragmentSource(QYShader* shader, KZString* text) {
    if (shader != nullptr) setText(shader, &shader->fragmentSource, text);
}

void QYShaderSetFragmentEntryPoint(QYShader* shader, KZString* text) {
    if (shader != nullptr) setText(shader, &shader->fragmentEntryPoint, text);
}

void QYShaderSetBlendState(QYShader* shader, uint32_t blendState) {
    if (shader != nullptr) shader->blendState = blendState;
}

void QYShaderSetColorWriteMask(QYShader* shader, uint32_t mask) {
    if (shader != nullptr) shader->colorWriteMask = mask;
}

void QYShaderSetDepthBias(QYShader* shader, const QYShaderDepthBias* bias) {
    if (shader != nullptr && bias != nullptr) shader->depthBias = *bias;
}

void QYShaderSetOption(QYShader* shader, uint8_t option) {
    if (shader != nullptr) shader->option = option;
}

void QYShaderSetDefaultValues(QYShader* shader, void* values) {
    if (shader != nullptr) setDictionary(&shader->defaultValues, values);
}

void QYShaderSetInfo(QYShader* shader, void* info) {
    if (shader != nullptr) setDictionary(&shader->info, info);
}

uint32_t QYShaderGetBlendState(QYShader* shader) {
    // A variant's own field is never consulted, even after QYShaderSetBlendState on the variant.
    // The same holds for the three getters below.
    return shader != nullptr ? rootOf(shader)->blendState : opaqueBlendState;
}

uint32_t QYShaderGetColorWriteMask(QYShader* shader) {
    return shader != nullptr ? rootOf(shader)->colorWriteMask : colorWriteEnabled;
}

void QYShaderGetDepthBias(QYShaderDepthBias* out, QYShader* shader) {
    // The NULL default is a value-initialized bias with all three factors 0, which the back ends
    // skip.
    if (out != nullptr) *out = shader != nullptr ? rootOf(shader)->depthBias : QYShaderDepthBias{};
}

uint8_t QYShaderGetOption(QYShader* shader) {
    return shader != nullptr ? rootOf(shader)->option : 0;
}

void* QYShaderGetDefaultValues(QYShader* shader) {
    // The variant's own dictionary wins over the root's as a whole; the two are not merged.
    for (QYShader* link = shader; link != nullptr; link = link->source) {
        if (link->defaultValues != nullptr) return KZAutorelease(KZRetain(link->defaultValues));
    }
    return nullptr;
}

void* QYShaderGetInfo(QYShader* shader) {
    for (QYShader* link = shader; link != nullptr; link = link->source) {
        if (link->info != nullptr) return KZAutorelease(KZRetain(link->info));
    }
    return nullptr;
}

void* QYShaderGetInfoValue(QYShader* shader, void* key) {
    // Unlike QYShaderGetInfo, the lookup falls through per key. A variant's info that lacks the
    // key defers to the root's, and the value comes back without a retain.
    for (QYShader* link = shader; link != nullptr; link = link->source) {
        if (link->info == nullptr) continue;
        if (void* value = KZDictionaryGetObject(link->info, key)) return value;
    }
    return nullptr;
}

void* QYShaderGetVariantKey(QYShader* shader) {
    return shader != nullptr ? shader->variantKey : nullptr;
}

void QYShaderAddParameter(QYShader* shader, KZString* name) {
    if (shader == nullptr || name == nullptr) return;
    QYShader* root = rootOf(shader);
    // An existing name keeps its parameter, and the changed flag is left alone.
    if (KZDictionaryContainsKey(root->parameters, name)) return;
    // The parameter comes from whatever method the root's class answers for QYNewShaderParameter.
    // A back-end subclass thus decides the parameter's type.
    KZMsgHandler* handler = KZGetMsgHandler(root, QYNewShaderParameter());
    void* parameter = reinterpret_cast<void*>(handler->method(root, QYNewShaderParameter(), name));
    if (parameter == nullptr) return;
    KZDictionarySetObject(root->parameters, name, parameter);
    // Once stored, the dictionary holds the parameter, so the reference returned by the handler is
    // released.
    KZRelease(parameter);
    root->parametersChanged = true;
}

void QYShaderForEachParameter(QYShader* shader, QYShaderParameterFunction function, void* context) {
    if (shader == nullptr || function == nullptr) return;
    ParameterWalk walk{shader, function, context};
    // The root's table is always walked; only the names come from the given shader's key.
    KZForeachKeyAndObject(rootOf(shader)->parameters, visitParameter, &walk);
}

void QYShaderDisableUnresolvedParameters(QYShader* shader) {
    // The shader's own dictionary is used, not the root's, so on a variant (NULL dictionary)
    // nothing happens.
    if (shader != nullptr && shader->parameters != nullptr)
        KZForeachKeyAndObject(shader->parameters, disableUnresolvedParameter, nullptr);
}

void QYShaderDisableAllParameters(QYShader* shader) {
    if (shader != nullptr && shader->parameters != nullptr)
        KZForeachKeyAndObject(shader->parameters, disableParameter, nullptr);
}

void QYShaderGPULock(QYShader* shader) {
    if (KZCheckKindOfClass("QYShaderGPULock", shader, QYShaderClass())) gpuLock(shader);
}

void QYShaderGPUUnlock(QYShader* shader) {
    if (KZCheckKindOfClass("QYShaderGPUUnlock", shader, QYShaderClass())) gpuUnlock(shader);
}

uint64_t QYShaderGetGPUBuildNumber(QYShader* shader) {
    // A failed class check is reported by KZCheckKindOfClass and answers 0.
    if (!KZCheckKindOfClass("QYShaderGetGPUBuildNumber", shader, QYShaderClass())) return 0;
    QYShader* root = rootOf(shader);
    // The stamp is read under the root's GPU lock, so it is not read while the root itself holds
    // that lock.
    QYGraphicsResourceLockForGPU(&root->base);
    const uint64_t stamp = root->base.commitStamp;
    QYGraphicsResourceUnlockGPU(&root->base);
    return stamp;
}

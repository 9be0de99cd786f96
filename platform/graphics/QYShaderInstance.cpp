// Shader instances: the value table of bindings by name, values set by class, symbolic names and
// colour texts, copies, and Apply, which links the bindings into a list in the shader's parameter
// order once and afterwards runs the list alone.
#include "platform/graphics/QYShaderInstance.h"

#include "platform/QYColor.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderParameter.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZNumber.h"
#include "runtime/KZProperty.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Report codes. 4014 goes out as an error from linkParameter when a constant or resource parameter
// has no binding. 4063 goes out as a warning from QYShaderInstanceBindBuiltin for a text that is
// neither a symbolic name nor a colour.
constexpr uint32_t QYReportCodeMissingShaderValue = 4014;
constexpr uint32_t QYReportCodeUnrecognizedShaderConstant = 4063;
// The encoding stored with a colour parsed by QYColor4Parse. Being nonzero, it marks the number as
// one the instance owns and may overwrite in place.
constexpr KZEncoding colorEncoding = 0x18000004;
// Capacity reserved in the value table of each new instance.
constexpr uint64_t reservedValues = 30;

// Filled on the first call of QYShaderInstanceClass through KZGetLazyClass.
KZLazyClass instanceClass;

// The symbolic names a string value may give, with the renderer state they bind.
struct SymbolicName {
    const char* name;
    QYShaderBinder binder;
};

// Bindings made from these names carry no value; the binder takes everything from the renderer at
// draw time.
constexpr SymbolicName symbolicNames[] = {
    {"$ProjectionMatrix", QYShaderBindProjectionMatrix},
    {"$ViewMatrix", QYShaderBindViewMatrix},
    {"$InverseViewMatrix", QYShaderBindInverseViewMatrix},
    {"$ViewProjectionMatrix", QYShaderBindViewProjectionMatrix},
    {"$ViewPosition", QYShaderBindViewPosition},
    {"$ViewDirection", QYShaderBindViewDirection},
    {"$ScreenPitch", QYShaderBindScreenPitch},
    {"$ScreenPixelPitch", QYShaderBindScreenPixelPitch},
    {"$ScreenPointPitch", QYShaderBindScreenPointPitch},
    {"$AlphaID", QYShaderBindAlphaID},
};

// An exact, case-sensitive match found by linear search. Any other text answers NULL, so
// QYShaderInstanceBindBuiltin goes on to try it as a colour.
QYShaderBinder symbolicBinder(const char* text) {
    for (const SymbolicName& symbol : symbolicNames) {
        if (std::strcmp(symbol.name, text) == 0) return symbol.binder;
    }
    return nullptr;
}

// NULL when the name has no binding; every caller holds the instance's lock.
QYShaderBinding* findBinding(QYShaderInstance* instance, KZString* name) {
    return static_cast<QYShaderBinding*>(KZHashTableGetObject(instance->values, name));
}

// Stores a new binding under the name, replacing any earlier one; the list is built again.
// The caller holds the instance's lock.
void addBinding(QYShaderInstance* instance, KZString* name, QYShaderBinder binder, void* value,
                KZEncoding encoding) {
    QYShaderBinding* binding = QYShaderBindingInit(KZAlloc(QYShaderBindingClass(), 0), binder);
    QYShaderBindingSetValue(binding, value);
    binding->encoding = encoding;
    KZDictionarySetObject(instance->values, name, binding);
    // Drops the reference from KZAlloc; the binding stays reachable through the table.
    KZRelease(binding);
    // The replaced binding may sit in the compiled list while the new one does not, so the next
    // Apply must link the list again.
    instance->compiled = nullptr;
}

// A variable number, so that setOwnedNumber can later write new bytes into it.
KZNumber* newVariableNumber(const void* bytes, KZEncoding encoding) {
    return KZNumberInit(KZAlloc(KZVariableNumberClass(), 0), bytes, encoding);
}

// An owned number of the encoding: overwritten in place when the binding already holds one of
// that encoding, else a new one. The caller holds the lock.
void setOwnedNumber(QYShaderInstance* instance, KZString* name, QYShaderBinder binder, const void* bytes,
                    KZEncoding encoding, bool keepBinder) {
    QYShaderBinding* binding = findBinding(instance, name);
    // With the same encoding, the bytes overwrite the owned number, and the binding object is
    // unchanged, so the compiled list stays valid. A binding set through QYShaderInstanceSetValue
    // has encoding 0 and never matches here, so it gets a new number instead.
    if (binding != nullptr && binding->encoding == encoding) {
        KZNumberSetValue(static_cast<KZNumber*>(binding->value), bytes, encoding);
        return;
    }
    KZNumber* number = newVariableNumber(bytes, encoding);
    if (binding != nullptr) {
        QYShaderBindingSetValue(binding, number);
        binding->encoding = encoding;
        // keepBinder is true from QYShaderInstanceSetNumberValue, so a binding made with
        // QYShaderBindModelViewMatrix keeps that binder and only its value changes. It is false
        // from QYShaderInstanceBindBuiltin, where the colour replaces whatever the binding was.
        if (!keepBinder) binding->binder = binder;
    } else {
        addBinding(instance, name, binder, number, encoding);
    }
    KZRelease(number);
}

void setBindingLocked(QYShaderInstance* instance, KZString* name, QYShaderBinder binder, void* value) {
    // Reusing the binding rather than replacing it keeps the compiled list pointing at it. The new
    // binder and value then take effect at the next Apply without a rebuild.
    if (QYShaderBinding* binding = findBinding(instance, name)) {
        QYShaderBindingSetValue(binding, value);
        binding->binder = binder;
        // Encoding 0 marks the value as not owned, so setOwnedNumber will never write into it.
        binding->encoding = 0;
        return;
    }
    addBinding(instance, name, binder, value, 0);
}

// Integer types other than int32 become int32 and doubles become floats: the constant types the
// back ends convert from.
void* narrowedNumber(void* number) {
    // The type field sits in bits 24 to 30 of the encoding.
    const uint32_t type = (KZNumberGetEncoding(static_cast<KZNumber*>(number)) >> 24) & 0x7F;
    uint32_t narrowed = type;
    // Every type from Int8 through UInt64 except Int32 becomes Int32: an Int16 or UInt64 number is
    // converted, and an Int32 is kept.
    if (type >= KZEncodingTypeInt8 && type <= KZEncodingTypeUInt64 && type != KZEncodingTypeInt32)
        narrowed = KZEncodingTypeInt32;
    if (type == KZEncodingTypeDouble) narrowed = KZEncodingTypeFloat;
    // Int32, Float and types outside these ranges come back as the same object.
    if (narrowed == type) return number;
    // The converted number is autoreleased; the binding that receives it keeps its own reference.
    return KZAutorelease(KZNumberInitWithNumber(KZAlloc(KZNumberClass(), 0), number, narrowed));
}

// This goes through the public setter, which takes the lock for each entry, so
// QYShaderInstanceSetValues must run without the lock held.
int32_t setEntry(void* name, void* value, void* context) {
    QYShaderInstanceSetValue(static_cast<QYShaderInstance*>(context), static_cast<KZString*>(name), value);
    return 0;
}

// Bindings without a value, such as symbolic renderer-state ones, are left out of the dictionary.
int32_t addValuedName(void* name, void* binding, void* dictionary) {
    void* value = static_cast<QYShaderBinding*>(binding)->value;
    if (value != nullptr) KZDictionarySetObject(dictionary, name, value);
    return 0;
}

// This and addParameterForName register a name with the shader;
// QYShaderInstanceAddParametersToShader calls them under the shader's GPU lock.
int32_t addParameterForKey(void* key, void* shader) {
    QYShaderAddParameter(static_cast<QYShader*>(shader), static_cast<KZString*>(key));
    return 0;
}

int32_t addParameterForName(void* name, void*, void* shader) {
    QYShaderAddParameter(static_cast<QYShader*>(shader), static_cast<KZString*>(name));
    return 0;
}

// One binding as a copy holds it: the value, binder and encoding of the source, with an owned
// number of its own, so that in-place writes to either instance leave the other alone.
struct CopiedBinding {
    KZString* name;
    QYShaderBinder binder;
    void* value; // +1
    KZEncoding encoding;
};

int32_t collectBinding(void* name, void* object, void* context) {
    auto* binding = static_cast<QYShaderBinding*>(object);
    void* value = binding->value;
    // An owned number (nonzero encoding) becomes a mutable copy, and any other value is shared
    // with a new reference. Either way the vector entry holds +1, which QYShaderInstanceCopy
    // releases.
    value = binding->encoding != 0 ? KZNumberMutableCopy(static_cast<KZNumber*>(value)) : KZRetain(value);
    static_cast<std::vector<CopiedBinding>*>(context)->push_back(
        CopiedBinding{static_cast<KZString*>(KZRetain(name)), binding->binder, value, binding->encoding});
    return 0;
}

// The walk of a build: the tail of the list and whether any parameter is still unresolved.
struct ListBuild {
    QYShaderInstance* instance;
    QYRenderer* renderer;
    // The last binding appended so far; NULL until the first constant or resource links.
    QYShaderBinding* tail;
    // Set when an unresolved parameter had a binding; Apply then drops the list.
    bool unresolved;
    // Bindings already linked in this walk.
    std::unordered_set<QYShaderBinding*> linked;
};

// Called once per shader parameter in the shader's order, which becomes the order of the list.
void linkParameter(KZString* name, QYShaderParameter* parameter, void* context) {
    auto* build = static_cast<ListBuild*>(context);
    const uint32_t kind = parameter->kind;
    // Parameters of any other kind take no binding.
    if (kind != QYShaderParameterConstant && kind != QYShaderParameterResource &&
        kind != QYShaderParameterUnresolved)
        return;
    QYShaderBinding* binding = findBinding(build->instance, name);
    if (binding == nullptr) {
        // An unresolved parameter without a value is skipped silently.
        if (kind == QYShaderParameterUnresolved) return;
        QYReport(QYReportLevelError, QYReportCodeMissingShaderValue, 0, "Missing value for shader %s '%s'",
                 kind == QYShaderParameterConstant ? "constant" : "resource", KZStringGetCStringPtr(name));
        return;
    }
    // A binding serves one parameter: a second parameter mapped to the same name would relink it
    // and cut the list short.
    if (!build->linked.insert(binding).second) return;
    // Linking and running the binder during the walk means the first Apply also sends every value.
    QYShaderBindingSetParameter(binding, parameter);
    binding->binder(binding, build->renderer);
    // The binder has run but the binding is not appended; the flag makes Apply drop the list, so
    // the next call links again.
    if (kind == QYShaderParameterUnresolved) {
        build->unresolved = true;
        return;
    }
    // Clears any link left from an earlier list, so the tail always ends this one.
    binding->next = nullptr;
    if (build->tail != nullptr) {
        build->tail->next = binding;
    } else {
        // The first linked binding becomes the head of compiled.
        build->instance->compiled = binding;
    }
    build->tail = binding;
}

void* getProperty(void* instance, KZString* name) {
    return QYShaderInstanceGetValue(static_cast<QYShaderInstance*>(instance), name);
}

bool setProperty(void* instance, KZString* name, void* value) {
    QYShaderInstanceSetValue(static_cast<QYShaderInstance*>(instance), name, value);
    return true;
}

void* copyInstance(void* instance) {
    return QYShaderInstanceCopy(static_cast<QYShaderInstance*>(instance));
}

void finalizeInstance(void* object) {
    auto* instance = static_cast<QYShaderInstance*>(object);
    // The list holds no references; its bindings are owned by the table released below.
    instance->compiled = nullptr;
    instance->shader = static_cast<QYShader*>(KZRelease(instance->shader));
    instance->values = static_cast<KZHashTable*>(KZRelease(instance->values));
}

void installInterfaces(KZClass* cls) {
    KZInterface* copying = KZNewInterface(KZSelector_Copying());
    auto* copyingSlots = reinterpret_cast<KZCopyingInterface*>(copying);
    // Both copy forms make the same new, independent instance.
    copyingSlots->copy = copyInstance;
    copyingSlots->mutableCopy = copyInstance;
    KZInstallInterface(cls, copying);
    KZRelease(copying);

    KZInterface* property = KZNewInterface(KZSelector_Property());
    auto* propertySlots = reinterpret_cast<KZPropertyInterface*>(property);
    propertySlots->getProperty = getProperty;
    // Answers true even when QYShaderInstanceSetValue ignores the value.
    propertySlots->setProperty = setProperty;
    KZInstallInterface(cls, property);
    KZRelease(property);
}

} // namespace

KZClass* QYShaderInstanceClass() {
    // KZClassNoSubclasses seals the class, and the definition carries finalizeInstance and
    // installInterfaces.
    static const KZClassDefinition definition{"QYShaderInstance",  KZObjectClass, sizeof(QYShaderInstance),
                                              KZClassNoSubclasses, nullptr,       finalizeInstance,
                                              installInterfaces};
    return KZGetLazyClass(&instanceClass, definition);
}

QYShaderInstance* QYShaderInstanceInit(void* object, QYShader* shader) {
    auto* instance = static_cast<QYShaderInstance*>(KZSuperInit(object, KZObjectClass()));
    if (instance == nullptr) return nullptr;
    // The lock must be clear before the defaults below, since QYShaderInstanceSetValue takes it
    // for each entry.
    instance->lock = 0;
    instance->compiled = nullptr;
    instance->shader = static_cast<QYShader*>(KZRetain(shader));
    instance->values = static_cast<KZHashTable*>(KZInit(KZAlloc(KZMutableHashTableClass(), 0)));
    KZHashTableReserve(instance->values, reservedValues);
    // Defaults go through the same path as any value, so they are narrowed, parsed or reported in
    // the same way.
    if (void* defaults = QYShaderGetDefaultValues(shader)) QYShaderInstanceSetValues(instance, defaults);
    return instance;
}

QYShader* QYShaderInstanceGetShader(QYShaderInstance* instance) {
    return instance != nullptr ? instance->shader : nullptr;
}

void* QYShaderInstanceGetValue(QYShaderInstance* instance, KZString* name) {
    if (instance == nullptr) return nullptr;
    const KZSpinLockGuard guard(&instance->lock);
    return QYShaderBindingGetValue(findBinding(instance, name));
}

void* QYShaderInstanceGetParameterNames(QYShaderInstance* instance) {
    if (instance == nullptr) return nullptr;
    // The dictionary is made before the lock is taken, so the spin lock covers only the walk.
    void* names = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    const KZSpinLockGuard guard(&instance->lock);
    KZForeachKeyAndObject(instance->values, addValuedName, names);
    return names;
}

void QYShaderInstanceSetValue(QYShaderInstance* instance, KZString* name, void* value) {
    if (instance == nullptr || name == nullptr || value == nullptr) return;
    // Checked in this order: textures, numbers, members, strings. A value of any other class is
    // ignored.
    if (KZIsKindOfClass(value, QYTextureClass())) {
        QYShaderInstanceSetTexture(instance, name, value);
    } else if (KZIsKindOfClass(value, KZNumberClass())) {
        // For example, a double 0.5 is stored as a float 0.5 bound with QYShaderBindNumberValue.
        // Its encoding is 0, so a later QYShaderInstanceSetNumberValue replaces it rather than
        // writing into it.
        QYShaderInstanceSetBinding(instance, name, QYShaderBindNumberValue, narrowedNumber(value));
    } else if (KZIsKindOfClass(value, KZMemberClass())) {
        QYShaderInstanceSetBinding(instance, name, QYShaderBindMemberValue, value);
    } else if (KZIsKindOfClass(value, KZStringClass())) {
        QYShaderInstanceBindBuiltin(instance, name, static_cast<KZString*>(value));
    }
}

void QYShaderInstanceSetTexture(QYShaderInstance* instance, KZString* name, void* texture) {
    if (instance == nullptr || name == nullptr) return;
    // Built outside the lock: for the name "Diffuse" this is "DiffuseExtents". Both bindings hold
    // the same texture.
    KZString* extentsName = static_cast<KZString*>(
        KZAutorelease(KZStringInitWithFormat(KZAlloc(KZStringClass(), 0), "%@%s", name, "Extents")));
    const KZSpinLockGuard guard(&instance->lock);
    setBindingLocked(instance, name, QYShaderBindResource, texture);
    setBindingLocked(instance, extentsName, QYShaderBindTextureExtents, texture);
}

void QYShaderInstanceAddBinding(QYShaderInstance* instance, KZString* name, QYShaderBinder binder,
                                void* value, KZEncoding encoding) {
    if (instance == nullptr || name == nullptr) return;
    const KZSpinLockGuard guard(&instance->lock);
    addBinding(instance, name, binder, value, encoding);
}

void QYShaderInstanceSetBinding(QYShaderInstance* instance, KZString* name, QYShaderBinder binder,
                                void* value) {
    if (instance == nullptr || name == nullptr) return;
    const KZSpinLockGuard guard(&instance->lock);
    setBindingLocked(instance, name, binder, value);
}

void QYShaderInstanceSetNumberValue(QYShaderInstance* instance, KZString* name, QYShaderBinder binder,
                                    const void* bytes, KZEncoding encoding) {
    // The encoding marks a number the instance owns and may overwrite, so it must be numeric.
    if (instance == nullptr || name == nullptr || bytes == nullptr || !KZEncodingIsNumber(encoding)) return;
    const KZSpinLockGuard guard(&instance->lock);
    setOwnedNumber(instance, name, binder, bytes, encoding, true);
}

void QYShaderInstanceBindBuiltin(QYShaderInstance* instance, KZString* name, KZString* text) {
    if (instance == nullptr || name == nullptr || text == nullptr) return;
    const char* characters = KZStringGetCStringPtr(text);
    // Symbolic names are tried before colours, and their binding keeps no value.
    if (QYShaderBinder binder = symbolicBinder(characters)) {
        const KZSpinLockGuard guard(&instance->lock);
        setBindingLocked(instance, name, binder, nullptr);
        return;
    }
    Color4 color;
    if (QYColor4Parse(&color, characters, nullptr)) {
        // A binding of another encoding may hold a texture or renderer state: the colour takes
        // the number binder with it, so that it is sent as the number it is.
        const KZSpinLockGuard guard(&instance->lock);
        setOwnedNumber(instance, name, QYShaderBindNumberValue, &color, colorEncoding, false);
        return;
    }
    // No lock is taken and no binding changes, so an existing binding under the name stays as it
    // was.
    QYReport(QYReportLevelWarning, QYReportCodeUnrecognizedShaderConstant, 0,
             "Unrecognized symbolic shader constant %@ = '%@'", name, text);
}

void QYShaderInstanceSetValues(QYShaderInstance* instance, void* dictionary) {
    if (instance != nullptr && dictionary != nullptr) KZForeachKeyAndObject(dictionary, setEntry, instance);
}

QYShaderInstance* QYShaderInstanceCopy(QYShaderInstance* instance) {
    if (instance == nullptr) return nullptr;
    // The copy starts with the shader's defaults; source bindings of the same name replace them
    // below.
    QYShaderInstance* copy = QYShaderInstanceInit(KZAlloc(QYShaderInstanceClass(), 0), instance->shader);
    std::vector<CopiedBinding> bindings;
    {
        // The bindings are collected under the source's lock and written after it is released, so
        // the two instance locks are never held together.
        const KZSpinLockGuard guard(&instance->lock);
        KZForeachKeyAndObject(instance->values, collectBinding, &bindings);
    }
    const KZSpinLockGuard guard(&copy->lock);
    for (CopiedBinding& binding : bindings) {
        // A default binding is reused and takes the source's binder, value and encoding.
        if (QYShaderBinding* existing = findBinding(copy, binding.name)) {
            QYShaderBindingSetValue(existing, binding.value);
            existing->binder = binding.binder;
            existing->encoding = binding.encoding;
        } else {
            addBinding(copy, binding.name, binding.binder, binding.value, binding.encoding);
        }
        // Balances the +1 taken in collectBinding.
        KZRelease(binding.value);
        KZRelease(binding.name);
    }
    return copy;
}

void QYShaderInstanceAddParametersToShader(QYShaderInstance* instance) {
    if (instance == nullptr) return;
    const KZSpinLockGuard guard(&instance->lock);
    // Does nothing once a list is compiled or when there is no shader.
    if (instance->compiled != nullptr || instance->shader == nullptr) return;
    QYShader* shader = instance->shader;
    // The instance lock is taken before the GPU lock, the same order Apply uses.
    QYShaderGPULock(shader);
    if (void* key = QYShaderGetVariantKey(shader)) KZForeachKey(key, addParameterForKey, shader);
    KZForeachKeyAndObject(instance->values, addParameterForName, shader);
    QYShaderGPUUnlock(shader);
}

void QYShaderInstanceApply(QYShaderInstance* instance, QYRenderer* renderer) {
    if (instance == nullptr) return;
    const KZSpinLockGuard guard(&instance->lock);
    // In the steady state the list runs in parameter order without touching the shader or its GPU
    // lock.
    if (instance->compiled != nullptr) {
        for (QYShaderBinding* binding = instance->compiled; binding != nullptr; binding = binding->next)
            binding->binder(binding, renderer);
        return;
    }
    if (instance->shader == nullptr) return;
    ListBuild build{instance, renderer, nullptr, false, {}};
    QYShaderGPULock(instance->shader);
    QYShaderForEachParameter(instance->shader, linkParameter, &build);
    QYShaderGPUUnlock(instance->shader);
    // An unresolved parameter drops the list, so each Apply walks the shader again until every
    // parameter resolves. A walk that linked nothing also leaves compiled NULL.
    if (build.unresolved) instance->compiled = nullptr;
}

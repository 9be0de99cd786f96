// Property records, the per-class tables under each class's spin flag, and every read and write
// by name or key path. Objects without a table entry are asked through the Property interface;
// values travel as numbers, structures and strings where the field is not an object.
#include "runtime/KZProperty.h"

#include "runtime/KZArray.h"
#include "runtime/KZBoolean.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEnum.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZInterface.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZNumber.h"
#include "runtime/KZPair.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZStruct.h"
#include "runtime/KZThreadContext.h"

#include <atomic>
#include <cstring>

namespace {

// The lazily made class record that KZPropertyClass hands out; KZGetLazyClass fills it on first
// use.
KZLazyClass propertyClass;
// Installed through KZSetPropertyRequirementEvaluator and read with acquire ordering on every
// object write. While it is NULL, any property that carries a requirement rejects every write,
// because meetsRequirement then answers false.
std::atomic<KZPropertyRequirementEvaluator> requirementEvaluator{nullptr};

// Releases the four references a record owns (name, semantic, requirement, enumeration), storing
// back what KZRelease returns. The hooks, getter and setter are plain function pointers and own
// nothing.
void propertyFinalize(void* object) {
    KZProperty* property = static_cast<KZProperty*>(object);
    property->name = static_cast<KZString*>(KZRelease(property->name));
    property->semantic = static_cast<KZString*>(KZRelease(property->semantic));
    property->requirement = KZRelease(property->requirement);
    property->enumeration = static_cast<KZEnum*>(KZRelease(property->enumeration));
}

// The type sits in bits 24 to 30; the 0x7F mask drops bit 31. For example, 0x05000003 gives type
// 5.
uint32_t typeOf(KZEncoding encoding) {
    return (encoding >> 24) & 0x7F;
}

// With the matrix bit set, the count is the product of two 12-bit fields: bits 12 to 23 holding 3
// and bits 0 to 11 holding 4 give 12 elements. Otherwise the low 24 bits are the count itself.
uint32_t elementCountOf(KZEncoding encoding) {
    if ((encoding & KZEncodingMatrixBit) != 0) return ((encoding >> 12) & 0xFFF) * (encoding & 0xFFF);
    return encoding & 0xFFFFFF;
}

bool isObjectProperty(const KZProperty* property) {
    return typeOf(property->encoding) == KZEncodingTypeObject;
}

bool isReadOnly(const KZProperty* property) {
    return (property->attributes & KZPropertyReadOnly) != 0;
}

// A raw byte offset from the object's start; nothing here checks it against the instance size.
void* fieldOf(void* object, const KZProperty* property) {
    return static_cast<char*>(object) + property->offset;
}

// Every hook is optional, so each call site goes through here instead of testing for NULL itself.
void callHook(KZPropertyHook hook, void* object, KZProperty* property) {
    if (hook != nullptr) hook(object, property);
}

// A class object stands for itself; anything else for its class.
KZClass* classOf(void* object) {
    // The class and root-class tests let both an instance and its class object reach the same
    // property table.
    KZClass* cls = KZGetClass(object);
    if (cls == KZClassClass() || cls == KZRootClass()) return static_cast<KZClass*>(object);
    return cls;
}

// Holds the class's spin flag only for the hash lookup. The record comes back without a retain,
// and only this class's table is searched. A NULL object or name finds nothing.
KZProperty* lookUp(void* object, KZString* name) {
    if (object == nullptr || name == nullptr) return nullptr;
    KZClass* cls = classOf(object);
    const KZSpinLockGuard guard(&cls->lock);
    return static_cast<KZProperty*>(
        KZHashTableGetObject(static_cast<KZHashTable*>(cls->propertyTable), name));
}

// The fallback for objects whose class table has no entry for the name. NULL when the object does
// not answer the Property selector.
KZPropertyInterface* propertyInterfaceOf(void* object) {
    KZInterface* interface = nullptr;
    if (!KZQueryInterface(object, KZSelector_Property(), &interface)) return nullptr;
    return reinterpret_cast<KZPropertyInterface*>(interface);
}

void warnNotDefined(void* object, KZString* name) {
    KZWarning("KZProperty: Property '%@' is not defined for class '%@'.", name, KZGetClassName(object));
}

void warnNotReadWrite(const KZProperty* property) {
    KZWarning("KZProperty: Property '%@' is not read-write.", property->name);
}

// A property without a semantic accepts any semantic. Otherwise the strings must be equal, and a
// mismatch warns and fails.
bool semanticFits(const KZProperty* property, KZString* semantic) {
    if (property->semantic == nullptr || KZStringEqualToString(property->semantic, semantic)) return true;
    KZWarning("KZProperty: Semantic '%@' does not meet the semantic requirement '%@' of property '%@'.",
              semantic, property->semantic, property->name);
    return false;
}

// Copies the name and semantic. The requirement and enumeration are left NULL for the caller to
// fill. The caller holds the single reference returned by KZInit.
KZProperty* newProperty(KZString* name, KZString* semantic, uint32_t attributes, uint64_t offset,
                        KZEncoding encoding, KZPropertyGetter getter, KZPropertySetter setter,
                        KZPropertyHook willRead, KZPropertyHook didRead, KZPropertyHook willWrite,
                        KZPropertyDidWrite didWrite) {
    KZProperty* property = static_cast<KZProperty*>(KZInit(KZAlloc(KZPropertyClass(), 0)));
    property->name = static_cast<KZString*>(KZCopy(name));
    property->semantic = static_cast<KZString*>(KZCopy(semantic));
    property->encoding = encoding;
    property->attributes = attributes;
    property->offset = offset;
    property->getter = getter;
    property->setter = setter;
    property->willRead = willRead;
    property->didRead = didRead;
    property->willWrite = willWrite;
    property->didWrite = didWrite;
    return property;
}

// Installs the record under its own name, then drops the reference that newProperty returned.
void installAndRelease(KZClass* cls, KZProperty* property) {
    KZInstallProperty(cls, property->name, property);
    KZRelease(property);
}

// A property without a requirement takes any value, NULL included. With a requirement, the
// installed evaluator decides, and there is no evaluator the answer is false.
bool meetsRequirement(const KZProperty* property, void* value) {
    if (property->requirement == nullptr) return true;
    const KZPropertyRequirementEvaluator evaluator = requirementEvaluator.load(std::memory_order_acquire);
    return evaluator != nullptr && evaluator(property->requirement, value);
}

// The write itself; stored tells whether anything was written, which the did-write result
// (0 without the hook for object fields) does not.
int64_t writeObject(void* object, KZProperty* property, void* value, bool* stored) {
    *stored = false;
    // NonNull is tested before the requirement, so a NULL value on a NonNull property never
    // reaches the evaluator.
    if (value == nullptr && (property->attributes & KZPropertyNonNull) != 0) {
        KZWarning("KZProperty: Property '%@' cannot be set to NULL.", property->name);
        return 0;
    }
    // The requirement is checked against every value, NULL included when the property allows NULL,
    // and it applies on every path: setter, object field and converted field.
    if (!meetsRequirement(property, value)) {
        KZWarning("KZProperty: '%@' does not meet the requirements ('%@') for property '%@'.",
                  KZGetClassName(value), KZGetDescription(property->requirement), property->name);
        return 0;
    }
    // A custom setter takes the value as given. willWrite runs here, and didWrite runs at the end,
    // whose result becomes the return value.
    if (property->setter != nullptr) {
        callHook(property->willWrite, object, property);
        property->setter(object, property, value);
    } else if (isObjectProperty(property)) {
        callHook(property->willWrite, object, property);
        void* newValue;
        // Copy wins over Weak when both attributes are set; with neither, the value is strongly
        // retained.
        if ((property->attributes & KZPropertyCopy) != 0)
            newValue = KZCopy(value);
        else if ((property->attributes & KZPropertyWeak) != 0)
            newValue = KZRetainWeak(value);
        else
            newValue = KZRetain(value);
        void** field = static_cast<void**>(fieldOf(object, property));
        void* previous = *field;
        *field = newValue;
        KZRelease(previous);
    } else {
        // Non-object fields try three conversions in order: enum name, number, then structure. The
        // first one that reports a nonzero count is taken.
        void* field = fieldOf(object, property);
        const size_t fieldSize = KZEncodingGetSize(property->encoding);
        int64_t result = 0;
        // Each conversion is bracketed by the write hooks whether it succeeds or not.
        auto tryConversion = [&](auto convert) -> bool {
            callHook(property->willWrite, object, property);
            const int64_t written = convert();
            const int64_t hooked =
                property->didWrite != nullptr ? property->didWrite(object, property) : written;
            // A zero count means nothing was converted into the field, so the next conversion gets
            // its turn.
            if (written == 0) return false;
            *stored = true;
            // The result is didWrite's answer when that hook exists, and otherwise the converted
            // count itself.
            result = hooked;
            return true;
        };
        // Strings convert only for properties with an enumeration. The name becomes a number
        // through KZEnumFromString, is narrowed to int32 and is then converted into the field's
        // encoding.
        if (KZIsKindOfClass(value, KZStringClass()) && property->enumeration != nullptr &&
            tryConversion([&]() -> int64_t {
                const int32_t number = static_cast<int32_t>(
                    KZEnumFromString(property->enumeration, static_cast<KZString*>(value)));
                return KZNumberConvert(&number, KZEncode(KZEncodingTypeInt32, 1), field, property->encoding);
            }))
            return result;
        // A number is cast into the field's own encoding. The count it returns decides success.
        if (KZIsKindOfClass(value, KZNumberClass()) && tryConversion([&]() -> int64_t {
                return KZNumberCastValue(static_cast<KZNumber*>(value), field, property->encoding);
            }))
            return result;
        // A structure is copied into the field using the property's semantic and the field's byte
        // size. A zero size means it did not fit.
        if (KZIsKindOfClass(value, KZStructClass()) && tryConversion([&]() -> int64_t {
                return static_cast<int64_t>(
                    KZStructGetValue(static_cast<KZStruct*>(value), property->semantic, field, fieldSize));
            }))
            return result;
        // Reached when the value's class matched none of the three conversions, or every matching
        // conversion wrote nothing.
        KZWarning("KZProperty: No available conversion for property '%@' from %@.", property->name,
                  KZGetClassName(value));
        return 0;
    }
    *stored = true;
    // Without a didWrite hook this path returns 0 even after a successful write, which is why
    // callers that need to know whether anything was written read stored instead.
    return property->didWrite != nullptr ? property->didWrite(object, property) : 0;
}

// A value read as an object, put into a numeric buffer: NULL reads as zeros.
uint32_t numbersFromObject(void* value, void* buffer, KZEncoding encoding) {
    if (value == nullptr) {
        std::memset(buffer, 0, KZEncodingGetSize(encoding));
        return elementCountOf(encoding);
    }
    if (KZIsKindOfClass(value, KZNumberClass()))
        return KZNumberCastValue(static_cast<KZNumber*>(value), buffer, encoding);
    return 0;
}

// A value read as an object, put into a structure buffer: NULL reads as zeros; 0 when it does
// not fit.
size_t structFromObject(void* value, KZString* semantic, void* buffer, size_t size) {
    if (value == nullptr) {
        std::memset(buffer, 0, size);
        return size;
    }
    if (KZIsKindOfClass(value, KZStructClass()))
        return KZStructGetValue(static_cast<KZStruct*>(value), semantic, buffer, size);
    return 0;
}

// Returns an owned reference; each caller releases it after handing it on.
void* newStruct(KZString* semantic, const void* bytes, size_t size) {
    return KZStructInit(KZAlloc(KZStructClass(), 0), semantic, bytes, size);
}

// Used only in warnings, so a NULL object still prints a class name.
KZString* classNameOrNull(void* object) {
    return object != nullptr ? KZGetClassName(object) : KZStringGetConstantString("null", true);
}

} // namespace

// Made once through the lazy holder; propertyFinalize releases each record's owned references.
KZClass* KZPropertyClass() {
    static const KZClassDefinition definition{"KZProperty",     KZObjectClass, sizeof(KZProperty), 0, nullptr,
                                              propertyFinalize, nullptr};
    return KZGetLazyClass(&propertyClass, definition);
}

// Returns the evaluator it replaces. The atomic exchange means a concurrent write sees either the
// old evaluator or the new one.
KZPropertyRequirementEvaluator KZSetPropertyRequirementEvaluator(KZPropertyRequirementEvaluator evaluator) {
    return requirementEvaluator.exchange(evaluator, std::memory_order_acq_rel);
}

// The encoding is stored exactly as passed; it is not checked against the field. A NULL class or
// name installs nothing.
void KZInstallNumericalProperty(KZClass* cls, KZString* name, KZString* semantic, uint32_t attributes,
                                uint64_t offset, KZEncoding encoding, KZPropertyGetter getter,
                                KZPropertySetter setter, KZPropertyHook willRead, KZPropertyHook didRead,
                                KZPropertyHook willWrite, KZPropertyDidWrite didWrite) {
    if (cls == nullptr || name == nullptr) return;
    installAndRelease(cls, newProperty(name, semantic, attributes, offset, encoding, getter, setter, willRead,
                                       didRead, willWrite, didWrite));
}

// The enumeration is retained rather than copied, while an object property's requirement is
// copied.
void KZInstallEnumProperty(KZClass* cls, KZString* name, KZString* semantic, uint32_t attributes,
                           uint64_t offset, KZEncoding encoding, KZEnum* enumeration, KZPropertyGetter getter,
                           KZPropertySetter setter, KZPropertyHook willRead, KZPropertyHook didRead,
                           KZPropertyHook willWrite, KZPropertyDidWrite didWrite) {
    if (cls == nullptr || name == nullptr) return;
    KZProperty* property = newProperty(name, semantic, attributes, offset, encoding, getter, setter, willRead,
                                       didRead, willWrite, didWrite);
    property->enumeration = static_cast<KZEnum*>(KZRetain(enumeration));
    installAndRelease(cls, property);
}

// The encoding is always a single object, whatever the field holds.
void KZInstallObjectProperty(KZClass* cls, KZString* name, KZString* semantic, uint32_t attributes,
                             uint64_t offset, void* requirement, KZPropertyGetter getter,
                             KZPropertySetter setter, KZPropertyHook willRead, KZPropertyHook didRead,
                             KZPropertyHook willWrite, KZPropertyDidWrite didWrite) {
    if (cls == nullptr || name == nullptr) return;
    KZProperty* property = newProperty(name, semantic, attributes, offset, KZEncode(KZEncodingTypeObject, 1),
                                       getter, setter, willRead, didRead, willWrite, didWrite);
    property->requirement = KZCopy(requirement);
    installAndRelease(cls, property);
}

// The size is masked to 24 bits before encoding: 0x1000010 becomes 0x10.
void KZInstallStructProperty(KZClass* cls, KZString* name, KZString* semantic, uint32_t attributes,
                             uint64_t offset, uint32_t size, KZPropertyGetter getter, KZPropertySetter setter,
                             KZPropertyHook willRead, KZPropertyHook didRead, KZPropertyHook willWrite,
                             KZPropertyDidWrite didWrite) {
    if (cls == nullptr || name == nullptr) return;
    installAndRelease(cls, newProperty(name, semantic, attributes, offset,
                                       KZEncode(KZEncodingTypeBinary, size & 0xFFFFFF), getter, setter,
                                       willRead, didRead, willWrite, didWrite));
}

// The table is created on the first install, under the same flag that guards the insert, so two
// first installs cannot each make one.
void KZInstallProperty(KZClass* cls, KZString* name, KZProperty* property) {
    if (cls == nullptr || name == nullptr) return;
    // The table's class is made before the flag is taken: making it copies a class's table.
    KZClass* tableClass = KZMutableHashTableClass();
    const KZSpinLockGuard guard(&cls->lock);
    if (cls->propertyTable == nullptr) cls->propertyTable = KZInit(KZAlloc(tableClass, 0));
    KZHashTableInsertObject(static_cast<KZHashTable*>(cls->propertyTable), name, property, KZInsertAlways);
}

// Answers whatever lookUp finds: a borrowed record, or NULL for a NULL object, a NULL name or an
// unknown name.
KZProperty* KZGetPropertyDefinition(void* classOrObject, KZString* name) {
    return lookUp(classOrObject, name);
}

// The array class is made before the flag is taken, as in KZInstallProperty. The array is built
// from the table while the flag is held. A class without a table yields an empty array, not NULL.
void* KZGetAllProperties(void* classOrObject) {
    if (classOrObject == nullptr) return nullptr;
    KZClass* cls = classOf(classOrObject);
    KZClass* listClass = KZMutableArrayClass();
    const KZSpinLockGuard guard(&cls->lock);
    void* list = cls->propertyTable != nullptr
                     ? KZArrayInitWithCollection(KZAlloc(listClass, 0), cls->propertyTable)
                     : KZInit(KZAlloc(listClass, 0));
    return KZAutorelease(list);
}

// The caller owns the mutable copy. The result is NULL both for a NULL class and for a class that
// has no table yet.
void* KZCopyPropertyTable(KZClass* cls) {
    if (cls == nullptr) return nullptr;
    const KZSpinLockGuard guard(&cls->lock);
    return cls->propertyTable != nullptr ? KZMutableCopy(cls->propertyTable) : nullptr;
}

// Cases are tried in order: custom getter, object field, enumeration, number, then structure with
// a semantic. The getter's result is returned as the getter gave it; every other value is
// autoreleased.
void* KZGetPropertyObject(void* object, KZProperty* property) {
    if (object == nullptr || property == nullptr) return nullptr;
    if (property->getter != nullptr) {
        callHook(property->willRead, object, property);
        void* value = property->getter(object, property);
        callHook(property->didRead, object, property);
        return value;
    }
    void* field = fieldOf(object, property);
    // Weak fields hold a weak reference that is resolved on read; strong fields are retained so
    // that the autorelease below balances.
    if (isObjectProperty(property)) {
        callHook(property->willRead, object, property);
        void* stored = *static_cast<void**>(field);
        void* value = (property->attributes & KZPropertyWeak) != 0
                          ? KZResolveWeak(static_cast<KZMetadata*>(stored))
                          : KZRetain(stored);
        callHook(property->didRead, object, property);
        return KZAutorelease(value);
    }
    // The field is converted to int32 and then named through the enumeration. A failed conversion
    // returns NULL after both hooks have run.
    if (property->enumeration != nullptr) {
        callHook(property->willRead, object, property);
        int32_t number = 0;
        const uint32_t converted =
            KZNumberConvert(field, property->encoding, &number, KZEncode(KZEncodingTypeInt32, 1));
        callHook(property->didRead, object, property);
        return converted != 0 ? KZStringFromEnum(property->enumeration, number) : nullptr;
    }
    if (KZEncodingIsNumber(property->encoding)) {
        callHook(property->willRead, object, property);
        void* value = KZNumberInit(KZAlloc(KZNumberClass(), 0), field, property->encoding);
        callHook(property->didRead, object, property);
        return KZAutorelease(value);
    }
    // A binary field without a semantic cannot become a structure object. It warns without calling
    // either read hook.
    if (property->semantic == nullptr) {
        KZWarning("KZProperty: No available conversion for property '%@' to object.", property->name);
        return nullptr;
    }
    callHook(property->willRead, object, property);
    void* value = newStruct(property->semantic, field, KZEncodingGetSize(property->encoding));
    callHook(property->didRead, object, property);
    return KZAutorelease(value);
}

// There is no read-only check here; KZSetProperty does that before calling writeObject. The result
// is writeObject's didWrite answer, not whether a write happened.
int64_t KZSetPropertyObject(void* object, KZProperty* property, void* value) {
    if (object == nullptr || property == nullptr) return 0;
    bool stored = false;
    return writeObject(object, property, value, &stored);
}

// The class table comes first, then the Property interface. The warning is printed only when warn
// is set.
void* KZGetProperty(void* object, KZString* name, bool warn) {
    if (object == nullptr || name == nullptr) return nullptr;
    if (KZProperty* property = lookUp(object, name)) return KZGetPropertyObject(object, property);
    if (KZPropertyInterface* interface = propertyInterfaceOf(object))
        return interface->getProperty(object, name);
    if (warn) warnNotDefined(object, name);
    return nullptr;
}

// Returns whether a write happened, not the didWrite result. Read-only properties are refused
// before any hook runs.
bool KZSetProperty(void* object, KZString* name, void* value, bool warn) {
    if (object == nullptr || name == nullptr) return false;
    if (KZProperty* property = lookUp(object, name)) {
        if (isReadOnly(property)) {
            warnNotReadWrite(property);
            return false;
        }
        bool stored = false;
        writeObject(object, property, value, &stored);
        return stored;
    }
    KZPropertyInterface* interface = propertyInterfaceOf(object);
    if (interface != nullptr && interface->setProperty(object, name, value)) return true;
    if (warn) warnNotDefined(object, name);
    return false;
}

// Getter-backed and object properties are read as objects and then converted. Plain fields are
// converted straight from memory between the read hooks. An unknown name always warns.
uint32_t KZGetNumericalProperty(void* object, KZString* name, void* buffer, KZEncoding encoding) {
    if (object == nullptr || name == nullptr || buffer == nullptr) return 0;
    uint32_t count;
    if (KZProperty* property = lookUp(object, name)) {
        if (property->getter != nullptr || isObjectProperty(property)) {
            count = numbersFromObject(KZGetPropertyObject(object, property), buffer, encoding);
        } else {
            callHook(property->willRead, object, property);
            count = KZNumberConvert(fieldOf(object, property), property->encoding, buffer, encoding);
            callHook(property->didRead, object, property);
        }
    } else if (KZPropertyInterface* interface = propertyInterfaceOf(object)) {
        count = numbersFromObject(interface->getProperty(object, name), buffer, encoding);
    } else {
        warnNotDefined(object, name);
        return 0;
    }
    // A zero count from any route, including a non-number object, warns with the wanted type and
    // element count.
    if (count == 0)
        KZWarning("KZProperty: No available conversion for property '%@' to %s[%d].", name,
                  KZEncodingGetTypeName(encoding), static_cast<int>(elementCountOf(encoding)));
    return count;
}

// Values headed for the interface, a setter or an object field travel as a temporary number, which
// is released after use. The interface's answer is ignored.
void KZSetNumericalProperty(void* object, KZString* name, const void* values, KZEncoding encoding) {
    if (object == nullptr || name == nullptr || values == nullptr) return;
    KZProperty* property = lookUp(object, name);
    if (property == nullptr) {
        KZPropertyInterface* interface = propertyInterfaceOf(object);
        if (interface == nullptr) {
            warnNotDefined(object, name);
            return;
        }
        void* number = KZNumberInit(KZAlloc(KZNumberClass(), 0), values, encoding);
        interface->setProperty(object, name, number);
        KZRelease(number);
        return;
    }
    if (isReadOnly(property)) {
        warnNotReadWrite(property);
        return;
    }
    if (property->setter != nullptr || isObjectProperty(property)) {
        void* number = KZNumberInit(KZAlloc(KZNumberClass(), 0), values, encoding);
        KZSetPropertyObject(object, property, number);
        KZRelease(number);
        return;
    }
    // On a plain field the hooks run even when the conversion writes nothing, and didWrite's
    // result is discarded.
    callHook(property->willWrite, object, property);
    const uint32_t count = KZNumberConvert(values, encoding, fieldOf(object, property), property->encoding);
    if (property->didWrite != nullptr) property->didWrite(object, property);
    if (count == 0)
        KZWarning("KZProperty: No available conversion for property '%@' from %s[%d].", name,
                  KZEncodingGetTypeName(encoding), static_cast<int>(elementCountOf(encoding)));
}

// The semantic must match before any copy. Getter-backed and object properties go through a
// structure object first. If that fails, the code falls through to the raw-copy test, which an
// object field never passes.
size_t KZGetStructProperty(void* object, KZString* name, KZString* semantic, void* buffer, size_t size) {
    if (object == nullptr || name == nullptr || buffer == nullptr) return 0;
    KZProperty* property = lookUp(object, name);
    if (property == nullptr) {
        KZPropertyInterface* interface = propertyInterfaceOf(object);
        if (interface == nullptr) {
            warnNotDefined(object, name);
            return 0;
        }
        const size_t copied = structFromObject(interface->getProperty(object, name), semantic, buffer, size);
        if (copied == 0)
            KZWarning("KZProperty: No available conversion for property '%@' to structure (%@).", name,
                      semantic);
        return copied;
    }
    if (!semanticFits(property, semantic)) return 0;
    if (property->getter != nullptr || isObjectProperty(property)) {
        const size_t copied = structFromObject(KZGetPropertyObject(object, property), semantic, buffer, size);
        if (copied != 0) return copied;
    }
    // A raw copy needs a binary field whose size equals the buffer size exactly; any other size
    // warns.
    if (typeOf(property->encoding) != KZEncodingTypeBinary || KZEncodingGetSize(property->encoding) != size) {
        KZWarning("KZProperty: No available conversion for property '%@' to structure (%@).", name, semantic);
        return 0;
    }
    callHook(property->willRead, object, property);
    std::memcpy(buffer, fieldOf(object, property), size);
    callHook(property->didRead, object, property);
    return size;
}

// Mirrors KZGetStructProperty. The interface, setter and object paths receive a temporary
// structure object, and plain binary fields are copied byte for byte after the same exact size
// test.
void KZSetStructProperty(void* object, KZString* name, KZString* semantic, const void* bytes, size_t size) {
    if (object == nullptr || name == nullptr || bytes == nullptr) return;
    KZProperty* property = lookUp(object, name);
    if (property == nullptr) {
        KZPropertyInterface* interface = propertyInterfaceOf(object);
        if (interface == nullptr) {
            warnNotDefined(object, name);
            return;
        }
        void* value = newStruct(semantic, bytes, size);
        interface->setProperty(object, name, value);
        KZRelease(value);
        return;
    }
    if (isReadOnly(property)) {
        warnNotReadWrite(property);
        return;
    }
    if (!semanticFits(property, semantic)) return;
    if (property->setter != nullptr || isObjectProperty(property)) {
        void* value = newStruct(semantic, bytes, size);
        KZSetPropertyObject(object, property, value);
        KZRelease(value);
        return;
    }
    if (typeOf(property->encoding) != KZEncodingTypeBinary || KZEncodingGetSize(property->encoding) != size) {
        KZWarning("KZProperty: No available conversion for property '%@' from structure (%@).", name,
                  semantic);
        return;
    }
    callHook(property->willWrite, object, property);
    std::memcpy(fieldOf(object, property), bytes, size);
    if (property->didWrite != nullptr) property->didWrite(object, property);
}

// The boolean singletons are compared by identity before falling back to KZGetBool. NULL and
// unknown names read false, with warnings on.
bool KZGetBoolProperty(void* object, KZString* name) {
    void* value = KZGetProperty(object, name, true);
    if (value == nullptr || value == KZFalse()) return false;
    if (value == KZTrue()) return true;
    return KZGetBool(value);
}

// A failed read and a stored 0 both return 0; the count is what tells them apart, and it is not
// passed on.
int32_t KZGetEnumProperty(void* object, KZString* name) {
    int32_t value = 0;
    return KZGetNumericalProperty(object, name, &value, KZEncode(KZEncodingTypeInt32, 1)) != 0 ? value : 0;
}

// Read as one int64. A failed conversion returns 0 rather than whatever the buffer holds.
int64_t KZGetIntegerProperty(void* object, KZString* name) {
    int64_t value = 0;
    return KZGetNumericalProperty(object, name, &value, KZEncode(KZEncodingTypeInt64, 1)) != 0 ? value : 0;
}

// Read as one double, again 0 on failure.
double KZGetFloatProperty(void* object, KZString* name) {
    double value = 0;
    return KZGetNumericalProperty(object, name, &value, KZEncode(KZEncodingTypeDouble, 1)) != 0 ? value : 0;
}

// Writes the boolean singleton through KZSetProperty with warnings on, and returns whether
// anything was stored.
bool KZSetBoolProperty(void* object, KZString* name, bool value) {
    return KZSetProperty(object, name, value ? KZTrue() : KZFalse(), true);
}

// Each numeric setter wraps its argument as a one-element encoding and returns nothing, so callers
// cannot see a failure.
void KZSetEnumProperty(void* object, KZString* name, int32_t value) {
    KZSetNumericalProperty(object, name, &value, KZEncode(KZEncodingTypeInt32, 1));
}

void KZSetIntegerProperty(void* object, KZString* name, int64_t value) {
    KZSetNumericalProperty(object, name, &value, KZEncode(KZEncodingTypeInt64, 1));
}

void KZSetFloatProperty(void* object, KZString* name, double value) {
    KZSetNumericalProperty(object, name, &value, KZEncode(KZEncodingTypeDouble, 1));
}

// Walks the path one segment at a time, for example an object A with path "b.c". "b.c" is first
// tried whole on A. If A does not hold it, A becomes A.b and the path becomes "c". The result is
// the last object reached with the remaining name, autoreleased.
bool KZResolveKeyPath(void* object, KZString* path, void** outObject, KZString** outName) {
    KZString* dot = KZStringGetConstantString(".", true);
    while (object != nullptr && path != nullptr) {
        // The whole remaining path first: names may hold dots themselves.
        if (KZProperty* property = lookUp(object, path)) {
            // The whole path counts as found only when its value is non-NULL; a NULL value is
            // treated like a missing name, and the path is split. The probe read runs any getter
            // and read hooks once more before the caller's own read.
            if (KZGetPropertyObject(object, property) != nullptr) break;
        } else if (KZPropertyInterface* interface = propertyInterfaceOf(object)) {
            if (interface->getProperty(object, path) != nullptr) break;
        } else {
            // An object with neither a table entry nor an interface warns here for the whole
            // remaining path, before it is split, regardless of the caller's warn flag.
            warnNotDefined(object, path);
        }
        KZPair* split = KZStringSplitOnce(path, dot);
        KZString* rest = static_cast<KZString*>(KZPairGetSecondObject(split));
        // Once no dot is left, the final segment is the name, even when it is undefined on the
        // holder.
        if (rest == nullptr) break;
        // An intermediate value of NULL ends the loop, and the resolve fails.
        object = KZGetProperty(object, static_cast<KZString*>(KZPairGetFirstObject(split)), true);
        path = rest;
    }
    if (object == nullptr || path == nullptr) return false;
    if (outObject != nullptr) *outObject = object;
    if (outName != nullptr) *outName = static_cast<KZString*>(KZAutorelease(KZRetain(path)));
    return true;
}

// The warn flag covers both the read and the failure to resolve, but warnings printed inside
// KZResolveKeyPath still appear.
void* KZGetPropertyForKeyPath(void* object, KZString* path, bool warn) {
    void* holder = nullptr;
    KZString* name = nullptr;
    if (KZResolveKeyPath(object, path, &holder, &name)) return KZGetProperty(holder, name, warn);
    if (warn)
        KZWarning("KZProperty: Failed to resolve property key path '%@' class '%@'.", path,
                  classNameOrNull(object));
    return nullptr;
}

// Returns whether the final write stored anything, or false when the path does not resolve.
bool KZSetPropertyForKeyPath(void* object, KZString* path, void* value, bool warn) {
    void* holder = nullptr;
    KZString* name = nullptr;
    if (KZResolveKeyPath(object, path, &holder, &name)) return KZSetProperty(holder, name, value, warn);
    if (warn)
        KZWarning("KZProperty: Failed to resolve property key path '%@' class '%@'.", path,
                  classNameOrNull(object));
    return false;
}

// An unresolved path returns 0 silently. A resolved one warns as KZGetNumericalProperty does.
uint32_t KZGetNumericalPropertyForKeyPath(void* object, KZString* path, void* buffer, KZEncoding encoding) {
    void* holder = nullptr;
    KZString* name = nullptr;
    if (!KZResolveKeyPath(object, path, &holder, &name)) return 0;
    return KZGetNumericalProperty(holder, name, buffer, encoding);
}

// An unresolved path does nothing and prints no warning of its own.
void KZSetNumericalPropertyForKeyPath(void* object, KZString* path, const void* values, KZEncoding encoding) {
    void* holder = nullptr;
    KZString* name = nullptr;
    if (KZResolveKeyPath(object, path, &holder, &name))
        KZSetNumericalProperty(holder, name, values, encoding);
}

// Resolves the holder and then applies the same semantic and size rules as KZGetStructProperty; an
// unresolved path gives 0.
size_t KZGetStructPropertyForKeyPath(void* object, KZString* path, KZString* semantic, void* buffer,
                                     size_t size) {
    void* holder = nullptr;
    KZString* name = nullptr;
    if (!KZResolveKeyPath(object, path, &holder, &name)) return 0;
    return KZGetStructProperty(holder, name, semantic, buffer, size);
}

// Silent when the path does not resolve; otherwise it behaves as KZSetStructProperty.
void KZSetStructPropertyForKeyPath(void* object, KZString* path, KZString* semantic, const void* bytes,
                                   size_t size) {
    void* holder = nullptr;
    KZString* name = nullptr;
    if (KZResolveKeyPath(object, path, &holder, &name))
        KZSetStructProperty(holder, name, semantic, bytes, size);
}

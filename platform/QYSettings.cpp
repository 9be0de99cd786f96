// The settings store: its class with the Property interface, schema merging, the validating set
// with its table of types, typed getters and setters, change records with undo, and the JSON
// settings file's load and save.
#include "platform/QYSettings.h"

#include "platform/QYColor.h"
#include "platform/QYConversion.h"
#include "platform/QYDebugMenu.h"
#include "platform/QYReport.h"
#include "platform/QYVector.h"
#include "runtime/KZBoolean.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZFile.h"
#include "runtime/KZJSON.h"
#include "runtime/KZLock.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZPair.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Reads look in values first and then in defaults, so a key that has a schema default reads
// without ever being set.
struct QYSettings {
    KZObject header;
    KZReadWriteLock* lock; // shared for reads, exclusive for every change
    void* schema;          // mutable dictionary: key to schema entry
    void* values;          // mutable dictionary: key to the value explicitly set
    void* defaults;        // mutable dictionary: key to the entry's "defaultValue", fixed once
    void* changes;         // mutable list of KZPair (key, value replaced or NULL), oldest first
    bool recordChanges;    // whether the validating set appends a change record
};

namespace {

// Filled on first call of QYSettingsClass.
KZLazyClass settingsClass;

// Declared ahead because applyMember and itemChanged use it before its definition.
void validatingSet(QYSettings* settings, void* key, void* value);

// The options the schema and settings files are read and written with.
constexpr uint32_t readOptions = KZJSONNumberVectors | KZJSONVectorsAs32Bit;
// Sorted keys and pretty printing keep a saved file's layout stable from one save to the next.
constexpr uint32_t writeOptions = KZJSONPrettyPrint | KZJSONSortedKeys | KZJSONNumberVectors;

KZString* constant(const char* text) {
    return KZStringGetConstantString(text, true);
}

// These type checks answer false for NULL, so callers can pass lookups that found nothing.
bool isDictionary(void* object) {
    return object != nullptr && KZQueryInterface(object, KZSelector_Dictionary(), nullptr);
}

bool isList(void* object) {
    return object != nullptr && KZQueryInterface(object, KZSelector_List(), nullptr);
}

bool isConvertible(void* object) {
    return object != nullptr && KZQueryInterface(object, KZSelector_Conversion(), nullptr);
}

bool isString(void* object) {
    return object != nullptr && KZIsKindOfClass(object, KZStringClass());
}

// A member of a schema entry; an entry that is not an object has none, so its key is valid and
// its values go unchecked.
void* entryMember(void* entry, const char* name) {
    return isDictionary(entry) ? KZDictionaryGetObject(entry, constant(name)) : nullptr;
}

bool entryTypeIs(void* entry, const char* type) {
    void* text = entryMember(entry, "type");
    // The type is compared exactly and case-sensitively. A missing or non-string "type" matches no
    // name, so validate passes the value through unchanged.
    return isString(text) && std::strcmp(KZStringGetCStringPtr(static_cast<KZString*>(text)), type) == 0;
}

// Values that cannot be converted read as 0 or false rather than ending the process.
int64_t int64Of(void* object) {
    return isConvertible(object) ? KZGetInt64(object) : 0;
}

double doubleOf(void* object) {
    return isConvertible(object) ? KZGetDouble(object) : 0;
}

bool boolOf(void* object) {
    // The shared true and false objects are matched by identity first. Anything else must support
    // conversion.
    if (object == KZTrue() || object == KZFalse()) return object == KZTrue();
    return isConvertible(object) && KZGetBool(object);
}

KZNumber* asNumber(void* object) {
    return object != nullptr && KZIsKindOfClass(object, KZNumberClass()) ? static_cast<KZNumber*>(object)
                                                                         : nullptr;
}

uint32_t elementCount(const KZNumber* number) {
    const KZEncoding encoding = KZNumberGetEncoding(number);
    // For a matrix encoding the count is rows times columns, taken from two 12-bit fields: 3 and 4
    // there give 12 elements. Other encodings keep their count in the low 24 bits.
    if ((encoding & KZEncodingMatrixBit) != 0) return ((encoding >> 12) & 0xFFF) * (encoding & 0xFFF);
    return encoding & 0xFFFFFF;
}

// Holds the store's lock, shared or exclusive, for the guard's scope.
class SettingsHold {
public:
    SettingsHold(QYSettings* settings, bool exclusive) : lock_(settings->lock) {
        KZReadWriteLockLock(lock_, exclusive);
    }
    ~SettingsHold() { KZReadWriteLockUnlock(lock_); }
    SettingsHold(const SettingsHold&) = delete;
    SettingsHold& operator=(const SettingsHold&) = delete;

private:
    KZReadWriteLock* lock_;
};

// A bound applies to an integer value only when present (and readable as a number).
void* clampInteger(void* entry, KZNumber* value) {
    const int64_t v = KZNumberGetInt64(value);
    void* minimum = entryMember(entry, "minValue");
    void* maximum = entryMember(entry, "maxValue");
    if (isConvertible(minimum) && v < KZGetInt64(minimum)) return minimum;
    if (isConvertible(maximum) && v > KZGetInt64(maximum)) return maximum;
    return value;
}

// The same rule as the integer clamp, compared as doubles, so an integer bound also limits a real
// value.
void* clampReal(void* entry, KZNumber* value) {
    const double v = KZNumberGetDouble(value);
    void* minimum = entryMember(entry, "minValue");
    void* maximum = entryMember(entry, "maxValue");
    if (isConvertible(minimum) && v < KZGetDouble(minimum)) return minimum;
    if (isConvertible(maximum) && v > KZGetDouble(maximum)) return maximum;
    return value;
}

bool isColorValue(void* value) {
    // A number passes with at most four components, and a string passes only when QYColor4Parse
    // accepts it. Any other kind of object is stored unchecked.
    if (KZNumber* number = asNumber(value)) return elementCount(number) <= 4;
    if (isString(value))
        return QYColor4Parse(nullptr, KZStringGetCStringPtr(static_cast<KZString*>(value)), nullptr);
    return true;
}

// The value to store for a value the entry's type accepts (adjusted to its bounds), or NULL when
// the type refuses it.
void* validate(void* entry, void* value) {
    KZNumber* number = asNumber(value);
    if (entryTypeIs(entry, "string")) return isString(value) ? value : nullptr;
    if (entryTypeIs(entry, "boolean")) {
        if (KZIsKindOfClass(value, KZBooleanClass())) return value;
        // Something that cannot be read as true or false is refused rather than guessed.
        if (!isConvertible(value)) return nullptr;
        return KZGetBool(value) ? KZTrue() : KZFalse();
    }
    if (entryTypeIs(entry, "integer")) {
        // An integer setting refuses a real number such as 1.5 rather than truncating it, and it
        // refuses vectors.
        if (number == nullptr || elementCount(number) != 1 ||
            !KZEncodingIsInteger(KZNumberGetEncoding(number)))
            return nullptr;
        return clampInteger(entry, number);
    }
    if (entryTypeIs(entry, "real")) {
        // Any single-component number passes for a real setting, whether its encoding is integer
        // or real.
        if (number == nullptr || elementCount(number) != 1) return nullptr;
        return clampReal(entry, number);
    }
    if (entryTypeIs(entry, "enum")) {
        void* allowed = entryMember(entry, "allowedValues");
        // An enum value must be a member of a list-valued "allowedValues". Without such a list
        // every value is refused.
        return isList(allowed) && KZListContainsObject(allowed, value) ? value : nullptr;
    }
    if (entryTypeIs(entry, "color")) return isColorValue(value) ? value : nullptr;
    const char* vectors[] = {"Vector2", "Vector3", "Vector4"};
    // "Vector2" to "Vector4" require exactly two to four components. For i = 1, "Vector3" needs 3.
    for (uint32_t i = 0; i < 3; i++) {
        if (entryTypeIs(entry, vectors[i]))
            return number != nullptr && elementCount(number) == i + 2 ? value : nullptr;
    }
    // Types not named above, or entries without a type, accept any value.
    return value;
}

void warnInvalidKey(void* key) {
    QYReport(QYReportLevelWarning, QYReportCodeInvalidValue, 0, "Invalid settings key: %@", key);
}

// Takes the last record off the list and puts back the value it replaced.
void undoOne(QYSettings* settings) {
    // Callers only call this while the list is non-empty. A NULL previous value means the key had
    // no explicit value, so removing it makes reads fall back to the default.
    auto* record = static_cast<KZPair*>(KZListGetLastObject(settings->changes));
    void* key = KZPairGetFirstObject(record);
    void* previous = KZPairGetSecondObject(record);
    if (previous != nullptr)
        KZDictionarySetObject(settings->values, key, previous);
    else
        KZDictionaryRemoveObject(settings->values, key);
    KZListRemoveLastObject(settings->changes);
}

void undoTo(QYSettings* settings, int64_t count) {
    // A negative target counts as 0. Records are popped newest first until that many remain.
    if (count < 0) count = 0;
    while (KZListGetCount(settings->changes) > count)
        undoOne(settings);
}

struct CopyContext {
    QYSettings* settings;
    KZString* filter;
    void* copy;
};

int32_t copyAdmitted(void* key, void* value, void* context) {
    auto* copy = static_cast<CopyContext*>(context);
    // With a filter, a key is copied only when its entry has a string "scope" that occurs within
    // the filter text. A filter "user,debug" admits scope "user", and entries without a scope are
    // left out.
    if (copy->filter != nullptr) {
        void* scope = entryMember(KZDictionaryGetObject(copy->settings->schema, key), "scope");
        if (!isString(scope) ||
            KZStringGetRangeOfString(copy->filter, static_cast<KZString*>(scope), 0).location < 0)
            return 0;
    }
    KZDictionarySetObject(copy->copy, key, value);
    return 0;
}

// The values the filter admits, +1; the shared lock is held.
void* copyValuesLocked(QYSettings* settings, KZString* filter) {
    // Only explicitly set values are copied, not defaults. Pending change records produce a
    // warning but do not stop the copy.
    if (KZListGetCount(settings->changes) > 0)
        QYReport(QYReportLevelWarning, QYReportCodeInconsistentState, 0,
                 "Settings entries were copied with uncommitted changes.");
    CopyContext context{settings, filter, KZInit(KZAlloc(KZMutableDictionaryClass(), 0))};
    KZForeachKeyAndObject(settings->values, copyAdmitted, &context);
    return context.copy;
}

int32_t applyMember(void* key, void* value, void* context) {
    validatingSet(static_cast<QYSettings*>(context), key, value);
    return 0;
}

// Applies every member under the exclusive lock with recording as asked, then turns recording on.
void applyValues(QYSettings* settings, void* dictionary, bool record) {
    const SettingsHold hold(settings, true);
    // Each member goes through the validating set, so unknown keys warn and refused values are
    // skipped. Recording is turned back on afterwards whatever it was before, and even when the
    // input is not a dictionary.
    settings->recordChanges = record;
    if (isDictionary(dictionary)) KZForeachKeyAndObject(dictionary, applyMember, settings);
    settings->recordChanges = true;
}

int32_t mergeEntry(void* key, void* entry, void* context) {
    auto* settings = static_cast<QYSettings*>(context);
    // A later schema replaces an earlier entry for the same key. Its default is inserted only when
    // none is recorded yet, so the first default merged stays.
    KZDictionarySetObject(settings->schema, key, entry);
    KZDictionaryInsertObject(settings->defaults, key, entryMember(entry, "defaultValue"), KZInsertIfNotFound);
    return 0;
}

void mergeSchema(QYSettings* settings, void* schema) {
    const SettingsHold hold(settings, true);
    KZForeachKeyAndObject(schema, mergeEntry, settings);
}

// The file's text, +1, or NULL when it cannot be read.
KZString* readText(KZString* path) {
    return KZStringInitWithContentsOfFile(KZAlloc(KZStringClass(), 0), path);
}

void setObject(QYSettings* settings, KZString* key, void* value) {
    // A NULL store is ignored. Every set goes through validation under the exclusive lock.
    if (settings == nullptr) return;
    const SettingsHold hold(settings, true);
    validatingSet(settings, key, value);
}

// Sets an object made for the call (+1) and releases it.
void setNew(QYSettings* settings, KZString* key, void* value) {
    setObject(settings, key, value);
    KZRelease(value);
}

// A bound item's committed value: its path is the key, and it goes through the validating set.
intptr_t itemChanged(void* object, KZSelector*, void* argument) {
    auto* settings = static_cast<QYSettings*>(object);
    auto* item = static_cast<QYDebugMenuItem*>(argument);
    // The pool drains objects autoreleased while reading the item. The lock is released before the
    // pool is popped.
    KZPushAutoreleasePool();
    KZString* key = QYDebugMenuItemGetPath(item);
    void* value = QYDebugMenuItemGetValueObject(item);
    {
        const SettingsHold hold(settings, true);
        validatingSet(settings, key, value);
    }
    KZPopAutoreleasePool();
    // The handler answers 1 whether or not the value was accepted.
    return 1;
}

// The item for a key's schema entry, autoreleased, or NULL; the shared lock is held.
QYDebugMenuItem* bindLocked(QYSettings* settings, KZString* key, uint32_t options) {
    void* entry = key != nullptr ? KZDictionaryGetObject(settings->schema, key) : nullptr;
    if (entry == nullptr) {
        warnInvalidKey(key);
        return nullptr;
    }
    // The store hears of a value when the developer commits it, not at every step.
    options &= ~static_cast<uint32_t>(QYDebugMenuItemAnnounce);
    void* current = KZDictionaryGetObject(settings->values, key);
    // The item starts from the explicit value, or from the default when there is none.
    if (current == nullptr) current = KZDictionaryGetObject(settings->defaults, key);
    void* allowed = entryMember(entry, "allowedValues");
    void* item = KZAlloc(QYDebugMenuItemClass(), 0);
    if (entryTypeIs(entry, "boolean")) {
        // Booleans become a 0 to 1 range item. An integer with an allowed-values list becomes a
        // choice item positioned at the current value's index.
        item = QYDebugMenuItemInitWithRange(item, key, options, boolOf(current) ? 1 : 0, 0, 1, settings);
    } else if (entryTypeIs(entry, "integer") && isList(allowed)) {
        item = QYDebugMenuItemInitWithChoices(
            item, key, options, KZListGetFirstIndexOfObject(allowed, current), allowed, settings);
    } else if (entryTypeIs(entry, "integer")) {
        void* minimum = entryMember(entry, "minValue");
        void* maximum = entryMember(entry, "maxValue");
        // A missing bound falls back to 0 for the minimum and 1000 for the maximum.
        item = QYDebugMenuItemInitWithRange(item, key, options, int64Of(current),
                                            minimum != nullptr ? int64Of(minimum) : 0,
                                            maximum != nullptr ? int64Of(maximum) : 1000, settings);
    } else if (entryTypeIs(entry, "enum")) {
        // Allowed values that are not a list reach the item, which refuses them with its report.
        const int64_t index =
            isString(current) && isList(allowed) ? KZListGetFirstIndexOfObject(allowed, current) : -1;
        item = QYDebugMenuItemInitWithChoices(item, key, options, index, allowed, settings);
    } else {
        // Types with no item kind release the allocated item, warn, and answer NULL.
        KZRelease(item);
        QYReport(QYReportLevelWarning, QYReportCodeNotImplemented, 0, "No debug menu binding for '%@' (%@)",
                 key, entryMember(entry, "type"));
        return nullptr;
    }
    return static_cast<QYDebugMenuItem*>(KZAutorelease(item));
}

void settingsFinalize(void* object) {
    auto* settings = static_cast<QYSettings*>(object);
    // Each member is released and replaced with what KZRelease answers.
    settings->schema = KZRelease(settings->schema);
    settings->values = KZRelease(settings->values);
    settings->defaults = KZRelease(settings->defaults);
    settings->changes = KZRelease(settings->changes);
    settings->lock = static_cast<KZReadWriteLock*>(KZRelease(settings->lock));
}

void installSettingsInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_Property());
    auto* property = reinterpret_cast<KZPropertyInterface*>(interface);
    // Property access maps onto the store's getter and setter. The setter answers true whatever
    // the validating set did with the value.
    property->getProperty = [](void* object, KZString* name) {
        return QYSettingsGetValue(static_cast<QYSettings*>(object), name);
    };
    property->setProperty = [](void* object, KZString* name, void* value) {
        QYSettingsSetValue(static_cast<QYSettings*>(object), name, value);
        return true;
    };
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    // Installs the handler that QYDebugMenuItem changes reach, which writes the committed value
    // through itemChanged.
    KZInstallMsgHandler(cls, KZSelector_QYDebugMenuItemChanged(), itemChanged);
}

// Runs with the exclusive lock held.
void validatingSet(QYSettings* settings, void* key, void* value) {
    void* entry = key != nullptr ? KZDictionaryGetObject(settings->schema, key) : nullptr;
    if (entry == nullptr) {
        warnInvalidKey(key);
        return;
    }
    if (value == nullptr) {
        // A NULL value resets the key by storing its default as the explicit value, without a
        // change record.
        KZDictionarySetObject(settings->values, key, KZDictionaryGetObject(settings->defaults, key));
        return;
    }
    void* accepted = validate(entry, value);
    // A value the schema's type refuses is dropped without a report.
    if (accepted == nullptr) return;
    if (settings->recordChanges) {
        // The key is copied so that a caller changing its string later cannot redirect the undo.
        void* keyCopy = KZCopy(key);
        // Each record pairs the key with the value it replaces, or NULL when there was none, which
        // is what undoOne restores.
        KZListAppendObject(settings->changes, KZPairInit(KZAlloc(KZPairClass(), 0), keyCopy,
                                                         KZDictionaryGetObject(settings->values, key)));
        // Drops the reference that KZPairInit returned now that the pair has been appended.
        KZRelease(KZListGetLastObject(settings->changes));
        KZRelease(keyCopy);
    }
    KZDictionarySetObject(settings->values, key, accepted);
}

} // namespace

KZClass* QYSettingsClass() {
    // Unlike the allocator class, this class names its own init, so KZInit of a fresh KZAlloc
    // gives a ready store.
    static const KZClassDefinition definition{"QYSettings",   KZObjectClass,    sizeof(QYSettings),       0,
                                              QYSettingsInit, settingsFinalize, installSettingsInterfaces};
    return KZGetLazyClass(&settingsClass, definition);
}

void* QYSettingsInit(void* object) {
    auto* settings = static_cast<QYSettings*>(KZSuperInit(object, KZObjectClass()));
    if (settings == nullptr) return nullptr;
    settings->lock = static_cast<KZReadWriteLock*>(KZInit(KZAlloc(KZReadWriteLockClass(), 0)));
    settings->schema = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    settings->values = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    settings->defaults = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    settings->changes = KZInit(KZAlloc(KZMutableListClass(), 0));
    // Recording starts on, so direct sets are undoable until committed.
    settings->recordChanges = true;
    return settings;
}

void QYSettingsSetSchema(QYSettings* settings, void* schema) {
    KZ_REQUIRE(schema);
    if (settings == nullptr) return;
    const bool schemaIsDictionary = isDictionary(schema);
    // A schema that is not a dictionary fails the check and nothing is merged.
    if (!KZ_CHECK(schemaIsDictionary)) return;
    mergeSchema(settings, schema);
}

void QYSettingsLoadSchema(QYSettings* settings, KZString* path) {
    KZ_REQUIRE(path);
    // A missing file is skipped silently.
    if (settings == nullptr || !KZFileExists(path)) return;
    KZString* name = KZStringGetLastPathComponent(path);
    KZString* text = readText(path);
    if (text == nullptr) {
        // The file is there, so it is meant to be read: saying nothing would leave every later
        // set failing as an invalid key with no hint why.
        QYReport(QYReportLevelWarning, QYReportCodeSettingsFile, 0, "Failed to load settings schema %@ (%@)",
                 name, constant("File read failed"));
        return;
    }
    KZString* error = nullptr;
    void* schema = KZJSONParse(text, readOptions, &error);
    KZRelease(text);
    if (error != nullptr) {
        // A parse error is reported at fatal level and then raised as a failed requirement, unlike
        // the warnings for unreadable or non-object files.
        QYReport(QYReportLevelFatal, QYReportCodeSettingsFile, 0, "Failed to load settings schema %@ (%@)",
                 name, error);
        KZFailedRequirement("QYSettingsSetSchema", "schema");
    }
    if (!isDictionary(schema)) {
        QYReport(QYReportLevelWarning, QYReportCodeSettingsFile, 0, "Failed to load settings schema %@ (%@)",
                 name, constant("Not a JSON object"));
        return;
    }
    mergeSchema(settings, schema);
}

void* QYSettingsGetValue(QYSettings* settings, KZString* key) {
    if (settings == nullptr) return nullptr;
    const SettingsHold hold(settings, false);
    void* value = key != nullptr ? KZDictionaryGetObject(settings->values, key) : nullptr;
    if (value == nullptr && key != nullptr) value = KZDictionaryGetObject(settings->defaults, key);
    if (value == nullptr) {
        warnInvalidKey(key);
        return nullptr;
    }
    // Retained and autoreleased so the caller's value outlives a later replacement by another
    // thread once the lock is released.
    return KZAutorelease(KZRetain(value));
}

bool QYSettingsGetBool(QYSettings* settings, KZString* key) {
    return boolOf(QYSettingsGetValue(settings, key));
}

int64_t QYSettingsGetInt(QYSettings* settings, KZString* key) {
    return int64Of(QYSettingsGetValue(settings, key));
}

double QYSettingsGetReal(QYSettings* settings, KZString* key) {
    return doubleOf(QYSettingsGetValue(settings, key));
}

double QYSettingsGetFixed(QYSettings* settings, KZString* key) {
    // Fixed values are stored as hundredths: a stored 150 reads as 1.5.
    return static_cast<double>(int64Of(QYSettingsGetValue(settings, key))) * 0.01;
}

KZString* QYSettingsGetString(QYSettings* settings, KZString* key) {
    void* value = QYSettingsGetValue(settings, key);
    // A value that is not a string answers NULL rather than its description.
    return isString(value) ? static_cast<KZString*>(value) : nullptr;
}

Color4 QYSettingsGetColor(QYSettings* settings, KZString* key) {
    return QYColor4FromObject(QYSettingsGetValue(settings, key));
}

uint32_t QYSettingsGetRGBA(QYSettings* settings, KZString* key) {
    const Color4 color = QYSettingsGetColor(settings, key);
    return QYColor4ToRGBA32(&color);
}

void* QYSettingsCopyValues(QYSettings* settings, KZString* scopeFilter) {
    if (settings == nullptr) return nullptr;
    const SettingsHold hold(settings, false);
    return KZAutorelease(copyValuesLocked(settings, scopeFilter));
}

int32_t QYSettingsGetChangeCount(QYSettings* settings) {
    if (settings == nullptr) return 0;
    const SettingsHold hold(settings, false);
    // The record count is cast to 32 bits for the return value.
    return static_cast<int32_t>(KZListGetCount(settings->changes));
}

void QYSettingsSetValue(QYSettings* settings, KZString* key, void* value) {
    setObject(settings, key, value);
}

void QYSettingsSetString(QYSettings* settings, KZString* key, KZString* value) {
    setObject(settings, key, value);
}

void QYSettingsSetBool(QYSettings* settings, KZString* key, bool value) {
    setObject(settings, key, value ? KZTrue() : KZFalse());
}

void QYSettingsSetInt(QYSettings* settings, KZString* key, int64_t value) {
    // The number is made for this call and released after the set, whether or not validation
    // accepts it.
    setNew(settings, key, KZNewNumberWithInt64(value));
}

void QYSettingsSetReal(QYSettings* settings, KZString* key, double value) {
    setNew(settings, key, KZNewNumberWithDouble(value));
}

void QYSettingsSetFixed(QYSettings* settings, KZString* key, double value) {
    // std::round takes halves away from zero; values beyond int64_t saturate and NaN gives 0,
    // as the runtime's own conversions do.
    const double hundredths = std::round(value * 100.0);
    int64_t stored = 0;
    // The literal 9223372036854775807.0 rounds to 2^63 as a double, so the >= test catches every
    // value that cannot be converted. For example, 1.25 stores 125.
    if (hundredths >= 9223372036854775807.0)
        stored = INT64_MAX;
    else if (hundredths <= -9223372036854775808.0)
        stored = INT64_MIN;
    else if (!std::isnan(hundredths))
        stored = static_cast<int64_t>(hundredths);
    setNew(settings, key, KZNewNumberWithInt64(stored));
}

void QYSettingsSetColor(QYSettings* settings, KZString* key, const Color4* color) {
    if (color == nullptr) return;
    const Vector4 channels{color->r, color->g, color->b, color->a};
    // The four channels are stored as a four-component number, which the "color" type accepts.
    setObject(settings, key, QYNumberFromVector4(&channels));
}

void QYSettingsSetRGBA(QYSettings* settings, KZString* key, uint32_t rgba) {
    char text[16];
    const uint32_t alpha = rgba & 0xFF;
    // Red is the top byte. 0xFF8000FF is written as "#ff8000", and 0xFF800080 as "#ff800080".
    // Sixteen bytes hold the nine characters and the terminator.
    if (alpha == 0xFF)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", rgba >> 24, (rgba >> 16) & 0xFF,
                      (rgba >> 8) & 0xFF);
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", rgba >> 24, (rgba >> 16) & 0xFF,
                      (rgba >> 8) & 0xFF, alpha);
    setNew(settings, key, KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text));
}

void QYSettingsSetValues(QYSettings* settings, void* dictionary, bool record) {
    if (settings == nullptr) return;
    applyValues(settings, dictionary, record);
}

void QYSettingsLoad(QYSettings* settings, KZString* path, bool record) {
    if (settings == nullptr) return;
    void* members = nullptr;
    KZString* error = nullptr;
    // A missing file applies nothing and reports nothing, but still runs applyValues, which turns
    // recording back on.
    if (KZFileExists(path)) {
        if (KZString* text = readText(path)) {
            members = KZJSONParse(text, readOptions, &error);
            // Members are read from an object only; anything else would be mistaken for one. A
            // stray closing bracket parses to nothing without an error message.
            if (error == nullptr && !isDictionary(members)) {
                members = nullptr;
                error = constant("Not a JSON object");
            }
            KZRelease(text);
        } else {
            error = constant("File read failed");
        }
    }
    if (error != nullptr) {
        QYReport(QYReportLevelWarning, QYReportCodeSettingsFile, 0, "Failed to load settings file %@ (%@)",
                 KZStringGetLastPathComponent(path), error);
        members = nullptr;
    }
    // After any reported error nothing is applied, so a bad file changes no value.
    applyValues(settings, members, record);
}

void QYSettingsCommit(QYSettings* settings) {
    if (settings == nullptr) return;
    const SettingsHold hold(settings, true);
    // Clearing the records makes the current values the new base: undo can no longer go past this
    // point.
    KZListRemoveAllObjects(settings->changes);
}

void QYSettingsUndoChanges(QYSettings* settings, int64_t count) {
    if (settings == nullptr || count <= 0) return;
    const SettingsHold hold(settings, true);
    const int64_t recorded = KZListGetCount(settings->changes);
    // With 5 records, undoing 2 leaves 3. Undoing 7 leaves 0 and restores everything recorded.
    undoTo(settings, count >= recorded ? 0 : recorded - count);
}

void QYSettingsUndoToChangeCount(QYSettings* settings, int64_t count) {
    if (settings == nullptr) return;
    const SettingsHold hold(settings, true);
    undoTo(settings, count);
}

void QYSettingsDiscardChanges(QYSettings* settings) {
    QYSettingsUndoToChangeCount(settings, 0);
}

int32_t QYSettingsSave(QYSettings* settings, KZString* path, KZString* scopeFilter) {
    if (settings == nullptr) return -1;
    void* values = nullptr;
    {
        const SettingsHold hold(settings, false);
        // The copy is taken under the shared lock; the JSON text and the file write happen after
        // it is released.
        values = copyValuesLocked(settings, scopeFilter);
    }
    KZString* text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    const int32_t written = KZJSONWrite(text, values, writeOptions);
    KZRelease(values);
    // A non-zero answer from KZJSONWrite is passed back unreported, and nothing is written to the
    // file.
    if (written != 0) {
        KZRelease(text);
        return written;
    }
    // Each failure is reported and answered non-zero, so that settings that did not reach the
    // file never look saved.
    const char* failure = nullptr;
    int32_t result = -1;
    if (KZFile* file = KZFileOpen(path, "w")) {
        const auto length = static_cast<size_t>(KZStringGetByteLength(text));
        // An empty text counts as complete without a write call.
        const bool complete =
            length == 0 || KZFileWrite(file, KZStringGetCStringPtr(text), 1, length) == length;
        // A successful save answers 0, the close result. A close failure keeps its own non-zero
        // code.
        result = KZFileClose(file);
        if (!complete) {
            failure = "File write failed";
            result = -1;
        } else if (result != 0) {
            failure = "File close failed";
        }
    } else {
        failure = "File open failed";
    }
    KZRelease(text);
    if (failure != nullptr)
        QYReport(QYReportLevelWarning, QYReportCodeSettingsFile, 0, "Failed to save settings file %@ (%@)",
                 path, constant(failure));
    return result;
}

QYDebugMenuItem* QYSettingsGetDebugMenuItem(QYSettings* settings, KZString* key, uint32_t options) {
    if (settings == nullptr) return nullptr;
    const SettingsHold hold(settings, false);
    // The item is autoreleased, so it lives until the caller's current pool drains.
    return bindLocked(settings, key, options);
}

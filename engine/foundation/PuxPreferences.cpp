// The preference store over one dictionary of values and group dictionaries, the in-memory
// defaults of the public and the private store, and their installers.
#include "engine/foundation/PuxPreferences.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <atomic>
#include <cstring>

namespace {

// A new key object for the name; the dictionary keeps it as given.
PuxString* keyObject(const char* name, int32_t length) {
    // An empty name maps to the shared empty string. A key like "/x" therefore uses the group
    // keyed by that string.
    return length == 0 ? PuxEmptyString() : PuxNew<PuxString>(name, length);
}

bool sameValue(PuxObject* stored, PuxObject* value) {
    // The same object, or null against null, counts as equal. Otherwise only string, number and
    // point pairs are compared by value.
    if (stored == value) return true;
    if (stored == nullptr || value == nullptr) return false;
    if (stored->isString() && value->isString()) return std::strcmp(stored->cString(), value->cString()) == 0;
    // An integer and a float number never compare equal. So storing 1.0f over the integer 1
    // replaces the value and marks a change.
    if (stored->isIntegerNumber() && value->isIntegerNumber()) return stored->intValue() == value->intValue();
    // Float equality is plain ==, so a NaN never equals the stored NaN and is always stored again.
    if (stored->isFloatNumber() && value->isFloatNumber()) return stored->floatValue() == value->floatValue();
    if (stored->typeId() == PuxTypePointObject && value->typeId() == PuxTypePointObject) {
        PuxPoint a = stored->pointValue();
        PuxPoint b = value->pointValue();
        return a.x == b.x && a.y == b.y;
    }
    return false;
}

} // namespace

PuxPreferences::PuxPreferences() = default;

PuxPreferences::~PuxPreferences() {
    values = PuxRelease(values);
}

std::unique_lock<std::recursive_mutex> PuxPreferences::open() {
    // The returned lock keeps the mutex held until the caller's scope ends. The recursive mutex
    // lets a locked method, such as getString through getValue, call another that locks again.
    std::unique_lock<std::recursive_mutex> lock(mutex);
    if (!loaded) {
        loaded = true;
        // loaded is set before load runs, so a store reached during load does not start a second
        // load.
        load();
    }
    return lock;
}

PuxDictionary* PuxPreferences::root() {
    if (values == nullptr) values = PuxNewKept<PuxDictionary>();
    return values;
}

PuxDictionary* PuxPreferences::placeOf(const char* key, bool create, const char** name) {
    // Only the first '/' splits the key: "ui/a/b" names the group "ui" and the entry "a/b" inside
    // it.
    const char* slash = std::strchr(key, '/');
    if (slash == nullptr) {
        *name = key;
        return root();
    }
    *name = slash + 1;
    const int32_t groupLength = int32_t(slash - key);
    PuxObject* group = root()->objectForKey(keyObject(key, groupLength));
    if (group != nullptr) {
        // An existing entry under the group name that is not a dictionary yields null, so nothing
        // is stored under it or read from it.
        return group->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(group) : nullptr;
    }
    // Lookups and removals pass create as false, so they never leave an empty group behind.
    if (!create) return nullptr;
    PuxDictionary* made = PuxNew<PuxDictionary>();
    // A fresh key object is made for the set, so the key object passed to the lookup above is not
    // reused.
    root()->set(keyObject(key, groupLength), made);
    return made;
}

void PuxPreferences::store(const char* key, PuxObject* value, bool always) {
    if (key == nullptr) return;
    auto lock = open();
    const char* name = nullptr;
    PuxDictionary* group = placeOf(key, value != nullptr, &name);
    if (group == nullptr) return;
    PuxString* nameKey = keyObject(name, int32_t(std::strlen(name)));
    PuxObject* stored = group->objectForKey(nameKey);
    // A null value means removal, and the store counts as changed only when an entry was really
    // removed.
    if (value == nullptr) {
        if (stored == nullptr) return;
        group->removeObjectForKey(nameKey);
        hasChanged = true;
        return;
    }
    // setObject passes always, so even an equal value is stored again and marks the store changed.
    if (!always && sameValue(stored, value)) return;
    group->set(nameKey, value);
    hasChanged = true;
}

bool PuxPreferences::hasKey(const char* key) {
    if (key == nullptr) return false;
    auto lock = open();
    const char* name = nullptr;
    PuxDictionary* group = placeOf(key, false, &name);
    return group != nullptr && group->objectForCStringKey(name) != nullptr;
}

PuxObject* PuxPreferences::getValue(const char* key, PuxObject* defaultValue) {
    if (key == nullptr) return defaultValue;
    auto lock = open();
    const char* name = nullptr;
    PuxDictionary* group = placeOf(key, false, &name);
    PuxObject* found = group != nullptr ? group->objectForCStringKey(name) : nullptr;
    if (found == nullptr) return defaultValue;
    // The entry is retained and autoreleased, so it stays alive in the current pool even after a
    // later store replaces it.
    return PuxAutorelease(PuxRetain(found));
}

PuxString* PuxPreferences::getString(const char* key, PuxString* defaultValue) {
    PuxObject* found = getValue(key, nullptr);
    return found != nullptr && found->isString() ? static_cast<PuxString*>(found) : defaultValue;
}

int32_t PuxPreferences::getInt(const char* key, int32_t defaultValue) {
    PuxObject* found = getValue(key, nullptr);
    if (found == nullptr) return defaultValue;
    // Strings and both kinds of number answer intValue, while any other type falls back to the
    // default.
    if (found->typeId() == PuxTypeNumber || found->isString()) return found->intValue();
    return defaultValue;
}

PuxString* PuxPreferences::setString(const char* key, PuxString* value) {
    // A mutable string could change after it is stored (and carries the plain string's type
    // id), so the store always keeps an immutable copy of the text.
    store(key, value != nullptr ? value->stringValue() : nullptr, false);
    // The caller gets back the string it passed, not the stored copy.
    return value;
}

void PuxPreferences::setInt(const char* key, int32_t value) {
    store(key, PuxNumberWithInt(value), false);
}

void PuxPreferences::setFloat(const char* key, float value) {
    store(key, PuxNumberWithFloat(value), false);
}

void PuxPreferences::setPoint(const char* key, PuxPoint value) {
    store(key, PuxNew<PuxPointObject>(value), false);
}

void PuxPreferences::setValue(const char* key, PuxObject* value) {
    store(key, value, false);
}

void PuxPreferences::setObject(const char* key, PuxObject* value) {
    store(key, value, true);
}

void PuxPreferences::removeKey(const char* key) {
    store(key, nullptr, false);
}

// Saving only loads if needed and clears the changed flag. The argument is ignored and the result
// is always true.
bool PuxPreferences::save(int32_t) {
    auto lock = open();
    hasChanged = false;
    return true;
}

void PuxPreferences::reset() {
    // reset and changed take the lock without loading, so a reset before the first use leaves the
    // later load to run normally.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (values != nullptr) values->removeAllObjects();
    hasChanged = false;
}

bool PuxPreferences::changed() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return hasChanged;
}

namespace {

// The defaults are made once and never destroyed: their dictionaries hold engine objects, which
// must not be released after the live-object tracker is gone at the end of the process.
PuxPreferences& memoryPublicPreferences() {
    static PuxPreferences* store = new PuxPreferences();
    return *store;
}

PuxPreferences& memoryPrivatePreferences() {
    static PuxPreferences* store = new PuxPreferences();
    return *store;
}

std::atomic<PuxPreferences*> publicPreferences{nullptr};
std::atomic<PuxPreferences*> privatePreferences{nullptr};

} // namespace

PuxPreferences* PuxPublicPreferences() {
    PuxPreferences* store = publicPreferences.load(std::memory_order_acquire);
    // Until a store is installed, or after null is installed, the in-memory default answers. The
    // acquire load pairs with the release in the setter, so a store that was fully built before it
    // was installed is seen whole.
    return store != nullptr ? store : &memoryPublicPreferences();
}

void PuxSetPublicPreferences(PuxPreferences* store) {
    // Installing a store does not delete or release the previous one.
    publicPreferences.store(store, std::memory_order_release);
}

PuxPreferences* PuxPrivatePreferences() {
    PuxPreferences* store = privatePreferences.load(std::memory_order_acquire);
    return store != nullptr ? store : &memoryPrivatePreferences();
}

void PuxSetPrivatePreferences(PuxPreferences* store) {
    privatePreferences.store(store, std::memory_order_release);
}

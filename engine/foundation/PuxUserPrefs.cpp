// The preference store over one dictionary of values and group dictionaries, the in-memory
// defaults of the public and the private store, and their installers.
#include "engine/foundation/PuxUserPrefs.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <atomic>
#include <cstring>

namespace {

// A new key object for the name; the dictionary keeps it as given.
PuxString* keyObject(const char* name, int32_t length) {
    return length == 0 ? PuxEmptyString() : PuxNew<PuxString>(name, length);
}

bool sameValue(PuxObject* stored, PuxObject* value) {
    if (stored == value) return true;
    if (stored == nullptr || value == nullptr) return false;
    if (stored->isString() && value->isString()) return std::strcmp(stored->cString(), value->cString()) == 0;
    if (stored->isIntegerNumber() && value->isIntegerNumber()) return stored->intValue() == value->intValue();
    if (stored->isFloatNumber() && value->isFloatNumber()) return stored->floatValue() == value->floatValue();
    if (stored->typeId() == PuxTypePointObject && value->typeId() == PuxTypePointObject) {
        PuxPoint a = stored->pointValue();
        PuxPoint b = value->pointValue();
        return a.x == b.x && a.y == b.y;
    }
    return false;
}

} // namespace

PuxUserPrefs::PuxUserPrefs() = default;

PuxUserPrefs::~PuxUserPrefs() {
    values = PuxRelease(values);
}

std::unique_lock<std::recursive_mutex> PuxUserPrefs::open() {
    std::unique_lock<std::recursive_mutex> lock(mutex);
    if (!loaded) {
        loaded = true;
        load();
    }
    return lock;
}

PuxDictionary* PuxUserPrefs::root() {
    if (values == nullptr) values = PuxNewKept<PuxDictionary>();
    return values;
}

PuxDictionary* PuxUserPrefs::placeOf(const char* key, bool create, const char** name) {
    const char* slash = std::strchr(key, '/');
    if (slash == nullptr) {
        *name = key;
        return root();
    }
    *name = slash + 1;
    const int32_t groupLength = int32_t(slash - key);
    PuxObject* group = root()->objectForKey(keyObject(key, groupLength));
    if (group != nullptr) {
        return group->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(group) : nullptr;
    }
    if (!create) return nullptr;
    PuxDictionary* made = PuxNew<PuxDictionary>();
    root()->set(keyObject(key, groupLength), made);
    return made;
}

void PuxUserPrefs::store(const char* key, PuxObject* value, bool always) {
    if (key == nullptr) return;
    auto lock = open();
    const char* name = nullptr;
    PuxDictionary* group = placeOf(key, value != nullptr, &name);
    if (group == nullptr) return;
    PuxString* nameKey = keyObject(name, int32_t(std::strlen(name)));
    PuxObject* stored = group->objectForKey(nameKey);
    if (value == nullptr) {
        if (stored == nullptr) return;
        group->removeObjectForKey(nameKey);
        hasChanged = true;
        return;
    }
    if (!always && sameValue(stored, value)) return;
    group->set(nameKey, value);
    hasChanged = true;
}

bool PuxUserPrefs::hasKey(const char* key) {
    if (key == nullptr) return false;
    auto lock = open();
    const char* name = nullptr;
    PuxDictionary* group = placeOf(key, false, &name);
    return group != nullptr && group->objectForCStringKey(name) != nullptr;
}

PuxObject* PuxUserPrefs::getValue(const char* key, PuxObject* defaultValue) {
    if (key == nullptr) return defaultValue;
    auto lock = open();
    const char* name = nullptr;
    PuxDictionary* group = placeOf(key, false, &name);
    PuxObject* found = group != nullptr ? group->objectForCStringKey(name) : nullptr;
    if (found == nullptr) return defaultValue;
    return PuxAutorelease(PuxRetain(found));
}

PuxString* PuxUserPrefs::getString(const char* key, PuxString* defaultValue) {
    PuxObject* found = getValue(key, nullptr);
    return found != nullptr && found->isString() ? static_cast<PuxString*>(found) : defaultValue;
}

const char* PuxUserPrefs::getCString(const char* key, const char* defaultValue) {
    PuxString* found = getString(key, nullptr);
    return found != nullptr ? found->cString() : defaultValue;
}

int32_t PuxUserPrefs::getInt(const char* key, int32_t defaultValue) {
    PuxObject* found = getValue(key, nullptr);
    if (found == nullptr) return defaultValue;
    if (found->typeId() == PuxTypeNumber || found->isString()) return found->intValue();
    return defaultValue;
}

bool PuxUserPrefs::getBool(const char* key, bool defaultValue) {
    PuxObject* found = getValue(key, nullptr);
    if (found == nullptr || !(found->typeId() == PuxTypeNumber || found->isString())) return defaultValue;
    return found->intValue() != 0;
}

float PuxUserPrefs::getFloat(const char* key, float defaultValue) {
    PuxObject* found = getValue(key, nullptr);
    if (found == nullptr) return defaultValue;
    if (found->typeId() == PuxTypeNumber || found->isString()) return found->floatValue();
    return defaultValue;
}

PuxString* PuxUserPrefs::setString(const char* key, PuxString* value) {
    // A mutable string could change after it is stored (and carries the plain string's type
    // id), so the store always keeps an immutable copy of the text.
    store(key, value != nullptr ? value->stringValue() : nullptr, false);
    return value;
}

void PuxUserPrefs::setInt(const char* key, int32_t value) {
    store(key, PuxNumberWithInt(value), false);
}

void PuxUserPrefs::setFloat(const char* key, float value) {
    store(key, PuxNumberWithFloat(value), false);
}

void PuxUserPrefs::setPoint(const char* key, PuxPoint value) {
    store(key, PuxNew<PuxPointObject>(value), false);
}

void PuxUserPrefs::setValue(const char* key, PuxObject* value) {
    store(key, value, false);
}

void PuxUserPrefs::setObject(const char* key, PuxObject* value) {
    store(key, value, true);
}

void PuxUserPrefs::removeKey(const char* key) {
    store(key, nullptr, false);
}

bool PuxUserPrefs::save(int32_t) {
    auto lock = open();
    hasChanged = false;
    return true;
}

void PuxUserPrefs::reset() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (values != nullptr) values->removeAllObjects();
    hasChanged = false;
}

bool PuxUserPrefs::changed() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return hasChanged;
}

namespace {

// The defaults are made once and never destroyed: their dictionaries hold engine objects, which
// must not be released after the live-object tracker is gone at the end of the process.
PuxUserPrefs& memoryPublicPreferences() {
    static PuxUserPrefs* store = new PuxUserPrefs();
    return *store;
}

PuxUserPrefs& memoryPrivatePreferences() {
    static PuxUserPrefs* store = new PuxUserPrefs();
    return *store;
}

std::atomic<PuxUserPrefs*> publicPreferences{nullptr};
std::atomic<PuxUserPrefs*> privatePreferences{nullptr};

} // namespace

PuxUserPrefs* PuxPublicPreferences() {
    PuxUserPrefs* store = publicPreferences.load(std::memory_order_acquire);
    return store != nullptr ? store : &memoryPublicPreferences();
}

void PuxSetPublicPreferences(PuxUserPrefs* store) {
    publicPreferences.store(store, std::memory_order_release);
}

PuxUserPrefs* PuxPrivatePreferences() {
    PuxUserPrefs* store = privatePreferences.load(std::memory_order_acquire);
    return store != nullptr ? store : &memoryPrivatePreferences();
}

void PuxSetPrivatePreferences(PuxUserPrefs* store) {
    privatePreferences.store(store, std::memory_order_release);
}

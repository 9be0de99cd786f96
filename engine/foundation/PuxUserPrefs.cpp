// The preference store over one dictionary of values and group dictionaries, the in-memory
// defaults of the public and the private store, and their installers.
#include "engine/foundation/PuxUserPrefs.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxDictionaryText.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUtilities.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A new key object for the name; the dictionary keeps it as given.
PuxString* keyObject(const char* name, int32_t length) {
    // A zero length gives the shared empty string, so the path "/name" looks for its group under
    // the empty key.
    return length == 0 ? PuxEmptyString() : PuxNew<PuxString>(name, length);
}

// Content is compared only between values of the same kind. An integer 1 and a float 1.0 count as
// different, so storing one over the other writes. Arrays, dictionaries and data are equal only
// when they are the same object.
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

constexpr uint32_t CompiledProtectedStringCrcStart = 0x5EED1A7Bu;
// Kept in an atomic so that the start value can be replaced while other threads compute checksums.
// Relaxed order is enough because it is a single independent word.
std::atomic<uint32_t> protectedStringCrcStart{CompiledProtectedStringCrcStart};

uint32_t protectedChecksum(const char* text) {
    // The CRC covers the text bytes without the NUL and is seeded with the current start value, so
    // one text checks differently under another start value.
    return PuxCrc32(text, uint32_t(std::strlen(text)), PuxProtectedStringCrcStart());
}

// XOR with the mask's bytes in turn; an empty or null mask leaves the bytes alone.
void applyMask(uint8_t* bytes, size_t count, const char* mask) {
    const size_t maskLength = mask != nullptr ? std::strlen(mask) : 0;
    if (maskLength == 0) return;
    // The mask repeats: with a three-byte mask, the fourth byte is XORed with the mask's first
    // byte again. Applying the same mask twice restores the bytes, so one function both masks and
    // unmasks.
    for (size_t i = 0; i < count; i++)
        bytes[i] ^= uint8_t(mask[i % maskLength]);
}

bool allStrings(PuxObject* array) {
    // Assumes the object is an array, which the caller checks first. An empty array passes, while
    // a null slot or any non-string fails.
    const auto* storage = static_cast<const PuxArrayStorage*>(array);
    PuxObject* const* slots = PuxArrayElementSlots(storage);
    const int32_t count = storage->count();
    for (int32_t i = 0; i < count; i++)
        if (slots[i] == nullptr || !slots[i]->isString()) return false;
    return true;
}

} // namespace

uint32_t PuxProtectedStringCrcStart() {
    return protectedStringCrcStart.load(std::memory_order_relaxed);
}

void PuxSetProtectedStringCrcStart(uint32_t start, bool reset) {
    protectedStringCrcStart.store(reset ? CompiledProtectedStringCrcStart : start, std::memory_order_relaxed);
}

PuxUserPrefs::PuxUserPrefs() = default;

PuxUserPrefs::~PuxUserPrefs() {
    // Gives up the store's one reference to its dictionary.
    values = PuxRelease(values);
}

std::unique_lock<std::recursive_mutex> PuxUserPrefs::open() {
    // The lock is taken before the loaded check, so concurrent first operations load only once.
    // loaded is set before load() runs, so operations that load() makes through the recursive
    // mutex do not start a second load.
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

void PuxUserPrefs::replaceValues(PuxDictionary* dictionary) {
    // Retaining before releasing keeps the dictionary alive when it is the one already held.
    PuxRetain(dictionary);
    PuxRelease(values);
    values = dictionary;
}

PuxObject* PuxUserPrefs::topLevelValue(const char* key) {
    // No '/' splitting here: "a/b" is looked up as a literal top-level key. A failed load answers
    // null, so callers return their defaults.
    if (key == nullptr || loadFailed) return nullptr;
    return root()->objectForCStringKey(key);
}

PuxDictionary* PuxUserPrefs::placeOf(const char* key, bool create, const char** name) {
    if (loadFailed) return nullptr;
    // The key must not be null; every caller checks it first. Only the first '/' splits: "a/b/c"
    // gives the group "a" and the name "b/c".
    const char* slash = std::strchr(key, '/');
    if (slash == nullptr) {
        *name = key;
        return root();
    }
    *name = slash + 1;
    const int32_t groupLength = int32_t(slash - key);
    PuxObject* group = root()->objectForKey(keyObject(key, groupLength));
    if (group != nullptr) {
        // A group key that holds a non-dictionary gives no place even with create, so the value is
        // dropped rather than overwriting it.
        return group->typeId() == PuxTypeDictionary ? static_cast<PuxDictionary*>(group) : nullptr;
    }
    if (!create) return nullptr;
    PuxDictionary* made = PuxNew<PuxDictionary>();
    root()->set(keyObject(key, groupLength), made);
    return made;
}

void PuxUserPrefs::store(const char* key, PuxObject* value, bool always, bool makeGroup) {
    if (key == nullptr) return;
    auto lock = open();
    const char* name = nullptr;
    // Groups are made only for a real value with makeGroup set; a removal never creates one.
    PuxDictionary* group = placeOf(key, value != nullptr && makeGroup, &name);
    if (group == nullptr) return;
    PuxString* nameKey = keyObject(name, int32_t(std::strlen(name)));
    PuxObject* stored = group->objectForKey(nameKey);
    if (value == nullptr) {
        // Removing a missing value leaves hasChanged alone.
        if (stored == nullptr) return;
        group->removeObjectForKey(nameKey);
        hasChanged = true;
        return;
    }
    // always skips the comparison, so the value is written and counted as a change even when
    // equal.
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
    // The retain plus autorelease hands out a reference of the caller's own.
    return PuxAutorelease(PuxRetain(found));
}

PuxString* PuxUserPrefs::getString(const char* key, PuxString* defaultValue) {
    PuxObject* found = getValue(key, nullptr);
    return found != nullptr && found->isString() ? static_cast<PuxString*>(found) : defaultValue;
}

const char* PuxUserPrefs::getCString(const char* key, const char* defaultValue) {
    if (PuxString* found = getString(key, nullptr)) return found->cString();
    // A number reads as the text a dictionary's string getter gives it ("%d" or "%g").
    PuxObject* found = getValue(key, nullptr);
    // Only numbers are converted; a point, array or dictionary under the path gives the default.
    if (found == nullptr || found->typeId() != PuxTypeNumber) return defaultValue;
    PuxString* text = found->stringValue();
    return text != nullptr ? text->cString() : defaultValue;
}

int32_t PuxUserPrefs::getInt(const char* key, int32_t defaultValue) {
    PuxObject* found = getValue(key, nullptr);
    if (found == nullptr) return defaultValue;
    // A string is converted through intValue, so "42" reads as 42; other kinds give the default.
    if (found->typeId() == PuxTypeNumber || found->isString()) return found->intValue();
    return defaultValue;
}

bool PuxUserPrefs::isNumber(const char* key) {
    PuxObject* found = getValue(key, nullptr);
    return found != nullptr && found->typeId() == PuxTypeNumber;
}

bool PuxUserPrefs::isString(const char* key) {
    PuxObject* found = getValue(key, nullptr);
    return found != nullptr && found->isString();
}

PuxDictionary* PuxUserPrefs::getObject(const char* key, PuxDictionary* defaultValue) {
    auto lock = open();
    // The key is used whole, so the group paths that setValue creates are not reachable here.
    PuxObject* found = topLevelValue(key);
    if (found == nullptr || found->typeId() != PuxTypeDictionary) return defaultValue;
    return static_cast<PuxDictionary*>(PuxAutorelease(PuxRetain(found)));
}

PuxData* PuxUserPrefs::getData(const char* key, PuxData* defaultValue) {
    auto lock = open();
    PuxObject* found = topLevelValue(key);
    if (found == nullptr || found->typeId() != PuxTypeData) return defaultValue;
    return static_cast<PuxData*>(PuxAutorelease(PuxRetain(found)));
}

PuxColor PuxUserPrefs::getColor(const char* key, PuxColor defaultValue) {
    auto lock = open();
    // Checking through topLevelValue first makes a failed load, or a missing key, answer the
    // default before the converting getter runs.
    if (topLevelValue(key) == nullptr) return defaultValue;
    return root()->colorForKey(key, defaultValue);
}

PuxPoint PuxUserPrefs::getPoint(const char* key, PuxPoint defaultValue) {
    auto lock = open();
    if (topLevelValue(key) == nullptr) return defaultValue;
    return root()->pointForKey(key, defaultValue);
}

PuxRect PuxUserPrefs::getRect(const char* key, PuxRect defaultValue) {
    auto lock = open();
    if (topLevelValue(key) == nullptr) return defaultValue;
    return root()->rectForKey(key, defaultValue);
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
    // Returns the argument, not the stored copy.
    return value;
}

void PuxUserPrefs::setBool(const char* key, bool value) {
    if (key == nullptr) return;
    auto lock = open();
    // Compares as booleans. With 5 stored, setBool(key, true) finds true and leaves the 5 in
    // place. When they differ, store is called with always because the comparison is already done.
    if (hasKey(key) && getBool(key, !value) == value) return;
    store(key, PuxNumberWithInt(value ? 1 : 0), true, value);
}

void PuxUserPrefs::setInt(const char* key, int32_t value) {
    // makeGroup is value != 0: setInt("view/zoom", 0) without a "view" group stores nothing, while
    // with the group present it stores 0.
    store(key, PuxNumberWithInt(value), false, value != 0);
}

void PuxUserPrefs::setFloat(const char* key, float value) {
    store(key, PuxNumberWithFloat(value), false, value != 0);
}

void PuxUserPrefs::setPoint(const char* key, PuxPoint value) {
    // Points always make a missing group.
    store(key, PuxNew<PuxPointObject>(value), false);
}

void PuxUserPrefs::setValue(const char* key, PuxObject* value) {
    store(key, value, false);
}

PuxObject* PuxUserPrefs::setStringArray(const char* key, PuxObject* value) {
    if (key == nullptr) return nullptr;
    auto lock = open();
    // A null value removes only the literal top-level key and never splits the path, unlike the
    // path-based store below.
    if (value == nullptr) {
        if (topLevelValue(key) != nullptr) {
            root()->removeObjectForKey(keyObject(key, int32_t(std::strlen(key))));
            hasChanged = true;
        }
        return nullptr;
    }
    // Non-array values pass unchecked; an array with one non-string element stores nothing and
    // returns null.
    if (value->typeId() == PuxTypeArray && !allStrings(value)) return nullptr;
    store(key, value, false);
    return value;
}

void PuxUserPrefs::setColor(const char* key, PuxColor value) {
    if (key == nullptr) return;
    auto lock = open();
    if (loadFailed) return;
    if (topLevelValue(key) != nullptr) {
        // Reading with the new value as default means an unreadable stored entry compares equal to
        // it and is not rewritten.
        const PuxColor stored = root()->colorForKey(key, value);
        if (stored.r == value.r && stored.g == value.g && stored.b == value.b && stored.a == value.a) return;
    }
    // Written as text: r=1, g=0.5, b=0, a=1 gives "{1,0.5,0,1}".
    PuxString* text = PuxStringWithFormat("{%g,%g,%g,%g}", double(value.r), double(value.g), double(value.b),
                                          double(value.a));
    root()->set(keyObject(key, int32_t(std::strlen(key))), text);
    hasChanged = true;
}

void PuxUserPrefs::setRect(const char* key, PuxRect value) {
    if (key == nullptr) return;
    auto lock = open();
    if (loadFailed) return;
    // No comparison is made, so every call counts as a change.
    root()->set(keyObject(key, int32_t(std::strlen(key))), PuxNew<PuxRectObject>(value));
    hasChanged = true;
}

void PuxUserPrefs::setProtectedString(const char* key, const char* mask, PuxString* value) {
    if (key == nullptr || value == nullptr) return;
    const char* text = value->cString();
    // The checksum is printed as a signed integer. 0x80000000 becomes "-2147483648", and atoi
    // followed by the cast back to uint32_t restores it when reading.
    PuxString* marked = PuxStringWithFormat("%d:%s", int32_t(protectedChecksum(text)), text);
    // length + 1 includes the NUL, so the masked bytes carry their terminator.
    std::vector<uint8_t> bytes(marked->cString(), marked->cString() + marked->length + 1);
    applyMask(bytes.data(), bytes.size(), mask);
    PuxData* data = PuxNew<PuxData>(bytes.data(), uint32_t(bytes.size()), true);
    // Stored through setString, so the path is split and nothing is written when the encoded text
    // is unchanged.
    setString(key, data->encodeBase85(false, false));
}

PuxString* PuxUserPrefs::getProtectedString(const char* key, const char* mask, PuxString* defaultValue) {
    PuxString* stored = getString(key, nullptr);
    if (stored == nullptr) return defaultValue;
    PuxData* data = PuxNew<PuxData>();
    data->decodeBase85(stored->cString(), false);
    std::vector<char> bytes(data->bytes, data->bytes + data->length);
    // Text that decodes to no bytes answers the default.
    if (bytes.empty()) return defaultValue;
    applyMask(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), mask);
    // The added zero ends the bytes even when unmasking with a different mask lost the original
    // NUL.
    bytes.push_back(0);
    // The checksum digits contain no colon, so the first colon separates them even when the text
    // itself holds colons.
    const char* colon = std::strchr(bytes.data(), ':');
    if (colon == nullptr) return defaultValue;
    // atoi reads the leading digits and stops at the colon.
    if (uint32_t(std::atoi(bytes.data())) != protectedChecksum(colon + 1)) return defaultValue;
    return PuxNew<PuxString>(colon + 1);
}

void PuxUserPrefs::setObject(const char* key, PuxObject* value) {
    store(key, value, true);
}

void PuxUserPrefs::removeKey(const char* key) {
    store(key, nullptr, false);
}

bool PuxUserPrefs::save(int32_t) {
    // The flags are ignored; the in-memory store only clears the change mark.
    auto lock = open();
    hasChanged = false;
    return true;
}

void PuxUserPrefs::reset() {
    // Takes the mutex directly rather than through open(), so resetting a never-used store does
    // not load it. The dictionary is emptied in place, and the store does not count as changed.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (values != nullptr) values->removeAllObjects();
    hasChanged = false;
}

void PuxUserPrefs::clear() {
    auto lock = open();
    if (loadFailed) return;
    // Unlike reset, a new dictionary replaces the old one, and the store counts as changed.
    replaceValues(PuxNew<PuxDictionary>());
    hasChanged = true;
}

PuxString* PuxUserPrefs::text() {
    auto lock = open();
    if (loadFailed) return PuxEmptyString();
    PuxString* written = root()->textWithIndent(0, PuxTextNoEnclosing);
    // The copy through stringValue gives a string separate from the text the dictionary wrote.
    return written != nullptr && written->text != nullptr ? written->stringValue() : PuxEmptyString();
}

int32_t PuxUserPrefs::setValuesFromBytes(const void* bytes, int32_t length) {
    if (bytes == nullptr || length < 0) return 1;
    // Opening first runs any pending load, so that load cannot later overwrite the values taken
    // from these bytes.
    auto lock = open();
    PuxData* data = PuxNew<PuxData>(static_cast<uint8_t*>(const_cast<void*>(bytes)), uint32_t(length), true);
    PuxObject* parsed = PuxParseDataWithKey(data, storageKey(), nullptr, false);
    if (parsed == nullptr || parsed->typeId() != PuxTypeDictionary) return 1;
    replaceValues(static_cast<PuxDictionary*>(parsed));
    // A store whose load failed works again after valid bytes.
    loadFailed = false;
    hasChanged = false;
    return 0;
}

bool PuxUserPrefs::changed() {
    // Uses the mutex directly, so asking does not trigger a load.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return hasChanged;
}

namespace {

// The defaults are made once and never destroyed: their dictionaries hold engine objects, which
// must not be released after the live-object tracker is gone at the end of the process.
PuxUserPrefs& memoryPublicPreferences() {
    // A function-local static is initialised once even when the first calls come from several
    // threads.
    static PuxUserPrefs* store = new PuxUserPrefs();
    return *store;
}

PuxUserPrefs& memoryPrivatePreferences() {
    static PuxUserPrefs* store = new PuxUserPrefs();
    return *store;
}

std::atomic<PuxUserPrefs*> publicPreferences{nullptr};
// Null stands for the in-memory default. Release on install and acquire on read make the
// installer's setup of the store visible to the threads that read it.
std::atomic<PuxUserPrefs*> privatePreferences{nullptr};

} // namespace

PuxUserPrefs* PuxPublicPreferences() {
    PuxUserPrefs* store = publicPreferences.load(std::memory_order_acquire);
    return store != nullptr ? store : &memoryPublicPreferences();
}

void PuxSetPublicPreferences(PuxUserPrefs* store) {
    // The previous store is neither saved nor destroyed here.
    publicPreferences.store(store, std::memory_order_release);
}

PuxUserPrefs* PuxPrivatePreferences() {
    PuxUserPrefs* store = privatePreferences.load(std::memory_order_acquire);
    return store != nullptr ? store : &memoryPrivatePreferences();
}

void PuxSetPrivatePreferences(PuxUserPrefs* store) {
    privatePreferences.store(store, std::memory_order_release);
}

// The preference stores as the foundation and the script natives see them: the public store
// (the user's preferences, among them the enabled log categories) and the private store. Keys
// are paths "group/key" whose part before the first '/' names a group dictionary; a key without
// '/' lives at the top level. The application installs its real stores (kept in files) at
// start-up; until then in-memory stores serve tools and tests.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <mutex>

class PuxObject;
class PuxString;
class PuxDictionary;
class PuxData;
struct PuxCipherKey;

// Flags of PuxUserPrefs::save.
constexpr int32_t PuxUserPrefsSaveForced = 1;
constexpr int32_t PuxUserPrefsSaveWait = 2;

// The in-memory store, and the base of the real ones: every operation works on one dictionary
// of values and group dictionaries under a recursive lock, so that a worker thread's log category
// and the main thread's natives can meet. Objects handed out are retained and autoreleased into
// the caller's pool, so they outlive a later change of the store.
class PuxUserPrefs {
public:
    PuxUserPrefs();
    virtual ~PuxUserPrefs();
    PuxUserPrefs(const PuxUserPrefs&) = delete;
    PuxUserPrefs& operator=(const PuxUserPrefs&) = delete;

    // True when the path holds a value.
    virtual bool hasKey(const char* key);
    // The object stored under the path, or defaultValue when the group or the key is missing.
    virtual PuxObject* getValue(const char* key, PuxObject* defaultValue);
    // The string stored under the path, or defaultValue (also when the path holds no string).
    virtual PuxString* getString(const char* key, PuxString* defaultValue);
    // The text of the string or number stored under the path (a number as "%d" or "%g"; valid
    // while the caller's pool lives), or defaultValue.
    const char* getCString(const char* key, const char* defaultValue);
    // The integer of a number or of a string's number text stored under the path, or
    // defaultValue.
    virtual int32_t getInt(const char* key, int32_t defaultValue);
    // The value read as an integer (getInt): true when it is not 0; defaultValue when the path
    // holds no number or number text.
    bool getBool(const char* key, bool defaultValue);
    // The float of a number or of a string's number text stored under the path, or defaultValue.
    virtual float getFloat(const char* key, float defaultValue);

    // True when the path holds a number, a string.
    bool isNumber(const char* key);
    bool isString(const char* key);
    // Top-level keys (never split): the dictionary, the data stored under the key, or
    // defaultValue when it holds another kind of value or nothing.
    PuxDictionary* getObject(const char* key, PuxDictionary* defaultValue);
    PuxData* getData(const char* key, PuxData* defaultValue);
    // Top-level keys read with the dictionary's converting getters.
    PuxColor getColor(const char* key, PuxColor defaultValue);
    PuxPoint getPoint(const char* key, PuxPoint defaultValue);
    PuxRect getRect(const char* key, PuxRect defaultValue);
    // The text that setProtectedString stored under the path, unmasked with the mask text (null:
    // none); defaultValue when it is missing or its checksum does not match the text.
    PuxString* getProtectedString(const char* key, const char* mask, PuxString* defaultValue);

    // Stores the string when it differs from the stored text; null removes the value. The store
    // counts as changed only when the value changed. Returns the string.
    virtual PuxString* setString(const char* key, PuxString* value);
    // Store 0 or 1, a number or a point object when the value differs from the stored one. A
    // missing group is made only for true and for a non-zero number, so that writing a default
    // leaves no empty group behind.
    void setBool(const char* key, bool value);
    virtual void setInt(const char* key, int32_t value);
    virtual void setFloat(const char* key, float value);
    virtual void setPoint(const char* key, PuxPoint value);
    // Stores a plain value (string, number, point, array, dictionary); null removes the value.
    virtual void setValue(const char* key, PuxObject* value);
    // As setValue, except that an array is stored only when every element is a string (else
    // nothing is stored and the result is null), and null removes the top-level key. Returns the
    // value.
    PuxObject* setStringArray(const char* key, PuxObject* value);
    // Top-level keys: the colour as "{r,g,b,a}" text unless an equal colour is stored; a rect object.
    void setColor(const char* key, PuxColor value);
    void setRect(const char* key, PuxRect value);
    // Stores "crc:text" (its NUL included) masked with the mask text and written as base85, so
    // that a hand edit reads back as the default. Null does nothing.
    void setProtectedString(const char* key, const char* mask, PuxString* value);
    // Stores any object, replacing the old value; null removes the value.
    virtual void setObject(const char* key, PuxObject* value);
    // Removes the value; the store counts as changed when there was one.
    virtual void removeKey(const char* key);

    // Writes the store when it changed (PuxUserPrefsSaveForced: in any case;
    // PuxUserPrefsSaveWait: before returning). The in-memory store has nowhere to write, so it
    // only forgets the change. Returns success.
    virtual bool save(int32_t flags);
    // Forgets every value.
    virtual void reset();
    // Replaces the values by an empty dictionary; the store counts as changed.
    void clear();
    // The values as dictionary text without the enclosing braces.
    PuxString* text();
    // Replaces the values by the dictionary the bytes hold (either form, deciphered with the
    // store's key record) and counts the store as saved. Status 1, with the values kept, for null
    // bytes or bytes that do not hold a dictionary.
    int32_t setValuesFromBytes(const void* bytes, int32_t length);

    // True when a value changed since the last save.
    bool changed();

protected:
    // The store's dictionary, created on first use; call with the lock held.
    PuxDictionary* root();
    // Loads the store once before its first operation; the in-memory store has nothing to load.
    // A store that cannot load sets loadFailed: its getters then answer their defaults and its
    // setters do nothing.
    virtual void load() {}
    // The key record the store's file is enciphered with; the in-memory store has none.
    virtual const PuxCipherKey* storageKey() { return nullptr; }
    // Replaces the loaded values (retained; null empties the store); call with the lock held.
    void replaceValues(PuxDictionary* dictionary);

    std::recursive_mutex mutex;
    bool hasChanged = false;
    bool loadFailed = false;

    // Locks the store and loads it when it was never loaded.
    std::unique_lock<std::recursive_mutex> open();

private:
    // The group dictionary and key name of a path: the root itself for a key without '/'. With
    // create, a missing group is made; otherwise the result is null when it is missing. A path
    // whose group holds something other than a dictionary has no place.
    PuxDictionary* placeOf(const char* key, bool create, const char** name);
    // Stores the value under the path unless the stored one equals it; makeGroup says whether a
    // missing group is made for it.
    void store(const char* key, PuxObject* value, bool always, bool makeGroup = true);
    // The object under a top-level key (never split), or null.
    PuxObject* topLevelValue(const char* key);

    PuxDictionary* values = nullptr;
    bool loaded = false;
};

// The public store; never null (the in-memory default when none is installed).
PuxUserPrefs* PuxPublicPreferences();
// Installs the public store; null restores the in-memory default.
void PuxSetPublicPreferences(PuxUserPrefs* store);
// The private store; never null (an in-memory default of its own when none is installed).
PuxUserPrefs* PuxPrivatePreferences();
// Installs the private store; null restores its in-memory default.
void PuxSetPrivatePreferences(PuxUserPrefs* store);

// The starting value of the protected strings' checksum: program data like the built-in key
// records, never logged. Strings stored under one value read as the default under another.
uint32_t PuxProtectedStringCrcStart();
// Replaces the starting value (tests); reset restores the compiled-in one.
void PuxSetProtectedStringCrcStart(uint32_t start, bool reset = false);

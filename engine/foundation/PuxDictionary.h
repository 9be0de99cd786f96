// PuxDictionary: the engine's map from string keys to objects (type id 4), a chained hash table
// bucketed by each key's cached CRC-64, with typed getters that convert whatever is stored into
// numbers, points, rects, quads, colours and small vectors, and typed setters that box values.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxData;
class PuxString;
class PuxMutableString;
template <class T>
class PuxArray;

struct PuxVector2 {
    float x;
    float y;
};

struct PuxVector3 {
    float x;
    float y;
    float z;
};

struct PuxVector4 {
    float x;
    float y;
    float z;
    float w;
};

class PuxDictionary : public PuxObject {
public:
    PuxDictionary();
    // Starts empty, then takes every entry of the other (none for null).
    explicit PuxDictionary(PuxDictionary* other);
    // Releases every key and value and the lookup dictionary.
    ~PuxDictionary() override;

    // A new autoreleased dictionary with the same key objects and a copy of every value.
    PuxDictionary* copy() override;
    const char* className() override { return "PuxDictionary"; }
    // The integers under "x" and "y", as floats; the argument is not used.
    PuxPoint pointValue(PuxPoint defaultPoint = PuxPoint{0, 0}) override;
    // "PuxDictionary with %d keys."
    PuxString* description() override;
    // "{\n", then per entry a TAB, the key, " = ", the value's jsonString and "\n"; then "}\n".
    PuxString* jsonString(int32_t indent) override;
    // The dictionary text form at an indent level with the writer flags (PuxDictionaryText.h).
    PuxMutableString* textWithIndent(int32_t indent, int32_t flags);

    int32_t count() const { return entryCount; }
    int32_t bucketCount() const { return int32_t(bucketMask + 1); }

    // Storage. A key is kept as given (not copied) and must not change while it is stored.
    // Stores the value under the key, replacing an equal key's entry; the stored key object is
    // always the one given last. With handOver the dictionary takes over the caller's reference
    // to the value instead of retaining it (and drops it when nothing can be stored). Null keys
    // and values store nothing and give null.
    PuxObject* setObjectForKey(PuxString* key, PuxObject* value, bool handOver);
    PuxObject* set(PuxString* key, PuxObject* value) { return setObjectForKey(key, value, false); }
    // The value of an equal key; the default for a null or non-string key or no match.
    PuxObject* objectForKey(PuxObject* key, PuxObject* defaultValue = nullptr);
    PuxObject* objectForCStringKey(const char* key, PuxObject* defaultValue = nullptr);
    void removeObjectForKey(PuxObject* key);
    void removeAllObjects();
    // Replaces every entry by the other's; setting a dictionary to itself changes nothing.
    void setDictionary(PuxDictionary* other);
    // Sets every entry of the other whose key this one lacks, or every entry with overwrite.
    PuxDictionary* mergeDictionary(PuxDictionary* other, bool overwrite);
    // The dictionary whose values stand in for strings read by the int, float and unsigned getters.
    void setLookupDictionary(PuxDictionary* lookup);
    PuxDictionary* lookupDictionary() const { return lookup; }
    // A new autoreleased array of the keys in iteration order, or ascending by text with sorted.
    PuxArray<PuxString*>* allKeys(bool sorted);

    // Typed getters: the default for a null or absent key or a value that does not convert.
    // Strings resolve through the lookup dictionary in these three only.
    int32_t intForKey(const char* key, int32_t defaultValue);
    float floatForKey(const char* key, float defaultValue);
    uint32_t unsignedForKey(const char* key, uint32_t defaultValue);
    // Numbers are true when their int value is; strings by the words "yes", "true", "YES", "TRUE"
    // and "no", "false", "NO", "FALSE", any other text by its int value.
    bool boolForKey(const char* key, bool defaultValue);
    // A string as it is; a number as new "%d" or "%g" text.
    PuxString* stringForKey(const char* key, PuxString* defaultValue);
    // Point objects, and strings in "(x,y)" or "{x,y}" notation (the default unless both are read).
    PuxPoint pointForKey(const char* key, PuxPoint defaultPoint);
    // Rect objects, and strings "((x0,y0),(x1,y1))" or "{{x0,y0},{x1,y1}}"; a string that does
    // not hold all four numbers gives the zero rect.
    PuxRect rectForKey(const char* key, PuxRect defaultRect);
    // Quad objects, rect objects (corners (x0,y0), (x0,y1), (x1,y1), (x1,y0)), and strings of
    // four pairs in either notation; a string that does not hold all eight gives the zero quad.
    PuxQuad quadForKey(const char* key, PuxQuad defaultQuad);
    // Numbers for both components, point objects, and strings "(x,y)", "{x,y}" or a single number.
    PuxVector2 vector2ForKey(const char* key, PuxVector2 defaultVector);
    // Strings "{x,y,z}" and "{x,y,z,w}"; components that do not read stay 0.
    PuxVector3 vector3ForKey(const char* key, PuxVector3 defaultVector);
    PuxVector4 vector4ForKey(const char* key, PuxVector4 defaultVector);
    // Numbers as 0xAARRGGBB, strings through PuxStringColorValue.
    PuxColor colorForKey(const char* key, PuxColor defaultColor);
    // Numbers and texts by their float value, texts ending in '%' divided by 100; 0 for values
    // of other kinds.
    float floatOrPercentForKey(const char* key, float defaultValue);
    PuxDictionary* dictionaryForKey(const char* key, PuxDictionary* defaultValue);
    PuxArray<PuxObject*>* arrayForKey(const char* key, PuxArray<PuxObject*>* defaultValue);
    PuxData* dataForKey(const char* key, PuxData* defaultValue);

    // Typed setters: box the value into a new object stored under the key; each returns the value
    // it was given. A null key stores nothing.
    int32_t setIntForKey(const char* key, int32_t value);
    float setFloatForKey(const char* key, float value);
    PuxPoint setPointForKey(const char* key, PuxPoint value);
    PuxRect setRectForKey(const char* key, PuxRect value);
    PuxQuad setQuadForKey(const char* key, PuxQuad value);
    // Colours and vectors are stored as "{%g,%g,%g,%g}" and "{%g,%g,%g}" text.
    PuxColor setColorForKey(const char* key, PuxColor value);
    PuxVector4 setVector4ForKey(const char* key, PuxVector4 value);
    PuxVector3 setVector3ForKey(const char* key, PuxVector3 value);

    // Frame values: (w, h) read as integers, and the rect (x, y, x + w, y + h).
    PuxPoint sizeValue();
    PuxRect rectFromFrame();

    struct Entry {
        uint64_t hash;
        PuxString* key;
        PuxObject* value;
        // The next entry of the same bucket, or -1.
        int32_t next;
    };

    // Walks the entries bucket by bucket, each bucket's chain in order. The dictionary must not
    // change during a walk.
    class iterator {
    public:
        iterator(const PuxDictionary* dictionary, uint32_t bucket, int32_t entry)
            : dictionary(dictionary), bucket(bucket), entry(entry) {}
        PuxString* key() const { return dictionary->entries[entry].key; }
        PuxObject* value() const { return dictionary->entries[entry].value; }
        const iterator& operator*() const { return *this; }
        iterator& operator++();
        bool operator==(const iterator& other) const {
            return bucket == other.bucket && entry == other.entry;
        }
        bool operator!=(const iterator& other) const { return !(*this == other); }

    private:
        const PuxDictionary* dictionary;
        uint32_t bucket;
        int32_t entry;
    };
    iterator begin() const;
    iterator end() const { return iterator(this, bucketMask + 1, -1); }

private:
    // The entry index of an equal key in the chain of its bucket, or -1.
    int32_t find(const PuxString* key, uint64_t hash) const;
    int32_t findCString(const char* key) const;
    PuxObject* valueForCStringKey(const char* key) const;
    // Resolves a string through the lookup dictionary; other values come back unchanged.
    PuxObject* resolved(PuxObject* value) const;
    // Stores a fresh object (count 1, handed over) under a C-string key.
    void storeNew(const char* key, PuxObject* value);
    // Grows the buckets, when needed, so that one more entry keeps the load at most 1.
    void reserveForInsert();
    void rehash(uint32_t newBucketCount);
    int32_t takeFreeEntry();

    PuxDictionary* lookup;
    // Bucket heads (entry indices, -1 for none); the count is a power of two.
    int32_t* buckets;
    uint32_t bucketMask;
    // Entry slots; removed slots are chained through `next` from freeEntry for reuse.
    Entry* entries;
    int32_t entryCount;
    int32_t entrySlotsUsed;
    int32_t entryCapacity;
    int32_t freeEntry;
};

// New autoreleased dictionaries: from key, value pairs ending at a null key (pairs whose key is
// not a string, or whose value is null, are skipped), and from the entries of another.
PuxDictionary* PuxDictionaryWithObjectList(PuxObject* const* items, int32_t count);
template <class... Items>
PuxDictionary* PuxDictionaryWithObjectsAndKeys(Items... items) {
    PuxObject* const list[] = {static_cast<PuxObject*>(items)..., nullptr};
    return PuxDictionaryWithObjectList(list, int32_t(sizeof...(items)));
}
PuxDictionary* PuxDictionaryWithDictionary(PuxDictionary* other);

// A string's colour: "#RRGGBB" with alpha 1, or "{r,g,b,a}" with components below 1/255 taken
// as 0 and above 254/255 as 1; anything else, or no text, gives opaque black.
PuxColor PuxStringColorValue(PuxString* string);

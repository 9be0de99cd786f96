// Egg archives: the writer collects per-object attribute lists and one data area and emits the
// 48-byte header, the object and attribute tables and the data; the reader checks every table
// field against the bytes present before it trusts it, and makes objects on demand.
#include "runtime/KZEgg.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZHash.h"
#include "runtime/KZObject.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZSelector.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// The writer puts these 18 bytes, including the NUL, at the start of the header, and the reader
// compares all 18 of them.
constexpr char eggMagic[] = "EGG-Version: 1.0\n";
// Header layout: magic at 0, zero padding to 20, two version bytes (both 1) at 20 and 21, byte
// order at 22, bare-root flag at 23, then six 32-bit fields at 24 through 44: header size, object
// count, attribute offset, attribute count, data offset and data size.
constexpr size_t headerSize = 48;
// Each object record and each attribute record is three 32-bit words.
constexpr size_t recordSize = 12;
// This is the largest count that fits the 24 bits that countOf keeps, so longer text, binary or
// element lists are refused rather than truncated.
constexpr uint32_t maxEncodedSize = 0xFFFFFF;
// The writer stores this in header byte 22, and the reader treats any other value there as a
// swapped archive.
constexpr uint8_t nativeByteOrder = 2;
// Deeper nesting reads as null, so that a crafted archive cannot exhaust the stack.
constexpr size_t maxNestingDepth = 512;

// An attribute is a key hash, an encoding and a value. For counts of 1 and for object, class and
// selector references, the value is an object index or a data offset; for everything else it is a
// data offset.
struct Attribute {
    uint32_t hash;
    KZEncoding encoding;
    uint32_t value;
};

// The writer fills object, classNameOffset and attributes. The reader fills classNameOffset,
// firstAttribute and attributeCount, which is its slice of the flat attribute table.
struct ObjectRecord {
    void* object; // retained by the archiver; unused by the reader
    uint32_t classNameOffset;
    uint32_t firstAttribute; // reader only
    uint32_t attributeCount; // reader only
    std::vector<Attribute> attributes;
};

// Bits 24 to 30 give the type, for example 0x05000003 gives type 5. Bit 31 is left out.
uint32_t typeOf(KZEncoding encoding) {
    return (encoding >> 24) & 0x7F;
}

// The low 24 bits give the count, for example 0x05000003 gives 3.
uint32_t countOf(KZEncoding encoding) {
    return encoding & 0xFFFFFF;
}

uint32_t swap32(uint32_t value) {
    return __builtin_bswap32(value);
}

// Writes the value least significant byte first, so 0x01020304 is written as 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Builds the value least significant byte first, then reverses it when the archive's byte-order
// byte differs from the native one.
uint32_t read32(const uint8_t* bytes, bool swapped) {
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return swapped ? swap32(value) : value;
}

// Reverses each whole element in place. A trailing partial element is left as it is, and sizes 0
// and 1 need no change. For example, 8 bytes with elementSize 4 get two 4-byte reversals.
void swapElements(uint8_t* bytes, uint64_t size, uint32_t elementSize) {
    if (elementSize < 2) return;
    for (uint64_t at = 0; at + elementSize <= size; at += elementSize)
        std::reverse(bytes + at, bytes + at + elementSize);
}

} // namespace

// byteOrder and bareRoot are copied into header bytes 22 and 23. The state lives on the heap and
// is freed by archiverFinalize.
struct KZEggArchiver {
    KZObject header;
    uint32_t byteOrder;
    uint8_t bareRoot;
    // stack holds the indices of the objects whose attributes are being added, with the top as the
    // target. objectMap maps each archived object to its index, so each object is written once.
    // textMap maps a string object to its text's data offset. data is the data area in the order
    // it is emitted.
    struct State {
        std::vector<int64_t> stack;
        std::vector<ObjectRecord> objects;
        std::unordered_map<const void*, uint32_t> objectMap;
        std::unordered_map<const void*, uint32_t> textMap;
        std::vector<uint8_t> data;
    } * state;
};

struct KZEggUnarchiver {
    KZObject header;
    // cache is indexed like objects. data points at the data area, either inside the caller's
    // KZData or inside bytes. depth counts nested KZEggUnarchiverGetObject calls that are building
    // objects.
    struct State {
        std::vector<void*> cache; // one reference to each object held
        std::vector<int64_t> stack;
        std::vector<uint8_t> bytes; // the archive when read from a stream
        std::vector<ObjectRecord> objects;
        std::vector<Attribute> attributes;
        const uint8_t* data = nullptr;
        uint64_t dataSize = 0;
        bool swapped = false;
        size_t depth = 0;
    } * state;
};

namespace {

KZLazyClass archiverClass;
KZLazyClass unarchiverClass;

// ---- Writer ----

void archiverFinalize(void* object) {
    // Releases the reference that KZEggArchiveObject took on each archived object, then frees the
    // state. Clearing the pointer makes a second finalize do nothing.
    KZEggArchiver* archiver = static_cast<KZEggArchiver*>(object);
    if (archiver->state == nullptr) return;
    for (ObjectRecord& record : archiver->state->objects)
        KZRelease(record.object);
    delete archiver->state;
    archiver->state = nullptr;
}

void* archiverInit(void* object) {
    return KZEggArchiverInit(object);
}

KZEggArchiver* setUpArchiver(void* object, uint8_t bareRoot) {
    // A null from the superclass init is passed through without any state being made.
    KZEggArchiver* archiver = static_cast<KZEggArchiver*>(KZSuperInit(object, KZObjectClass()));
    if (archiver == nullptr) return nullptr;
    archiver->byteOrder = nativeByteOrder;
    archiver->bareRoot = bareRoot;
    archiver->state = new KZEggArchiver::State;
    return archiver;
}

// Appends the bytes after zero padding to a multiple of alignment; the data offset, or -1 when
// the data area would pass what 32-bit offsets reach.
int64_t storeBytes(KZEggArchiver* archiver, const void* bytes, uint64_t length, uint32_t alignment) {
    std::vector<uint8_t>& data = archiver->state->data;
    // Rounds the current size up to the alignment. For example, with 5 bytes stored and alignment
    // 4, padded is 8 and the new bytes start at offset 8.
    const uint64_t padded = (data.size() + alignment - 1) / alignment * alignment;
    // The check includes the padding, so every offset returned fits the 32-bit attribute value.
    if (padded + length > UINT32_MAX) {
        KZError("KZEggArchiver: %lu exceeds the maximum encoded data size (%dM)",
                static_cast<unsigned long>(length), 15);
        return -1;
    }
    data.resize(padded, 0);
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    // A null source reserves zero-filled space. The collection writers patch that space slot by
    // slot afterwards.
    if (source != nullptr) {
        data.insert(data.end(), source, source + length);
    } else {
        data.resize(padded + length, 0);
    }
    return static_cast<int64_t>(padded);
}

// A string object's text stored once, with its NUL.
int64_t storeString(KZEggArchiver* archiver, KZString* string) {
    // Lookup is by the string object's address, so the same text held in two different string
    // objects is stored twice.
    auto found = archiver->state->textMap.find(string);
    if (found != archiver->state->textMap.end()) return found->second;
    // The length is one more than the byte length so that the NUL is stored too; nameAt and
    // readTables need it on the reading side.
    const int64_t offset = storeBytes(archiver, KZStringGetCStringPtr(string),
                                      static_cast<uint64_t>(KZStringGetByteLength(string)) + 1, 1);
    if (offset >= 0) archiver->state->textMap.emplace(string, static_cast<uint32_t>(offset));
    return offset;
}

bool tooLarge(uint64_t length) {
    if (length <= maxEncodedSize) return false;
    KZError("KZEggArchiver: %lu exceeds the maximum encoded data size (%dM)",
            static_cast<unsigned long>(length), 15);
    return true;
}

// The object additions go to, or -1 (reported) when nothing is current.
int64_t currentObject(KZEggArchiver* archiver, const char* key) {
    // With an empty stack there is nothing to attach the value to, so nothing is written.
    if (archiver == nullptr || archiver->state == nullptr) return -1;
    if (archiver->state->stack.empty()) {
        KZError("KZEggArchiver: There is no current object to add '%s' to.", key != nullptr ? key : "");
        return -1;
    }
    return archiver->state->stack.back();
}

void addAttribute(KZEggArchiver* archiver, int64_t index, const char* key, KZEncoding encoding,
                  uint32_t value) {
    // Only the key's 32-bit hash is kept. The reader matches on the hash and returns the first
    // match, so a key added twice to one object reads back its first value.
    archiver->state->objects[static_cast<size_t>(index)].attributes.push_back(
        Attribute{KZCStrHash32(key), encoding, value});
}

// Writes least significant byte first into space that was already reserved. The pointer is
// recomputed from the offset on every call because nested archiving can grow data and move its
// buffer.
void writeSlot(KZEggArchiver* archiver, uint64_t offset, uint32_t value) {
    uint8_t* at = archiver->state->data.data() + offset;
    for (int shift = 0; shift < 32; shift += 8)
        *at++ = static_cast<uint8_t>(value >> shift);
}

// offset is where the reserved slots start, count is how many were reserved, and next is the next
// slot to fill.
struct CollectionWalk {
    KZEggArchiver* archiver;
    uint64_t offset;
    uint32_t count;
    uint32_t next;
};

int32_t archiveElement(void* object, void* context) {
    CollectionWalk* walk = static_cast<CollectionWalk*>(context);
    // Elements beyond the reserved count are ignored, which keeps writes inside the reserved
    // space.
    if (walk->next >= walk->count) return 0;
    const uint32_t slot = walk->next++;
    // A null or failed element keeps its own zero slot, so the positions after it survive.
    if (object == nullptr) return 0;
    const int64_t index = KZEggArchiveObject(walk->archiver, object);
    // Only a positive index is written; the reader turns a zero slot into a null element.
    if (index > 0) writeSlot(walk->archiver, walk->offset + 4 * uint64_t{slot}, static_cast<uint32_t>(index));
    return 0;
}

int32_t archivePair(void* key, void* object, void* context) {
    CollectionWalk* walk = static_cast<CollectionWalk*>(context);
    // Skipped pairs do not advance next, so the written pairs stay packed at the front. Any
    // reserved pairs left over keep a zero key, which the reader skips.
    if (walk->next >= walk->count || key == nullptr) return 0;
    const int64_t keyIndex = KZEggArchiveObject(walk->archiver, key);
    if (keyIndex <= 0) return 0;
    int64_t valueIndex = 0;
    if (object != nullptr) {
        valueIndex = KZEggArchiveObject(walk->archiver, object);
        // A failed value drops the whole pair. A null value is written as index 0.
        if (valueIndex < 0) return 0;
    }
    // The 64-bit multiply keeps the offset from wrapping before it reaches writeSlot.
    const uint64_t at = walk->offset + 8 * uint64_t{walk->next++};
    writeSlot(walk->archiver, at, static_cast<uint32_t>(keyIndex));
    writeSlot(walk->archiver, at + 4, static_cast<uint32_t>(valueIndex));
    return 0;
}

void appendArchive(KZEggArchiver* archiver, std::vector<uint8_t>& out) {
    const KZEggArchiver::State& state = *archiver->state;
    uint64_t attributeCount = 0;
    for (const ObjectRecord& record : state.objects)
        attributeCount += record.attributes.size();
    const uint32_t objectCount = static_cast<uint32_t>(state.objects.size());
    // For 2 objects and 3 attributes, attributeOffset is 48 + 24 = 72 and dataOffset is 72 + 36 =
    // 108.
    const uint32_t attributeOffset = static_cast<uint32_t>(headerSize + recordSize * objectCount);
    const uint32_t dataOffset = static_cast<uint32_t>(attributeOffset + recordSize * attributeCount);
    out.reserve(dataOffset + state.data.size());
    out.insert(out.end(), eggMagic, eggMagic + sizeof(eggMagic));
    // The 18-byte magic is padded with two zeros so that the version bytes fall at 20 and 21.
    out.resize(20, 0);
    out.push_back(1);
    out.push_back(1);
    out.push_back(static_cast<uint8_t>(archiver->byteOrder));
    out.push_back(archiver->bareRoot);
    put32(out, headerSize);
    put32(out, objectCount);
    put32(out, attributeOffset);
    put32(out, static_cast<uint32_t>(attributeCount));
    put32(out, dataOffset);
    put32(out, static_cast<uint32_t>(state.data.size()));
    // Records are numbered in the same order as the attribute loop below, so each record's first
    // index points at its own run of attributes.
    uint32_t first = 0;
    for (const ObjectRecord& record : state.objects) {
        put32(out, record.classNameOffset);
        put32(out, first);
        put32(out, static_cast<uint32_t>(record.attributes.size()));
        first += static_cast<uint32_t>(record.attributes.size());
    }
    for (const ObjectRecord& record : state.objects) {
        for (const Attribute& attribute : record.attributes) {
            put32(out, attribute.hash);
            put32(out, attribute.encoding);
            put32(out, attribute.value);
        }
    }
    out.insert(out.end(), state.data.begin(), state.data.end());
}

// ---- Reader ----

void unarchiverFinalize(void* object) {
    KZEggUnarchiver* unarchiver = static_cast<KZEggUnarchiver*>(object);
    if (unarchiver->state == nullptr) return;
    // Drops the one reference the cache holds for each object that was made.
    for (void* cached : unarchiver->state->cache)
        KZRelease(cached);
    delete unarchiver->state;
    unarchiver->state = nullptr;
}

bool headerLooksRight(const uint8_t* header) {
    // The caller must supply at least headerSize bytes. Only the magic and the two version bytes
    // are checked here.
    return std::memcmp(header, eggMagic, sizeof(eggMagic)) == 0 && header[20] == 1 && header[21] == 1;
}

// Reads the tables at tables (the header's counts already checked against the bytes) and checks
// every record against the table sizes and the data area. False for a bad table.
bool readTables(KZEggUnarchiver::State& state, const uint8_t* tables, uint32_t objectCount,
                uint32_t attributeCount) {
    // Every object record must point at attributes inside the table and at a class name that has a
    // NUL before the end of the data area. KZEggUnarchiverGetObject relies on this when it reads
    // names without checking them again.
    state.objects.resize(objectCount);
    for (uint32_t i = 0; i < objectCount; ++i) {
        const uint8_t* at = tables + recordSize * i;
        ObjectRecord& record = state.objects[i];
        record.object = nullptr;
        record.classNameOffset = read32(at, state.swapped);
        record.firstAttribute = read32(at + 4, state.swapped);
        record.attributeCount = read32(at + 8, state.swapped);
        // The sum is done in 64 bits so that a huge first index cannot wrap past the check.
        if (uint64_t{record.firstAttribute} + record.attributeCount > attributeCount) return false;
        if (record.classNameOffset >= state.dataSize) return false;
        const void* nul =
            std::memchr(state.data + record.classNameOffset, 0, state.dataSize - record.classNameOffset);
        if (nul == nullptr) return false;
    }
    // Attribute values are not checked here; each getter checks its own value against the data
    // area through dataAt or nameAt.
    state.attributes.resize(attributeCount);
    const uint8_t* attributes = tables + recordSize * uint64_t{objectCount};
    for (uint32_t i = 0; i < attributeCount; ++i) {
        const uint8_t* at = attributes + recordSize * i;
        state.attributes[i] = Attribute{read32(at, state.swapped), read32(at + 4, state.swapped),
                                        read32(at + 8, state.swapped)};
    }
    // Every slot starts empty, so objects are built only when they are first asked for.
    state.cache.assign(objectCount, nullptr);
    return true;
}

KZEggUnarchiver* setUpUnarchiver(void* object) {
    KZEggUnarchiver* unarchiver = static_cast<KZEggUnarchiver*>(KZSuperInit(object, KZObjectClass()));
    if (unarchiver == nullptr) return nullptr;
    unarchiver->state = new KZEggUnarchiver::State;
    return unarchiver;
}

KZEggUnarchiver* finishOpening(KZEggUnarchiver* unarchiver, uint8_t bareRoot) {
    // For a bare root, object 0 becomes current, so keys can be read straight from the unarchiver.
    // With no objects, nothing is pushed and every key lookup reports that there is no current
    // object.
    if (bareRoot == 1 && !unarchiver->state->objects.empty()) unarchiver->state->stack.push_back(0);
    return unarchiver;
}

KZEggUnarchiver* failOpening(KZEggUnarchiver* unarchiver) {
    // Releasing the half-opened unarchiver runs unarchiverFinalize, which frees the state.
    KZRelease(unarchiver);
    return nullptr;
}

// The current object's attribute under the key, or NULL.
const Attribute* findAttribute(KZEggUnarchiver* unarchiver, const char* key) {
    if (unarchiver == nullptr || unarchiver->state == nullptr || key == nullptr) return nullptr;
    KZEggUnarchiver::State& state = *unarchiver->state;
    if (state.stack.empty()) {
        KZError("KZEggUnarchiver: There is no current object to read '%s' from.", key);
        return nullptr;
    }
    const ObjectRecord& record = state.objects[static_cast<size_t>(state.stack.back())];
    const uint32_t hash = KZCStrHash32(key);
    // A linear scan of the current record's slice of the table; readTables has already checked
    // that the slice lies inside the table.
    for (uint32_t i = 0; i < record.attributeCount; ++i) {
        const Attribute& attribute = state.attributes[record.firstAttribute + i];
        if (attribute.hash == hash) return &attribute;
    }
    return nullptr;
}

// The attribute's value bytes when they lie inside the data area, else NULL.
const uint8_t* dataAt(const KZEggUnarchiver* unarchiver, uint32_t offset, uint64_t length) {
    const KZEggUnarchiver::State& state = *unarchiver->state;
    // The sum is done in 64 bits. For example, an offset of 0xFFFFFFF0 with length 0x20 gives
    // 0x100000010, which is past any data area and is refused.
    if (uint64_t{offset} + length > state.dataSize) return nullptr;
    return state.data + offset;
}

// A NUL-terminated name inside the data area, or NULL.
const char* nameAt(const KZEggUnarchiver* unarchiver, uint32_t offset) {
    const KZEggUnarchiver::State& state = *unarchiver->state;
    // An offset at or past the end is refused before memchr is called, so the search length is
    // never zero or negative.
    if (offset >= state.dataSize) return nullptr;
    if (std::memchr(state.data + offset, 0, state.dataSize - offset) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(state.data + offset);
}

// The caller owns the string that is returned and releases it after the class or selector lookup.
KZString* newString(const char* text) {
    return KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text);
}

void* objectAtIndex(KZEggUnarchiver* unarchiver, uint32_t index) {
    // Index 0 is taken to mean no object. It is read as null here instead of as the root.
    return index == 0 ? nullptr : KZEggUnarchiverGetObject(unarchiver, index);
}

} // namespace

KZClass* KZEggArchiverClass() {
    static const KZClassDefinition definition{
        "KZEggArchiver", KZObjectClass, sizeof(KZEggArchiver), 0, archiverInit, archiverFinalize, nullptr};
    return KZGetLazyClass(&archiverClass, definition);
}

KZClass* KZEggUnarchiverClass() {
    // There is no init function, so an unarchiver is made ready only through
    // KZEggUnarchiverInitWithData or KZEggUnarchiverInitWithStream.
    static const KZClassDefinition definition{"KZEggUnarchiver",
                                              KZObjectClass,
                                              sizeof(KZEggUnarchiver),
                                              KZClassNoSubclasses | KZClassNoImplicitInit,
                                              nullptr,
                                              unarchiverFinalize,
                                              nullptr};
    return KZGetLazyClass(&unarchiverClass, definition);
}

KZEggArchiver* KZEggArchiverInit(void* object) {
    KZEggArchiver* archiver = setUpArchiver(object, 1);
    if (archiver == nullptr) return nullptr;
    // The bare root has no object of its own. It is a record named KZHashTable at index 0, and
    // calls made on the archiver add their attributes to it.
    ObjectRecord record{nullptr, 0, 0, 0, {}};
    const int64_t offset = storeString(archiver, KZStringGetConstantString("KZHashTable", true));
    record.classNameOffset = static_cast<uint32_t>(offset);
    archiver->state->objects.push_back(std::move(record));
    // Making index 0 current lets attributes be added before any object has been archived.
    archiver->state->stack.push_back(0);
    return archiver;
}

KZEggArchiver* KZEggArchiverInitWithObject(void* object, void* root) {
    if (root == nullptr) return KZEggArchiverInit(object);
    KZEggArchiver* archiver = setUpArchiver(object, 0);
    if (archiver == nullptr) return nullptr;
    // Objects is still empty at this point, so the root is given index 0 and header byte 23 stays
    // 0.
    KZEggArchiveObject(archiver, root);
    return archiver;
}

int64_t KZEggArchiveObject(KZEggArchiver* archiver, void* object) {
    if (archiver == nullptr || archiver->state == nullptr || object == nullptr) return -1;
    KZInterface* interface = nullptr;
    // An object without the interface is refused before anything is stored for it.
    if (!KZQueryInterface(object, KZSelector_Egg(), &interface)) {
        KZError("KZEggArchiver: %@ does not implement .egg file archiving.", KZGetClassName(object));
        return -1;
    }
    KZEggArchiver::State& state = *archiver->state;
    auto found = state.objectMap.find(object);
    // An object that is already mapped gets its old index back. It is put in the map before
    // addToEgg runs, so a reference back to it from inside its own archiving ends here instead of
    // recursing.
    if (found != state.objectMap.end()) return found->second;
    const int64_t nameOffset = storeString(archiver, KZGetClassName(object));
    if (nameOffset < 0) return -1;
    const uint32_t index = static_cast<uint32_t>(state.objects.size());
    // The record retains the object until the archiver is finalized.
    state.objects.push_back(ObjectRecord{KZRetain(object), static_cast<uint32_t>(nameOffset), 0, 0, {}});
    state.objectMap.emplace(object, index);
    // While addToEgg runs, this object is current, so its KZEggAdd calls attach to it. The pop
    // afterwards makes the enclosing object current again.
    state.stack.push_back(index);
    reinterpret_cast<KZEggInterface*>(interface)->addToEgg(object, archiver);
    state.stack.pop_back();
    return index;
}

void KZEggAddObject(KZEggArchiver* archiver, const char* key, void* object) {
    if (object == nullptr) return;
    const int64_t current = currentObject(archiver, key);
    if (current < 0) return;
    // Classes and selectors are not archived as objects. Their name text is stored, and the reader
    // looks the name up again.
    if (KZIsKindOfClass(object, KZClassClass()) || KZIsKindOfClass(object, KZSelectorClass())) {
        const bool isClass = KZIsKindOfClass(object, KZClassClass());
        KZString* name =
            isClass ? static_cast<KZClass*>(object)->name : static_cast<KZSelector*>(object)->name;
        if (name == nullptr) return;
        const int64_t offset = storeString(archiver, name);
        if (offset < 0) return;
        const uint32_t type = isClass ? KZEncodingTypeClass : KZEncodingTypeSelector;
        addAttribute(archiver, current, key, KZEncode(type, 1), static_cast<uint32_t>(offset));
        return;
    }
    const int64_t index = KZEggArchiveObject(archiver, object);
    // A failure, or index 0, adds no attribute.
    if (index <= 0) return;
    addAttribute(archiver, current, key, KZEncode(KZEncodingTypeObject, 1), static_cast<uint32_t>(index));
}

void KZEggAddCollection(KZEggArchiver* archiver, const char* key, void* collection) {
    if (collection == nullptr) return;
    const int64_t current = currentObject(archiver, key);
    if (current < 0) return;
    const int64_t count = KZGetCount(collection);
    // An empty collection adds no attribute, so the reader's lookup of the key finds nothing.
    if (count <= 0) return;
    // A single element is stored inline as its object index with count 1, using no data-area
    // space; KZEggGetCollection reads it the same way.
    if (count == 1) {
        void* element = KZGetAnyObject(collection);
        int64_t index = 0;
        if (element != nullptr) {
            index = KZEggArchiveObject(archiver, element);
            if (index < 0) return;
        }
        addAttribute(archiver, current, key, KZEncode(KZEncodingTypeObject, 1), static_cast<uint32_t>(index));
        return;
    }
    if (tooLarge(static_cast<uint64_t>(count))) return;
    // Reserves one zero-filled 4-byte slot per element, aligned to 4, which archiveElement then
    // fills.
    const int64_t offset = storeBytes(archiver, nullptr, 4 * static_cast<uint64_t>(count), 4);
    if (offset < 0) return;
    CollectionWalk walk{archiver, static_cast<uint64_t>(offset), static_cast<uint32_t>(count), 0};
    KZForeachObject(collection, archiveElement, &walk);
    // The attribute is added only after the walk, so the attributes of nested objects do not come
    // between this object's attributes.
    addAttribute(archiver, current, key, KZEncode(KZEncodingTypeObject, static_cast<uint32_t>(count)),
                 static_cast<uint32_t>(offset));
}

void KZEggAddKeyedCollection(KZEggArchiver* archiver, const char* key, void* collection) {
    if (collection == nullptr) return;
    const int64_t current = currentObject(archiver, key);
    if (current < 0) return;
    // A keyed collection always goes to the data area, even with 0 or 1 pairs. A negative count is
    // treated as 0.
    const int64_t count = std::max<int64_t>(KZGetCount(collection), 0);
    if (tooLarge(static_cast<uint64_t>(count))) return;
    // Each pair takes 8 bytes: the key index, then the value index.
    const int64_t offset = storeBytes(archiver, nullptr, 8 * static_cast<uint64_t>(count), 4);
    if (offset < 0) return;
    CollectionWalk walk{archiver, static_cast<uint64_t>(offset), static_cast<uint32_t>(count), 0};
    KZForeachKeyAndObject(collection, archivePair, &walk);
    addAttribute(archiver, current, key, KZEncode(KZEncodingTypeKeyedObject, static_cast<uint32_t>(count)),
                 static_cast<uint32_t>(offset));
}

void KZEggAddNumberData(KZEggArchiver* archiver, const char* key, KZEncoding encoding, const void* values) {
    const int64_t current = currentObject(archiver, key);
    if (current < 0) return;
    if (!KZ_CHECK(KZEncodingIsNumber(encoding))) return;
    // The size covers all the elements, and the bytes are aligned to the element type's size.
    const uint64_t size = KZEncodingGetSize(encoding);
    if (tooLarge(size) || !KZ_CHECK(values != NULL)) return;
    const int64_t offset = storeBytes(archiver, values, size, KZEncodingGetTypeSize(encoding));
    if (offset < 0) return;
    addAttribute(archiver, current, key, encoding, static_cast<uint32_t>(offset));
}

void KZEggAddTextData(KZEggArchiver* archiver, const char* key, const char* text, size_t length) {
    if (text == nullptr) return;
    const int64_t current = currentObject(archiver, key);
    if (current < 0) return;
    // A length of 0 means the length is measured with strlen.
    if (length == 0) length = std::strlen(text);
    if (tooLarge(uint64_t{length} + 1)) return;
    // The byte at text[length] must be the NUL, because the stored count includes it. For "abc"
    // the length is 3 and the encoded count is 4.
    if (text[length] != '\0') {
        KZError("KZEggArchiver: the text string is not terminated by a null byte.");
        return;
    }
    const int64_t offset = storeBytes(archiver, text, length + 1, 1);
    if (offset < 0) return;
    addAttribute(archiver, current, key, KZEncode(KZEncodingTypeText, static_cast<uint32_t>(length + 1)),
                 static_cast<uint32_t>(offset));
}

void KZEggAddBinaryData(KZEggArchiver* archiver, const char* key, const void* bytes, size_t length) {
    const int64_t current = currentObject(archiver, key);
    if (current < 0) return;
    // A length of 0 is allowed with null bytes; storeBytes then appends nothing and returns the
    // aligned end.
    if (tooLarge(length) || (length > 0 && !KZ_CHECK(bytes != NULL))) return;
    const int64_t offset = storeBytes(archiver, bytes, length, 1);
    if (offset < 0) return;
    addAttribute(archiver, current, key, KZEncode(KZEncodingTypeBinary, static_cast<uint32_t>(length)),
                 static_cast<uint32_t>(offset));
}

KZData* KZEggArchiverGetArchivedData(KZEggArchiver* archiver) {
    if (archiver == nullptr || archiver->state == nullptr) return nullptr;
    std::vector<uint8_t> bytes;
    // The whole archive is built in a vector first and then copied into a mutable data object that
    // is autoreleased.
    appendArchive(archiver, bytes);
    KZData* data =
        KZDataInitWithCapacity(KZAlloc(KZMutableDataClass(), 0), static_cast<int64_t>(bytes.size()));
    KZDataAppendBytes(data, bytes.data(), static_cast<int64_t>(bytes.size()));
    return static_cast<KZData*>(KZAutorelease(data));
}

size_t KZEggArchiverWriteToStream(KZEggArchiver* archiver, void* stream) {
    if (archiver == nullptr || archiver->state == nullptr || stream == nullptr) return 0;
    std::vector<uint8_t> bytes;
    appendArchive(archiver, bytes);
    // Returns what KZWrite reports for items of size 1, or 0 if the archiver or the stream is
    // missing.
    return KZWrite(stream, bytes.data(), 1, bytes.size());
}

KZEggUnarchiver* KZEggUnarchiverInitWithData(void* object, KZData* data) {
    KZEggUnarchiver* unarchiver = setUpUnarchiver(object);
    if (unarchiver == nullptr) return nullptr;
    const int64_t length = KZDataGetLength(data);
    // Fewer than headerSize bytes fails before any header field is read.
    if (length < static_cast<int64_t>(headerSize)) return failOpening(unarchiver);
    const uint8_t* bytes = static_cast<const uint8_t*>(KZDataGetBytePtr(data, 0));
    const uint64_t size = static_cast<uint64_t>(length);
    if (!headerLooksRight(bytes)) return failOpening(unarchiver);
    KZEggUnarchiver::State& state = *unarchiver->state;
    // Byte order is taken from header byte 22. Every later read32 swaps when it differs from the
    // native value.
    state.swapped = bytes[22] != nativeByteOrder;
    const uint32_t objectCount = read32(bytes + 28, state.swapped);
    const uint32_t attributeCount = read32(bytes + 36, state.swapped);
    const uint32_t dataOffsetField = read32(bytes + 40, state.swapped);
    const uint32_t dataSize = read32(bytes + 44, state.swapped);
    // Every sum in 64 bits: 12 × (objects + attributes + 4) overflows 32.
    const uint64_t dataStart = recordSize * (uint64_t{objectCount} + attributeCount + 4);
    if (dataStart > size || uint64_t{dataOffsetField} + dataSize > size || dataStart + dataSize > size)
        return failOpening(unarchiver);
    // The data and tables are read in place from the KZData's bytes.
    state.data = bytes + dataStart;
    state.dataSize = dataSize;
    if (!readTables(state, bytes + headerSize, objectCount, attributeCount)) return failOpening(unarchiver);
    return finishOpening(unarchiver, bytes[23]);
}

KZEggUnarchiver* KZEggUnarchiverInitWithStream(void* object, void* stream) {
    KZEggUnarchiver* unarchiver = setUpUnarchiver(object);
    if (unarchiver == nullptr) return nullptr;
    if (stream == nullptr) return failOpening(unarchiver);
    KZEggUnarchiver::State& state = *unarchiver->state;
    std::vector<uint8_t>& bytes = state.bytes;
    bytes.resize(headerSize);
    // Reads exactly one 48-byte header item. A short read or a wrong magic or version fails.
    if (KZRead(stream, bytes.data(), headerSize, 1) != 1 || !headerLooksRight(bytes.data()))
        return failOpening(unarchiver);
    state.swapped = bytes[22] != nativeByteOrder;
    if (state.swapped)
        KZWarning("KZEggUnarchiver: Reading an archive with a non-native byte order is untested.");
    const uint32_t objectCount = read32(&bytes[28], state.swapped);
    const uint32_t attributeCount = read32(&bytes[36], state.swapped);
    const uint32_t dataOffsetField = read32(&bytes[40], state.swapped);
    const uint32_t dataSize = read32(&bytes[44], state.swapped);
    // The data offset plus the data size gives the whole archive length, which is how many bytes
    // are read from the stream.
    const uint64_t total = uint64_t{dataOffsetField} + dataSize;
    const uint64_t dataStart = recordSize * (uint64_t{objectCount} + attributeCount + 4);
    // The tables and data must fit within that length, and it must at least cover the header that
    // was already read.
    if (total < headerSize || dataStart + dataSize > total) return failOpening(unarchiver);
    // Read in pieces, so that a header claiming more than the stream holds costs no more memory
    // than the bytes that actually arrive.
    constexpr uint64_t piece = 1 << 16;
    while (bytes.size() < total) {
        const size_t at = bytes.size();
        const size_t want = static_cast<size_t>(std::min<uint64_t>(piece, total - at));
        bytes.resize(at + want);
        if (KZRead(stream, bytes.data() + at, 1, want) != want) return failOpening(unarchiver);
    }
    // Pointers into bytes are taken only after the loop, because each resize may move the buffer.
    state.data = bytes.data() + dataStart;
    state.dataSize = dataSize;
    if (!readTables(state, bytes.data() + headerSize, objectCount, attributeCount))
        return failOpening(unarchiver);
    return finishOpening(unarchiver, bytes[23]);
}

void* KZEggUnarchiverGetObject(KZEggUnarchiver* unarchiver, int64_t index) {
    if (unarchiver == nullptr || unarchiver->state == nullptr) return nullptr;
    KZEggUnarchiver::State& state = *unarchiver->state;
    const int64_t count = static_cast<int64_t>(state.objects.size());
    if (index < 0 || index >= count) {
        KZIndexOutsideError("KZEggUnarchiverGetObject", index, count);
        return nullptr;
    }
    const size_t slot = static_cast<size_t>(index);
    // A cached object is returned again, so an object shared by several references is built once.
    if (state.cache[slot] != nullptr) return state.cache[slot];
    if (state.depth >= maxNestingDepth) {
        KZError("KZEggUnarchiver: Objects are nested deeper than %d levels.",
                static_cast<int>(maxNestingDepth));
        return nullptr;
    }
    // The name is read without a check, because readTables checked every class-name offset.
    const char* className = reinterpret_cast<const char*>(state.data + state.objects[slot].classNameOffset);
    KZString* name = newString(className);
    KZClass* cls = KZClassFromString(name);
    KZRelease(name);
    if (cls == nullptr) {
        KZError("KZEggUnarchiver: %s is not a recognized class name.", className);
        return nullptr;
    }
    // Asked of the class before an instance is made, so that no class without the interface is
    // ever allocated from archive bytes.
    KZInterface* interface = KZInterfaceTableLookup(&cls->instanceInterfaces, KZSelector_Egg());
    if (interface == nullptr) {
        KZError("KZEggUnarchiver: %@ does not implement .egg file archiving.", cls->name);
        return nullptr;
    }
    void* instance = KZAlloc(cls, 0);
    if (instance == nullptr) return nullptr;
    // The bare instance is cached before init runs, so a reference back to this index during its
    // own init gets this instance instead of recursing.
    state.cache[slot] = instance;
    // While initWithEgg runs, this index is current, so its key lookups read this record's
    // attributes.
    state.stack.push_back(index);
    ++state.depth;
    void* result = reinterpret_cast<KZEggInterface*>(interface)->initWithEgg(instance, unarchiver);
    --state.depth;
    state.stack.pop_back();
    // Whatever init returns replaces the bare instance, whether it is a different object or null.
    state.cache[slot] = result;
    return result;
}

void* KZEggGetRootObject(KZEggUnarchiver* unarchiver) {
    // For an archive written by KZEggArchiverInitWithObject, index 0 is the root object.
    return KZEggUnarchiverGetObject(unarchiver, 0);
}

KZEncoding KZEggGetEncoding(KZEggUnarchiver* unarchiver, const char* key) {
    const Attribute* attribute = findAttribute(unarchiver, key);
    // A missing key gives encoding 0.
    return attribute != nullptr ? attribute->encoding : 0;
}

void* KZEggGetObject(KZEggUnarchiver* unarchiver, const char* key) {
    const Attribute* attribute = findAttribute(unarchiver, key);
    // Only a single reference is read here; lists go through KZEggGetCollection.
    if (attribute == nullptr || countOf(attribute->encoding) != 1) return nullptr;
    const uint32_t type = typeOf(attribute->encoding);
    // An object attribute holds an index, and an index of 0 reads as null.
    if (type == KZEncodingTypeObject) return objectAtIndex(unarchiver, attribute->value);
    if (type != KZEncodingTypeClass && type != KZEncodingTypeSelector) return nullptr;
    // Class and selector attributes hold the offset of their name text in the data area.
    const char* text = nameAt(unarchiver, attribute->value);
    if (text == nullptr) return nullptr;
    KZString* name = newString(text);
    void* found = nullptr;
    if (type == KZEncodingTypeClass) {
        found = KZClassFromString(name);
        if (found == nullptr) KZError("KZEggUnarchiver: %s is not a recognized class name.", text);
    } else {
        found = KZSelectorFromString(name);
        if (found == nullptr) KZError("KZEggUnarchiver: %s is not a recognized selector name.", text);
    }
    KZRelease(name);
    return found;
}

void KZEggGetCollection(KZEggUnarchiver* unarchiver, const char* key, KZEggCollectionCallback callback,
                        void* context) {
    const Attribute* attribute = findAttribute(unarchiver, key);
    if (attribute == nullptr || callback == nullptr || typeOf(attribute->encoding) != KZEncodingTypeObject)
        return;
    const KZEncoding encoding = attribute->encoding;
    const uint32_t value = attribute->value;
    const uint32_t count = countOf(encoding);
    // Matrix encodings and empty lists give no callbacks.
    if ((encoding & KZEncodingMatrixBit) != 0 || count == 0) return;
    // A count of 1 is stored inline, so the value is the element's index rather than a data
    // offset.
    if (count == 1) {
        callback(objectAtIndex(unarchiver, value), context);
        return;
    }
    // The whole list must lie inside the data area before any element is read.
    const uint8_t* list = dataAt(unarchiver, value, 4 * uint64_t{count});
    if (list == nullptr) return;
    const bool swapped = unarchiver->state->swapped;
    for (uint32_t i = 0; i < count; ++i)
        callback(objectAtIndex(unarchiver, read32(list + 4 * i, swapped)), context);
}

void KZEggGetKeyedCollection(KZEggUnarchiver* unarchiver, const char* key,
                             KZEggKeyedCollectionCallback callback, void* context) {
    const Attribute* attribute = findAttribute(unarchiver, key);
    if (attribute == nullptr || callback == nullptr ||
        typeOf(attribute->encoding) != KZEncodingTypeKeyedObject)
        return;
    const KZEncoding encoding = attribute->encoding;
    if ((encoding & KZEncodingMatrixBit) != 0) return;
    const uint32_t count = countOf(encoding);
    // With a count of 0, only the offset is checked, and the loop below does not run.
    const uint8_t* pairs = dataAt(unarchiver, attribute->value, 8 * uint64_t{count});
    if (pairs == nullptr) return;
    const bool swapped = unarchiver->state->swapped;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t keyIndex = read32(pairs + 8 * i, swapped);
        const uint32_t valueIndex = read32(pairs + 8 * i + 4, swapped);
        // A zero key marks a reserved pair that was never filled, or a key that failed to archive;
        // these are skipped.
        if (keyIndex == 0) continue;
        void* keyObject = KZEggUnarchiverGetObject(unarchiver, keyIndex);
        if (keyObject == nullptr) continue;
        // A value index of 0 is passed as a null value.
        callback(keyObject, objectAtIndex(unarchiver, valueIndex), context);
    }
}

uint32_t KZEggGetNumberData(KZEggUnarchiver* unarchiver, const char* key, void* buffer) {
    const Attribute* attribute = findAttribute(unarchiver, key);
    if (attribute == nullptr || !KZEncodingIsNumber(attribute->encoding)) return 0;
    const uint64_t size = KZEncodingGetSize(attribute->encoding);
    const uint32_t elementSize = KZEncodingGetTypeSize(attribute->encoding);
    const uint8_t* values = dataAt(unarchiver, attribute->value, size);
    if (values == nullptr || elementSize == 0) return 0;
    // A null buffer returns only the element count. For example, 12 bytes of 4-byte elements gives
    // 3.
    if (buffer == nullptr) return static_cast<uint32_t>(size / elementSize);
    std::memcpy(buffer, values, size);
    // Elements are swapped in the copy, so the archive bytes stay as they are.
    if (unarchiver->state->swapped) swapElements(static_cast<uint8_t*>(buffer), size, elementSize);
    return static_cast<uint32_t>(size / elementSize);
}

const char* KZEggGetTextDataPtr(KZEggUnarchiver* unarchiver, const char* key, size_t* length) {
    if (length != nullptr) *length = 0;
    const Attribute* attribute = findAttribute(unarchiver, key);
    if (attribute == nullptr || typeOf(attribute->encoding) != KZEncodingTypeText) return nullptr;
    const uint32_t count = countOf(attribute->encoding);
    // A count of 0 is refused, so the count − 1 below never wraps.
    if ((attribute->encoding & KZEncodingMatrixBit) != 0 || count == 0) return nullptr;
    const uint8_t* text = dataAt(unarchiver, attribute->value, count);
    if (text == nullptr) return nullptr;
    // The length leaves out the stored NUL. The pointer points into the archive bytes the
    // unarchiver reads from.
    if (length != nullptr) *length = count - 1;
    return reinterpret_cast<const char*>(text);
}

size_t KZEggGetTextData(KZEggUnarchiver* unarchiver, const char* key, char* buffer) {
    size_t length = 0;
    const char* text = KZEggGetTextDataPtr(unarchiver, key, &length);
    if (text == nullptr || buffer == nullptr) return 0;
    // Copies the text without its NUL, so the buffer needs only length bytes. Both a missing key
    // and empty text return 0.
    std::memcpy(buffer, text, length);
    return length;
}

const void* KZEggGetBinaryDataPtr(KZEggUnarchiver* unarchiver, const char* key, size_t* length) {
    if (length != nullptr) *length = 0;
    const Attribute* attribute = findAttribute(unarchiver, key);
    if (attribute == nullptr || typeOf(attribute->encoding) != KZEncodingTypeBinary ||
        (attribute->encoding & KZEncodingMatrixBit) != 0)
        return nullptr;
    const uint32_t count = countOf(attribute->encoding);
    const uint8_t* bytes = dataAt(unarchiver, attribute->value, count);
    if (bytes == nullptr) return nullptr;
    if (length != nullptr) *length = count;
    return bytes;
}

size_t KZEggGetBinaryData(KZEggUnarchiver* unarchiver, const char* key, void* buffer, size_t length) {
    size_t stored = 0;
    const void* bytes = KZEggGetBinaryDataPtr(unarchiver, key, &stored);
    // The length must match the stored size exactly. A caller can get the size first from
    // KZEggGetBinaryDataPtr.
    if (bytes == nullptr || buffer == nullptr || stored != length) return 0;
    std::memcpy(buffer, bytes, length);
    return length;
}

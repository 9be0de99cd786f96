// Strings. An immutable string made from bytes is one block holding the object and its text; a
// constant string points at its interned text; a mutable string owns growable storage. KZString
// and KZConstantString hand out a static placeholder at alloc, so that the init, which knows the
// text, chooses the real object.
#include "runtime/KZString.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZBuffer.h"
#include "runtime/KZByteArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZGenericHashTable.h"
#include "runtime/KZHash.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZRuntimePrivate.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZStream.h"
#include "runtime/KZStringPrivate.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZUTF8.h"

#include "sys/win32/base/Win32Text.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Storage a string allocates ends in four NULs.
constexpr int64_t terminatorBytes = 4;

// The lazy state of the three string classes, filled by KZCreateOnce in their getters.
KZLazyClass stringClass{};
KZLazyClass mutableStringClass{};
KZLazyClass constantStringClass{};

// Bare headers: alloc hands them out and every init replaces them by the real string.
KZObject stringPlaceholder{nullptr, KZStaticCountWord, 0};
// Both placeholders get their class inside the class creation, so no thread sees a class published
// while its placeholder's class is unset.
KZObject constantStringPlaceholder{nullptr, KZStaticCountWord, 0};

// Entries are never removed; the flag guards every find and insert.
uint32_t constantTableLock = 0;
// Read and set only under constantTableLock, by lockedConstantTable on first use.
bool constantTableReady = false;
KZGenericHashTable constantTable{};

// Stands in for NULL text and is the C string of a NULL string.
const char emptyText[] = "";

bool isPlaceholder(const void* object) {
    return object == &stringPlaceholder || object == &constantStringPlaceholder;
}

KZString* asString(const void* object) {
    return static_cast<KZString*>(const_cast<void*>(object));
}

const char* textOf(const KZString* string) {
    // Immutable strings end their text in NULs and constants point at C strings; the C-string
    // helpers below rely on a terminator right after the text.
    return reinterpret_cast<const char*>(string->text.bytes);
}

// The hash is stored lazily by whichever thread needs it first; every thread computes the same
// value, so the store only has to be whole.
uint64_t loadHash(KZString* string) {
    // Relaxed order is enough because the value is the same whichever thread stores it, and
    // nothing else is published with it.
    return std::atomic_ref<uint64_t>(string->hash).load(std::memory_order_relaxed);
}

void storeHash(KZString* string, uint64_t hash) {
    std::atomic_ref<uint64_t>(string->hash).store(hash, std::memory_order_relaxed);
}

// A hash of 0 means not yet computed. An empty text is never hashed, and a text whose hash is 0 is
// hashed again on each call.
uint64_t computedHash(KZString* string) {
    uint64_t hash = loadHash(string);
    if (hash == 0 && string->text.length > 0) {
        hash = KZCStrHash64(textOf(string));
        storeHash(string, hash);
    }
    return hash;
}

bool stringsEqual(KZString* a, KZString* b) {
    if (a == b) return true;
    // Different hashes settle inequality cheaply; only equal hashes reach strcmp. strcmp stops at
    // the first NUL, so texts that differ only after an embedded NUL count as equal.
    if (computedHash(a) != computedHash(b)) return false;
    return std::strcmp(textOf(a), textOf(b)) == 0;
}

bool isKindOfString(const void* object) {
    return KZIsKindOfClass(const_cast<void*>(object), KZStringClass());
}

// One block: the object, then the text and its four NULs.
KZString* newImmutableString(const void* bytes, int64_t length) {
    // One allocation with length + 4 extra bytes; the storage begins just past the KZString
    // record, at string + 1.
    KZString* string =
        static_cast<KZString*>(KZAllocObject(KZStringClass(), static_cast<size_t>(length + terminatorBytes)));
    uint8_t* storage = reinterpret_cast<uint8_t*>(string + 1);
    std::memcpy(storage, bytes, static_cast<size_t>(length));
    std::memset(storage + length, 0, terminatorBytes);
    // The byte array is pointed at the block's own storage rather than given storage of its own.
    KZByteArrayInitWithExternalStorage(&string->text, storage, length);
    return string;
}

KZString* newMutableString() {
    return static_cast<KZString*>(KZInit(KZAllocObject(KZMutableStringClass(), 0)));
}

// Rows of the constant table are one pointer each; the markers are the table's own.
KZRowStatus constantRowStatus(const void* row, void*) {
    // Each row holds either one of the table's markers or a constant string pointer.
    const void* entry = *static_cast<const void* const*>(row);
    if (entry == KZRowStatusEmpty) return KZRowStatusEmpty;
    if (entry == KZRowStatusDeleted) return KZRowStatusDeleted;
    return KZRowStatusActive;
}

uint64_t constantRowHash(const void* probe, void*) {
    // Reads the field directly rather than through computedHash: both constantProbe and
    // KZStringGetConstantString set it before a record reaches the table.
    return (*static_cast<KZString* const*>(probe))->hash;
}

bool constantRowEqual(const void* row, const void* probe, void*) {
    // Entries match by text equality, so two constants share one entry whenever their texts match
    // up to the first NUL.
    return stringsEqual(*static_cast<KZString* const*>(row), *static_cast<KZString* const*>(probe));
}

void constantRowInit(void* row, void*) {
    *static_cast<const void**>(row) = KZRowStatusEmpty;
}

void constantRowUpdate(void* row, const void* probe, void*) {
    *static_cast<KZString**>(row) = *static_cast<KZString* const*>(probe);
}

void constantRowDelete(void* row, void*) {
    *static_cast<const void**>(row) = KZRowStatusDeleted;
}

// Under constantTableLock.
KZGenericHashTable* lockedConstantTable() {
    if (!constantTableReady) {
        // The rows are one string pointer wide.
        KZGenericHashTableInit(&constantTable, sizeof(KZString*), constantRowStatus, constantRowHash,
                               constantRowEqual, constantRowInit, constantRowUpdate, constantRowDelete,
                               nullptr);
        constantTableReady = true;
    }
    return &constantTable;
}

KZString* findConstant(KZString* probe) {
    // Takes the flag itself, so no caller may hold constantTableLock: the spin flag is not
    // reentrant, and a second take would spin forever.
    const KZSpinLockGuard guard(&constantTableLock);
    KZString* const* row =
        static_cast<KZString* const*>(KZGenericHashTableFind(lockedConstantTable(), &probe));
    return row != nullptr ? *row : nullptr;
}

// The record a lookup compares against; shaped like a constant string, never counted or freed.
KZString constantProbe(const char* text, int64_t length, uint64_t hash) {
    // The zeroed record lives on the caller's stack; only header, text and hash are set, which is
    // all the row functions read.
    KZString probe{};
    probe.header = KZObject{KZConstantStringClass(), KZStaticCountWord, 0};
    KZByteArrayInitWithExternalStorage(&probe.text, text, length);
    probe.hash = hash;
    return probe;
}

// The byte range the Stream touches: the cursor clamped into the text first.
int64_t clampedCursor(KZString* string) {
    // The clamped value is stored back: a cursor of 10 in a text shortened to 4 becomes 4 before
    // the Stream uses it.
    string->cursor = std::clamp<int64_t>(string->cursor, 0, string->text.length);
    return string->cursor;
}

// size x count, saturated, so that a huge request is simply more than any text holds.
int64_t requestedBytes(size_t size, size_t count) {
    // Example: size 8 with count 2^62 exceeds INT64_MAX / 8, so the answer is INT64_MAX; size 0
    // gives 0.
    if (size != 0 && count > static_cast<size_t>(INT64_MAX) / size) return INT64_MAX;
    return static_cast<int64_t>(size * count);
}

void replaceText(KZString* string, KZRange range, const void* bytes, int64_t length) {
    // Text changes made through here clear the cached hash, so the next computedHash hashes the
    // new text.
    KZByteArrayReplaceBytes(&string->text, range, bytes, length);
    storeHash(string, 0);
}

// The interface slots, in the slot types of their records.
void* allocSlot(KZClass* cls, size_t extraBytes) {
    // The slots below adapt the interface records' void* signatures to the typed string functions.
    return KZStringAllocPlaceholder(cls, extraBytes);
}
bool equalSlot(const void* a, const void* b) {
    return KZStringEqual(asString(a), b);
}
int32_t compareSlot(const void* a, const void* b) {
    return KZStringCompare(asString(a), b);
}
uint64_t hashSlot(const void* a) {
    return KZStringHash(asString(a));
}
void* copySlot(void* object) {
    return KZStringCopy(asString(object));
}
void* mutableCopySlot(void* object) {
    return KZStringMutableCopy(asString(object));
}
KZString* mutableDescriptionSlot(void* object) {
    return KZMutableStringGetDescription(asString(object));
}
size_t sizeInBytesSlot(void* object) {
    return static_cast<size_t>(KZStringGetByteLength(asString(object)));
}
int64_t byteLengthSlot(void* object) {
    return KZStringGetByteLength(asString(object));
}
const void* bytePtrSlot(void* object, int64_t index) {
    return KZStringGetBytePtr(asString(object), index);
}
void setByteLengthSlot(void* object, int64_t length) {
    KZStringSetByteLength(asString(object), length);
}
void* mutableBytePtrSlot(void* object, int64_t index) {
    return KZStringGetMutableBytePtr(asString(object), index);
}
// An immutable string refuses changes with the report, and answers in the slot's own type.
void immutableSetLengthSlot(void* object, int64_t) {
    KZImmutableObjectAccessError(object);
}
void* immutableMutableBytePtrSlot(void* object, int64_t) {
    KZImmutableObjectAccessError(object);
    return nullptr;
}
size_t immutableWriteSlot(void* object, const void*, size_t, size_t) {
    KZImmutableObjectAccessError(object);
    return 0;
}
int32_t seekSlot(void* object, int32_t offset, int32_t origin) {
    return KZStringSeek(asString(object), offset, origin);
}
int32_t tellSlot(void* object) {
    return KZStringTell(asString(object));
}
size_t readSlot(void* object, void* buffer, size_t size, size_t count) {
    return KZStringRead(asString(object), buffer, size, count);
}
size_t writeSlot(void* object, const void* bytes, size_t size, size_t count) {
    return KZStringWrite(asString(object), bytes, size, count);
}
int32_t noErrorSlot(void*) {
    return 0;
}
int64_t characterLengthSlot(void* object) {
    return KZStringGetLength(asString(object));
}
KZString* identityStringSlot(void* object) {
    return static_cast<KZString*>(KZIdentity(object));
}
bool getBoolSlot(void* object) {
    return KZStringGetBool(asString(object));
}
int32_t getInt32Slot(void* object) {
    return KZStringGetInt32(asString(object));
}
int64_t getInt64Slot(void* object) {
    return KZStringGetInt64(asString(object));
}
float getFloatSlot(void* object) {
    return KZStringGetFloat(asString(object));
}
double getDoubleSlot(void* object) {
    return KZStringGetDouble(asString(object));
}

// Makes an interface for the selector, lets the caller fill its record, installs it.
template <typename Record, typename Fill>
void install(KZClass* cls, KZSelector* selector, Fill fill) {
    KZInterface* interface = KZNewInterface(selector);
    // The interface is filled as a Record, so Record has to be the record type that belongs to the
    // selector.
    fill(*reinterpret_cast<Record*>(interface));
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void installStringInterfaces(KZClass* cls) {
    install<KZEggInterface>(cls, KZSelector_Egg(), [](KZEggInterface& r) {
        r.initWithEgg = [](void* object, KZEggUnarchiver* unarchiver) -> void* {
            // The init may return a different object from the one it was given, as
            // KZStringInitWithBytes does for the placeholders.
            return KZStringInitWithEgg(object, unarchiver);
        };
        r.addToEgg = [](void* object, KZEggArchiver* archiver) {
            KZStringAddToEgg(static_cast<KZString*>(object), archiver);
        };
    });
    // The allocation interface goes into the class table through KZInstallClassInterface; its
    // alloc hands out the placeholders and its dealloc skips them.
    KZInterface* allocation = KZNewInterface(KZSelector_Allocation());
    KZAllocationInterface* allocationRecord = reinterpret_cast<KZAllocationInterface*>(allocation);
    allocationRecord->alloc = allocSlot;
    allocationRecord->dealloc = KZStringDealloc;
    KZInstallClassInterface(cls, allocation);
    KZRelease(allocation);

    install<KZComparisonInterface>(cls, KZSelector_Comparison(), [](KZComparisonInterface& r) {
        r.equal = equalSlot;
        r.compare = compareSlot;
        r.hash = hashSlot;
    });
    install<KZCopyingInterface>(cls, KZSelector_Copying(), [](KZCopyingInterface& r) {
        // Copying an immutable string only retains it, since its text cannot change.
        r.copy = KZRetain;
        r.mutableCopy = mutableCopySlot;
        r.copyWithOptions = KZDefaultCopyWithOptions;
    });
    install<KZDescriptionInterface>(cls, KZSelector_Description(), [](KZDescriptionInterface& r) {
        // An immutable string describes itself, and converts to a string, through KZIdentity.
        r.getDescription = identityStringSlot;
        r.getSizeInBytes = sizeInBytesSlot;
    });
    install<KZBufferInterface>(cls, KZSelector_Buffer(), [](KZBufferInterface& r) {
        r.getLength = byteLengthSlot;
        r.getBytePtr = bytePtrSlot;
        // The writing slots of the Buffer and Stream records report the immutable object instead
        // of acting.
        r.setLength = immutableSetLengthSlot;
        r.getMutableBytePtr = immutableMutableBytePtrSlot;
    });
    install<KZStreamInterface>(cls, KZSelector_Stream(), [](KZStreamInterface& r) {
        r.seek = seekSlot;
        r.tell = tellSlot;
        r.read = readSlot;
        r.write = immutableWriteSlot;
        r.flush = noErrorSlot;
        r.getStatus = noErrorSlot;
        // getLength counts UTF-8 characters, while seek, tell and read work in bytes.
        r.getLength = characterLengthSlot;
    });
    install<KZConversionInterface>(cls, KZSelector_Conversion(), [](KZConversionInterface& r) {
        r.getString = identityStringSlot;
        r.getBool = getBoolSlot;
        r.getInt32 = getInt32Slot;
        r.getInt64 = getInt64Slot;
        r.getFloat = getFloatSlot;
        r.getDouble = getDoubleSlot;
    });
}

void installMutableStringInterfaces(KZClass* cls) {
    install<KZCopyingInterface>(cls, KZSelector_Copying(), [](KZCopyingInterface& r) {
        // A mutable string is copied into a new immutable string, since a retained mutable one
        // could still change under the copy's holder.
        r.copy = copySlot;
        r.mutableCopy = mutableCopySlot;
    });
    install<KZDescriptionInterface>(cls, KZSelector_Description(), [](KZDescriptionInterface& r) {
        // Its description is an autoreleased immutable copy of the text at that moment.
        r.getDescription = mutableDescriptionSlot;
        r.getSizeInBytes = KZDefaultGetSizeInBytes;
    });
    install<KZBufferInterface>(cls, KZSelector_Buffer(), [](KZBufferInterface& r) {
        r.getLength = byteLengthSlot;
        r.getBytePtr = bytePtrSlot;
        r.setLength = setByteLengthSlot;
        r.getMutableBytePtr = mutableBytePtrSlot;
    });
    // Writes land at the cursor through KZStringWrite.
    install<KZStreamInterface>(cls, KZSelector_Stream(), [](KZStreamInterface& r) { r.write = writeSlot; });
}

// Mutation is for kinds of KZMutableString: NULL does nothing silently, other classes are reported
// under the operation's name.
bool isMutableReceiver(const char* operation, KZString* string) {
    return string != nullptr && KZCheckKindOfClass(operation, string, KZMutableStringClass());
}

} // namespace

// KZString and KZConstantString are made unnamed: a name is itself a constant string, which
// needs these classes. KZRuntimeInit names and registers them (KZNameStringClasses).
KZClass* KZStringClass() {
    return KZCreateOnce(&stringClass.cls, &stringClass.lock, [] {
        // Made with no name, KZObject as superclass, the KZString record as instance size, the
        // immutable flag, and KZStringInit and KZStringFinalize as init and finalize.
        KZClass* cls = KZNewClass(nullptr, KZObjectClass(), sizeof(KZString), KZClassImmutable, KZStringInit,
                                  KZStringFinalize);
        installStringInterfaces(cls);
        // Set inside the creation, so any thread that sees the class also sees the placeholder's
        // class.
        stringPlaceholder.cls = cls;
        return cls;
    });
}

KZClass* KZMutableStringClass() {
    return KZCreateOnce(&mutableStringClass.cls, &mutableStringClass.lock, [] {
        // This class can be named at creation because the name only needs KZString and
        // KZConstantString, which are made unnamed.
        KZClass* cls = KZNewClass(KZStringGetConstantString("KZMutableString", true), KZStringClass(), 0, 0,
                                  nullptr, nullptr);
        installMutableStringInterfaces(cls);
        return cls;
    });
}

KZClass* KZConstantStringClass() {
    return KZCreateOnce(&constantStringClass.cls, &constantStringClass.lock, [] {
        KZClass* cls =
            KZNewClass(nullptr, KZStringClass(), 0,
                       KZClassStaticInstances | KZClassNoSubclasses | KZClassImmutable, nullptr, nullptr);
        constantStringPlaceholder.cls = cls;
        return cls;
    });
}

void KZNameStringClasses() {
    KZClass* classes[] = {KZStringClass(), KZConstantStringClass()};
    const char* names[] = {"KZString", "KZConstantString"};
    for (size_t i = 0; i < 2; i++) {
        // A class that already has a name is skipped, so a second call does nothing.
        if (classes[i]->name != nullptr) continue;
        classes[i]->name = static_cast<KZString*>(KZCopy(KZStringGetConstantString(names[i], true)));
        KZRegisterClassName(classes[i]);
    }
}

KZString* KZStringGetConstantString(const char* text, bool create) {
    // The constant points at the caller's text without copying it, and entries are never removed.
    // That text must therefore stay valid and unchanged for as long as the program runs.
    if (text == nullptr) text = emptyText;
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    const uint64_t hash = KZCStrHash64(text);
    KZString probe = constantProbe(text, length, hash);
    // The lookup runs first, under its own take of the flag, so the common case of an existing
    // constant allocates nothing.
    if (KZString* found = findConstant(&probe)) return found;
    if (!create) return nullptr;

    // KZAlloc would hand out the placeholder; a constant string is a real static object.
    KZString* candidate = static_cast<KZString*>(KZAllocObject(KZConstantStringClass(), 0));
    // The candidate is made outside the flag, with its hash set now, since the table's hash
    // function reads the field directly.
    KZByteArrayInitWithExternalStorage(&candidate->text, text, length);
    candidate->hash = hash;
    KZString* result = candidate;
    {
        const KZSpinLockGuard guard(&constantTableLock);
        KZGenericHashTable* table = lockedConstantTable();
        // Another thread may have inserted the same text between the lookup and this take of the
        // flag; then the insert fails and the entry already there wins.
        if (!KZGenericHashTableInsert(table, &candidate, KZInsertIfNotFound))
            result = *static_cast<KZString* const*>(KZGenericHashTableFind(table, &candidate));
    }
    // Another thread interned the same text meanwhile.
    if (result != candidate) KZDeallocObject(candidate);
    return result;
}

void* KZStringAllocPlaceholder(KZClass* cls, size_t) {
    // KZString and KZConstantString get a static placeholder and KZMutableString gets a real
    // object; any other class, subclasses included, gets NULL.
    if (cls == nullptr) return nullptr;
    // Each placeholder got its class reference when the class was made.
    if (cls == KZStringClass()) return &stringPlaceholder;
    if (cls == KZConstantStringClass()) return &constantStringPlaceholder;
    if (cls == KZMutableStringClass()) return KZAllocObject(cls, 0);
    return nullptr;
}

void KZStringDealloc(void* object) {
    // Placeholders are static and never freed.
    if (isPlaceholder(object)) return;
    KZDeallocObject(object);
}

void* KZStringInit(void* object) {
    return KZStringInitWithBytes(object, nullptr, 0);
}

void KZStringFinalize(void* object) {
    if (isPlaceholder(object))
        KZFatalError("KZStringFinalize: Trying to finalize a string that was never initialized.");
    KZByteArrayFinalize(&static_cast<KZString*>(object)->text);
}

KZString* KZStringInitWithBytes(void* object, const void* bytes, int64_t length) {
    // There are three paths by receiver: the KZString placeholder, the KZConstantString
    // placeholder, and a real KZMutableString. Any other object is fatal.
    if (object == nullptr) return nullptr;
    if (bytes == nullptr || length < 0) length = 0;
    if (object == &stringPlaceholder) {
        // Example: an empty text gives the interned "" constant; "hello" with length 5 gives a new
        // block of 5 + 4 bytes.
        if (length == 0) return KZStringGetConstantString(emptyText, true);
        return newImmutableString(bytes, length);
    }
    if (object == &constantStringPlaceholder) {
        if (length == 0) return KZStringGetConstantString(emptyText, true);
        // The text is copied first so that the lookup has a C string to hash and compare. A
        // constant is handed back only for the same bytes: text equality stops at the first NUL,
        // and bytes after an embedded NUL must not be lost.
        KZString* string = newImmutableString(bytes, length);
        KZString probe = constantProbe(textOf(string), length, KZCStrHash64(textOf(string)));
        KZString* constant = findConstant(&probe);
        // Example: the bytes "ab", NUL, "c" with length 4 hash and compare as "ab". A constant
        // "ab" has length 2, not 4, so the copy is kept.
        if (constant == nullptr || constant->text.length != length) return string;
        KZRelease(string);
        return constant;
    }
    // Only exact members of KZMutableString pass; an instance of a subclass is fatal here.
    if (!KZIsMemberOfClass(object, KZMutableStringClass()))
        KZFatalError("KZStringInit: Trying to initialize a non-string object.");
    KZString* string = static_cast<KZString*>(object);
    // A fresh instance comes zeroed from alloc.
    if (string->text.bytes == nullptr) KZByteArrayInit(&string->text);
    // A replacement of the whole text, which also serves bytes that lie in the string itself.
    replaceText(string, KZRange{0, string->text.length}, bytes, length);
    return string;
}

KZString* KZStringInitWithCString(void* object, const char* text) {
    if (text == nullptr) text = emptyText;
    return KZStringInitWithBytes(object, text, static_cast<int64_t>(std::strlen(text)));
}

KZString* KZStringInitWithString(void* object, KZString* other) {
    if (other == nullptr) return KZStringInitWithBytes(object, nullptr, 0);
    // The cached hash is read before the init so that a new copy inherits it without rehashing.
    // Constants keep the hash set at interning, and a result that is other itself needs nothing.
    const uint64_t hash = loadHash(other);
    KZString* result = KZStringInitWithBytes(object, other->text.bytes, other->text.length);
    if (result != nullptr && result != other && !KZIsMemberOfClass(result, KZConstantStringClass()))
        storeHash(result, hash);
    return result;
}

KZString* KZStringInitWithCStringNoCopy(void* object, const char* text) {
    // Only placeholders are accepted. The result is a KZString whose text points at the caller's
    // text, so that text must outlive the string.
    if (object == nullptr) return nullptr;
    if (!isPlaceholder(object))
        KZFatalError("KZStringInitWithCStringNoCopy: Trying to initialize a non-immutable string object.");
    if (text == nullptr) text = emptyText;
    // KZAllocObject is used because KZAlloc would give back a placeholder.
    KZString* string = static_cast<KZString*>(KZAllocObject(KZStringClass(), 0));
    KZByteArrayInitWithExternalStorage(&string->text, text, static_cast<int64_t>(std::strlen(text)));
    return string;
}

KZString* KZStringInitWithCapacity(void* object, int64_t capacity) {
    // Initialises empty first; the capacity is reserved only for kinds of KZMutableString, and
    // immutable results ignore it.
    KZString* string = static_cast<KZString*>(KZStringInit(object));
    if (string != nullptr && KZIsKindOfClass(string, KZMutableStringClass()))
        KZByteArrayReserve(&string->text, capacity);
    return string;
}

KZString* KZStringInitWithWideString(void* object, const char16_t* text) {
    if (object == nullptr) return nullptr;
    if (text == nullptr || text[0] == 0) return KZStringInitWithBytes(object, nullptr, 0);
    // A size query, then the conversion; both count the terminating NUL. Ill-formed UTF-16
    // becomes U+FFFD.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // A failed size query gives the empty string.
    if (size <= 0) return KZStringInitWithBytes(object, nullptr, 0);
    char* converted = static_cast<char*>(kz_malloc(static_cast<size_t>(size)));
    KZ_REQUIRE(converted != NULL);
    const int written = WideCharToMultiByte(CP_UTF8, 0, text, -1, converted, size, nullptr, nullptr);
    // written counts the NUL, so written - 1 bytes are kept; a failed conversion gives the empty
    // string.
    KZString* string = KZStringInitWithBytes(object, converted, written > 0 ? written - 1 : 0);
    kz_free(converted);
    return string;
}

KZString* KZStringCopy(KZString* string) {
    // A NULL or empty string gives the interned "" constant. Any other gives a new immutable block
    // that carries over the cached hash.
    if (string == nullptr || string->text.length == 0) return KZStringGetConstantString(emptyText, true);
    KZString* copy = newImmutableString(string->text.bytes, string->text.length);
    copy->hash = loadHash(string);
    return copy;
}

KZString* KZStringMutableCopy(KZString* string) {
    KZString* copy = newMutableString();
    // A NULL string gives an empty mutable copy.
    if (string == nullptr) return copy;
    KZByteArrayAppendBytes(&copy->text, string->text.bytes, string->text.length);
    copy->hash = loadHash(string);
    return copy;
}

KZString* KZMutableStringGetDescription(KZString* string) {
    return static_cast<KZString*>(KZAutorelease(KZStringCopy(string)));
}

KZString* KZStringMakeImmutable(KZString* string) {
    // Only exact members of KZMutableString change. The class pointer is swapped in place, with
    // the new class retained before the old one is released.
    if (string == nullptr || string->header.cls != KZMutableStringClass()) return string;
    KZClass* old = string->header.cls;
    string->header.cls = static_cast<KZClass*>(KZRetain(KZStringClass()));
    KZRelease(old);
    return string;
}

int64_t KZStringGetByteLength(KZString* string) {
    return string != nullptr ? string->text.length : 0;
}

int64_t KZStringGetLength(KZString* string) {
    return string != nullptr ? KZUTF8GetLength(textOf(string)) : 0;
}

// Never returns NULL.
const char* KZStringGetCStringPtr(KZString* string) {
    return string != nullptr ? textOf(string) : emptyText;
}

const char* KZStringGetBytePtr(KZString* string, int64_t index) {
    if (string == nullptr) return nullptr;
    // Valid indexes run from 0 to length - 1, so any index on an empty string is reported.
    if (index < 0 || index >= string->text.length) {
        KZIndexOutsideError(__func__, index, string->text.length);
        return nullptr;
    }
    return textOf(string) + index;
}

char* KZStringGetMutableBytePtr(KZString* string, int64_t index) {
    if (!isMutableReceiver(__func__, string)) return nullptr;
    if (index < 0 || index >= string->text.length) {
        KZIndexOutsideError(__func__, index, string->text.length);
        return nullptr;
    }
    // The caller may change the bytes: the cached hash no longer holds.
    storeHash(string, 0);
    return reinterpret_cast<char*>(string->text.bytes) + index;
}

int32_t KZStringGetCharacterAtIndex(KZString* string, int64_t index, char* buffer) {
    // The buffer is cleared first so that it holds an empty string whenever 0 is returned early.
    if (buffer != nullptr) buffer[0] = 0;
    if (string == nullptr || index < 0) return 0;
    const char* character = KZUTF8GetPointerAtIndex(textOf(string), index);
    if (character == nullptr || *character == 0) return 0;
    int32_t codePoint = 0;
    const int64_t size = KZUTF8DecodeCharacter(character, &codePoint);
    // The character's bytes and a NUL are copied only when it is shorter than 8 bytes, so the
    // buffer needs room for at most 8.
    if (buffer != nullptr && size < 8) {
        std::memcpy(buffer, character, static_cast<size_t>(size));
        buffer[size] = 0;
    }
    return codePoint;
}

bool KZStringIsEmpty(KZString* string) {
    return string == nullptr || string->text.length == 0;
}

KZData* KZStringGetWideCharData(KZString* string) {
    // A NULL or empty string gives NULL, not empty data.
    if (KZStringIsEmpty(string)) return nullptr;
    // A size query, then the conversion into data of exactly that many units; both count the
    // terminating NUL.
    const char* text = KZStringGetCStringPtr(string);
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 0) return nullptr;
    // Two bytes per UTF-16 unit, the terminating NUL included.
    KZData* data = KZDataInitWithLength(KZAlloc(KZMutableDataClass(), 0), static_cast<int64_t>(units) * 2);
    // The data stays mutable only until its units are written, then it is made immutable before it
    // is handed out.
    char16_t* wide = static_cast<char16_t*>(KZDataGetMutableBytePtr(data, 0));
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units) != units) {
        KZRelease(data);
        return nullptr;
    }
    return static_cast<KZData*>(KZAutorelease(KZDataMakeImmutable(data)));
}

const char16_t* KZStringGetWideCharPtr(KZString* string) {
    static const char16_t emptyWideText[1] = {};
    KZData* data = KZStringGetWideCharData(string);
    // The pointer lives only as long as the autoreleased data; an empty string gives a static
    // empty text.
    return data != nullptr ? static_cast<const char16_t*>(KZDataGetBytePtr(data, 0)) : emptyWideText;
}

uint64_t KZStringHash(KZString* string) {
    return string != nullptr ? computedHash(string) : 0;
}

bool KZStringEqualToString(KZString* string, KZString* other) {
    // A NULL receiver is never equal to anything, not even to NULL.
    return string != nullptr && stringsEqual(string, other);
}

bool KZStringEqual(KZString* string, const void* other) {
    return string != nullptr && other != nullptr && isKindOfString(other) &&
           stringsEqual(string, asString(other));
}

int32_t KZStringCompare(KZString* string, const void* other) {
    // Only two strings compare by text; any other pair falls back to KZPointerCompare.
    if (string != nullptr && other != nullptr && isKindOfString(other))
        return KZUTF8Compare(textOf(string), textOf(asString(other)));
    return KZPointerCompare(string, other);
}

int32_t KZStringCompareCString(KZString* string, const char* text) {
    // NULL orders first: a NULL string gives -1 and a NULL text gives 1.
    if (string == nullptr) return -1;
    if (text == nullptr) return 1;
    return KZUTF8Compare(textOf(string), text);
}

int32_t KZStringCompareString(KZString* string, KZString* other) {
    if (string == nullptr) return -1;
    if (other == nullptr) return 1;
    if (string == other) return 0;
    return KZUTF8Compare(textOf(string), textOf(other));
}

int32_t KZStringReverseCompareCString(KZString* string, const char* text) {
    // The negation turns NULL-first into NULL-last.
    return -KZStringCompareCString(string, text);
}

int32_t KZStringReverseCompareString(KZString* string, KZString* other) {
    return -KZStringCompareString(string, other);
}

bool KZStringGetBool(KZString* string) {
    if (KZStringIsEmpty(string)) return false;
    const char first = textOf(string)[0];
    // Only the first character counts: "7" and "10" are true, "0x1" is false, "yes" and "True" are
    // true, and "no" is false.
    if (first >= '0' && first <= '9') return first != '0';
    return first == 'T' || first == 't' || first == 'Y' || first == 'y';
}

int32_t KZStringGetInt32(KZString* string) {
    if (KZStringIsEmpty(string)) return 0;
    // long is 64 bits here and 32 on the original platform, where strtol saturates at the 32-bit
    // limits.
    const long value = std::strtol(textOf(string), nullptr, 10);
    // Example: "3000000000" ends as INT32_MAX.
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

int64_t KZStringGetInt64(KZString* string) {
    if (KZStringIsEmpty(string)) return 0;
    // Reads base 10 and ignores trailing text: "12ab" gives 12 and "ab" gives 0.
    return std::strtoll(textOf(string), nullptr, 10);
}

float KZStringGetFloat(KZString* string) {
    if (KZStringIsEmpty(string)) return 0;
    return std::strtof(textOf(string), nullptr);
}

double KZStringGetDouble(KZString* string) {
    if (KZStringIsEmpty(string)) return 0;
    return std::strtod(textOf(string), nullptr);
}

void KZStringAppendBytes(KZString* string, const void* bytes, int64_t length) {
    if (!isMutableReceiver(__func__, string)) return;
    if (bytes == nullptr || length < 0) length = 0;
    replaceText(string, KZRange{string->text.length, 0}, bytes, length);
    // Appending moves the cursor to the new end.
    string->cursor = string->text.length;
}

void KZStringAppendCString(KZString* string, const char* text) {
    if (!isMutableReceiver(__func__, string)) return;
    if (text == nullptr) text = emptyText;
    replaceText(string, KZRange{string->text.length, 0}, text, static_cast<int64_t>(std::strlen(text)));
    string->cursor = string->text.length;
}

void KZStringAppendString(KZString* string, KZString* other) {
    if (!isMutableReceiver(__func__, string)) return;
    if (other != nullptr)
        replaceText(string, KZRange{string->text.length, 0}, other->text.bytes, other->text.length);
    string->cursor = string->text.length;
}

void KZStringSetBytes(KZString* string, const void* bytes, int64_t length) {
    if (!isMutableReceiver(__func__, string)) return;
    if (bytes == nullptr || length < 0) length = 0;
    replaceText(string, KZRange{0, string->text.length}, bytes, length);
    string->cursor = string->text.length;
}

void KZStringSetCString(KZString* string, const char* text) {
    if (!isMutableReceiver(__func__, string)) return;
    if (text == nullptr) text = emptyText;
    replaceText(string, KZRange{0, string->text.length}, text, static_cast<int64_t>(std::strlen(text)));
    string->cursor = string->text.length;
}

void KZStringSetString(KZString* string, KZString* other) {
    if (!isMutableReceiver(__func__, string)) return;
    if (other != nullptr) {
        replaceText(string, KZRange{0, string->text.length}, other->text.bytes, other->text.length);
    } else {
        replaceText(string, KZRange{0, string->text.length}, nullptr, 0);
    }
    string->cursor = string->text.length;
}

void KZStringSetByteLength(KZString* string, int64_t length) {
    if (!isMutableReceiver(__func__, string)) return;
    // A negative length is rejected before anything changes.
    if (!KZ_CHECK(length >= 0)) return;
    const int64_t current = string->text.length;
    if (length > current) {
        // Growing adds length - current bytes at the end. The cursor is left where it was; if
        // shrinking passes it, the next clampedCursor pulls it back.
        replaceText(string, KZRange{current, 0}, nullptr, length - current);
    } else if (length < current) {
        replaceText(string, KZRange{length, current - length}, nullptr, 0);
    }
}

size_t KZStringRead(KZString* string, void* buffer, size_t size, size_t count) {
    if (string == nullptr || size == 0) return 0;
    const int64_t cursor = clampedCursor(string);
    // Example: size 4, count 3, with 10 bytes after the cursor. All 10 bytes are copied, the
    // cursor moves by 10, and 10 / 4 = 2 elements are reported.
    const int64_t n = std::min(requestedBytes(size, count), string->text.length - cursor);
    if (n > 0) std::memcpy(buffer, string->text.bytes + cursor, static_cast<size_t>(n));
    string->cursor = cursor + n;
    return static_cast<size_t>(n) / size;
}

size_t KZStringWrite(KZString* string, const void* bytes, size_t size, size_t count) {
    if (!isMutableReceiver(__func__, string)) return 0;
    const int64_t cursor = clampedCursor(string);
    const int64_t n = requestedBytes(size, count);
    // A saturated request cannot be written.
    if (!KZ_CHECK(n < INT64_MAX)) return 0;
    // Overwrites from the cursor and extends past the end. For example, "abcdef" with cursor 4 and
    // the 3 bytes "XYZ" replaces range {4, 2} and gives "abcdXYZ" with cursor 7.
    replaceText(string, KZRange{cursor, std::min(n, string->text.length - cursor)}, bytes, n);
    string->cursor = std::min(cursor + n, string->text.length);
    // count is returned once the write is made, whatever the element size.
    return count;
}

int32_t KZStringSeek(KZString* string, int32_t offset, int32_t origin) {
    if (string == nullptr) return -1;
    int64_t base = 0;
    if (origin == 1) {
        base = string->cursor;
    } else if (origin == 2) {
        base = string->text.length;
    } else if (origin != 0) {
        return -1;
    }
    // Example: in a text of 10 bytes, -3 from the end gives 7, and 5 from a cursor of 8 gives 10.
    // Any origin other than 0, 1 and 2 fails with -1.
    string->cursor = std::clamp<int64_t>(base + offset, 0, string->text.length);
    return 0;
}

int32_t KZStringTell(KZString* string) {
    if (string == nullptr) return -1;
    // Clamps without storing the result, then narrows it to 32 bits.
    return static_cast<int32_t>(std::clamp<int64_t>(string->cursor, 0, string->text.length));
}

KZString* KZStringInitWithEgg(void* object, KZEggUnarchiver* unarchiver) {
    size_t length = 0;
    // The text is stored under the "str" key together with its length, so embedded NULs survive.
    const char* text = KZEggGetTextDataPtr(unarchiver, "str", &length);
    return KZStringInitWithBytes(object, text, static_cast<int64_t>(length));
}

void KZStringAddToEgg(KZString* string, KZEggArchiver* archiver) {
    // An empty string adds no "str" entry at all.
    const int64_t length = KZStringGetByteLength(string);
    if (length > 0)
        KZEggAddTextData(archiver, "str", KZStringGetCStringPtr(string), static_cast<size_t>(length));
}

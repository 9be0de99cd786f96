// Enums: a generic hash table of (name, value) rows. The name word of a row doubles as its
// status, as in the hash-table classes.
#include "runtime/KZEnum.h"

#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZGenericHashTable.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <cstdarg>

// The object header is followed by the table whose rows are Row values; enumInit builds the table
// and enumFinalize tears it down.
struct KZEnum {
    KZObject header;
    KZGenericHashTable table;
};

namespace {

KZLazyClass enumClass;

struct Row {
    void* name; // a retained KZString, or a status marker
    int64_t value;
};

// True for a row that holds either status marker instead of a name string.
bool holdsNoName(const Row* row) {
    return row->name == KZRowStatusEmpty || row->name == KZRowStatusDeleted;
}

// The table takes a row's status straight from its name word, so a stored name pointer must never
// equal either marker.
KZRowStatus rowStatus(const void* row, void*) {
    return static_cast<KZRowStatus>(static_cast<const Row*>(row)->name);
}

// Only the name is hashed and, in rowEqual, compared, so the table is keyed by name and the value
// never affects a lookup.
uint64_t rowHash(const void* probe, void*) {
    return KZHash(static_cast<const Row*>(probe)->name);
}

bool rowEqual(const void* row, const void* probe, void*) {
    return KZEqual(static_cast<const Row*>(row)->name, static_cast<const Row*>(probe)->name);
}

void rowInit(void* row, void*) {
    Row* entry = static_cast<Row*>(row);
    entry->name = const_cast<char*>(KZRowStatusEmpty);
    entry->value = 0;
}

// A row that already holds the name keeps it and takes only the new value.
void rowUpdate(void* row, const void* probe, void*) {
    Row* entry = static_cast<Row*>(row);
    const Row* source = static_cast<const Row*>(probe);
    // A row without a name retains the probe's name, so the table owns a reference, which
    // rowDelete releases.
    if (holdsNoName(entry)) entry->name = KZRetain(source->name);
    entry->value = source->value;
}

void rowDelete(void* row, void*) {
    Row* entry = static_cast<Row*>(row);
    KZRelease(entry->name);
    entry->name = const_cast<char*>(KZRowStatusDeleted);
    entry->value = 0;
}

void* enumInit(void* object) {
    KZEnum* enumeration = static_cast<KZEnum*>(KZSuperInit(object, KZObjectClass()));
    if (enumeration == nullptr) return nullptr;
    // Every callback ignores its context argument, so none is passed.
    KZGenericHashTableInit(&enumeration->table, sizeof(Row), rowStatus, rowHash, rowEqual, rowInit, rowUpdate,
                           rowDelete, nullptr);
    return enumeration;
}

void enumFinalize(void* object) {
    KZGenericHashTableFinalize(&static_cast<KZEnum*>(object)->table);
}

void addValue(KZEnum* enumeration, const char* name, int64_t value) {
    const Row probe{KZStringGetConstantString(name, true), value};
    // With KZInsertAlways, a name already present goes through rowUpdate: the stored string stays
    // and the later value wins, so ("a", 1, "a", 2) ends with "a" mapped to 2.
    KZGenericHashTableInsert(&enumeration->table, &probe, KZInsertAlways);
}

// In-out state for findValue: the value sought and the first name seen with it.
struct ValueSearch {
    int64_t value;
    KZString* name;
};

void findValue(void* row, void* context) {
    const Row* entry = static_cast<const Row*>(row);
    ValueSearch* search = static_cast<ValueSearch*>(context);
    // Once a name is set, later matches are skipped, so the first row in table order wins.
    if (search->name == nullptr && entry->value == search->value)
        search->name = static_cast<KZString*>(entry->name);
}

void appendName(void* row, void* list) {
    KZListAppendObject(list, static_cast<Row*>(row)->name);
}

} // namespace

KZClass* KZEnumClass() {
    static const KZClassDefinition definition{"KZEnum", KZObjectClass, sizeof(KZEnum), KZClassImmutable,
                                              enumInit, enumFinalize,  nullptr};
    return KZGetLazyClass(&enumClass, definition);
}

KZEnum* KZEnumInitWithCStringsAndValues(void* object, ...) {
    KZEnum* enumeration = static_cast<KZEnum*>(KZInit(object));
    if (enumeration == nullptr) return nullptr;
    va_list arguments;
    va_start(arguments, object);
    // The last named parameter anchors the list; arguments are read in pairs until a NULL name.
    for (const char* name = va_arg(arguments, const char*); name != nullptr;
         name = va_arg(arguments, const char*))
        addValue(enumeration, name, va_arg(arguments, int32_t));
    va_end(arguments);
    return enumeration;
}

KZEnum* KZEnumInitWithCStringsAndValues64(void* object, ...) {
    KZEnum* enumeration = static_cast<KZEnum*>(KZInit(object));
    if (enumeration == nullptr) return nullptr;
    va_list arguments;
    va_start(arguments, object);
    for (const char* name = va_arg(arguments, const char*); name != nullptr;
         name = va_arg(arguments, const char*))
        addValue(enumeration, name, va_arg(arguments, int64_t));
    va_end(arguments);
    return enumeration;
}

int64_t KZEnumFromString(KZEnum* enumeration, KZString* name) {
    // A stored 0 and an absent name both answer 0, so callers cannot tell them apart here.
    if (enumeration == nullptr || name == nullptr) return 0;
    const Row probe{name, 0};
    const Row* row = static_cast<const Row*>(KZGenericHashTableFind(&enumeration->table, &probe));
    return row != nullptr ? row->value : 0;
}

KZString* KZStringFromEnum(KZEnum* enumeration, int64_t value) {
    if (enumeration == nullptr) return nullptr;
    ValueSearch search{value, nullptr};
    // This is a full scan, so a value lookup takes time in proportion to the number of rows,
    // unlike a lookup by name.
    KZGenericHashTableForeachRow(&enumeration->table, findValue, &search);
    return search.name;
}

void* KZEnumGetNames(KZEnum* enumeration, int32_t order) {
    if (enumeration == nullptr) return nullptr;
    void* list = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
    KZGenericHashTableForeachRow(&enumeration->table, appendName, list);
    if (order > 0) {
        KZListSort(list, KZCompare);
    } else if (order < 0) {
        KZListSort(list, KZReverseCompare);
    }
    return list;
}

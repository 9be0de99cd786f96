// KZHashTable and its mutable subclass (class name "KZMutablehashTable"): the runtime's default
// dictionary and set classes, rows of {key, object} in an embedded generic hash table. Dictionary
// entries store a copy of their key (KZCopy); set members are stored as key and object at once.
// Other code reaches them through the collection interfaces of KZCollection.h.
#pragma once

#include "runtime/KZGenericHashTable.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;

struct KZHashTable {
    KZObject header;
    KZGenericHashTable table; // rows of two pointers: the key (the row's status) and the object
};

KZClass* KZHashTableClass();
KZClass* KZMutableHashTableClass();

// A NULL table does nothing and answers 0 or NULL throughout.
int64_t KZHashTableGetCount(KZHashTable* table);
// Borrowed: the object under an equal key, or NULL.
void* KZHashTableGetObject(KZHashTable* table, void* key);
// The changing functions report "<function>: Expected kind of class KZMutablehashTable, received
// <class>" and change nothing unless the table is a kind of the mutable class.
// Stores a copy of the key and the object, retained, as the policy allows; a NULL key ends the
// process (INTERNAL_KZHashTableInsertObject).
void KZHashTableInsertObject(KZHashTable* table, void* key, void* object, KZInsertPolicy policy);
// Adds the object as key and object unless an equal member exists; a NULL object ends the
// process (INTERNAL_KZHashTableAddObjectToSet).
void KZHashTableAddObjectToSet(KZHashTable* table, void* object);
void KZHashTableRemoveObject(KZHashTable* table, void* key);
void KZHashTableRemoveAllObjects(KZHashTable* table);
// Presizes any hash table, mutable or not, for that many entries.
void KZHashTableReserve(KZHashTable* table, uint64_t entryCount);

// The unchecked forms behind the mutable class's slots; their names are the ones their
// requirement reports carry.
void INTERNAL_KZHashTableInsertObject(KZHashTable* table, void* key, void* object, KZInsertPolicy policy);
void INTERNAL_KZHashTableAddObjectToSet(KZHashTable* table, void* object);

// KZGenericHashTable: the runtime's one hash table, open addressing over fixed-size rows that
// its owner embeds by value. Six row callbacks read and write the rows, so the table knows
// nothing of keys or references; emptiness and deletion live in the rows themselves.
#pragma once

#include <cstdint>

// Row statuses are compared by address. Rows hold the first two; KZRowStatusActive is the
// lookup's answer for a row that holds the probe's key.
typedef const char* KZRowStatus;
extern const char KZRowStatusEmpty[];
extern const char KZRowStatusDeleted[];
extern const char KZRowStatusActive[];

typedef int32_t KZInsertPolicy;
enum : KZInsertPolicy {
    KZInsertAlways = 0,     // add the entry or replace an existing key's object
    KZInsertIfFound = 1,    // only replace an existing key's object
    KZInsertIfNotFound = 2, // only add a missing key
};

// Empty, deleted, or any other status for an active row.
typedef KZRowStatus (*KZRowStatusFunction)(const void* row, void* context);
typedef uint64_t (*KZRowHashFunction)(const void* probe, void* context);
// True when the row holds the probe's key.
typedef bool (*KZRowEqualFunction)(const void* row, const void* probe, void* context);
// Makes the row empty.
typedef void (*KZRowInitFunction)(void* row, void* context);
// Stores the probe's entry into a row that is empty, deleted or holds the same key.
typedef void (*KZRowUpdateFunction)(void* row, const void* probe, void* context);
// Drops the row's entry and marks the row deleted.
typedef void (*KZRowDeleteFunction)(void* row, void* context);

struct KZGenericHashTable {
    void* rows; // capacity x rowSize bytes; NULL before the first insert
    uint64_t activeCount;
    uint64_t deletedCount;
    uint64_t rowSize;
    uint64_t capacity;
    uint64_t limit; // the most non-empty rows (active and deleted) before a resize
    KZRowStatusFunction rowStatus;
    KZRowHashFunction rowHash;
    KZRowEqualFunction rowEqual;
    KZRowInitFunction rowInit;
    KZRowUpdateFunction rowUpdate;
    KZRowDeleteFunction rowDelete;
    void* context; // given to every callback
};

void KZGenericHashTableInit(KZGenericHashTable* table, uint64_t rowSize, KZRowStatusFunction rowStatus,
                            KZRowHashFunction rowHash, KZRowEqualFunction rowEqual, KZRowInitFunction rowInit,
                            KZRowUpdateFunction rowUpdate, KZRowDeleteFunction rowDelete, void* context);
// Deletes every active row and frees the rows; the table is empty afterwards.
void KZGenericHashTableFinalize(KZGenericHashTable* table);
// A probe is a row built by the caller holding at least the key (and for inserts the object).
void* KZGenericHashTableFind(KZGenericHashTable* table, const void* probe);
// Reserves room for one more entry first, so it may resize even when it only replaces or the
// policy refuses. False when the policy refused.
bool KZGenericHashTableInsert(KZGenericHashTable* table, const void* probe, KZInsertPolicy policy);
void KZGenericHashTableRemove(KZGenericHashTable* table, const void* probe);
// Deletes every entry and keeps the capacity.
void KZGenericHashTableRemoveAll(KZGenericHashTable* table);
// Calls the function on every active row in row order.
void KZGenericHashTableForeachRow(KZGenericHashTable* table, void (*function)(void* row, void* context),
                                  void* context);
// Grows to the first listed capacity of at least the entry count, or rebuilds in place when deleted
// rows are at least as many as active ones. Beyond the largest capacity the program ends.
void KZGenericHashTableReserve(KZGenericHashTable* table, uint64_t entryCount);

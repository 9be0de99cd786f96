// The generic hash table. Probing is quadratic (h, h + 1, h + 4, h + 9, ... modulo the capacity)
// and the limit keeps at most half of the rows non-empty, deleted ones included; on a prime
// capacity a probe then meets an empty row within (capacity + 1) / 2 steps. The size table also
// lists 25, which is not prime: from any start row the probe reaches only 11 of its rows, so a
// lookup stops after as many steps as there are rows, and an insert whose probe found no free
// row grows the table first.
#include "runtime/KZGenericHashTable.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZDiagnostics.h"

const char KZRowStatusEmpty[] = "KZRowStatusEmpty";
const char KZRowStatusDeleted[] = "KZRowStatusDeleted";
const char KZRowStatusActive[] = "KZRowStatusActive";

namespace {

// The capacities a table takes, in order; each one's limit is half of it.
constexpr uint64_t tableCapacities[] = {
    11,        17,        25,        61,        127,       191,        509,        1021,     1531,
    2297,      3583,      5623,      8447,      12799,     19447,      29179,      44029,    66047,
    99317,     148991,    223711,    335609,    503551,    755449,     1133303,    1700087,  2550269,
    3825649,   5738743,   8608247,   12912379,  19368703,  29053181,   43579873,   65369851, 98054897,
    147082471, 220623863, 330936049, 496404217, 744606449, 1116909791, 1675364863,
};

// Where a probe's key is or may go: an active row holding the key, the first deleted row the
// probe met, or an empty row. A NULL row means the probe met neither the key nor a free row.
struct Place {
    char* row;
    KZRowStatus status;
};

char* rowAt(const KZGenericHashTable* table, uint64_t index) {
    return static_cast<char*>(table->rows) + index * table->rowSize;
}

Place lookup(const KZGenericHashTable* table, const void* probe) {
    const uint64_t capacity = table->capacity;
    uint64_t index = table->rowHash(probe, table->context) % capacity;
    char* firstDeleted = nullptr;
    for (uint64_t step = 0; step < capacity; step++) {
        char* row = rowAt(table, index);
        const KZRowStatus status = table->rowStatus(row, table->context);
        if (status == KZRowStatusEmpty) {
            return firstDeleted != nullptr ? Place{firstDeleted, KZRowStatusDeleted}
                                           : Place{row, KZRowStatusEmpty};
        }
        if (status == KZRowStatusDeleted) {
            if (firstDeleted == nullptr) firstDeleted = row;
        } else if (table->rowEqual(row, probe, table->context)) {
            return Place{row, KZRowStatusActive};
        }
        index = (index + 2 * step + 1) % capacity;
    }
    return Place{firstDeleted, firstDeleted != nullptr ? KZRowStatusDeleted : KZRowStatusEmpty};
}

bool isActive(KZRowStatus status) {
    return status != KZRowStatusEmpty && status != KZRowStatusDeleted;
}

// Makes room for `entryCount` entries: nothing while both the wanted count and the non-empty
// rows stay within the limit, unless `mustGrow`. Grows when the table is new, when active rows
// outnumber deleted ones or when told to; otherwise rebuilds at the same capacity, which clears
// the deleted rows. The entries move row by row, and each old row is deleted after its entry is
// stored in the new one, so the references move with it.
void resize(KZGenericHashTable* table, uint64_t entryCount, bool mustGrow) {
    if (!mustGrow && entryCount <= table->limit && table->activeCount + table->deletedCount < table->limit)
        return;

    void* const oldRows = table->rows;
    const uint64_t oldCapacity = table->capacity;
    if (mustGrow || table->capacity == 0 || table->activeCount > table->deletedCount) {
        const uint64_t wanted = entryCount <= table->capacity ? table->capacity + 1 : entryCount;
        const uint64_t* entry = tableCapacities;
        const uint64_t* const end = tableCapacities + sizeof tableCapacities / sizeof tableCapacities[0];
        while (entry != end && *entry < wanted)
            entry++;
        if (entry == end)
            KZFatalError("KZGenericHashTable: Exceeded maximum table size (~843 million entries).");
        table->capacity = *entry;
        table->limit = *entry / 2;
    }

    table->rows = kz_malloc(table->capacity * table->rowSize);
    table->activeCount = 0;
    table->deletedCount = 0;
    for (uint64_t i = 0; i < table->capacity; i++)
        table->rowInit(rowAt(table, i), table->context);

    for (uint64_t i = 0; i < oldCapacity; i++) {
        char* oldRow = static_cast<char*>(oldRows) + i * table->rowSize;
        if (!isActive(table->rowStatus(oldRow, table->context))) continue;
        const Place place = lookup(table, oldRow);
        // At most half of the new rows are taken, and a table of 25 rows receives at most eight
        // entries here, so every entry finds a row.
        KZ_REQUIRE(place.row != NULL);
        table->rowUpdate(place.row, oldRow, table->context);
        table->activeCount++;
        table->rowDelete(oldRow, table->context);
    }
    kz_free(oldRows);
}

} // namespace

void KZGenericHashTableInit(KZGenericHashTable* table, uint64_t rowSize, KZRowStatusFunction rowStatus,
                            KZRowHashFunction rowHash, KZRowEqualFunction rowEqual, KZRowInitFunction rowInit,
                            KZRowUpdateFunction rowUpdate, KZRowDeleteFunction rowDelete, void* context) {
    table->rows = nullptr;
    table->activeCount = 0;
    table->deletedCount = 0;
    table->rowSize = rowSize;
    table->capacity = 0;
    table->limit = 0;
    table->rowStatus = rowStatus;
    table->rowHash = rowHash;
    table->rowEqual = rowEqual;
    table->rowInit = rowInit;
    table->rowUpdate = rowUpdate;
    table->rowDelete = rowDelete;
    table->context = context;
}

void KZGenericHashTableFinalize(KZGenericHashTable* table) {
    for (uint64_t i = 0; i < table->capacity; i++) {
        char* row = rowAt(table, i);
        if (isActive(table->rowStatus(row, table->context))) table->rowDelete(row, table->context);
    }
    kz_free(table->rows);
    table->rows = nullptr;
    table->activeCount = 0;
    table->deletedCount = 0;
    table->capacity = 0;
    table->limit = 0;
}

void* KZGenericHashTableFind(KZGenericHashTable* table, const void* probe) {
    if (table->activeCount == 0) return nullptr;
    const Place place = lookup(table, probe);
    return place.status == KZRowStatusActive ? place.row : nullptr;
}

bool KZGenericHashTableInsert(KZGenericHashTable* table, const void* probe, KZInsertPolicy policy) {
    resize(table, table->activeCount + 1, false);
    Place place = lookup(table, probe);
    if (place.row == nullptr) {
        // The key is absent and its probe met only other keys' rows.
        if (policy == KZInsertIfFound) return false;
        resize(table, table->activeCount + 1, true);
        place = lookup(table, probe);
    }
    if (place.status == KZRowStatusActive) {
        if (policy == KZInsertIfNotFound) return false;
        table->rowUpdate(place.row, probe, table->context);
        return true;
    }
    if (policy == KZInsertIfFound) return false;
    if (place.status == KZRowStatusDeleted) table->deletedCount--;
    table->rowUpdate(place.row, probe, table->context);
    table->activeCount++;
    return true;
}

void KZGenericHashTableRemove(KZGenericHashTable* table, const void* probe) {
    if (table->activeCount == 0) return;
    const Place place = lookup(table, probe);
    if (place.status != KZRowStatusActive) return;
    table->rowDelete(place.row, table->context);
    table->activeCount--;
    table->deletedCount++;
}

void KZGenericHashTableRemoveAll(KZGenericHashTable* table) {
    for (uint64_t i = 0; i < table->capacity; i++) {
        char* row = rowAt(table, i);
        if (isActive(table->rowStatus(row, table->context))) table->rowDelete(row, table->context);
        table->rowInit(row, table->context);
    }
    table->activeCount = 0;
    table->deletedCount = 0;
}

void KZGenericHashTableForeachRow(KZGenericHashTable* table, void (*function)(void* row, void* context),
                                  void* context) {
    for (uint64_t i = 0; i < table->capacity; i++) {
        char* row = rowAt(table, i);
        if (isActive(table->rowStatus(row, table->context))) function(row, context);
    }
}

void KZGenericHashTableReserve(KZGenericHashTable* table, uint64_t entryCount) {
    resize(table, entryCount, false);
}

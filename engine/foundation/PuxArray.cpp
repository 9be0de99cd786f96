// The untyped half of PuxArray: growth, insertion and removal, copying, sorting and the text forms,
// shared by every instance of the template.
#include "engine/foundation/PuxArray.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

PuxOutOfMemoryHandler outOfMemoryHandler = nullptr;

} // namespace

PuxOutOfMemoryHandler PuxSetContainerOutOfMemoryHandler(PuxOutOfMemoryHandler handler) {
    PuxOutOfMemoryHandler previous = outOfMemoryHandler;
    outOfMemoryHandler = handler;
    return previous;
}

void PuxContainerOutOfMemory() {
    if (outOfMemoryHandler != nullptr) outOfMemoryHandler();
    PuxLogFatal("Out of memory: a container cannot grow");
    // The fatal path returns when an application takes the message; the container cannot go on.
    std::abort();
}

PuxArrayStorage::~PuxArrayStorage() {
    for (PuxObject** item = items; item != itemsEnd; item++) {
        PuxRelease(*item);
    }
    std::free(items);
}

PuxString* PuxArrayStorage::description() {
    return PuxStringWithFormat("PuxArray with %d elements.", count());
}

PuxString* PuxArrayStorage::jsonString(int32_t indent) {
    PuxMutableString* text = PuxNew<PuxMutableString>("[\n");
    if (text == nullptr) return nullptr;
    for (PuxObject** item = items; item != itemsEnd; item++) {
        text->appendCharacter('\t');
        text->appendString((*item)->jsonString(indent));
        text->appendCharacter('\n');
    }
    return text->appendCString("]\n");
}

void PuxArrayStorage::reserve(int32_t needed) {
    const size_t capacity = size_t(capacityEnd - items);
    if (needed < 0 || size_t(needed) <= capacity) return;
    size_t grown = capacity + capacity / 2;
    if (grown < size_t(needed)) grown = size_t(needed);
    // The count is a 32-bit value: no more elements than it can name.
    if (grown > size_t(INT32_MAX)) grown = size_t(INT32_MAX);
    if (grown < size_t(needed)) PuxContainerOutOfMemory();
    const ptrdiff_t used = itemsEnd - items;
    auto* larger = static_cast<PuxObject**>(std::realloc(items, grown * sizeof(PuxObject*)));
    if (larger == nullptr) PuxContainerOutOfMemory();
    items = larger;
    itemsEnd = larger + used;
    capacityEnd = larger + grown;
}

void PuxArrayStorage::prepend(PuxObject* object) {
    if (object == nullptr) return;
    if (itemsEnd == capacityEnd) reserve(count() + 1);
    std::memmove(items + 1, items, size_t(itemsEnd - items) * sizeof(PuxObject*));
    items[0] = PuxRetain(object);
    itemsEnd++;
}

PuxObject* PuxArrayStorage::removeAt(int32_t index) {
    if (index < 0 || index >= count()) return nullptr;
    PuxObject* removed = items[index];
    std::memmove(items + index, items + index + 1, size_t(itemsEnd - items - index - 1) * sizeof(PuxObject*));
    itemsEnd--;
    // The array's reference goes to the pool, so the caller may still use the element.
    return PuxAutorelease(removed);
}

void PuxArrayStorage::appendCopiesOf(const PuxArrayStorage* source) {
    reserve(count() + source->count());
    for (PuxObject** item = source->items; item != source->itemsEnd; item++) {
        append((*item)->copy());
    }
}

// Sorting

int32_t PuxStringCompareText(PuxObject* a, PuxObject* b) {
    if (b != nullptr && !b->isString()) return 1;
    const char* left = a != nullptr && a->isString() ? static_cast<PuxString*>(a)->text : nullptr;
    const char* right = b != nullptr ? static_cast<PuxString*>(b)->text : nullptr;
    if (left == nullptr) left = "";
    if (right == nullptr) right = "";
    for (;; left++, right++) {
        const auto l = static_cast<signed char>(*left);
        const auto r = static_cast<signed char>(*right);
        if (l != r) return l < r ? -1 : 1;
        if (l == 0) return 0;
    }
}

namespace {

// Splits items[lo..hi] around the element at lo and returns its final place p: every element
// before p may stand before it and every element after p belongs after it. The downward scan
// stops at lo even when the comparison misjudges the pivot against itself.
template <class Compare>
int32_t partition(PuxObject** items, int32_t lo, int32_t hi, Compare& compare) {
    PuxObject* const pivot = items[lo];
    int32_t i = lo;
    int32_t j = hi + 1;
    for (;;) {
        i++;
        while (i <= hi && compare(items[i], pivot) != -1) {
            i++;
        }
        int32_t last = 0;
        do {
            j--;
            last = compare(items[j], pivot);
        } while (last == -1 && j > lo);
        if (j <= i) {
            if (last == 1) std::swap(items[lo], items[j]);
            return j;
        }
        std::swap(items[i], items[j]);
    }
}

// Sorts the left part of every partition before its right part, as plain recursion would, but
// keeps the pending right parts on the heap so that no input can exhaust the call stack.
template <class Compare>
void quicksort(PuxObject** items, int32_t count, Compare compare) {
    std::vector<std::pair<int32_t, int32_t>> pending;
    int32_t lo = 0;
    int32_t hi = count - 1;
    for (;;) {
        if (lo < hi) {
            const int32_t p = partition(items, lo, hi, compare);
            if (p + 1 < hi) pending.emplace_back(p + 1, hi);
            hi = p - 1;
            continue;
        }
        if (pending.empty()) return;
        lo = pending.back().first;
        hi = pending.back().second;
        pending.pop_back();
    }
}

int32_t sign(int32_t value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

void PuxArrayStorage::sortWithComparator(PuxArrayComparison compare) {
    if (compare == nullptr || count() < 2) return;
    // Any negative result counts as -1 and any positive one as 1.
    quicksort(items, count(), [compare](PuxObject* x, PuxObject* y) { return sign(compare(x, y)); });
}

void PuxArrayStorage::sortByText(int32_t direction) {
    if (count() < 2) return;
    if (direction >= 0) {
        quicksort(items, count(), [](PuxObject* x, PuxObject* y) { return PuxStringCompareText(y, x); });
    } else {
        quicksort(items, count(), [](PuxObject* x, PuxObject* y) { return PuxStringCompareText(x, y); });
    }
}

// The untyped half of PuxArray: growth, insertion and removal, copying and the text forms,
// shared by every instance of the template.
#include "engine/foundation/PuxArray.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

void PuxContainerOutOfMemory() {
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

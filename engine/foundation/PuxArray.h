// PuxArray<T*>: the engine's growable vector of engine objects (type id 3). Every slot holds one
// reference to its element; removals hand the element back autoreleased. The storage and all real
// work live in the untyped PuxArrayStorage, so every instance of the template behaves the same.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxMutableString;

// A container could not get memory to grow: calls the out-of-memory handler, then ends the
// program when there is none (or it returns).
[[noreturn]] void PuxContainerOutOfMemory();

// Work that can be given up when memory runs out (a script compile or run) installs a handler for
// its length that unwinds to its own entry point, where the failure becomes an error of that work;
// the container it leaves is unchanged. A handler must not return. Null restores the default
// (end the program). Returns the handler that was installed before. Main thread only.
using PuxOutOfMemoryHandler = void (*)();
PuxOutOfMemoryHandler PuxSetContainerOutOfMemoryHandler(PuxOutOfMemoryHandler handler);

// -1, 0 or 1 as the text of a sorts before, with or after the text of b, bytes compared as signed
// values up to the NUL; a missing text (or a non-string a) counts as empty, and a b that is an
// object but not a string gives 1.
int32_t PuxStringCompareText(PuxObject* a, PuxObject* b);

// A sort comparison: 1 or 0 when x may stand before y, -1 when x belongs after y.
using PuxArrayComparison = int32_t (*)(PuxObject* x, PuxObject* y);

class PuxArrayStorage : public PuxObject {
public:
    // Releases every element, first to last.
    ~PuxArrayStorage() override;
    const char* className() override { return "PuxArray"; }
    // "PuxArray with %d elements."
    PuxString* description() override;
    // "[\n", then per element a TAB, its jsonString at the same indent and "\n"; then "]\n".
    PuxString* jsonString(int32_t indent) override;
    // The dictionary text form of the array at an indent level with the writer flags
    // (PuxDictionaryText.h).
    PuxMutableString* textWithIndent(int32_t indent, int32_t flags);

    int32_t count() const { return int32_t(itemsEnd - items); }

    // In-place quicksorts, not stable. The comparison must not change the array.
    void sortWithComparator(PuxArrayComparison compare);
    // Strings by text: ascending for a direction of 0 or more, descending below 0.
    void sortByText(int32_t direction);

protected:
    PuxArrayStorage() : items(nullptr), itemsEnd(nullptr), capacityEnd(nullptr) {}

    PuxObject* objectAt(int32_t index) const {
        if (index < 0 || index >= count()) return nullptr;
        return items[index];
    }
    // Retains and appends; null is never stored.
    void append(PuxObject* object) {
        if (object == nullptr) return;
        if (itemsEnd == capacityEnd) reserve(count() + 1);
        *itemsEnd++ = PuxRetain(object);
    }
    void prepend(PuxObject* object);
    // The element autoreleased, or null (and no change) for an index out of range.
    PuxObject* removeAt(int32_t index);
    // Appends the copy of every element of the source; null copies are skipped.
    void appendCopiesOf(const PuxArrayStorage* source);
    // Grows to the larger of `needed` and one and a half times the old capacity.
    void reserve(int32_t needed);

    PuxObject** items;
    PuxObject** itemsEnd;
    PuxObject** capacityEnd;
};

template <class T>
class PuxArray;

template <class T>
class PuxArray<T*> : public PuxArrayStorage {
public:
    PuxArray() { type = PuxTypeArray; }

    // A new autoreleased array of the elements' copies.
    PuxArray<T*>* copy() override {
        PuxArray<T*>* result = PuxNew<PuxArray<T*>>();
        if (result != nullptr) result->appendCopiesOf(this);
        return result;
    }

    // Null for an index below 0 or not below the count.
    T* objectAtIndex(int32_t index) const { return static_cast<T*>(objectAt(index)); }
    void addObject(T* object) { append(object); }
    void insertObjectAtFront(T* object) { prepend(object); }
    T* removeObjectAtIndex(int32_t index) { return static_cast<T*>(removeAt(index)); }
    T* removeFirstObject() { return removeObjectAtIndex(0); }
    T* removeLastObject() { return removeObjectAtIndex(count() - 1); }

    // Walks the elements in order; the array must not change during the walk.
    class Iterator {
    public:
        explicit Iterator(PuxObject* const* position) : position(position) {}
        T* operator*() const { return static_cast<T*>(*position); }
        Iterator& operator++() {
            ++position;
            return *this;
        }
        bool operator==(const Iterator& other) const { return position == other.position; }
        bool operator!=(const Iterator& other) const { return position != other.position; }

    private:
        PuxObject* const* position;
    };
    Iterator begin() const { return Iterator(items); }
    Iterator end() const { return Iterator(itemsEnd); }
};

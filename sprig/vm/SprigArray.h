// Sprig::Array, the script language's ordered list (tag 517): one block of value slots with free
// room before the first element and after the last, so that appending and prepending are both
// cheap. An end that runs out of room gets room for half as many elements again as the array
// holds (at least 10 slots) at the next grow, so a run of appends costs amortised constant time.
// A block that cannot be allocated throws std::bad_alloc and leaves the array as it was.
#pragma once

#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>

namespace Sprig {

class Array final : public RefCounted {
public:
    // Registers the array with n null elements and no free room.
    explicit Array(int32_t n);
    ~Array() override;

    int32_t typeTag() const override { return TypeArray; }
    // Every element from front to front + count - 1.
    void markReferences() override;

    // Replaces the block by n null elements with no free room.
    void reset(int32_t n);
    // A null value pointer adds null.
    void append(const Value* value) {
        if (back == 0) [[unlikely]] {
            appendGrowing(value);
            return;
        }
        data[front + count] = value != nullptr ? *value : Value::makeNull();
        back--;
        count++;
    }
    void prepend(const Value* value);
    // Below 0 prepends, past the last element appends; otherwise the value becomes element
    // i + 1 (insertAfter) or element i (insertBefore).
    void insertAfter(int32_t i, const Value* value);
    void insertBefore(int32_t i, const Value* value);
    // The address of element i, null out of range.
    Value* at(int32_t i) { return i >= 0 && i < count ? &data[front + i] : nullptr; }
    const Value* at(int32_t i) const { return i >= 0 && i < count ? &data[front + i] : nullptr; }
    // Stores into element i (null for a null pointer) and returns its address; null and no
    // change out of range.
    Value* set(int32_t i, const Value* value);
    // 0, or -1007 out of range.
    int32_t removeAt(int32_t i);
    // The index of the first matching element, or -1. Numbers match across kinds, exactly.
    int32_t find(const Value& needle) const;
    // Iteration: copies element i and returns i + 1; -1 out of range. Start with 0.
    int32_t next(int32_t i, Value* out) const;
    // Makes the array exactly n elements long; new elements are the fill value or null. A
    // negative n changes nothing.
    void resize(int32_t n, const Value* fill);
    // A new array with the same elements (objects shared) and no free room.
    Array* copy() const;
    // Rebuilds the block with the wanted room at each end that has less than it; an end that
    // already has enough room keeps none.
    void grow(int32_t wantFront, int32_t wantBack);
    // The room an end that has run out of it gets at the next grow.
    int32_t growthRoom() const;

    Value* data = nullptr;
    int32_t count = 0;
    int32_t front = 0;
    int32_t back = 0;

private:
    void insertAt(int32_t i, const Value& value);
    // append when the back end has no room left.
    void appendGrowing(const Value* value);
};

} // namespace Sprig

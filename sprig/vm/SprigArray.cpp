// Array storage: the block with its room at both ends, insertion and removal by one memory move,
// element search and resizing.
#include "sprig/vm/SprigArray.h"

#include "sprig/vm/SprigString.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Sprig {

namespace {

// The least room a grow gives an end, and the share of the elements it gives beyond that.
constexpr int32_t GrowthRoom = 10;
constexpr int32_t GrowthDivisor = 2;
// How many elements ahead the marking of an array fetches their objects.
constexpr int32_t ElementPrefetchDistance = 24;

// A zeroed block: every slot a null value. A block that cannot be had throws std::bad_alloc,
// like every other allocation of the script heap.
Value* allocateBlock(int64_t slots) {
    if (slots <= 0) return nullptr;
    if (slots > INT32_MAX) throw std::bad_alloc();
    void* block = std::calloc(static_cast<size_t>(slots), sizeof(Value));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<Value*>(block);
}

// A block for elements that are copied in at once and room that every insertion writes before
// it counts the slot as an element, so nothing in it needs zeroing; throws like allocateBlock.
Value* allocateRoomyBlock(int64_t slots) {
    if (slots <= 0) return nullptr;
    if (slots > INT32_MAX) throw std::bad_alloc();
    void* block = std::malloc(static_cast<size_t>(slots) * sizeof(Value));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<Value*>(block);
}

} // namespace

Array::Array(int32_t n) {
    if (n > 0) {
        data = allocateBlock(n);
        count = n;
    }
    registerObject(this);
}

Array::~Array() {
    std::free(data);
}

void Array::markReferences() {
    for (int32_t i = 0; i < count; i++) {
        // The elements' objects lie all over the heap: fetching the ones a few elements ahead
        // hides the wait for their registry slots. Marking only reads them (the marks lie in
        // the registry), so the line is fetched for reading.
        if (i + ElementPrefetchDistance < count) {
            const Value& ahead = data[front + i + ElementPrefetchDistance];
            if (ahead.isObject()) __builtin_prefetch(ahead.object(), 0);
        }
        queueValueForMarking(data[front + i]);
    }
}

void Array::reset(int32_t n) {
    Value* block = allocateBlock(n);
    std::free(data);
    data = block;
    count = block != nullptr ? n : 0;
    front = 0;
    back = 0;
}

int32_t Array::growthRoom() const {
    return std::max(GrowthRoom, count / GrowthDivisor);
}

void Array::grow(int32_t wantFront, int32_t wantBack) {
    int32_t newFront = front < wantFront ? wantFront : 0;
    int32_t newBack = back < wantBack ? wantBack : 0;
    Value* block = allocateRoomyBlock(int64_t(newFront) + count + newBack);
    if (count > 0) std::memcpy(block + newFront, data + front, static_cast<size_t>(count) * sizeof(Value));
    std::free(data);
    data = block;
    front = newFront;
    back = newBack;
}

void Array::appendGrowing(const Value* value) {
    // Copied first: the value may be one of the elements, and the grow moves them.
    const Value stored = value != nullptr ? *value : Value::makeNull();
    if (back == 0) grow(GrowthRoom, growthRoom());
    back--;
    count++;
    data[front + count - 1] = stored;
}

void Array::prepend(const Value* value) {
    const Value stored = value != nullptr ? *value : Value::makeNull();
    if (front == 0) grow(growthRoom(), GrowthRoom);
    front--;
    count++;
    data[front] = stored;
}

void Array::insertAt(int32_t i, const Value& value) {
    if (back == 0) grow(GrowthRoom, growthRoom());
    Value* slot = data + front + i;
    std::memmove(slot + 1, slot, static_cast<size_t>(count - i) * sizeof(Value));
    back--;
    count++;
    *slot = value;
}

void Array::insertAfter(int32_t i, const Value* value) {
    const Value stored = value != nullptr ? *value : Value::makeNull();
    if (i < 0) {
        prepend(&stored);
    } else if (i < count) {
        insertAt(i + 1, stored);
    } else {
        append(&stored);
    }
}

void Array::insertBefore(int32_t i, const Value* value) {
    const Value stored = value != nullptr ? *value : Value::makeNull();
    if (i < 0) {
        prepend(&stored);
    } else if (i < count) {
        insertAt(i, stored);
    } else {
        append(&stored);
    }
}

Value* Array::set(int32_t i, const Value* value) {
    Value* slot = at(i);
    if (slot != nullptr) *slot = value != nullptr ? *value : Value::makeNull();
    return slot;
}

int32_t Array::removeAt(int32_t i) {
    if (i < 0 || i >= count) return -1007;
    Value* slot = data + front + i;
    std::memmove(slot, slot + 1, static_cast<size_t>(count - i - 1) * sizeof(Value));
    count--;
    back++;
    return 0;
}

int32_t Array::find(const Value& needle) const {
    for (int32_t i = 0; i < count; i++) {
        const Value& element = data[front + i];
        bool match;
        if (needle.type == TypeFloat && element.isNumber()) {
            match = element.numberAsFloat() == needle.floatValue();
        } else if (needle.type == TypeInt && element.isNumber()) {
            match = element.numberAsFloat() == static_cast<float>(needle.intValue());
        } else if (needle.type == TypeNull) {
            match = element.type == TypeNull;
        } else {
            match = element.type == needle.type &&
                    (element.payload == needle.payload ||
                     (element.type == TypeString && sameText(element.string(), needle.string())));
        }
        if (match) return i;
    }
    return -1;
}

int32_t Array::next(int32_t i, Value* out) const {
    const Value* element = at(i);
    if (element == nullptr) return -1;
    if (out != nullptr) *out = *element;
    return i + 1;
}

void Array::resize(int32_t n, const Value* fill) {
    if (n < 0 || n == count) return;
    Value* block = allocateBlock(n);
    int32_t kept = n < count ? n : count;
    if (kept > 0) std::memcpy(block, data + front, static_cast<size_t>(kept) * sizeof(Value));
    if (fill != nullptr) {
        for (int32_t i = kept; i < n; i++)
            block[i] = *fill;
    }
    std::free(data);
    data = block;
    count = n;
    front = 0;
    back = 0;
}

Array* Array::copy() const {
    Array* duplicate = new Array(count);
    if (count > 0) std::memcpy(duplicate->data, data + front, static_cast<size_t>(count) * sizeof(Value));
    return duplicate;
}

} // namespace Sprig

// The scratchpad class: one allocation holding the object header, the byte count and the bytes,
// handed to the autorelease pool at birth.
#include "platform/QYScratchpad.h"

#include "runtime/KZClass.h"
#include "runtime/KZThreadContext.h"

#include <cstdint>

namespace {

struct QYScratchpad {
    KZObject header;
    uint64_t byteCount; // the bytes follow this field
};

KZLazyClass scratchpadClass;

} // namespace

KZClass* QYScratchpadClass() {
    static const KZClassDefinition definition{
        "QYScratchpad", KZObjectClass, sizeof(QYScratchpad), KZClassNoSubclasses, nullptr, nullptr, nullptr};
    return KZGetLazyClass(&scratchpadClass, definition);
}

void* QYScratchpadAlloc(size_t count, size_t elementSize) {
    size_t byteCount = 0;
    if (__builtin_mul_overflow(count, elementSize, &byteCount) || byteCount > SIZE_MAX - sizeof(QYScratchpad))
        return nullptr;
    auto* pad = static_cast<QYScratchpad*>(KZInit(KZAlloc(QYScratchpadClass(), byteCount)));
    if (pad == nullptr) return nullptr;
    pad->byteCount = byteCount;
    KZAutorelease(pad);
    return pad + 1;
}

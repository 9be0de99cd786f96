// The Copying wrappers look the interface up on every call; the hit is the inline cache read.
#include "runtime/KZCopying.h"

#include "runtime/KZInterface.h"

namespace {

KZCopyingInterface* copyingOf(void* object) {
    return reinterpret_cast<KZCopyingInterface*>(KZGetInterface(object, KZSelector_Copying()));
}

} // namespace

void* KZCopy(void* object) {
    if (object == nullptr) return nullptr;
    return copyingOf(object)->copy(object);
}

void* KZMutableCopy(void* object) {
    if (object == nullptr) return nullptr;
    return copyingOf(object)->mutableCopy(object);
}

void* KZCopyWithOptions(void* object, uint32_t options) {
    if (object == nullptr) return nullptr;
    return copyingOf(object)->copyWithOptions(object, options);
}

void* KZDefaultCopyWithOptions(void* object, uint32_t options) {
    if (object == nullptr) return nullptr;
    KZCopyingInterface* copying = copyingOf(object);
    return (options & 2) != 0 ? copying->mutableCopy(object) : copying->copy(object);
}

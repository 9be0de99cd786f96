// Call wrappers of the Buffer interface.
#include "runtime/KZBuffer.h"

#include "runtime/KZSelector.h"

namespace {

// Looks the Buffer interface up afresh on every wrapper call and uses it without a NULL test, so
// the object's class must provide Buffer; each wrapper passes the object back as the function's
// first argument.
KZBufferInterface* bufferOf(void* object) {
    return reinterpret_cast<KZBufferInterface*>(KZGetInterface(object, KZSelector_Buffer()));
}

} // namespace

int64_t KZBufferGetLength(void* object) {
    return bufferOf(object)->getLength(object);
}

const void* KZBufferGetBytePtr(void* object, int64_t index) {
    return bufferOf(object)->getBytePtr(object, index);
}

void KZBufferSetLength(void* object, int64_t length) {
    bufferOf(object)->setLength(object, length);
}

void* KZBufferGetMutableBytePtr(void* object, int64_t index) {
    return bufferOf(object)->getMutableBytePtr(object, index);
}

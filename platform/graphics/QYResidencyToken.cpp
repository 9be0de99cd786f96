// The residency token's class: sealed, so the device can rely on the two fields alone.
#include "platform/graphics/QYResidencyToken.h"

#include "runtime/KZClass.h"

namespace {

// Filled by KZGetLazyClass on the first call to QYResidencyTokenClass; later calls return the
// class already made.
KZLazyClass residencyTokenClass;

} // namespace

KZClass* QYResidencyTokenClass() {
    static const KZClassDefinition definition{"QYResidencyToken",
                                              KZObjectClass,
                                              sizeof(QYResidencyToken),
                                              KZClassNoSubclasses,
                                              nullptr,
                                              nullptr,
                                              nullptr};
    return KZGetLazyClass(&residencyTokenClass, definition);
}

QYResidencyToken* QYResidencyTokenInit(void* object, uint64_t serial) {
    // A null object from KZInit ends here with null, so a failed allocation passes straight
    // through to the caller.
    auto* token = static_cast<QYResidencyToken*>(KZInit(object));
    if (token == nullptr) return nullptr;
    token->serial = serial;
    token->retired = 0;
    return token;
}

// KZMember: one field of one object, named by the object (retained), a byte offset and the
// field's encoding, which lives in the header's tag word. Members compare by all three and
// archive as the object and the pair (offset, encoding).
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZProperty.h"
#include "runtime/KZSelector.h"

struct KZMember {
    KZObject header; // tag: the encoding
    void* object;    // retained
    uint64_t offset;
};

namespace {

// Storage for the lazily made member class, filled by KZGetLazyClass on the first KZMemberClass
// call.
KZLazyClass memberClass;

void memberFinalize(void* object) {
    KZMember* member = static_cast<KZMember*>(object);
    member->object = KZRelease(member->object);
}

// NULL when the object is not a KZMember or a subclass of it; equality then answers false and
// comparison falls back to pointer order.
const KZMember* asMember(const void* object) {
    if (!KZIsKindOfClass(const_cast<void*>(object), KZMemberClass())) return nullptr;
    return static_cast<const KZMember*>(object);
}

// The "member" entry must be exactly two unsigned 64-bit numbers, the offset and then the
// encoding, in the order memberAddToEgg writes them; the target is read from "object" before the
// check.
void* KZMemberInitWithEgg(void* object, KZEggUnarchiver* unarchiver) {
    void* target = KZEggGetObject(unarchiver, "object");
    const KZEncoding offsetEncoding = KZEggGetEncoding(unarchiver, "member");
    if (offsetEncoding != KZEncode(KZEncodingTypeUInt64, 2))
        KZFailedRequirement("KZMemberInitWithEgg", "offsetEncoding == KZEncode( KZEncodingTypeUInt64, 2 )");
    uint64_t offsetAndEncoding[2] = {0, 0};
    KZEggGetNumberData(unarchiver, "member", offsetAndEncoding);
    return KZMemberInit(object, target, offsetAndEncoding[0], static_cast<KZEncoding>(offsetAndEncoding[1]));
}

void memberAddToEgg(void* object, KZEggArchiver* archiver) {
    KZMember* member = static_cast<KZMember*>(object);
    KZEggAddObject(archiver, "object", member->object);
    // The offset goes first and the encoding second; KZMemberInitWithEgg reads them back in this
    // order.
    const uint64_t offsetAndEncoding[2] = {member->offset, member->header.tag};
    KZEggAddNumberData(archiver, "member", KZEncode(KZEncodingTypeUInt64, 2), offsetAndEncoding);
}

// Installs the comparison and egg interfaces on the class; the local reference to each new
// interface is released once it is installed.
void installMemberInterfaces(KZClass* cls) {
    KZInterface* comparison = KZNewInterface(KZSelector_Comparison());
    KZComparisonInterface* compare = reinterpret_cast<KZComparisonInterface*>(comparison);
    compare->equal = KZMemberEqual;
    compare->compare = KZMemberCompare;
    compare->hash = KZMemberHash;
    KZInstallInterface(cls, comparison);
    KZRelease(comparison);

    KZInterface* egg = KZNewInterface(KZSelector_Egg());
    KZEggInterface* eggSlots = reinterpret_cast<KZEggInterface*>(egg);
    eggSlots->initWithEgg = KZMemberInitWithEgg;
    eggSlots->addToEgg = memberAddToEgg;
    KZInstallInterface(cls, egg);
    KZRelease(egg);
}

} // namespace

KZClass* KZMemberClass() {
    static const KZClassDefinition definition{"KZMember", KZObjectClass,  sizeof(KZMember),       0,
                                              nullptr,    memberFinalize, installMemberInterfaces};
    return KZGetLazyClass(&memberClass, definition);
}

// When the superclass init yields NULL, nothing is retained and NULL is returned. The target is
// retained here and released by memberFinalize. The offset is stored without a check against the
// target's size.
KZMember* KZMemberInit(void* object, void* target, uint64_t offset, KZEncoding encoding) {
    KZMember* member = static_cast<KZMember*>(KZSuperInit(object, KZObjectClass()));
    if (member == nullptr) return nullptr;
    member->object = KZRetain(target);
    member->offset = offset;
    member->header.tag = encoding;
    return member;
}

void* KZMemberGetObject(KZMember* member) {
    return member != nullptr ? member->object : nullptr;
}

uint64_t KZMemberGetOffset(KZMember* member) {
    return member != nullptr ? member->offset : 0;
}

KZEncoding KZMemberGetEncoding(KZMember* member) {
    return member != nullptr ? member->header.tag : 0;
}

// The field's address is the target's address plus the offset, so an offset of 24 points 24 bytes
// into the object; the encoding says how to read it.
void* KZMemberGetValuePtr(KZMember* member) {
    if (member == nullptr) return nullptr;
    return static_cast<char*>(member->object) + member->offset;
}

// outEncoding may be NULL. A NULL member gives encoding 0 and a NULL pointer.
void* KZMemberGetValuePtrAndEncoding(KZMember* member, KZEncoding* outEncoding) {
    if (outEncoding != nullptr) *outEncoding = KZMemberGetEncoding(member);
    return KZMemberGetValuePtr(member);
}

bool KZMemberEqual(const void* a, const void* b) {
    const KZMember* member = static_cast<const KZMember*>(a);
    const KZMember* other = asMember(b);
    return other != nullptr && KZEqual(member->object, other->object) && member->offset == other->offset &&
           member->header.tag == other->header.tag;
}

// Orders by object, then by offset, then by encoding. Only the low 32 bits of the offsets are
// subtracted. For offsets 8 and 16, 8 - 16 wraps to 0xFFFFFFF8, which reads as -8, so the member
// at 8 sorts first.
int32_t KZMemberCompare(const void* a, const void* b) {
    const KZMember* member = static_cast<const KZMember*>(a);
    const KZMember* other = asMember(b);
    if (other == nullptr) return KZPointerCompare(a, b);
    const int32_t order = KZCompare(member->object, other->object);
    if (order != 0) return order;
    const int32_t offsets =
        static_cast<int32_t>(static_cast<uint32_t>(member->offset) - static_cast<uint32_t>(other->offset));
    if (offsets != 0) return offsets;
    return static_cast<int32_t>(member->header.tag - other->header.tag);
}

// The encoding is sign-extended from 32 bits before the XOR, and the result is mixed with the
// object's hash and the offset.
uint64_t KZMemberHash(const void* a) {
    const KZMember* member = static_cast<const KZMember*>(a);
    const uint64_t encoding =
        static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(member->header.tag)));
    return KZHash(member->object) ^ encoding ^ member->offset;
}

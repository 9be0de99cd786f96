// The Set wrappers and the set algebra written once on the Set interface. A NULL set holds
// nothing; members are found through the other set's own getMember, so equal members count as
// the same.
#include "runtime/KZCollection.h"

#include "runtime/KZArray.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"

namespace {

KZSetInterface* setInterface(void* set) {
    // Callers test the set for NULL before this lookup; memberWalk does that test itself.
    return reinterpret_cast<KZSetInterface*>(KZGetInterface(set, KZSelector_Set()));
}

// Callback for KZForeachKeyAndObject. The key is ignored, the object is appended to the list
// passed as context, and 0 is returned.
int32_t appendMember(void*, void* object, void* context) {
    KZListAppendObject(context, object);
    return 0;
}

// The set searched during a walk over another collection; NULL holds nothing.
struct MemberWalk {
    void* set;
    KZSetInterface* interface;
};

MemberWalk memberWalk(void* set) {
    // A NULL set gives a NULL interface, so holds answers false and addMember and removeMember do
    // nothing.
    return MemberWalk{set, set != nullptr ? setInterface(set) : nullptr};
}

bool holds(const MemberWalk* walk, void* object) {
    return walk->interface != nullptr && walk->interface->getMember(walk->set, object) != nullptr;
}

// Flags a member of the walked collection that the other set lacks; the subset test passes only
// when the walk's result is 0.
int32_t isMissing(void* object, void* context) {
    return holds(static_cast<MemberWalk*>(context), object) ? 0 : 1;
}

// The mirror of isMissing: a hit is a member the other set also holds, so the disjoint test passes
// only on a result of 0.
int32_t isPresent(void* object, void* context) {
    return holds(static_cast<MemberWalk*>(context), object) ? 1 : 0;
}

int32_t addMember(void* object, void* context) {
    MemberWalk* walk = static_cast<MemberWalk*>(context);
    if (walk->interface != nullptr) walk->interface->addObject(walk->set, object);
    return 0;
}

int32_t removeMember(void* object, void* context) {
    MemberWalk* walk = static_cast<MemberWalk*>(context);
    if (walk->interface != nullptr) walk->interface->removeObject(walk->set, object);
    return 0;
}

} // namespace

int64_t KZSetGetCount(void* set) {
    if (set == nullptr) return 0;
    return setInterface(set)->getCount(set);
}

void* KZSetGetMember(void* set, void* object) {
    if (set == nullptr) return nullptr;
    return setInterface(set)->getMember(set, object);
}

bool KZSetContainsObject(void* set, void* object) {
    return KZSetGetMember(set, object) != nullptr;
}

void* KZSetInitWithVAObjects(void* set, va_list arguments) {
    if (set == nullptr) return nullptr;
    return setInterface(set)->initWithVAObjects(set, arguments);
}

void* KZSetInitWithObjects(void* set, ...) {
    va_list arguments;
    va_start(arguments, set);
    void* result = KZSetInitWithVAObjects(set, arguments);
    va_end(arguments);
    return result;
}

void* KZSetInitWithCArray(void* set, void* const* objects, int64_t count) {
    if (set == nullptr) return nullptr;
    return setInterface(set)->initWithCArray(set, objects, count);
}

void* KZSetInitWithObject(void* set, void* object) {
    // The parameter's own address serves as a one-element C array.
    return KZSetInitWithCArray(set, &object, 1);
}

void* KZSetInitWithCollection(void* set, void* collection) {
    if (set == nullptr) return nullptr;
    return setInterface(set)->initWithCollection(set, collection);
}

void KZSetAddObject(void* set, void* object) {
    if (set == nullptr) return;
    setInterface(set)->addObject(set, object);
}

void KZSetRemoveObject(void* set, void* object) {
    if (set == nullptr) return;
    setInterface(set)->removeObject(set, object);
}

void KZSetRemoveAllObjects(void* set) {
    if (set == nullptr) return;
    setInterface(set)->removeAllObjects(set);
}

void* KZSetGetAllObjects(void* set) {
    // A new autoreleased mutable array, filled by appendMember during the walk.
    void* objects = KZAutorelease(KZInit(KZAlloc(KZMutableArrayClass(), 0)));
    KZForeachKeyAndObject(set, appendMember, objects);
    return objects;
}

bool KZSetEqualToSet(void* set, void* other) {
    // Equal counts plus the subset test give equality. For example, {a, b} against {a, c} has
    // counts 2 and 2 but fails because b is missing from the other set.
    if (KZSetGetCount(set) != KZSetGetCount(other)) return false;
    return KZSetIsSubsetOfSet(set, other);
}

bool KZSetIsSubsetOfSet(void* set, void* other) {
    // A NULL other holds nothing, so isMissing answers 1 for each member walked.
    MemberWalk walk = memberWalk(other);
    return KZForeachObject(set, isMissing, &walk) == 0;
}

bool KZSetIsDisjointFromSet(void* set, void* other) {
    MemberWalk walk = memberWalk(other);
    return KZForeachObject(set, isPresent, &walk) == 0;
}

void KZSetUnion(void* set, void* collection) {
    MemberWalk walk = memberWalk(set);
    // Each object goes through the set's own addObject, which decides what happens to one equal to
    // a member already held.
    KZForeachObject(collection, addMember, &walk);
}

void KZSetMinus(void* set, void* collection) {
    if (set == nullptr) return;
    // A set minus itself is empty; walking the set while removing from it could skip members.
    if (collection == set) {
        setInterface(set)->removeAllObjects(set);
        return;
    }
    MemberWalk walk = memberWalk(set);
    // Every object of the collection is handed to the set's removeObject, whether the set holds it
    // or not.
    KZForeachObject(collection, removeMember, &walk);
}

void KZSetIntersect(void* set, void* other) {
    if (set == nullptr) return;
    // The members are walked from an immutable copy, so that removing them cannot disturb the
    // walk, and each stays alive until the copy goes.
    KZArray* members = KZArrayInitWithCollection(KZAlloc(KZArrayClass(), 0), set);
    // The set's interface and the other set's walk are looked up once, before the loop, not per
    // member.
    KZSetInterface* interface = setInterface(set);
    const MemberWalk otherSet = memberWalk(other);
    const int64_t count = KZArrayGetCount(members);
    for (int64_t index = 0; index < count; index++) {
        void* member = KZArrayGetObjectAtIndex(members, index);
        // A member stays only when the other set's getMember finds it; with a NULL other every
        // member is removed.
        if (!holds(&otherSet, member)) interface->removeObject(set, member);
    }
    KZRelease(members);
}

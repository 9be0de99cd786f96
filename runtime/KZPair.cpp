// KZPair: two retained objects fixed at init. Pairs compare, order and hash by both elements,
// and copy into new pairs; a copy with options copies the elements too.
#include "runtime/KZPair.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZEgg.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"

// The header comes first, so a pair can be passed wherever a KZObject is expected; the two element
// fields follow it.
struct KZPair {
    KZObject header;
    void* first;  // retained
    void* second; // retained
};

namespace {

KZLazyClass pairClass;

// Each field takes KZRelease's NULL, so the pair holds no stale pointer after finalizing.
void pairFinalize(void* object) {
    KZPair* pair = static_cast<KZPair*>(object);
    pair->first = KZRelease(pair->first);
    pair->second = KZRelease(pair->second);
}

// Answers NULL when the object is neither a KZPair nor of a subclass, so callers can fall back
// instead of reading foreign fields.
const KZPair* asPair(const void* object) {
    if (!KZIsKindOfClass(const_cast<void*>(object), KZPairClass())) return nullptr;
    return static_cast<const KZPair*>(object);
}

// The receiver a is taken as a pair; only b is checked. The pairs are equal when both elements
// match by KZEqual.
bool pairEqual(const void* a, const void* b) {
    const KZPair* pair = static_cast<const KZPair*>(a);
    const KZPair* other = asPair(b);
    return other != nullptr && KZEqual(pair->first, other->first) && KZEqual(pair->second, other->second);
}

// Against a non-pair the order is by address. Otherwise the first elements decide and the second
// break ties: (1, 9) against (2, 0) gives -1 from the first elements alone.
int32_t pairCompare(const void* a, const void* b) {
    const KZPair* pair = static_cast<const KZPair*>(a);
    const KZPair* other = asPair(b);
    if (other == nullptr) return KZPointerCompare(a, b);
    const int32_t order = KZCompare(pair->first, other->first);
    return order != 0 ? order : KZCompare(pair->second, other->second);
}

// XOR of the element hashes: (x, y) and (y, x) share a hash, and a pair holding the same object
// twice hashes to 0.
uint64_t pairHash(const void* a) {
    const KZPair* pair = static_cast<const KZPair*>(a);
    return KZHash(pair->first) ^ KZHash(pair->second);
}

// A new pair that retains the same elements; it serves both copy and mutableCopy.
void* pairCopy(void* object) {
    KZPair* pair = static_cast<KZPair*>(object);
    return KZPairInit(KZAlloc(KZPairClass(), 0), pair->first, pair->second);
}

// KZPairInit retains each element copy, so releasing them afterwards leaves the new pair as their
// only holder here.
void* pairCopyWithOptions(void* object, uint32_t options) {
    KZPair* pair = static_cast<KZPair*>(object);
    void* first = KZCopyWithOptions(pair->first, options);
    void* second = KZCopyWithOptions(pair->second, options);
    KZPair* copy = KZPairInit(KZAlloc(KZPairClass(), 0), first, second);
    KZRelease(first);
    KZRelease(second);
    return copy;
}

void installPairInterfaces(KZClass* cls) {
    KZInterface* comparison = KZNewInterface(KZSelector_Comparison());
    KZComparisonInterface* compare = reinterpret_cast<KZComparisonInterface*>(comparison);
    compare->equal = pairEqual;
    compare->compare = pairCompare;
    compare->hash = pairHash;
    KZInstallInterface(cls, comparison);
    KZRelease(comparison);

    KZInterface* copying = KZNewInterface(KZSelector_Copying());
    KZCopyingInterface* copy = reinterpret_cast<KZCopyingInterface*>(copying);
    copy->copy = pairCopy;
    copy->mutableCopy = pairCopy;
    copy->copyWithOptions = pairCopyWithOptions;
    KZInstallInterface(cls, copying);
    KZRelease(copying);

    KZInterface* egg = KZNewInterface(KZSelector_Egg());
    KZEggInterface* eggRecord = reinterpret_cast<KZEggInterface*>(egg);
    // Reads the same keys that addToEgg writes.
    eggRecord->initWithEgg = [](void* object, KZEggUnarchiver* unarchiver) -> void* {
        return KZPairInit(object, KZEggGetObject(unarchiver, "first"), KZEggGetObject(unarchiver, "second"));
    };
    eggRecord->addToEgg = [](void* object, KZEggArchiver* archiver) {
        KZPair* pair = static_cast<KZPair*>(object);
        KZEggAddObject(archiver, "first", pair->first);
        KZEggAddObject(archiver, "second", pair->second);
    };
    KZInstallInterface(cls, egg);
    KZRelease(egg);
}

} // namespace

// Superclass KZObjectClass, no options, no init of its own, pairFinalize and the interface
// installer.
KZClass* KZPairClass() {
    static const KZClassDefinition definition{"KZPair", KZObjectClass, sizeof(KZPair),       0,
                                              nullptr,  pairFinalize,  installPairInterfaces};
    return KZGetLazyClass(&pairClass, definition);
}

// The object-class init chain runs first; when it yields NULL, no field is written.
KZPair* KZPairInit(void* object, void* first, void* second) {
    KZPair* pair = static_cast<KZPair*>(KZSuperInit(object, KZObjectClass()));
    if (pair == nullptr) return nullptr;
    pair->first = KZRetain(first);
    pair->second = KZRetain(second);
    return pair;
}

void* KZPairGetFirstObject(KZPair* pair) {
    return pair != nullptr ? pair->first : nullptr;
}

void* KZPairGetSecondObject(KZPair* pair) {
    return pair != nullptr ? pair->second : nullptr;
}

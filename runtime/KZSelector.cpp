// Selectors. The standard selectors are static records on fixed cache lines (Allocation and
// Copying share line 1: one lives in class tables, the other in instance tables, so they never
// meet); selectors made at run time take the lines 16-31 in turn from a counter under its own
// spin flag.
#include "runtime/KZSelector.h"

#include "runtime/KZClass.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZRuntimePrivate.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"

namespace {

// Builds a record fit for constant initialisation. The header names KZSelectorClassRecord and
// carries KZStaticCountWord, and name and parent stay NULL, so the standard selectors exist before
// any code runs and need no allocation.
constexpr KZSelector staticSelector(uint32_t cacheLine, uint32_t methodCount) {
    return KZSelector{KZObject{&KZSelectorClassRecord, KZStaticCountWord, 0}, nullptr, nullptr, cacheLine,
                      methodCount};
}

constexpr uint32_t firstCounterLine = 16;
constexpr uint32_t counterLines = 16;
uint32_t cacheLineLock = 0;
// Never reset. Because 2^32 is a multiple of 16, the modulo keeps the same cycle even when the
// counter wraps.
uint32_t cacheLineCounter = 0;

constinit KZSelector bufferSelector = staticSelector(9, 4);
constinit KZSelector streamSelector = staticSelector(10, 7);
constinit KZSelector conversionSelector = staticSelector(11, 6);
constinit KZSelector eggSelector = staticSelector(30, 2);

} // namespace

constinit KZSelector KZNullSelectorRecord = staticSelector(0, 0);
constinit KZSelector KZLockingSelectorRecord = staticSelector(3, 2);
constinit KZSelector KZAllocationSelectorRecord = staticSelector(1, 2);
constinit KZSelector KZComparisonSelectorRecord = staticSelector(2, 3);
constinit KZSelector KZCopyingSelectorRecord = staticSelector(1, 3);
constinit KZSelector KZDescriptionSelectorRecord = staticSelector(31, 2);

// The name is unregistered first, while the selector still holds it; only then are the name and
// the retained parent released.
void KZSelectorFinalize(void* object) {
    KZSelector* selector = static_cast<KZSelector*>(object);
    KZUnregisterSelectorName(selector);
    selector->name = static_cast<KZString*>(KZRelease(selector->name));
    selector->parent = static_cast<KZSelector*>(KZRelease(selector->parent));
}

KZSelector* KZAllocSelector(KZString* name, uint32_t interfaceStructSize, KZSelector* parent) {
    // This also keeps the unsigned subtraction in the method count below from wrapping.
    KZ_REQUIRE(interfaceStructSize >= sizeof(KZInterface));
    uint32_t cacheLine;
    {
        const KZSpinLockGuard guard(&cacheLineLock);
        cacheLine = firstCounterLine + cacheLineCounter % counterLines;
        cacheLineCounter++;
    }
    KZSelector* selector = static_cast<KZSelector*>(KZInit(KZAlloc(KZSelectorClass(), 0)));
    // The name is copied and the parent retained; KZSelectorFinalize gives both back.
    selector->name = static_cast<KZString*>(KZCopy(name));
    selector->parent = static_cast<KZSelector*>(KZRetain(parent));
    selector->cacheLine = cacheLine;
    // Example: with the sizes the header gives, a 48-byte interface record gives (48 - 24) / 8 = 3
    // methods.
    selector->methodCount =
        static_cast<uint32_t>((interfaceStructSize - sizeof(KZInterface)) / sizeof(KZMethod));
    // Registered only once every field is set, so a lookup by name finds a complete selector.
    KZRegisterSelectorName(selector);
    return selector;
}

void KZSelectorSetCacheLine(KZSelector* selector, uint32_t cacheLine) {
    if (selector == nullptr) return;
    KZ_REQUIRE(cacheLine < KZInterfaceCacheSize);
    selector->cacheLine = cacheLine;
}

KZSelector* KZSelector_Allocation() {
    return &KZAllocationSelectorRecord;
}

KZSelector* KZSelector_Comparison() {
    return &KZComparisonSelectorRecord;
}

KZSelector* KZSelector_Copying() {
    return &KZCopyingSelectorRecord;
}

KZSelector* KZSelector_Locking() {
    return &KZLockingSelectorRecord;
}

KZSelector* KZSelector_Description() {
    return &KZDescriptionSelectorRecord;
}

KZSelector* KZSelector_Buffer() {
    return &bufferSelector;
}

KZSelector* KZSelector_Stream() {
    return &streamSelector;
}

KZSelector* KZSelector_Conversion() {
    return &conversionSelector;
}

KZSelector* KZSelector_Egg() {
    return &eggSelector;
}

KZSelector* KZGetLazySelector(KZLazySelector* lazy, const KZSelectorDefinition& definition) {
    return KZCreateOnce(&lazy->selector, &lazy->lock, [&definition] {
        // The parent's getter runs inside this creation, so the parent exists before its child is
        // made.
        KZSelector* parent = definition.parent != nullptr ? definition.parent() : nullptr;
        KZSelector* selector = KZAllocSelector(KZStringGetConstantString(definition.name, true),
                                               definition.interfaceStructSize, parent);
        // A fixed line overwrites the counter's line after the fact, so the counter still advances
        // for this selector.
        if (definition.cacheLine >= 0)
            KZSelectorSetCacheLine(selector, static_cast<uint32_t>(definition.cacheLine));
        return selector;
    });
}

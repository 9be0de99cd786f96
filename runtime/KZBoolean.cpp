// Booleans: two records in the program's data that become KZBoolean objects on first access.
// Allocating a KZBoolean answers the false singleton, so no third boolean can ever exist.
#include "runtime/KZBoolean.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZConversion.h"
#include "runtime/KZEgg.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZInterface.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

// The number's value byte follows its header, as in every KZNumber.
struct BooleanRecord {
    KZNumber number;
    uint8_t value;
};
static_assert(offsetof(BooleanRecord, value) == sizeof(KZNumber));

// One int8_t.
constexpr uint32_t booleanEncoding = 0x8000001;

BooleanRecord trueRecord{{{nullptr, KZStaticCountWord, 0}}, 1};
BooleanRecord falseRecord{{{nullptr, KZStaticCountWord, 0}}, 0};

KZLazyClass booleanClass;

// Racing first accesses store the same values. The class is published last, with release, so a
// thread that sees it (with acquire) sees the tag too.
void fillRecord(BooleanRecord& record) {
    std::atomic_ref<uint32_t>(record.number.header.tag).store(booleanEncoding, std::memory_order_relaxed);
    std::atomic_ref<KZClass*>(record.number.header.cls).store(KZBooleanClass(), std::memory_order_release);
}

KZNumber* singleton(BooleanRecord& record) {
    if (std::atomic_ref<KZClass*>(record.number.header.cls).load(std::memory_order_acquire) == nullptr)
        fillRecord(record);
    return &record.number;
}

void* booleanAlloc(KZClass* cls, size_t) {
    return cls == KZBooleanClass() ? KZFalse() : nullptr;
}

void booleanDealloc(void*) {}

KZString* booleanDescription(void* object) {
    return KZStringGetConstantString(object == &trueRecord.number ? "true" : "false", true);
}

// Only the boolean's own encoding is read into its one byte; any other reads as false.
void* booleanInitWithEgg(void*, KZEggUnarchiver* unarchiver) {
    uint8_t value = 0;
    if (KZEggGetEncoding(unarchiver, "value") == booleanEncoding)
        KZEggGetNumberData(unarchiver, "value", &value);
    return value != 0 ? KZTrue() : KZFalse();
}

void booleanAddToEgg(void* object, KZEggArchiver* archiver) {
    const uint8_t value = object == &trueRecord.number ? 1 : 0;
    KZEggAddNumberData(archiver, "value", booleanEncoding, &value);
}

void installBooleanInterfaces(KZClass* cls) {
    KZInterface* allocation = KZNewInterface(KZSelector_Allocation());
    KZAllocationInterface* allocationRecord = reinterpret_cast<KZAllocationInterface*>(allocation);
    allocationRecord->alloc = booleanAlloc;
    allocationRecord->dealloc = booleanDealloc;
    KZInstallClassInterface(cls, allocation);
    KZRelease(allocation);

    KZInterface* description = KZNewInterface(KZSelector_Description());
    KZDescriptionInterface* descriptionRecord = reinterpret_cast<KZDescriptionInterface*>(description);
    descriptionRecord->getDescription = booleanDescription;
    descriptionRecord->getSizeInBytes = KZDefaultGetSizeInBytes;
    KZInstallInterface(cls, description);
    KZRelease(description);

    KZInterface* egg = KZNewInterface(KZSelector_Egg());
    KZEggInterface* eggRecord = reinterpret_cast<KZEggInterface*>(egg);
    eggRecord->initWithEgg = booleanInitWithEgg;
    eggRecord->addToEgg = booleanAddToEgg;
    KZInstallInterface(cls, egg);
    KZRelease(egg);
}

} // namespace

KZClass* KZBooleanClass() {
    static const KZClassDefinition definition{
        "KZBoolean", KZNumberClass,           0, KZClassStaticInstances | KZClassImmutable, nullptr,
        nullptr,     installBooleanInterfaces};
    return KZGetLazyClass(&booleanClass, definition);
}

KZNumber* KZTrue() {
    return singleton(trueRecord);
}

KZNumber* KZFalse() {
    return singleton(falseRecord);
}

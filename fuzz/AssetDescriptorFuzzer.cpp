// Fuzzes asset descriptors: arbitrary text stands as the ".asset" file of one fixed asset, served
// from memory through the source's replaceable file access. The merge must end (extends chains in
// circles included) and keep every member of the first variant's own section; the data loader,
// the dependency walk and the merged settings must survive whatever the sections hold.
#include "fuzz/support/FuzzSupport.h"

#include "platform/QYAssetLoader.h"
#include "platform/QYAssetSource.h"
#include "platform/QYDataCompression.h"
#include "platform/QYReport.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZJSON.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

int quiet(const char*, va_list) {
    return 0;
}

void quietReport(uint32_t, uint32_t, uintptr_t, const char*) {}

// The descriptor text of the current input.
const char* descriptorText;
// What every other file holds: gzip data of a short text, so that "compressed" has work to do.
KZData* payload;

KZString* constant(const char* text) {
    return KZStringGetConstantString(text, true);
}

bool isDescriptor(KZString* path) {
    return KZStringHasSuffix(path, constant(".asset"));
}

KZClass* memorySourceClass() {
    KZClass* made = KZNewClass(constant("MemoryAssetSource"), QYAssetSourceClass(), 0, 0, nullptr, nullptr);
    KZInterface* interface = KZNewInterface(KZSelector_QYAssetSourceInternal());
    auto* access = reinterpret_cast<QYAssetSourceInternalInterface*>(interface);
    // Every name exists but those ending in "none", so that "data" may name missing files too.
    access->fileExists = [](QYAssetSource*, KZString* path) {
        return !KZStringHasSuffix(path, constant("none"));
    };
    access->openFile = [](QYAssetSource*, KZString*, const char*) -> KZFile* { return nullptr; };
    access->readFileData = [](QYAssetSource*, KZString* path) -> KZData* {
        return isDescriptor(path) ? nullptr : payload;
    };
    access->readFileText = [](QYAssetSource*, KZString* path) -> KZString* {
        if (!isDescriptor(path)) return nullptr;
        return static_cast<KZString*>(
            KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), descriptorText)));
    };
    KZInstallInterface(made, interface);
    KZRelease(interface);
    return made;
}

// Appends every string member of a section, as an application's loader might.
void collectStrings(QYAssetLoader*, void* section, void* list) {
    if (section == nullptr || !KZQueryInterface(section, KZSelector_Dictionary(), nullptr)) return;
    void* values = KZDictionaryGetAllObjects(section);
    for (int64_t i = 0; i < KZListGetCount(values); i++) {
        void* value = KZListGetObjectAtIndex(values, i);
        if (value != nullptr && KZIsKindOfClass(value, KZStringClass())) KZListAppendObject(list, value);
    }
}

void* loadNothing(QYAssetLoader*, KZString*, void*, QYAssetSource*) {
    return nullptr;
}

struct Sources {
    QYAssetSource* plain;
    QYAssetSource* variants;
};

Sources start() {
    KZRuntimeInit(1);
    KZSetErrorCallback(quiet);
    KZSetWarningCallback(quiet);
    QYSetReportCallback(quietReport);
    KZPushAutoreleasePool();
    const char text[] = "descriptor payload";
    KZData* plainText = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), text, sizeof text - 1);
    payload = static_cast<KZData*>(KZRetain(QYDataCompress(plainText, 6)));
    KZRelease(plainText);
    KZClass* cls = memorySourceClass();
    Sources sources{static_cast<QYAssetSource*>(KZInit(KZAlloc(cls, 0))),
                    static_cast<QYAssetSource*>(KZInit(KZAlloc(cls, 0)))};
    QYAssetLoader* loader = QYAssetLoaderInit(KZAlloc(QYAssetLoaderClass(), 0), loadNothing, collectStrings);
    for (QYAssetSource* source : {sources.plain, sources.variants}) {
        QYAssetSourceAddSearchPath(source, constant("assets"));
        QYAssetSourceAddLoader(source, constant("map"), loader);
    }
    KZRelease(loader);
    QYAssetSourceAddVariant(sources.variants, constant("hd"));
    QYAssetSourceAddVariant(sources.variants, constant("mobile"));
    KZPopAutoreleasePool();
    return sources;
}

// Every member of the section the first variant names is in the merged settings.
void checkFirstVariantKept(void* descriptor, void* merged, KZString* variant) {
    void* section = KZDictionaryGetObject(descriptor, variant);
    if (section == nullptr || !KZQueryInterface(section, KZSelector_Dictionary(), nullptr)) return;
    void* keys = KZDictionaryGetAllKeys(section);
    for (int64_t i = 0; i < KZListGetCount(keys); i++) {
        void* key = KZListGetObjectAtIndex(keys, i);
        check(KZDictionaryGetObject(merged, key) == KZDictionaryGetObject(section, key));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Sources sources = start();
    const FuzzSupport::ExactText copy(data, size);
    if (copy.text() == nullptr) return 0;
    descriptorText = copy.text();

    KZPushAutoreleasePool();
    KZString* text = KZStringInitWithCStringNoCopy(KZAlloc(KZStringClass(), 0), copy.text());
    void* descriptor = KZJSONParse(text, KZJSONNumberVectors | KZJSONVectorsAs32Bit, nullptr);
    void* variants = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
    KZListAppendObject(variants, constant("hd"));
    KZListAppendObject(variants, constant("mobile"));
    void* merged = QYAssetDescriptorMerge(descriptor, variants);
    const bool isDictionary =
        descriptor != nullptr && KZQueryInterface(descriptor, KZSelector_Dictionary(), nullptr);
    check((merged != nullptr) == isDictionary);
    if (merged != nullptr) checkFirstVariantKept(descriptor, merged, constant("hd"));
    void* defaults = QYAssetDescriptorMerge(descriptor, nullptr);
    if (defaults != nullptr) checkFirstVariantKept(descriptor, defaults, constant("default"));
    KZRelease(text);

    for (QYAssetSource* source : {sources.plain, sources.variants}) {
        QYAssetSourceLoadDescriptor(source, constant("thing.bin"));
        KZData* bytes = static_cast<KZData*>(QYAssetSourceLoad(source, constant("thing.bin"), KZDataClass(),
                                                               QYAssetLoadNoCache | QYAssetLoadNoReport));
        check(bytes == nullptr || KZIsKindOfClass(bytes, KZDataClass()));
        void* dependencies = QYAssetSourceGetDependencies(source, constant("thing.map"), nullptr);
        check(KZListGetCount(dependencies) >= 1);
    }
    KZPopAutoreleasePool();
    return 0;
}

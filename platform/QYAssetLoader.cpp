// The asset-loader class and the four stock loaders. The data loader reads the asset's descriptor
// for where its bytes are and whether they are gzip data; the others are the source's typed loads.
#include "platform/QYAssetLoader.h"

#include "platform/QYAssetSourcePrivate.h"
#include "platform/QYDataCompression.h"
#include "platform/QYReport.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZData.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"

// A loader is a runtime object carrying two plain function pointers; QYAssetLoaderLoad and
// QYAssetLoaderCollectDependencies call through them, and a NULL field makes those calls answer
// NULL or do nothing.
struct QYAssetLoader {
    KZObject header;
    QYAssetLoadFunction load;
    QYAssetCollectDependenciesFunction collectDependencies;
};

namespace {

// Filled once by QYAssetLoaderClass through KZGetLazyClass.
KZLazyClass loaderClass;

// The runtime's constant string for a literal, used here as a dictionary key.
KZString* constant(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The fields are plain functions: nothing to release.
void loaderFinalize(void*) {}

// Without a descriptor the asset's own name is read uncompressed. With one, the sections merged
// for the source's variants may redirect the read: a "map.asset" holding {"default": {"data":
// "map.bin", "compressed": true}} makes the name "map" read map.bin through the source's search
// and gunzip it. The query is not read.
void* loadData(QYAssetLoader*, KZString* name, void*, QYAssetSource* source) {
    KZString* file = name;
    bool compressed = false;
    if (void* descriptor = QYAssetSourceLoadDescriptorFile(source, name)) {
        void* settings = QYAssetDescriptorMerge(descriptor, source->variants);
        void* data = KZDictionaryGetObject(settings, constant("data"));
        // A "data" member that is not a string leaves the asset's own name in place.
        if (data != nullptr && KZIsKindOfClass(data, KZStringClass())) file = static_cast<KZString*>(data);
        // A member without the Conversion interface (a list, say) counts as absent.
        void* flag = KZDictionaryGetObject(settings, constant("compressed"));
        if (flag != nullptr && KZQueryInterface(flag, KZSelector_Conversion(), nullptr))
            compressed = KZGetBool(flag);
    }
    // Not found gives NULL silently; a found file that cannot be read is reported under its name.
    KZData* bytes = QYAssetSourceLoadData(source, file);
    // Checked first so that a missing or unreadable file never reaches QYDataDecompress.
    if (bytes == nullptr) return nullptr;
    return compressed ? QYDataDecompress(bytes) : bytes;
}

void* loadText(QYAssetLoader*, KZString* name, void*, QYAssetSource* source) {
    return QYAssetSourceLoadText(source, name);
}

void* loadJSON(QYAssetLoader*, KZString* name, void*, QYAssetSource* source) {
    // No extra options; the typed load adds KZJSONNumberVectors itself.
    return QYAssetSourceLoadJSON(source, name, 0);
}

void* loadEgg(QYAssetLoader*, KZString* name, void*, QYAssetSource* source) {
    return QYAssetSourceLoadEGG(source, name);
}

// Each call builds a new loader with the no-op collector, autoreleased, so it outlasts the current
// pool only where something retains it.
QYAssetLoader* stockLoader(QYAssetLoadFunction load) {
    return static_cast<QYAssetLoader*>(KZAutorelease(
        QYAssetLoaderInit(KZAlloc(QYAssetLoaderClass(), 0), load, QYAssetLoaderNoDependencies)));
}

} // namespace

KZClass* QYAssetLoaderClass() {
    // No init or interface installer in the definition: the fields are set only by
    // QYAssetLoaderInit, which the caller runs on the allocated object.
    static const KZClassDefinition definition{
        "QYAssetLoader", KZObjectClass, sizeof(QYAssetLoader), 0, nullptr, loaderFinalize, nullptr};
    return KZGetLazyClass(&loaderClass, definition);
}

QYAssetLoader* QYAssetLoaderInit(void* object, QYAssetLoadFunction load,
                                 QYAssetCollectDependenciesFunction collectDependencies) {
    // A failed superclass init leaves the fields unset and answers NULL.
    auto* loader = static_cast<QYAssetLoader*>(KZSuperInit(object, KZObjectClass()));
    if (loader == nullptr) return nullptr;
    loader->load = load;
    loader->collectDependencies = collectDependencies;
    return loader;
}

void* QYAssetLoaderLoad(QYAssetLoader* loader, KZString* name, void* query, QYAssetSource* source) {
    if (loader == nullptr || loader->load == nullptr) return nullptr;
    return loader->load(loader, name, query, source);
}

void QYAssetLoaderCollectDependencies(QYAssetLoader* loader, void* section, void* list) {
    if (loader == nullptr || loader->collectDependencies == nullptr) return;
    loader->collectDependencies(loader, section, list);
}

// Every stock loader uses this, so their descriptor sections add nothing to a dependency list.
void QYAssetLoaderNoDependencies(QYAssetLoader*, void*, void*) {}

QYAssetLoader* QYDataAssetLoader() {
    return stockLoader(loadData);
}

QYAssetLoader* QYTextAssetLoader() {
    return stockLoader(loadText);
}

QYAssetLoader* QYJSONAssetLoader() {
    return stockLoader(loadJSON);
}

QYAssetLoader* QYEggAssetLoader() {
    return stockLoader(loadEgg);
}

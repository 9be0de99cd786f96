// The asset source: its class and interfaces, configuration, the path search and the load with
// its loader choice, directory push and cache. Typed loads and descriptors are in QYAssetLoads.cpp,
// the loader class and the stock loaders in QYAssetLoader.cpp.
#include "platform/QYAssetLoader.h"
#include "platform/QYAssetSourcePrivate.h"
#include "platform/QYReport.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZFile.h"
#include "runtime/KZGenericArray.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"

namespace {

// Lazy records filled on first use by QYAssetSourceClass and the two selector functions.
KZLazyClass sourceClass;
KZLazySelector internalSelector;
KZLazySelector fileSourceSelector;

KZString* constant(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The stock file access below gets a path already found by the search, never a bare asset name; a
// subclass swaps these four through the internal interface.
bool stockFileExists(QYAssetSource*, KZString* path) {
    return KZFileExists(path);
}

KZFile* stockOpenFile(QYAssetSource*, KZString* path, const char* mode) {
    return KZFileOpen(path, mode);
}

KZData* stockReadFileData(QYAssetSource*, KZString* path) {
    return static_cast<KZData*>(KZAutorelease(KZDataInitWithContentsOfFile(KZAlloc(KZDataClass(), 0), path)));
}

KZString* stockReadFileText(QYAssetSource*, KZString* path) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithContentsOfFile(KZAlloc(KZStringClass(), 0), path)));
}

// Installs both interfaces when the class is first made: the internal one with the stock file
// access, and QYFileSource, whose answers go through the asset-name search and so through whatever
// file access the source's class carries.
void installSourceInterfaces(KZClass* cls) {
    KZInterface* internal = KZNewInterface(KZSelector_QYAssetSourceInternal());
    auto* access = reinterpret_cast<QYAssetSourceInternalInterface*>(internal);
    access->fileExists = stockFileExists;
    access->openFile = stockOpenFile;
    access->readFileData = stockReadFileData;
    access->readFileText = stockReadFileText;
    KZInstallInterface(cls, internal);
    KZRelease(internal);

    KZInterface* files = KZNewInterface(KZSelector_QYFileSource());
    auto* face = reinterpret_cast<QYFileSourceInterface*>(files);
    // Captureless lambdas, so they convert to the interface's plain function pointers.
    face->exists = [](void* source, KZString* name) {
        return QYAssetSourceFileExists(static_cast<QYAssetSource*>(source), name);
    };
    face->open = [](void* source, KZString* name, const char* mode) -> void* {
        return QYAssetSourceOpenFile(static_cast<QYAssetSource*>(source), name, mode);
    };
    KZInstallInterface(cls, files);
    KZRelease(files);
}

// Releases each member QYAssetSourceInit created; the cast is needed because KZRelease's result is
// untyped.
void sourceFinalize(void* object) {
    auto* source = static_cast<QYAssetSource*>(object);
    source->loaders = KZRelease(source->loaders);
    source->searchPaths = KZRelease(source->searchPaths);
    source->variants = KZRelease(source->variants);
    source->cache = KZRelease(source->cache);
    source->directoryStack = KZRelease(source->directoryStack);
    source->lock = static_cast<KZMutex*>(KZRelease(source->lock));
}

// Both helpers answer +1 collections that the source owns until sourceFinalize.
void* newList() {
    return KZInit(KZAlloc(KZMutableListClass(), 0));
}

void* newDictionary() {
    return KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
}

// Whether the path exists through the source's file access; on success the path is the result.
bool tryPath(QYAssetSource* source, KZString* path) {
    return QYAssetSourceGetInternal(source)->fileExists(source, path);
}

// The search path, then each non-empty component.
KZString* joinPath(KZString* searchPath, KZString* folder, KZString* name) {
    // A new +1 mutable string the caller must release on a miss. For the search path "assets",
    // folder "ui" and name "button.png" it holds the three joined as path components; a NULL
    // folder skips the middle one.
    KZString* path = KZStringMutableCopy(searchPath);
    if (folder != nullptr) KZStringAppendPathComponent(path, folder);
    KZStringAppendPathComponent(path, name);
    return path;
}

// Splits off the query: the bare name (autoreleased or the name itself) and the query dictionary
// (autoreleased, or NULL without a "?").
KZString* splitQuery(KZString* name, void** query) {
    *query = nullptr;
    // Only the first "?" splits: "tiles.png?scale=2" gives the bare name "tiles.png" and a query
    // parsed from "scale=2"; "?scale=2" gives an empty bare name.
    const KZRange mark = KZStringGetRangeOfString(name, constant("?"), 0);
    if (mark.location < 0) return name;
    KZString* bare =
        mark.location > 0
            ? static_cast<KZString*>(KZAutorelease(KZStringCopySubstringToIndex(name, mark.location)))
            : constant("");
    KZString* rest =
        static_cast<KZString*>(KZAutorelease(KZStringCopySubstringFromIndex(name, mark.location + 1)));
    *query = KZStringSplitQueryParameters(rest);
    return bare;
}

// Priority is the bare name, then the class, then the bare name's extension. With no class,
// "level.json" falls to the "json" loader; asked for the KZString class, "notes.json" gets the
// text loader registered under that class instead.
QYAssetLoader* chooseLoader(QYAssetSource* source, KZString* bare, KZClass* cls) {
    void* loader = KZDictionaryGetObject(source->loaders, bare);
    if (loader == nullptr && cls != nullptr) loader = KZDictionaryGetObject(source->loaders, cls);
    if (loader == nullptr) {
        KZString* extension = KZStringGetPathExtension(bare);
        if (!KZStringIsEmpty(extension)) loader = KZDictionaryGetObject(source->loaders, extension);
    }
    return static_cast<QYAssetLoader*>(loader);
}

// The loader call with a pool of its own and the asset's folder pushed; the result retained (+1).
void* callLoader(QYAssetSource* source, QYAssetLoader* loader, KZString* bare, void* query) {
    // The loader's temporaries go with this pool, which is why the result is retained before it
    // pops. The pushed folder of the bare name ("ui" for "ui/button.png", empty for "button.png")
    // lets nested lookups, such as a descriptor's "data" file, search beside the asset first.
    KZPushAutoreleasePool();
    QYAssetSourcePushDirectory(source, KZStringByDeletingLastPathComponent(bare));
    void* result = KZRetain(QYAssetLoaderLoad(loader, bare, query, source));
    QYAssetSourcePopDirectory(source);
    KZPopAutoreleasePool();
    return result;
}

} // namespace

KZSelector* KZSelector_QYAssetSourceInternal() {
    return KZGetLazySelector(
        &internalSelector,
        KZSelectorDefinition{"QYAssetSourceInternal", sizeof(QYAssetSourceInternalInterface), nullptr, -1});
}

KZSelector* KZSelector_QYFileSource() {
    return KZGetLazySelector(
        &fileSourceSelector,
        KZSelectorDefinition{"QYFileSource", sizeof(QYFileSourceInterface), nullptr, -1});
}

// The interface found on the source, so a subclass that installs its own internal interface
// changes every lookup and read made here and in the typed loads.
QYAssetSourceInternalInterface* QYAssetSourceGetInternal(QYAssetSource* source) {
    return reinterpret_cast<QYAssetSourceInternalInterface*>(
        KZGetInterface(source, KZSelector_QYAssetSourceInternal()));
}

KZClass* QYAssetSourceClass() {
    // Unlike the loader class, the source names its init, the finalizer that releases its members,
    // and the installer that gives it both interfaces.
    static const KZClassDefinition definition{"QYAssetSource",   KZObjectClass,  sizeof(QYAssetSource),  0,
                                              QYAssetSourceInit, sourceFinalize, installSourceInterfaces};
    return KZGetLazyClass(&sourceClass, definition);
}

void* QYAssetSourceInit(void* object) {
    auto* source = static_cast<QYAssetSource*>(KZSuperInit(object, KZObjectClass()));
    if (source == nullptr) return nullptr;
    source->loaders = newDictionary();
    source->searchPaths = newList();
    source->variants = newList();
    source->cache = newDictionary();
    source->directoryStack = newList();
    source->lock = static_cast<KZMutex*>(KZInit(KZAlloc(KZMutexClass(), 0)));
    // Five keys, four loaders: one text loader serves both the KZString class and "txt". The stock
    // functions hand them over autoreleased.
    QYAssetSourceAddLoader(source, KZDataClass(), QYDataAssetLoader());
    QYAssetLoader* text = QYTextAssetLoader();
    QYAssetSourceAddLoader(source, KZStringClass(), text);
    QYAssetSourceAddLoader(source, constant("txt"), text);
    QYAssetSourceAddLoader(source, constant("json"), QYJSONAssetLoader());
    QYAssetSourceAddLoader(source, constant("egg"), QYEggAssetLoader());
    return source;
}

// Each configuration call returns on a NULL source before KZ_REQUIRE, so a NULL source never trips
// the requirement.
void QYAssetSourceAddSearchPath(QYAssetSource* source, KZString* path) {
    if (source == nullptr) return;
    KZ_REQUIRE(path);
    const QYAssetSourceHold hold(source);
    KZListAppendObject(source->searchPaths, path);
}

void QYAssetSourceAddVariant(QYAssetSource* source, KZString* variant) {
    if (source == nullptr) return;
    KZ_REQUIRE(variant);
    const QYAssetSourceHold hold(source);
    KZListAppendObject(source->variants, variant);
}

void QYAssetSourceAddLoader(QYAssetSource* source, void* key, QYAssetLoader* loader) {
    if (source == nullptr) return;
    KZ_REQUIRE(key && loader);
    const QYAssetSourceHold hold(source);
    KZDictionarySetObject(source->loaders, key, loader);
}

// Normally pushed and popped by callLoader around each load; the folder is taken relative to every
// search path.
void QYAssetSourcePushDirectory(QYAssetSource* source, KZString* folder) {
    if (source == nullptr) return;
    const QYAssetSourceHold hold(source);
    KZListAppendObject(source->directoryStack, folder);
}

void QYAssetSourcePopDirectory(QYAssetSource* source) {
    if (source == nullptr) return;
    const QYAssetSourceHold hold(source);
    // Popping an empty stack is ignored rather than failing.
    if (KZListGetCount(source->directoryStack) > 0) KZListRemoveLastObject(source->directoryStack);
}

KZString* QYAssetSourceFindPath(QYAssetSource* source, KZString* name) {
    if (source == nullptr || name == nullptr) return nullptr;
    const QYAssetSourceHold hold(source);
    // With search paths "a" and "b", the stack ["ui", "ui/icons"] and the name "x.png", the
    // candidates run a/ui/icons/x.png, b/ui/icons/x.png, a/ui/x.png, b/ui/x.png, a/x.png, b/x.png
    // (slashes standing for joined components). With no search paths nothing is ever found.
    const int64_t pathCount = KZListGetCount(source->searchPaths);
    // An empty folder (pushed for a name without one) would only try the search paths' tops ahead
    // of the folders outside it, so it is passed over: the tops come last, after every folder.
    for (int64_t d = KZListGetCount(source->directoryStack) - 1; d >= 0; d--) {
        auto* folder = static_cast<KZString*>(KZListGetObjectAtIndex(source->directoryStack, d));
        if (KZStringIsEmpty(folder)) continue;
        for (int64_t s = 0; s < pathCount; s++) {
            KZString* path = joinPath(static_cast<KZString*>(KZListGetObjectAtIndex(source->searchPaths, s)),
                                      folder, name);
            // A hit hands the candidate's reference to the caller; a miss releases it before the
            // next try.
            if (tryPath(source, path)) return path;
            KZRelease(path);
        }
    }
    for (int64_t s = 0; s < pathCount; s++) {
        KZString* path =
            joinPath(static_cast<KZString*>(KZListGetObjectAtIndex(source->searchPaths, s)), nullptr, name);
        if (tryPath(source, path)) return path;
        KZRelease(path);
    }
    return nullptr;
}

KZString* QYAssetSourceGetPath(QYAssetSource* source, KZString* name) {
    return static_cast<KZString*>(KZAutorelease(QYAssetSourceFindPath(source, name)));
}

// Takes no hold of its own, since FindPath takes one. Only whether a path came back matters, so it
// is released at once.
bool QYAssetSourceFileExists(QYAssetSource* source, KZString* name) {
    KZString* path = QYAssetSourceFindPath(source, name);
    KZRelease(path);
    return path != nullptr;
}

KZFile* QYAssetSourceOpenFile(QYAssetSource* source, KZString* name, const char* mode) {
    if (source == nullptr || name == nullptr) return nullptr;
    const QYAssetSourceHold hold(source);
    KZString* path = QYAssetSourceFindPath(source, name);
    // When nothing is found the file access is still called, with an empty path; what that opens
    // is up to the access.
    KZFile* file =
        QYAssetSourceGetInternal(source)->openFile(source, path != nullptr ? path : constant(""), mode);
    KZRelease(path);
    return file;
}

bool QYFileSourceExists(void* object, KZString* name) {
    if (object == nullptr) return false;
    auto* face = reinterpret_cast<QYFileSourceInterface*>(KZGetInterface(object, KZSelector_QYFileSource()));
    return face->exists(object, name);
}

void* QYFileSourceOpen(void* object, KZString* name, const char* mode) {
    if (object == nullptr) return nullptr;
    auto* face = reinterpret_cast<QYFileSourceInterface*>(KZGetInterface(object, KZSelector_QYFileSource()));
    return face->open(object, name, mode);
}

void* QYAssetSourceLoad(QYAssetSource* source, KZString* name, KZClass* cls, uint32_t flags) {
    if (source == nullptr || KZStringIsEmpty(name)) return nullptr;
    void* result = nullptr;
    {
        const QYAssetSourceHold hold(source);
        // The cache is keyed by the full name with its query, before splitting, so "a.png" and
        // "a.png?scale=2" are cached apart, and a hit ignores cls. The extra retain keeps the
        // caller's reference alive until its pool drains, so a purge in between still sees the
        // asset held elsewhere.
        if (void* cached = KZDictionaryGetObject(source->cache, name)) return KZAutorelease(KZRetain(cached));
        void* query = nullptr;
        KZString* bare = splitQuery(name, &query);
        // No loader leaves the result NULL, which ends in the warning below.
        if (QYAssetLoader* loader = chooseLoader(source, bare, cls)) {
            result = callLoader(source, loader, bare, query);
            // The loader saw the bare name, but the cache stores under the name as asked.
            if (result != nullptr && (flags & QYAssetLoadNoCache) == 0)
                KZDictionarySetObject(source->cache, name, result);
        }
    }
    // Reported after the hold's block has closed.
    if (result == nullptr && (flags & QYAssetLoadNoReport) == 0) {
        QYReport(QYReportLevelWarning, QYReportCodeAssetLoading, 0, "Failed to load asset '%@' ('%@')", name,
                 KZGetClassName(cls));
    }
    return KZAutorelease(result);
}

// The query is dropped and the loader is chosen as in QYAssetSourceLoad. Every top-level member of
// the unmerged descriptor goes to the collector, whatever its type; with the stock no-op collector
// the list is just the bare name.
void* QYAssetSourceGetDependencies(QYAssetSource* source, KZString* name, KZClass* cls) {
    if (source == nullptr || KZStringIsEmpty(name)) return nullptr;
    const QYAssetSourceHold hold(source);
    void* query = nullptr;
    KZString* bare = splitQuery(name, &query);
    QYAssetLoader* loader = chooseLoader(source, bare, cls);
    if (loader == nullptr) return nullptr;
    void* list = KZAutorelease(newList());
    KZListAppendObject(list, bare);
    // A descriptor that exists but does not parse is reported at the fatal level by the JSON load.
    void* descriptor = QYAssetSourceLoadDescriptorFile(source, bare);
    if (descriptor != nullptr && KZQueryInterface(descriptor, KZSelector_Dictionary(), nullptr)) {
        void* sections = KZDictionaryGetAllObjects(descriptor);
        for (int64_t i = 0; i < KZListGetCount(sections); i++)
            QYAssetLoaderCollectDependencies(loader, KZListGetObjectAtIndex(sections, i), list);
    }
    return list;
}

void QYAssetSourcePurgeCache(QYAssetSource* source) {
    if (source == nullptr) return;
    const QYAssetSourceHold hold(source);
    KZPushAutoreleasePool();
    // This pool drains whatever the loop below autoreleases.
    void* names = KZDictionaryGetAllKeys(source->cache);
    for (int64_t i = 0; i < KZListGetCount(names); i++) {
        void* name = KZListGetObjectAtIndex(names, i);
        // Retained before removal so that dropping the cache's reference cannot free it before the
        // test.
        void* object = KZRetain(KZDictionaryGetObject(source->cache, name));
        KZDictionaryRemoveObject(source->cache, name);
        // Freed when this hold was the last reference; otherwise someone else still uses it.
        if (KZTryRelease(object) == nullptr) continue;
        // Still held elsewhere: the entry goes back and the extra retain is dropped, so its count
        // ends where it started.
        KZDictionarySetObject(source->cache, name, object);
        KZRelease(object);
    }
    KZPopAutoreleasePool();
}

// Drops every cache reference at once; assets held elsewhere live on but are no longer served from
// the cache.
void QYAssetSourceClearCache(QYAssetSource* source) {
    if (source == nullptr) return;
    const QYAssetSourceHold hold(source);
    KZDictionaryRemoveAllObjects(source->cache);
}

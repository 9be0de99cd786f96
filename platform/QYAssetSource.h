// Asset sources: named assets found along search paths (and the folders of the assets being
// loaded), turned into runtime objects by loaders chosen by name, class or extension, adjusted by
// ".asset" descriptors for the source's variants, and cached under the name as asked.
#pragma once

#include "runtime/KZInterface.h"

#include <cstdint>

struct KZClass;
struct KZData;
struct KZEggUnarchiver;
struct KZFile;
struct KZSelector;
struct KZString;
struct KZXMLElement;
struct QYAssetLoader;
struct QYAssetSource;

// The file access every lookup and read of a source goes through; a subclass replaces it to serve
// assets from elsewhere. The source's own answers are the runtime's file calls.
struct QYAssetSourceInternalInterface {
    KZInterface base;
    // A regular file, not a folder.
    bool (*fileExists)(QYAssetSource* source, KZString* path);
    // A new stream owned by the caller (C library modes), or NULL.
    KZFile* (*openFile)(QYAssetSource* source, KZString* path, const char* mode);
    // The whole file, autoreleased, or NULL.
    KZData* (*readFileData)(QYAssetSource* source, KZString* path);
    KZString* (*readFileText)(QYAssetSource* source, KZString* path);
};

// The public face that tests and opens files by asset name.
struct QYFileSourceInterface {
    KZInterface base;
    bool (*exists)(void* source, KZString* assetName);
    // A stream owned by the caller, or NULL.
    void* (*open)(void* source, KZString* assetName, const char* mode);
};

// "QYAssetSourceInternal" and "QYFileSource", no parents.
KZSelector* KZSelector_QYAssetSourceInternal();
KZSelector* KZSelector_QYFileSource();

// Flags of QYAssetSourceLoad.
enum : uint32_t {
    QYAssetLoadNoReport = 1, // no warning when nothing is loaded
    QYAssetLoadNoCache = 2,  // the loaded object is not cached
};

// Made with KZInit(KZAlloc(QYAssetSourceClass(), 0)): empty apart from the five stock loaders (the
// KZData class, the KZString class, "txt", "json", "egg").
KZClass* QYAssetSourceClass();
void* QYAssetSourceInit(void* object);

// Configuration. A NULL source does nothing; a NULL path, variant, key or loader is a fatal
// requirement failure. Nothing checks for duplicates.
void QYAssetSourceAddSearchPath(QYAssetSource* source, KZString* path);
// The first variant added has priority.
void QYAssetSourceAddVariant(QYAssetSource* source, KZString* variant);
// The key is an asset name, a class object or an extension without its dot; a loader replaces any
// loader of its key.
void QYAssetSourceAddLoader(QYAssetSource* source, void* key, QYAssetLoader* loader);
// Folders relative to the search paths, searched innermost first before the paths' own tops.
void QYAssetSourcePushDirectory(QYAssetSource* source, KZString* folder);
void QYAssetSourcePopDirectory(QYAssetSource* source);

// Lookup: each directory-stack folder, innermost first, under every search path; then every search
// path. A new KZMutableString (+1) with the first existing path, or NULL.
KZString* QYAssetSourceFindPath(QYAssetSource* source, KZString* name);
// The same, autoreleased.
KZString* QYAssetSourceGetPath(QYAssetSource* source, KZString* name);
bool QYAssetSourceFileExists(QYAssetSource* source, KZString* name);
// The found file opened through the file access; +1 stream, or NULL.
KZFile* QYAssetSourceOpenFile(QYAssetSource* source, KZString* name, const char* mode);
// Calls through the object's QYFileSource interface; NULL gives false or NULL.
bool QYFileSourceExists(void* object, KZString* name);
void* QYFileSourceOpen(void* object, KZString* name, const char* mode);

// The asset, autoreleased, or NULL. A query after "?" reaches the loader as a dictionary; the cache
// holds the name with its query, and a cached name answers whatever class is asked for. Nothing
// loaded gives the warning 1202 unless QYAssetLoadNoReport is set.
void* QYAssetSourceLoad(QYAssetSource* source, KZString* name, KZClass* cls, uint32_t flags);

// Typed loads: a name not found gives NULL silently; a found file that cannot be read (1202) or
// decoded (1205) is reported at the fatal level and, when a report callback lets that return,
// gives NULL.
KZData* QYAssetSourceLoadData(QYAssetSource* source, KZString* name);
KZString* QYAssetSourceLoadText(QYAssetSource* source, KZString* name);
// The JSON reader's options, KZJSONNumberVectors always added.
void* QYAssetSourceLoadJSON(QYAssetSource* source, KZString* name, uint32_t options);
KZXMLElement* QYAssetSourceLoadXML(QYAssetSource* source, KZString* name);
// The unarchiver owns a copy of the file's bytes.
KZEggUnarchiver* QYAssetSourceLoadEGG(QYAssetSource* source, KZString* name);

// The descriptor beside the asset (its name with the extension "asset"), as parsed; NULL when
// there is none.
void* QYAssetSourceLoadDescriptorFile(QYAssetSource* source, KZString* name);
// The descriptor merged for the source's variants (a new autoreleased dictionary), or NULL.
void* QYAssetSourceLoadDescriptor(QYAssetSource* source, KZString* name);
// The merge alone, over a parsed descriptor and a list of variant names: each variant's section,
// then "default", a member inserted only where missing, each section's "extends" chain followed
// until it names a missing section or one already met in that chain. NULL when the descriptor is
// no dictionary.
void* QYAssetDescriptorMerge(void* descriptor, void* variants);
// The bare name followed by what the chosen loader collects from each section of the unmerged
// descriptor; NULL when no loader serves the name. Autoreleased.
void* QYAssetSourceGetDependencies(QYAssetSource* source, KZString* name, KZClass* cls);

// Frees every cached asset that only the cache holds; the others stay, their counts unchanged.
void QYAssetSourcePurgeCache(QYAssetSource* source);
void QYAssetSourceClearCache(QYAssetSource* source);

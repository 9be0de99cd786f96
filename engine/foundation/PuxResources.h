// The loaders of named resources: the interface through which the foundation asks the
// application shell for a resource's bytes and whether it exists, with a default that reads
// plain files found through the search paths, and the text and dictionary loaders over it.
#pragma once

#include <cstdint>

class PuxObject;
class PuxString;
class PuxDictionary;

// The application shell installs its loader (language variants, hot-load folders, pack files)
// at start-up; until then this default, which knows no packs, serves tools and tests.
class PuxResourceLoader {
public:
    virtual ~PuxResourceLoader() = default;

    // The resource's bytes as a PuxData; null for a null name; for an absolute name the file
    // itself (null when it cannot be read); otherwise the file that PuxFindResource finds, or
    // the error object "File %@ not found.". Names marked compressed (".ktxbz", ".ktxaz") are
    // inflated. Callers pass flags 0.
    virtual PuxObject* loadResource(PuxString* name, int32_t flags);
    // True when PuxFindResource finds the name; false for null.
    virtual bool resourceExists(PuxString* name);
    // True when the name is in the hot-load file map; the default has no map.
    virtual bool isHotloadFile(PuxString* name) { return false; }
    // True when assets come from pack files; the default knows no packs.
    virtual bool usingPackFiles() { return false; }
};

// The installed loader; never null.
PuxResourceLoader* PuxRunningResourceLoader();
// Installs a loader; null restores the default.
void PuxSetResourceLoader(PuxResourceLoader* loader);

// The installed loader's answers.
PuxObject* PuxLoadResource(PuxString* name, int32_t flags = 0);
bool PuxResourceExists(PuxString* name);
bool PuxIsHotloadFile(PuxString* name);
// The installed loader's pack-mode test: packed assets hold compiled forms, loose files sources.
bool PuxUsingPackFiles();
// The resource's bytes as a new autoreleased string (up to a zero byte among them), a leading
// UTF-8 byte-order mark skipped when more bytes follow it. When nothing could be loaded the
// error's message ("[error]" for none) goes to the error log and the result is null.
PuxString* PuxLoadResourceText(PuxString* name);
// The resource read as a dictionary or an array in either dictionary form, values resolved
// through the lookup dictionary; otherwise the error object of the load or of the parse.
PuxObject* PuxLoadDictionaryResource(PuxString* name, PuxDictionary* lookup);

// The asset quality class (0, 1 or 2): the application sets it from its render quality; 0 until then.
int32_t PuxAssetQualityClass();
void PuxSetAssetQualityClass(int32_t qualityClass);
// The scale of the quality class's assets: 1.5 for class 1, 3 for class 2, 1 otherwise.
float PuxGetAssetScale();
// The first existing quality variant of an image name ("-4k" scale 3, "-hd" 1.5, "-sd" and none 1,
// in the quality class's order), after replacing the extension with the given one (with its dot)
// when one is given. A name that already carries a variant suffix is used unchanged when it
// exists. Null when nothing exists; the variant's scale goes to scale when it is given.
PuxString* PuxResolveImageVariant(PuxString* name, PuxString* extension, float* scale);

// The default resource loader (plain files through the search paths) and the text and
// dictionary loaders, which go through whichever loader is installed.
#include "engine/foundation/PuxResources.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionaryBinary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <atomic>
#include <cstring>

namespace {

PuxResourceLoader& defaultLoader() {
    static PuxResourceLoader loader;
    return loader;
}

std::atomic<PuxResourceLoader*> runningLoader{nullptr};

bool isCompressedName(PuxString* name) {
    return name->find(".ktxbz", false) >= 0 || name->find(".ktxaz", false) >= 0;
}

// The whole file, inflated when the name marks it compressed; null when either step fails.
PuxData* readWholeFile(PuxString* path, bool compressed) {
    PuxData* data = PuxLoadDataFromFile(path, nullptr, 0, -1);
    if (data == nullptr || !compressed) return data;
    return data->gunzip();
}

} // namespace

PuxObject* PuxResourceLoader::loadResource(PuxString* name, int32_t) {
    if (name == nullptr) return nullptr;
    bool compressed = isCompressedName(name);
    if (PuxIsAbsolutePath(name)) return readWholeFile(name, compressed);
    PuxString* path = PuxFindResource(name, nullptr);
    PuxData* data = path != nullptr ? readWholeFile(path, compressed) : nullptr;
    if (data == nullptr) return PuxErrorWithFormat("File %@ not found.", name);
    return data;
}

bool PuxResourceLoader::resourceExists(PuxString* name) {
    return name != nullptr && PuxFindResource(name, nullptr) != nullptr;
}

PuxResourceLoader* PuxRunningResourceLoader() {
    PuxResourceLoader* loader = runningLoader.load(std::memory_order_acquire);
    return loader != nullptr ? loader : &defaultLoader();
}

void PuxSetResourceLoader(PuxResourceLoader* loader) {
    runningLoader.store(loader, std::memory_order_release);
}

PuxObject* PuxLoadResource(PuxString* name, int32_t flags) {
    return PuxRunningResourceLoader()->loadResource(name, flags);
}

bool PuxResourceExists(PuxString* name) {
    return PuxRunningResourceLoader()->resourceExists(name);
}

bool PuxUsingPackFiles() {
    return PuxRunningResourceLoader()->usingPackFiles();
}

PuxString* PuxLoadResourceText(PuxString* name) {
    PuxObject* loaded = PuxLoadResource(name, 0);
    if (PuxIsError(loaded) || loaded->typeId() != PuxTypeData) {
        PuxLogError("%s", PuxErrorMessage(loaded));
        return nullptr;
    }
    PuxData* data = static_cast<PuxData*>(loaded);
    const char* bytes = reinterpret_cast<const char*>(data->bytes);
    uint32_t length = data->length;
    if (length > 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        length -= 3;
    }
    return PuxNew<PuxString>(bytes, int32_t(length));
}

PuxObject* PuxLoadDictionaryResource(PuxString* name, PuxDictionary* lookup) {
    PuxObject* loaded = PuxLoadResource(name, 0);
    if (loaded != nullptr && PuxIsError(loaded)) return loaded;
    if (loaded == nullptr || loaded->typeId() != PuxTypeData)
        return PuxErrorWithFormat("File %@ not found.", name);
    return PuxParseData(static_cast<PuxData*>(loaded), lookup);
}

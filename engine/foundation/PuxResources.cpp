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

// Built on first use and kept for the process; it answers whenever no loader is installed.
PuxResourceLoader& defaultLoader() {
    static PuxResourceLoader loader;
    return loader;
}

// Null means the default loader. The release store and acquire load let a thread see a loader
// fully built once another thread has installed it.
std::atomic<PuxResourceLoader*> runningLoader{nullptr};
std::atomic<int32_t> assetQualityClass{0};

struct ImageVariant {
    const char* suffix;
    float scale;
};

// In the order a name's own suffix is looked for.
constexpr ImageVariant variant4k{"-4k", 3.0f};
constexpr ImageVariant variantHd{"-hd", 1.5f};
constexpr ImageVariant variantSd{"-sd", 1.0f};
constexpr ImageVariant variantPlain{"", 1.0f};
constexpr ImageVariant namedVariants[] = {variant4k, variantHd, variantSd};

// The variants each quality class tries, best first for its screens.
constexpr ImageVariant lowQualityOrder[] = {variantPlain, variantSd, variantHd};
constexpr ImageVariant highQualityOrder[] = {variantHd, variantSd, variantPlain};
constexpr ImageVariant ultraQualityOrder[] = {variant4k, variantHd, variantSd, variantPlain};

// The marker can sit anywhere in the name, not only at its end.
bool isCompressedName(PuxString* name) {
    return name->find(".ktxbz", false) >= 0 || name->find(".ktxaz", false) >= 0;
}

// The whole file, inflated when the name marks it compressed; null when either step fails.
PuxData* readWholeFile(PuxString* path, bool compressed) {
    // A compressed file whose inflation fails also gives null.
    PuxData* data = PuxLoadDataFromFile(path, nullptr, 0, -1);
    if (data == nullptr || !compressed) return data;
    return data->gunzip();
}

} // namespace

// The flags are not used. An absolute name skips the search paths, and a failed read gives null
// rather than an error object.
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

// The fallback keeps the result non-null, so the forwarding functions below can call through it
// directly.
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

bool PuxIsHotloadFile(PuxString* name) {
    return PuxRunningResourceLoader()->isHotloadFile(name);
}

bool PuxUsingPackFiles() {
    return PuxRunningResourceLoader()->usingPackFiles();
}

PuxString* PuxLoadResourceText(PuxString* name) {
    PuxObject* loaded = PuxLoadResource(name, 0);
    // A successful load that is not a PuxData, such as another loader's object, is also reported
    // and refused.
    if (PuxIsError(loaded) || loaded->typeId() != PuxTypeData) {
        PuxLogError("%s", PuxErrorMessage(loaded));
        return nullptr;
    }
    PuxData* data = static_cast<PuxData*>(loaded);
    const char* bytes = reinterpret_cast<const char*>(data->bytes);
    uint32_t length = data->length;
    // The test needs more than three bytes, so a file of exactly the three mark bytes keeps them
    // as its text.
    if (length > 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        length -= 3;
    }
    return PuxNew<PuxString>(bytes, int32_t(length));
}

PuxObject* PuxLoadDictionaryResource(PuxString* name, PuxDictionary* lookup) {
    PuxObject* loaded = PuxLoadResource(name, 0);
    // A load error passes through unchanged. Only null or a non-data result becomes the not-found
    // error, so the caller sees the loader's own message when it has one.
    if (loaded != nullptr && PuxIsError(loaded)) return loaded;
    if (loaded == nullptr || loaded->typeId() != PuxTypeData)
        return PuxErrorWithFormat("File %@ not found.", name);
    return PuxParseData(static_cast<PuxData*>(loaded), lookup);
}

int32_t PuxAssetQualityClass() {
    return assetQualityClass.load(std::memory_order_relaxed);
}

void PuxSetAssetQualityClass(int32_t qualityClass) {
    assetQualityClass.store(qualityClass, std::memory_order_relaxed);
}

float PuxGetAssetScale() {
    // Any class other than 1 or 2, including negative values, scales by 1.
    switch (PuxAssetQualityClass()) {
    case 1:
        return 1.5f;
    case 2:
        return 3.0f;
    default:
        return 1.0f;
    }
}

PuxString* PuxResolveImageVariant(PuxString* name, PuxString* extension, float* scale) {
    if (name == nullptr) return nullptr;
    if (extension != nullptr) name = PuxPathReplaceExtension(name, extension);
    if (name == nullptr) return nullptr;

    // A name that already carries a suffix is checked only as given. For example, a missing
    // "hero-hd.png" gives null instead of falling back to "hero-sd.png".
    for (const ImageVariant& variant : namedVariants) {
        if (name->find(variant.suffix, false) < 0) continue;
        if (!PuxResourceExists(name)) return nullptr;
        if (scale != nullptr) *scale = variant.scale;
        return name;
    }

    // Each suffix goes before the extension. In class 1, "hero.png" tries "hero-hd.png", then
    // "hero-sd.png", then "hero.png", and the first that exists wins.
    auto tryInOrder = [&](const auto& order) -> PuxString* {
        for (const ImageVariant& variant : order) {
            PuxString* candidate = name->stringByInsertingBeforeExtension(variant.suffix);
            if (!PuxResourceExists(candidate)) continue;
            if (scale != nullptr) *scale = variant.scale;
            return candidate;
        }
        return nullptr;
    };
    // Any class other than 0 or 1 takes the ultra order, which also tries "-4k" first.
    switch (PuxAssetQualityClass()) {
    case 0:
        return tryInOrder(lowQualityOrder);
    case 1:
        return tryInOrder(highQualityOrder);
    default:
        return tryInOrder(ultraQualityOrder);
    }
}

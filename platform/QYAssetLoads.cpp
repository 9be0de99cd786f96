// The asset source's typed loads (data, text, JSON, XML, EGG) with their fatal reports, and the
// ".asset" descriptors: read beside an asset and merged for the source's variants.
#include "platform/QYAssetSourcePrivate.h"
#include "platform/QYReport.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZEgg.h"
#include "runtime/KZJSON.h"
#include "runtime/KZString.h"
#include "runtime/KZStringOperations.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZXML.h"

namespace {

KZString* constant(const char* text) {
    return KZStringGetConstantString(text, true);
}

bool isDictionary(void* object) {
    return object != nullptr && KZQueryInterface(object, KZSelector_Dictionary(), nullptr);
}

bool isString(void* object) {
    return object != nullptr && KZIsKindOfClass(object, KZStringClass());
}

// The file's path through the source's search, autoreleased; NULL when it is nowhere.
KZString* findFile(QYAssetSource* source, KZString* name) {
    return QYAssetSourceGetPath(source, name);
}

void reportFatal(uint32_t code, const char* format, KZString* name) {
    QYReport(QYReportLevelFatal, code, 0, format, name);
}

// A file's bytes or text; the read failure is reported under the message of the load's kind.
KZData* readData(QYAssetSource* source, KZString* path, KZString* name, const char* failure) {
    KZData* bytes = QYAssetSourceGetInternal(source)->readFileData(source, path);
    if (bytes == nullptr) reportFatal(QYReportCodeAssetLoading, failure, name);
    return bytes;
}

KZString* readText(QYAssetSource* source, KZString* path, KZString* name, const char* failure) {
    KZString* text = QYAssetSourceGetInternal(source)->readFileText(source, path);
    if (text == nullptr) reportFatal(QYReportCodeAssetLoading, failure, name);
    return text;
}

// Merges one section and the chain of sections it extends. A chain that comes back to a section
// already met in it stops there, so that sections extending each other in a circle still end.
void mergeSection(void* merged, void* descriptor, KZString* key) {
    void* met = KZInit(KZAlloc(KZMutableListClass(), 0));
    void* current = key;
    while (isString(current) && KZListGetFirstIndexOfObject(met, current) < 0) {
        void* section = KZDictionaryGetObject(descriptor, current);
        if (!isDictionary(section)) break;
        KZListAppendObject(met, current);
        KZDictionaryInsertDictionary(merged, section, KZInsertIfNotFound);
        current = KZDictionaryGetObject(section, constant("extends"));
    }
    KZRelease(met);
}

} // namespace

KZData* QYAssetSourceLoadData(QYAssetSource* source, KZString* name) {
    if (source == nullptr || name == nullptr) return nullptr;
    const QYAssetSourceHold hold(source);
    KZString* path = findFile(source, name);
    if (path == nullptr) return nullptr;
    return readData(source, path, name, "Failed to load data for asset '%@'");
}

KZString* QYAssetSourceLoadText(QYAssetSource* source, KZString* name) {
    if (source == nullptr || name == nullptr) return nullptr;
    const QYAssetSourceHold hold(source);
    KZString* path = findFile(source, name);
    if (path == nullptr) return nullptr;
    return readText(source, path, name, "Failed to load data for asset '%@'");
}

void* QYAssetSourceLoadJSON(QYAssetSource* source, KZString* name, uint32_t options) {
    if (source == nullptr || name == nullptr) return nullptr;
    const QYAssetSourceHold hold(source);
    KZString* path = findFile(source, name);
    if (path == nullptr) return nullptr;
    KZString* text = readText(source, path, name, "Failed to load JSON for asset '%@'");
    KZString* error = nullptr;
    void* value = text != nullptr ? KZJSONParse(text, options | KZJSONNumberVectors, &error) : nullptr;
    if (value == nullptr) {
        QYReport(QYReportLevelFatal, QYReportCodeAssetDecoding, 0, "Failed to parse JSON for asset '%@' (%@)",
                 name, error);
    }
    return value;
}

KZXMLElement* QYAssetSourceLoadXML(QYAssetSource* source, KZString* name) {
    if (source == nullptr || name == nullptr) return nullptr;
    const QYAssetSourceHold hold(source);
    KZString* path = findFile(source, name);
    if (path == nullptr) return nullptr;
    KZString* text = readText(source, path, name, "Failed to load XML for asset '%@'");
    KZXMLElement* root = text != nullptr ? KZXMLParse(text, 0) : nullptr;
    if (root == nullptr) reportFatal(QYReportCodeAssetDecoding, "Failed to parse XML for asset '%@'", name);
    return root;
}

KZEggUnarchiver* QYAssetSourceLoadEGG(QYAssetSource* source, KZString* name) {
    if (source == nullptr || name == nullptr) return nullptr;
    const QYAssetSourceHold hold(source);
    KZString* path = findFile(source, name);
    if (path == nullptr) return nullptr;
    KZData* bytes = readData(source, path, name, "Failed to load EGG for asset '%@'");
    // Read as a stream, the unarchiver keeps bytes of its own: the file's data object goes with
    // the loader's autorelease pool, long before the caller decodes.
    KZEggUnarchiver* unarchiver =
        bytes != nullptr ? KZEggUnarchiverInitWithStream(KZAlloc(KZEggUnarchiverClass(), 0), bytes) : nullptr;
    if (unarchiver == nullptr)
        reportFatal(QYReportCodeAssetDecoding, "Failed to unarchive EGG for asset '%@'", name);
    return static_cast<KZEggUnarchiver*>(KZAutorelease(unarchiver));
}

void* QYAssetSourceLoadDescriptorFile(QYAssetSource* source, KZString* name) {
    if (source == nullptr || name == nullptr) return nullptr;
    KZString* descriptorName = KZStringByAppendingPathExtension(name, constant("asset"));
    return QYAssetSourceLoadJSON(source, descriptorName, KZJSONVectorsAs32Bit);
}

void* QYAssetSourceLoadDescriptor(QYAssetSource* source, KZString* name) {
    if (source == nullptr || name == nullptr) return nullptr;
    const QYAssetSourceHold hold(source);
    void* descriptor = QYAssetSourceLoadDescriptorFile(source, name);
    if (descriptor == nullptr) return nullptr;
    return QYAssetDescriptorMerge(descriptor, source->variants);
}

void* QYAssetDescriptorMerge(void* descriptor, void* variants) {
    if (!isDictionary(descriptor)) return nullptr;
    void* merged = KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    KZString* defaults = constant("default");
    for (int64_t i = 0; i < KZListGetCount(variants); i++) {
        mergeSection(merged, descriptor, static_cast<KZString*>(KZListGetObjectAtIndex(variants, i)));
        mergeSection(merged, descriptor, defaults);
    }
    // Without variants the defaults alone apply.
    if (KZListGetCount(variants) == 0) mergeSection(merged, descriptor, defaults);
    return merged;
}

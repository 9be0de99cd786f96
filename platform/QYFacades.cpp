// The facades find the calling thread's current environment or shard at every call and pass the
// work on; they keep nothing themselves. The asset facades walk a retained snapshot of the
// environment's source list, so that another thread changing the list cannot pull a source away
// from under a load.
#include "platform/QYFacades.h"

#include "platform/QYAssetSource.h"
#include "platform/QYConsole.h"
#include "platform/QYEnvironment.h"
#include "platform/QYEventQueue.h"
#include "platform/QYReport.h"
#include "platform/QYSettings.h"
#include "platform/QYShard.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"

#include <cstdarg>
#include <vector>

namespace {

// The asset sources of the current environment's "AssetSources" list, retained for the walk.
// Entries that are no asset source are reported (kind of class) and left out.
class AssetSources {
public:
    // The operation is the caller's function name, used in reports. With no environment, or no
    // "AssetSources" variable, the snapshot stays empty and the facades answer NULL.
    explicit AssetSources(const char* operation) {
        QYEnvironment* environment = QYGetCurrentEnvironment();
        if (environment == nullptr) return;
        void* list = QYEnvironmentGetVariable(environment, KZStringGetConstantString("AssetSources", true));
        if (list == nullptr) return;
        // Anything that answers the list interface is accepted, whatever its class. Any other
        // object is reported with its class name and gives an empty snapshot.
        if (!KZQueryInterface(list, KZSelector_List(), nullptr)) {
            QYReport(QYReportLevelWarning, QYReportCodeInvalidValue, 0,
                     "%s: The environment's \"AssetSources\" is a %@, not a list.", operation,
                     KZGetClassName(list));
            return;
        }
        const int64_t count = KZListGetCount(list);
        // One range read copies every entry. A count of 3 reads the range {0, 3} into three slots,
        // and an empty list gives an empty vector.
        std::vector<void*> entries(static_cast<size_t>(count));
        KZListGetObjectsInRange(list, KZRange{0, count}, entries.data());
        for (void* entry : entries)
            if (KZCheckKindOfClass(operation, entry, QYAssetSourceClass()))
                sources_.push_back(static_cast<QYAssetSource*>(KZRetain(entry)));
    }
    // Balances the constructor's retains. It runs on every way out of a facade, including the
    // early return with a found asset.
    ~AssetSources() {
        for (QYAssetSource* source : sources_)
            KZRelease(source);
    }
    // A copy would release each source a second time, so copying is not allowed.
    AssetSources(const AssetSources&) = delete;
    AssetSources& operator=(const AssetSources&) = delete;

    // Borrowed; the view is valid only while the snapshot lives.
    const std::vector<QYAssetSource*>& sources() const { return sources_; }

private:
    std::vector<QYAssetSource*> sources_;
};

// The environment's variable when it is of the class; another object is reported (kind of class).
void* environmentObject(const char* operation, QYEnvironment* environment, const char* key, KZClass* cls) {
    void* object = QYEnvironmentGetVariable(environment, KZStringGetConstantString(key, true));
    // Short-circuiting means a missing variable answers NULL without a report. Only an object of
    // the wrong kind is reported.
    return object != nullptr && KZCheckKindOfClass(operation, object, cls) ? object : nullptr;
}

} // namespace

void* QYGetEnvironmentVariable(KZString* keyPath) {
    // The current environment is passed on even when it is NULL.
    return QYEnvironmentGetVariable(QYGetCurrentEnvironment(), keyPath);
}

void QYSetEnvironmentVariable(KZString* keyPath, void* value) {
    QYEnvironmentSetVariable(QYGetCurrentEnvironment(), keyPath, value);
}

void* QYGetShardVariable(KZString* keyPath) {
    return QYShardGetVariable(QYGetCurrentShard(), keyPath);
}

void QYSetShardVariable(KZString* keyPath, void* value) {
    QYShardSetVariable(QYGetCurrentShard(), keyPath, value);
}

void* QYGetAssetDependencies(KZString* name, KZClass* cls) {
    // The first source with a non-NULL answer wins, so list order sets priority. With sources [A,
    // B], if A answers NULL and B finds the name, B's answer is returned. The snapshot is released
    // after the answer is taken.
    const AssetSources list(__func__);
    for (QYAssetSource* source : list.sources())
        if (void* dependencies = QYAssetSourceGetDependencies(source, name, cls)) return dependencies;
    return nullptr;
}

void* QYLoadAsset(KZString* name, KZClass* cls, uint32_t flags) {
    const AssetSources list(__func__);
    for (QYAssetSource* source : list.sources())
        if (void* asset = QYAssetSourceLoad(source, name, cls, flags)) return asset;
    return nullptr;
}

KZFile* QYOpenAssetFile(KZString* name, const char* mode) {
    const AssetSources list(__func__);
    for (QYAssetSource* source : list.sources())
        if (KZFile* file = QYAssetSourceOpenFile(source, name, mode)) return file;
    return nullptr;
}

void QYPurgeAssetCaches() {
    const AssetSources list(__func__);
    // Unlike the loaders, purge and clear never stop early: each source in the snapshot is called.
    for (QYAssetSource* source : list.sources())
        QYAssetSourcePurgeCache(source);
}

void QYClearAssetCaches() {
    const AssetSources list(__func__);
    for (QYAssetSource* source : list.sources())
        QYAssetSourceClearCache(source);
}

QYEventQueue* QYGetCurrentEventQueue() {
    // The queue is borrowed from the shard. A NULL shard is passed on as it is.
    return QYShardGetEventQueue(QYGetCurrentShard());
}

void QYPostEvent(QYEvent* event) {
    QYEventQueuePostEvent(QYGetCurrentEventQueue(), event);
}

void QYPushEventContext(int32_t passThrough) {
    QYEventQueuePushContext(QYGetCurrentEventQueue(), passThrough);
}

void QYPopEventContext() {
    QYEventQueuePopContext(QYGetCurrentEventQueue());
}

void* QYGetFirstResponder() {
    return QYEventQueueGetFirstResponder(QYGetCurrentEventQueue());
}

bool QYIsFirstResponder(void* object) {
    // Without the NULL check, NULL would be "first responder" whenever no object holds the status,
    // because both sides would be NULL.
    return object != nullptr && QYGetFirstResponder() == object;
}

void QYMakeFirstResponder(void* object) {
    QYEventQueueMakeFirstResponder(QYGetCurrentEventQueue(), object);
}

void QYCaptureEvents(void* responder, QYEvent* event) {
    QYEventQueueCaptureEvents(QYGetCurrentEventQueue(), responder, event);
}

void QYReleaseCapture(void* responder, QYEvent* event) {
    QYEventQueueReleaseCapture(QYGetCurrentEventQueue(), responder, event);
}

void QYReleaseCapturesForResponder(void* responder) {
    QYEventQueueReleaseCapturesForResponder(QYGetCurrentEventQueue(), responder);
}

void QYAddGamepadListener(void* listener) {
    QYShardAddGamepadListener(QYGetCurrentShard(), listener);
}

void QYRemoveGamepadListener(void* listener) {
    QYShardRemoveGamepadListener(QYGetCurrentShard(), listener);
}

void QYAddSimulatedObject(void* object) {
    QYShardAddSimulatedObject(QYGetCurrentShard(), object);
}

void QYRemoveSimulatedObject(void* object) {
    QYShardRemoveSimulatedObject(QYGetCurrentShard(), object);
}

void QYRemoveAllSimulatedObjects() {
    QYShardRemoveAllSimulatedObjects(QYGetCurrentShard());
}

void QYConsolePrintf(const char* format, ...) {
    QYEnvironment* environment = QYGetCurrentEnvironment();
    if (environment == nullptr) return;
    auto* console = static_cast<QYConsoleClass*>(
        environmentObject(__func__, environment, "Console", QYConsoleClassClass()));
    if (console == nullptr) return;
    // The argument list is started only once a console is found, and va_end closes it on the
    // single path that opens it.
    va_list arguments;
    va_start(arguments, format);
    QYConsoleAppendText(console, format, arguments);
    va_end(arguments);
}

void QYAddSettingToConsole(KZString* key, uint32_t options) {
    QYEnvironment* environment = QYGetCurrentEnvironment();
    if (environment == nullptr) return;
    auto* settings =
        static_cast<QYSettings*>(environmentObject(__func__, environment, "Settings", QYSettingsClass()));
    // Both objects are looked up before either is tested, so a wrong-kind Settings and a
    // wrong-kind Console are each reported even when the other is missing.
    auto* console = static_cast<QYConsoleClass*>(
        environmentObject(__func__, environment, "Console", QYConsoleClassClass()));
    if (settings == nullptr || console == nullptr) return;
    // A key without an item has been reported by the store.
    if (QYDebugMenuItem* item = QYSettingsGetDebugMenuItem(settings, key, options))
        QYConsoleAddDebugMenuItem(console, item);
}

// Plain functions over the calling thread's current environment and current shard: variables,
// asset sources, the event queue and its responder chain, gamepad listeners and simulated objects,
// for code that holds none of those objects. Each call finds its target anew; without one it does
// nothing and answers NULL or false.
#pragma once

#include <cstdint>

struct KZClass;
struct KZFile;
struct KZString;
struct QYEvent;
struct QYEventQueue;

// The current environment's variables; finding the environment reports when there is none.
// The getter answers autoreleased; a NULL value is ignored.
void* QYGetEnvironmentVariable(KZString* keyPath);
void QYSetEnvironmentVariable(KZString* keyPath, void* value);
// The current shard's named objects, by the same rules.
void* QYGetShardVariable(KZString* keyPath);
void QYSetShardVariable(KZString* keyPath, void* value);

// Over the asset sources of the current environment's list "AssetSources", in order: the first
// non-NULL answer. Entries that are no asset source are reported and skipped.
void* QYGetAssetDependencies(KZString* name, KZClass* cls);
void* QYLoadAsset(KZString* name, KZClass* cls, uint32_t flags);
// A stream owned by the caller, or NULL.
KZFile* QYOpenAssetFile(KZString* name, const char* mode);
// On every asset source of the list.
void QYPurgeAssetCaches();
void QYClearAssetCaches();

// The current shard's event queue (borrowed) and the operations on it.
QYEventQueue* QYGetCurrentEventQueue();
void QYPostEvent(QYEvent* event);
void QYPushEventContext(int32_t passThrough);
void QYPopEventContext();
// Retained and autoreleased, or NULL.
void* QYGetFirstResponder();
bool QYIsFirstResponder(void* object);
void QYMakeFirstResponder(void* object);
void QYCaptureEvents(void* responder, QYEvent* event);
void QYReleaseCapture(void* responder, QYEvent* event);
void QYReleaseCapturesForResponder(void* responder);

// The current shard's gamepad listeners (no duplicates) and simulated objects; NULL objects are
// ignored.
void QYAddGamepadListener(void* listener);
void QYRemoveGamepadListener(void* listener);
void QYAddSimulatedObject(void* object);
void QYRemoveSimulatedObject(void* object);
void QYRemoveAllSimulatedObjects();

// The console of the current environment's "Console": formatted text appended to its page 3
// (QYConsoleAppendText), and the debug-menu item of the environment's "Settings" for the key
// with these options added to its debug menu. Without either object nothing happens.
void QYConsolePrintf(const char* format, ...);
void QYAddSettingToConsole(KZString* key, uint32_t options);

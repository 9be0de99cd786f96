// What the asset source's files share: its fields, the hold of its recursive lock, and the calls
// through its replaceable file access.
#pragma once

#include "platform/QYAssetSource.h"
#include "runtime/KZLock.h"
#include "runtime/KZObject.h"

struct QYAssetSource {
    KZObject header;
    void* loaders;        // mutable dictionary: name, class or extension to QYAssetLoader
    void* searchPaths;    // mutable list of strings, in the order added
    void* variants;       // mutable list of strings, the first added first
    void* cache;          // mutable dictionary: the name as requested to the loaded object
    void* directoryStack; // mutable list of folders, the innermost last
    KZMutex* lock;        // recursive; guards every field above
};

// Holds a source's lock for the guard's scope.
class QYAssetSourceHold {
public:
    explicit QYAssetSourceHold(QYAssetSource* source) : lock_(source->lock) { KZMutexLock(lock_); }
    ~QYAssetSourceHold() { KZMutexUnlock(lock_); }
    QYAssetSourceHold(const QYAssetSourceHold&) = delete;
    QYAssetSourceHold& operator=(const QYAssetSourceHold&) = delete;

private:
    KZMutex* lock_;
};

// The source's QYAssetSourceInternal interface.
QYAssetSourceInternalInterface* QYAssetSourceGetInternal(QYAssetSource* source);

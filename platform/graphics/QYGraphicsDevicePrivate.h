// What the device's two source files share: the hold of the device mutex and the renderer wait
// that the eviction pass runs while it already holds that mutex.
#pragma once

#include "platform/graphics/QYGraphicsDevice.h"
#include "runtime/KZLock.h"

// Holds the device's recursive mutex for the guard's scope.
class QYDeviceMutexHold {
public:
    explicit QYDeviceMutexHold(QYGraphicsDevice* device) : mutex_(device->mutex) { KZMutexLock(mutex_); }
    ~QYDeviceMutexHold() { KZMutexUnlock(mutex_); }
    QYDeviceMutexHold(const QYDeviceMutexHold&) = delete;
    QYDeviceMutexHold& operator=(const QYDeviceMutexHold&) = delete;

private:
    KZMutex* mutex_;
};

// waitUntilIdle of every non-null renderer; the caller holds the device mutex.
void QYGraphicsDeviceWaitForRenderersLocked(QYGraphicsDevice* device);

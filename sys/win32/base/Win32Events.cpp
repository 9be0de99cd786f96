// Events as a mutex, a condition variable and a flag. Open events are kept in a registry so that
// a stale or foreign handle is refused instead of being dereferenced.
#include "sys/win32/base/Win32Events.h"

#include "sys/win32/base/Win32Errors.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// The state behind one handle: signalled is read and written only under lock, changed wakes
// waiters after a SetEvent, and manualReset decides whether a finished wait clears signalled.
struct Win32Event {
    std::mutex lock;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = false;
};

// Guards the map of open events; each call holds it only for a lookup, insert or erase, never
// while waiting on an event.
std::mutex registryLock;
std::unordered_map<HANDLE, std::shared_ptr<Win32Event>>& openEvents() {
    static std::unordered_map<HANDLE, std::shared_ptr<Win32Event>> events;
    return events;
}

// Hands back a shared_ptr copy, so an event that another thread closes during a wait stays alive
// until this caller drops it; null for a handle not in the map.
std::shared_ptr<Win32Event> findEvent(HANDLE handle) {
    std::lock_guard<std::mutex> guard(registryLock);
    const auto found = openEvents().find(handle);
    if (found == openEvents().end()) return nullptr;
    return found->second;
}

} // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    if (lpName != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto event = std::make_shared<Win32Event>();
    event->manualReset = bManualReset != FALSE;
    event->signalled = bInitialState != FALSE;
    // The handle is the event's own address, taken before the shared_ptr is moved into the map.
    HANDLE handle = event.get();
    std::lock_guard<std::mutex> guard(registryLock);
    openEvents().emplace(handle, std::move(event));
    return handle;
}

BOOL SetEvent(HANDLE hEvent) {
    const auto event = findEvent(hEvent);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(event->lock);
        event->signalled = true;
    }
    // notify_all runs after the lock is released and wakes every waiter; on an auto-reset event
    // only the first one to relock finds signalled set, clears it, and the rest wait again.
    event->changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
    const auto event = findEvent(hEvent);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(event->lock);
    event->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    const auto event = findEvent(hHandle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> guard(event->lock);
    const auto isSignalled = [&event] { return event->signalled; };
    if (dwMilliseconds == INFINITE) {
        event->changed.wait(guard, isSignalled);
    } else if (!event->changed.wait_for(guard, std::chrono::milliseconds(dwMilliseconds), isSignalled)) {
        return WAIT_TIMEOUT;
    }
    // Clearing here, still under the lock, is what lets exactly one wait through per SetEvent on
    // an auto-reset event.
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE hObject) {
    std::lock_guard<std::mutex> guard(registryLock);
    if (openEvents().erase(hObject) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

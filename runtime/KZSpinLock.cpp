// The flag stays a plain field of its record; std::atomic_ref gives the exchange and the store
// their atomicity and ordering (acquire on taking, release on giving back).
#include "runtime/KZSpinLock.h"

#include "sys/win32/base/Win32Threads.h"

#include <atomic>

void KZSpinLockLock(uint32_t* flag) {
    std::atomic_ref<uint32_t> word(*flag);
    while (word.exchange(1, std::memory_order_acquire) != 0)
        SwitchToThread();
}

void KZSpinLockUnlock(uint32_t* flag) {
    std::atomic_ref<uint32_t>(*flag).store(0, std::memory_order_release);
}

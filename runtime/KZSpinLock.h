// The runtime's spin flag: a plain 32-bit word, 0 free and 1 held, taken by atomic exchange with
// a yield between attempts. It guards short sections only (lazily made classes, registries,
// node-pool growth) and is never held while a mutex is entered.
#pragma once

#include <cstdint>

void KZSpinLockLock(uint32_t* flag);
void KZSpinLockUnlock(uint32_t* flag);

// Holds a spin flag for the guard's scope.
class KZSpinLockGuard {
public:
    explicit KZSpinLockGuard(uint32_t* flag) : flag_(flag) { KZSpinLockLock(flag_); }
    ~KZSpinLockGuard() { KZSpinLockUnlock(flag_); }
    KZSpinLockGuard(const KZSpinLockGuard&) = delete;
    KZSpinLockGuard& operator=(const KZSpinLockGuard&) = delete;

private:
    uint32_t* flag_;
};

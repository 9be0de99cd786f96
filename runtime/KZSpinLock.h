// The runtime's spin flag: a plain 32-bit word, 0 free and 1 held, taken by atomic exchange with
// a yield between attempts. It guards short sections only (lazily made classes, registries,
// node-pool growth) and is never held while a mutex is entered.
#pragma once

#include <atomic>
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

// The runtime's lazy creation (class and selector getters, shared singletons): an unlocked read
// of the global, and only while it is unset the flag around a second read, the creation and the
// publication. Each object is made exactly once, and a thread that sees the global set sees the
// object complete.
template <typename Object, typename Create>
Object* KZCreateOnce(Object** global, uint32_t* flag, Create create) {
    std::atomic_ref<Object*> published(*global);
    if (Object* object = published.load(std::memory_order_acquire)) return object;
    const KZSpinLockGuard guard(flag);
    Object* object = published.load(std::memory_order_relaxed);
    if (object == nullptr) {
        object = create();
        published.store(object, std::memory_order_release);
    }
    return object;
}

// The environment keeps its variables in a dictionary read and written by key path under a
// read-write lock, so that lookups from many threads share the lock and only writes wait. The
// current environment lives in the calling thread's dictionary, which holds the reference.
#include "platform/QYEnvironment.h"

#include "platform/QYReport.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZLock.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZProperty.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

// Each environment holds a name, a variables dictionary and a lock. QYEnvironmentInit creates all
// three and seeds GlobalTimeScale, and the finalizer releases them. Every public accessor first
// checks that its argument is a non-NULL object of QYEnvironmentClass, and otherwise answers NULL
// or does nothing. Reads take the lock through SharedHold and writes through ExclusiveHold. The
// current environment is kept in the thread dictionary under one constant key, not in a field.
struct QYEnvironment {
    KZObject header;
    KZString* name;        // owned copy
    void* variables;       // mutable dictionary, owned
    KZReadWriteLock* lock; // shared for reads of the variables, exclusive for writes
};

namespace {

// Filled by KZGetLazyClass on the first call to QYEnvironmentClass and reused after that.
KZLazyClass environmentClass;

// Locks for reading in its constructor (false selects the shared mode) and unlocks in its
// destructor, so the lock is given back on every return path. Copying is deleted so that one guard
// can never unlock twice.
class SharedHold {
public:
    explicit SharedHold(KZReadWriteLock* lock) : lock_(lock) { KZReadWriteLockLock(lock_, false); }
    ~SharedHold() { KZReadWriteLockUnlock(lock_); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

private:
    KZReadWriteLock* lock_;
};

// The writer's guard: passing true makes the hold exclusive, so no reader or other writer holds
// the lock while it lives.
class ExclusiveHold {
public:
    explicit ExclusiveHold(KZReadWriteLock* lock) : lock_(lock) { KZReadWriteLockLock(lock_, true); }
    ~ExclusiveHold() { KZReadWriteLockUnlock(lock_); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    KZReadWriteLock* lock_;
};

// The getter and the setter both build the key through this function, so they always name the same
// thread-dictionary entry.
KZString* currentEnvironmentKey() {
    return KZStringGetConstantString("__qy_current_env", true);
}

// Releases the name, dictionary and lock that QYEnvironmentInit created, and stores back what each
// KZRelease answers.
void finalizeEnvironment(void* object) {
    auto* environment = static_cast<QYEnvironment*>(object);
    environment->name = static_cast<KZString*>(KZRelease(environment->name));
    environment->variables = KZRelease(environment->variables);
    environment->lock = static_cast<KZReadWriteLock*>(KZRelease(environment->lock));
}

// NULL is rejected before the class check. The operation name (each caller passes __func__) is
// handed on to KZCheckKindOfClass.
bool isEnvironment(const char* operation, QYEnvironment* environment) {
    return environment != nullptr && KZCheckKindOfClass(operation, environment, QYEnvironmentClass());
}

} // namespace

KZClass* QYEnvironmentClass() {
    static const KZClassDefinition definition{
        "QYEnvironment", KZObjectClass, sizeof(QYEnvironment), 0, nullptr, finalizeEnvironment, nullptr};
    return KZGetLazyClass(&environmentClass, definition);
}

QYEnvironment* QYEnvironmentInit(void* object, KZString* name) {
    // A NULL answer from KZSuperInit returns before any field is written.
    auto* environment = static_cast<QYEnvironment*>(KZSuperInit(object, KZObjectClass()));
    if (environment == nullptr) return nullptr;
    environment->name = KZStringCopy(name);
    environment->variables = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    environment->lock = static_cast<KZReadWriteLock*>(KZInit(KZAlloc(KZReadWriteLockClass(), 0)));
    // Every new environment reads GlobalTimeScale as 1.0 until someone writes it.
    KZDictionarySetDouble(environment->variables, KZStringGetConstantString("GlobalTimeScale", true), 1.0);
    return environment;
}

KZString* QYEnvironmentGetName(QYEnvironment* environment) {
    // Answers the name without a retain and without the lock; nothing here replaces the name after
    // Init.
    return isEnvironment(__func__, environment) ? environment->name : nullptr;
}

void* QYEnvironmentGetVariable(QYEnvironment* environment, KZString* keyPath) {
    if (!isEnvironment(__func__, environment)) return nullptr;
    const SharedHold hold(environment->lock);
    // Retained before the lock goes, so that a writer replacing it cannot free it under the caller.
    return KZAutorelease(KZRetain(KZGetPropertyForKeyPath(environment->variables, keyPath, false)));
}

void QYEnvironmentSetVariable(QYEnvironment* environment, KZString* keyPath, void* value) {
    if (value == nullptr || !isEnvironment(__func__, environment)) return;
    // Exclusive, so a concurrent QYEnvironmentGetVariable waits until the whole key-path write is
    // done.
    const ExclusiveHold hold(environment->lock);
    KZSetPropertyForKeyPath(environment->variables, keyPath, value, true);
}

QYEnvironment* QYGetCurrentEnvironment() {
    // Borrowed: nothing is retained here, so the pointer lasts only while the thread dictionary
    // keeps its entry, and a later QYSetCurrentEnvironment on this thread may drop it.
    auto* environment = static_cast<QYEnvironment*>(
        KZDictionaryGetObject(KZGetCurrentThreadDictionary(), currentEnvironmentKey()));
    if (environment == nullptr)
        QYReport(QYReportLevelWarning, QYReportCodeGeneral, 0, "No current environment");
    return environment;
}

void QYSetCurrentEnvironment(QYEnvironment* environment) {
    // A NULL environment skips the class check and goes on to remove the entry. A non-NULL object
    // of another class leaves the entry as it was.
    if (environment != nullptr && !isEnvironment(__func__, environment)) return;
    void* dictionary = KZGetCurrentThreadDictionary();
    if (environment != nullptr)
        KZDictionarySetObject(dictionary, currentEnvironmentKey(), environment);
    else
        KZDictionaryRemoveObject(dictionary, currentEnvironmentKey());
}

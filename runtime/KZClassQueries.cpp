// Class queries read fields that never change after a class is made, so they walk the superclass
// chain without a lock and without allocating.
#include "runtime/KZClassQueries.h"

#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZRuntimePrivate.h"
#include "runtime/KZString.h"

namespace {

// No NULL test: every caller below tests for NULL first.
KZClass* classOf(void* object) {
    return static_cast<KZObject*>(object)->cls;
}

// Classes made by KZNewClass are instances of KZClass, the static root classes of KZRootClass.
bool isClassObject(void* object) {
    // A class object answers its own name and size, not those of its class, which for any class is
    // the class or root class record.
    KZClass* cls = classOf(object);
    return cls == &KZClassClassRecord || cls == &KZRootClassRecord;
}

} // namespace

KZClass* KZGetClass(void* object) {
    return object != nullptr ? classOf(object) : nullptr;
}

KZString* KZGetClassName(void* object) {
    // NULL answers the interned constant "null", so a report can format any object, NULL too; a
    // class object's name may itself be NULL when the class is unnamed.
    if (object == nullptr) return KZStringGetConstantString("null", true);
    return isClassObject(object) ? static_cast<KZClass*>(object)->name : classOf(object)->name;
}

KZClass* KZGetSuperclass(void* object) {
    return object != nullptr ? classOf(object)->superclass : nullptr;
}

bool KZIsKindOfClass(void* object, KZClass* cls) {
    return object != nullptr && KZIsSubclass(classOf(object), cls);
}

bool KZIsMemberOfClass(void* object, KZClass* cls) {
    return object != nullptr && classOf(object) == cls;
}

bool KZIsMutable(void* object) {
    return object != nullptr && (classOf(object)->options & KZClassImmutable) == 0;
}

bool KZIsSubclass(KZClass* cls, KZClass* ancestor) {
    if (ancestor == nullptr) return false;
    // The walk starts at the class itself, so every class is a subclass of itself; a NULL ancestor
    // is never matched.
    for (; cls != nullptr; cls = cls->superclass) {
        if (cls == ancestor) return true;
    }
    return false;
}

size_t KZDefaultGetSizeInBytes(void* object) {
    if (object == nullptr) return 0;
    return isClassObject(object) ? static_cast<KZClass*>(object)->instanceSize
                                 : classOf(object)->instanceSize;
}

KZ_ANY_SLOT_TYPE bool KZImmutableObjectAccessError(void* object) {
    // NULL counts as immutable here, so a NULL object is reported, with the class name "null".
    if (KZIsMutable(object)) return true;
    KZError("%s: Trying to modify an instance of immutable class %@", "KZImmutableObjectAccessError",
            KZGetClassName(object));
    return false;
}

bool KZCheckKindOfClass(const char* operation, void* object, KZClass* expected) {
    // A NULL object is never a kind of any class, so it fails and is reported as received null.
    if (KZIsKindOfClass(object, expected)) return true;
    KZError("%s: Expected kind of class %@, received %@", operation, KZGetClassName(expected),
            KZGetClassName(object));
    return false;
}

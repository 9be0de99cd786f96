// Classes. The eight root classes and their default interfaces are records in the program's data,
// constant-initialised as static objects and filled by KZInitStaticClass at start-up; every other
// class is an ordinary instance of KZClass made by KZNewClass, usually through a lazy getter.
#include "runtime/KZClass.h"

#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLock.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZProperty.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZRuntimePrivate.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"

#include <cstring>

namespace {

// Evaluated at compile time: the header already names the root class record and carries the static
// count word, so the eight records are objects before start-up, with every other field zero until
// KZInitStaticClass runs.
constexpr KZClass staticClassRecord() {
    KZClass record{};
    record.header = KZObject{&KZRootClassRecord, KZStaticCountWord, 0};
    return record;
}

// Interface headers are instances of the interface class record with the static count word, so the
// default interfaces are never counted or freed.
constexpr KZInterface staticInterfaceHeader(KZSelector* selector) {
    return KZInterface{KZObject{&KZInterfaceClassRecord, KZStaticCountWord, 0}, selector};
}

constinit KZAllocationInterface defaultAllocation{staticInterfaceHeader(&KZAllocationSelectorRecord),
                                                  KZAllocObject, KZDeallocObject};
constinit KZComparisonInterface defaultComparison{staticInterfaceHeader(&KZComparisonSelectorRecord),
                                                  KZPointerEqual, KZPointerCompare, KZPointerHash};
constinit KZCopyingInterface defaultCopying{staticInterfaceHeader(&KZCopyingSelectorRecord), KZRetain,
                                            KZRetain, KZDefaultCopyWithOptions};
// Built like the others but never inserted by KZInitStaticClass; a class gets it only through
// KZDefaultLocking.
constinit KZLockingInterface defaultLocking{staticInterfaceHeader(&KZLockingSelectorRecord), KZLockObject,
                                            KZUnlockObject};
constinit KZDescriptionInterface defaultDescription{staticInterfaceHeader(&KZDescriptionSelectorRecord),
                                                    KZGetClassName, KZDefaultGetSizeInBytes};

// The pointer-to-member picks which of the superclass's two tables becomes the parent, so one
// helper serves both; a root class gets a NULL parent.
KZInterfaceTable* parentTable(KZClass* superclass, KZInterfaceTable KZClass::*table) {
    return superclass != nullptr ? &(superclass->*table) : nullptr;
}

} // namespace

// The root class record's header points at itself, so the root class is its own class; the other
// seven are instances of it.
constinit KZClass KZRootClassRecord = staticClassRecord();
constinit KZClass KZClassClassRecord = staticClassRecord();
constinit KZClass KZSelectorClassRecord = staticClassRecord();
constinit KZClass KZInterfaceClassRecord = staticClassRecord();
constinit KZClass KZMsgHandlerClassRecord = staticClassRecord();
constinit KZClass KZMetadataClassRecord = staticClassRecord();
constinit KZClass KZObjectClassRecord = staticClassRecord();
constinit KZClass KZZombieClassRecord = staticClassRecord();

void KZClassFinalize(void* object) {
    KZClass* cls = static_cast<KZClass*>(object);
    // The name is unregistered while it is still held; it is released two steps later.
    KZUnregisterClassName(cls);
    KZInterfaceTableFinalize(&cls->instanceInterfaces);
    KZInterfaceTableFinalize(&cls->classInterfaces);
    cls->name = static_cast<KZString*>(KZRelease(cls->name));
    cls->superclass = static_cast<KZClass*>(KZRelease(cls->superclass));
    cls->propertyTable = KZRelease(cls->propertyTable);
}

void KZInitStaticClass(KZClass* cls, KZClass* superclass, uint32_t instanceSize, uint32_t options,
                       KZInitFunction init, KZFinalizeFunction finalize) {
    // Wipes the constant-initialised record, which is why the header is written again just after.
    std::memset(static_cast<void*>(cls), 0, sizeof *cls);
    cls->header = KZObject{&KZRootClassRecord, KZStaticCountWord, 0};
    cls->superclass = static_cast<KZClass*>(KZRetain(superclass));
    cls->init = init;
    cls->finalize = finalize;
    cls->instanceSize = instanceSize;
    cls->options = options;
    // Each table's parent is the superclass's matching table, so lookups on this class fall
    // through to the superclass's interfaces.
    KZInterfaceTableInit(&cls->classInterfaces, parentTable(superclass, &KZClass::classInterfaces));
    KZInterfaceTableInit(&cls->instanceInterfaces, parentTable(superclass, &KZClass::instanceInterfaces));
    // Allocation goes in the class-side table, the other three in the instance table; this class's
    // own tables then answer these lookups without reaching the parent.
    KZInterfaceTableInsert(&cls->classInterfaces, &defaultAllocation.base);
    KZInterfaceTableInsert(&cls->instanceInterfaces, &defaultComparison.base);
    KZInterfaceTableInsert(&cls->instanceInterfaces, &defaultCopying.base);
    KZInterfaceTableInsert(&cls->instanceInterfaces, &defaultDescription.base);
}

void KZInitStaticClasses() {
    // Fills the eight records in one pass; the root class, which every static record names as its
    // class, is abstract and keeps static instances, so none of it is allocated or freed.
    KZInitStaticClass(&KZRootClassRecord, nullptr, sizeof(KZClass),
                      KZClassAbstract | KZClassStaticInstances | KZClassNoSubclasses, nullptr,
                      KZClassFinalize);
    KZInitStaticClass(&KZClassClassRecord, nullptr, sizeof(KZClass), KZClassNoSubclasses, nullptr,
                      KZClassFinalize);
    KZInitStaticClass(&KZSelectorClassRecord, nullptr, sizeof(KZSelector), KZClassNoSubclasses, nullptr,
                      KZSelectorFinalize);
    KZInitStaticClass(&KZInterfaceClassRecord, nullptr, sizeof(KZInterface), 0, nullptr, KZInterfaceFinalize);
    // A handler inherits the interface finalizer through the chain.
    KZInitStaticClass(&KZMsgHandlerClassRecord, &KZInterfaceClassRecord,
                      sizeof(KZInterface) + sizeof(KZMethod), KZClassNoSubclasses, nullptr, nullptr);
    KZInitStaticClass(&KZMetadataClassRecord, nullptr, sizeof(KZMetadata), KZClassNoSubclasses, nullptr,
                      KZMetadataFinalize);
    KZInitStaticClass(&KZObjectClassRecord, nullptr, sizeof(KZObject), 0, nullptr, nullptr);
    KZInitStaticClass(&KZZombieClassRecord, nullptr, sizeof(KZObject), 0, nullptr, nullptr);
}

KZClass* KZRootClass() {
    // Every root getter refuses to answer before the runtime is started, unlike the default
    // interface getters below, which return constant-initialised records at any time.
    KZ_REQUIRE(KZRuntimeIsInitialized());
    return &KZRootClassRecord;
}

KZClass* KZClassClass() {
    KZ_REQUIRE(KZRuntimeIsInitialized());
    return &KZClassClassRecord;
}

KZClass* KZSelectorClass() {
    KZ_REQUIRE(KZRuntimeIsInitialized());
    return &KZSelectorClassRecord;
}

KZClass* KZInterfaceClass() {
    KZ_REQUIRE(KZRuntimeIsInitialized());
    return &KZInterfaceClassRecord;
}

KZClass* KZMsgHandlerClass() {
    KZ_REQUIRE(KZRuntimeIsInitialized());
    return &KZMsgHandlerClassRecord;
}

KZClass* KZMetadataClass() {
    KZ_REQUIRE(KZRuntimeIsInitialized());
    return &KZMetadataClassRecord;
}

KZClass* KZObjectClass() {
    KZ_REQUIRE(KZRuntimeIsInitialized());
    return &KZObjectClassRecord;
}

KZClass* KZZombieClass() {
    KZ_REQUIRE(KZRuntimeIsInitialized());
    return &KZZombieClassRecord;
}

KZInterface* KZDefaultAllocation() {
    return &defaultAllocation.base;
}

KZInterface* KZDefaultComparison() {
    return &defaultComparison.base;
}

KZInterface* KZDefaultCopying() {
    return &defaultCopying.base;
}

KZInterface* KZDefaultDescription() {
    return &defaultDescription.base;
}

KZInterface* KZDefaultLocking() {
    return &defaultLocking.base;
}

KZClass* KZNewClass(KZString* name, KZClass* superclass, uint32_t instanceSize, uint32_t options,
                    KZInitFunction init, KZFinalizeFunction finalize) {
    // Checked before anything is allocated, so a refused superclass leaves no half-made class
    // behind.
    if (superclass != nullptr && (superclass->options & KZClassNoSubclasses) != 0)
        KZFatalError("KZNewClass: Class '%@' does not allow subclasses.", superclass->name);
    // Example: a superclass with instance size 48 gives 48; with no superclass the instances are
    // just the object header.
    if (instanceSize == 0) instanceSize = superclass != nullptr ? superclass->instanceSize : sizeof(KZObject);

    KZClass* cls = static_cast<KZClass*>(KZInit(KZAlloc(KZClassClass(), 0)));
    // The name goes through KZCopy, while the superclass below is only retained.
    cls->name = static_cast<KZString*>(KZCopy(name));
    cls->superclass = static_cast<KZClass*>(KZRetain(superclass));
    cls->instanceSize = instanceSize;
    cls->init = init;
    cls->finalize = finalize;
    cls->options = options;
    // No default interfaces are inserted here: a class with a superclass reaches them through the
    // parent links, while a root class made here starts with empty tables.
    KZInterfaceTableInit(&cls->classInterfaces, parentTable(superclass, &KZClass::classInterfaces));
    KZInterfaceTableInit(&cls->instanceInterfaces, parentTable(superclass, &KZClass::instanceInterfaces));
    // Properties installed on the superclass from now on are not seen here.
    cls->lock = 0;
    cls->propertyTable = KZCopyPropertyTable(superclass);
    // Registered only after every field is set, so a class found by name is already complete.
    KZRegisterClassName(cls);
    return cls;
}

KZClass* KZGetLazyClass(KZLazyClass* lazy, const KZClassDefinition& definition) {
    // The lambda runs under the getter's spin flag and calls the superclass's getter first, so a
    // chain of lazy classes is made from the root down on first use.
    return KZCreateOnce(&lazy->cls, &lazy->lock, [&definition] {
        KZClass* superclass = definition.superclass != nullptr ? definition.superclass() : nullptr;
        KZClass* cls =
            KZNewClass(KZStringGetConstantString(definition.name, true), superclass, definition.instanceSize,
                       definition.options, definition.init, definition.finalize);
        // Installed inside the creation block, before the class is published, so no other caller
        // sees the class without these interfaces.
        if (definition.installInterfaces != nullptr) definition.installInterfaces(cls);
        return cls;
    });
}

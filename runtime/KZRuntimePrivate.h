// What the runtime's own families share and nothing above them uses: the static records placed
// in the program's data, the finalizers of the root classes, and the start-up steps that
// KZRuntimeInit runs in their order.
#pragma once

#include <cstdint>

struct KZClass;
struct KZInterface;
struct KZSelector;

// The eight static root classes (KZClass.cpp).
extern KZClass KZRootClassRecord;
extern KZClass KZClassClassRecord;
extern KZClass KZSelectorClassRecord;
extern KZClass KZInterfaceClassRecord;
extern KZClass KZMsgHandlerClassRecord;
extern KZClass KZMetadataClassRecord;
extern KZClass KZObjectClassRecord;
extern KZClass KZZombieClassRecord;

// The selectors of the default interfaces and the null selector (KZSelector.cpp).
extern KZSelector KZAllocationSelectorRecord;
extern KZSelector KZComparisonSelectorRecord;
extern KZSelector KZCopyingSelectorRecord;
extern KZSelector KZDescriptionSelectorRecord;
extern KZSelector KZNullSelectorRecord;
extern KZSelector KZLockingSelectorRecord;

// Every empty cache slot points here (KZInterface.cpp).
extern KZInterface KZNullInterfaceRecord;

void KZClassFinalize(void* object);
void KZSelectorFinalize(void* object);
void KZInterfaceFinalize(void* object);

// Start-up steps, in the order KZRuntimeInit takes them.
void KZSetZombieMode(bool on);         // KZObject.cpp
void KZInitSmallObjectPools();         // KZObject.cpp
void KZInitStaticClasses();            // KZClass.cpp
void KZInstallStaticClassInterfaces(); // KZInterface.cpp
void KZInitRegistries();               // KZRegistry.cpp
// The static root classes and the standard selectors but Locking get their names and register.
void KZNameStaticRecords(); // KZRegistry.cpp
// KZString and KZConstantString, made unnamed, get their names and register.
void KZNameStringClasses(); // KZString.cpp

// Properties: named, typed, reflective access to the fields of runtime objects, by name or by
// dotted key path, as objects, numbers, structures, booleans and enums; each class keeps its own
// table, copied from its superclass's when the class is made. KZMember names one field of one object.
#pragma once

#include "runtime/KZEncoding.h"
#include "runtime/KZObject.h"

#include <cstddef>
#include <cstdint>

struct KZClass;
struct KZEnum;
struct KZMember;
struct KZString;

// Attribute bits.
enum : uint32_t {
    KZPropertyReadOnly = 1,
    KZPropertyWeak = 2, // object properties hold a weak reference
    KZPropertyCopy = 4, // object properties store a copy
    KZPropertyNonNull = 16,
};

struct KZProperty;

typedef void* (*KZPropertyGetter)(void* object, KZProperty* property);
typedef void (*KZPropertySetter)(void* object, KZProperty* property, void* value);
typedef void (*KZPropertyHook)(void* object, KZProperty* property);
typedef int64_t (*KZPropertyDidWrite)(void* object, KZProperty* property);

// The record of one property; the class's table keeps it.
struct KZProperty {
    KZObject header;
    KZString* name;      // copied; the key of the class's table
    KZString* semantic;  // copied, or NULL: what the value must be
    KZEncoding encoding; // of the stored value
    uint32_t attributes;
    uint64_t offset;     // of the value inside an instance
    void* requirement;   // copied predicate that object values must meet, or NULL
    KZEnum* enumeration; // retained, or NULL
    KZPropertyGetter getter;
    KZPropertySetter setter;
    KZPropertyHook willRead;
    KZPropertyHook didRead;
    KZPropertyHook willWrite;
    KZPropertyDidWrite didWrite;
};

KZClass* KZPropertyClass();

// Installers: each makes a property, stores it in the class's table (replacing one of the same
// name) and keeps no reference of its own.
void KZInstallNumericalProperty(KZClass* cls, KZString* name, KZString* semantic, uint32_t attributes,
                                uint64_t offset, KZEncoding encoding, KZPropertyGetter getter,
                                KZPropertySetter setter, KZPropertyHook willRead, KZPropertyHook didRead,
                                KZPropertyHook willWrite, KZPropertyDidWrite didWrite);
void KZInstallEnumProperty(KZClass* cls, KZString* name, KZString* semantic, uint32_t attributes,
                           uint64_t offset, KZEncoding encoding, KZEnum* enumeration, KZPropertyGetter getter,
                           KZPropertySetter setter, KZPropertyHook willRead, KZPropertyHook didRead,
                           KZPropertyHook willWrite, KZPropertyDidWrite didWrite);
void KZInstallObjectProperty(KZClass* cls, KZString* name, KZString* semantic, uint32_t attributes,
                             uint64_t offset, void* requirement, KZPropertyGetter getter,
                             KZPropertySetter setter, KZPropertyHook willRead, KZPropertyHook didRead,
                             KZPropertyHook willWrite, KZPropertyDidWrite didWrite);
void KZInstallStructProperty(KZClass* cls, KZString* name, KZString* semantic, uint32_t attributes,
                             uint64_t offset, uint32_t size, KZPropertyGetter getter, KZPropertySetter setter,
                             KZPropertyHook willRead, KZPropertyHook didRead, KZPropertyHook willWrite,
                             KZPropertyDidWrite didWrite);

// The class's table, made on the first install.
void KZInstallProperty(KZClass* cls, KZString* name, KZProperty* property);
// Each takes a class or an instance. Borrowed, or NULL.
KZProperty* KZGetPropertyDefinition(void* classOrObject, KZString* name);
// An autoreleased list of the class's properties.
void* KZGetAllProperties(void* classOrObject);
// A mutable copy of the class's table (+1), or NULL without one.
void* KZCopyPropertyTable(KZClass* cls);

// Reading and writing a known property of an object.
void* KZGetPropertyObject(void* object, KZProperty* property);
int64_t KZSetPropertyObject(void* object, KZProperty* property, void* value);

// Access by name; the object may be an instance or a class object.
void* KZGetProperty(void* object, KZString* name, bool warn);
bool KZSetProperty(void* object, KZString* name, void* value, bool warn);
uint32_t KZGetNumericalProperty(void* object, KZString* name, void* buffer, KZEncoding encoding);
void KZSetNumericalProperty(void* object, KZString* name, const void* values, KZEncoding encoding);
size_t KZGetStructProperty(void* object, KZString* name, KZString* semantic, void* buffer, size_t size);
void KZSetStructProperty(void* object, KZString* name, KZString* semantic, const void* bytes, size_t size);
bool KZGetBoolProperty(void* object, KZString* name);
int32_t KZGetEnumProperty(void* object, KZString* name);
int64_t KZGetIntegerProperty(void* object, KZString* name);
double KZGetFloatProperty(void* object, KZString* name);
bool KZSetBoolProperty(void* object, KZString* name, bool value);
void KZSetEnumProperty(void* object, KZString* name, int32_t value);
void KZSetIntegerProperty(void* object, KZString* name, int64_t value);
void KZSetFloatProperty(void* object, KZString* name, double value);

// Key paths: the whole remaining path is tried as one name before it is split at its first ".".
// On success the out object is the object that holds the last name (borrowed) and the out name
// that name (autoreleased).
bool KZResolveKeyPath(void* object, KZString* path, void** outObject, KZString** outName);
void* KZGetPropertyForKeyPath(void* object, KZString* path, bool warn);
bool KZSetPropertyForKeyPath(void* object, KZString* path, void* value, bool warn);
uint32_t KZGetNumericalPropertyForKeyPath(void* object, KZString* path, void* buffer, KZEncoding encoding);
void KZSetNumericalPropertyForKeyPath(void* object, KZString* path, const void* values, KZEncoding encoding);
size_t KZGetStructPropertyForKeyPath(void* object, KZString* path, KZString* semantic, void* buffer,
                                     size_t size);
void KZSetStructPropertyForKeyPath(void* object, KZString* path, KZString* semantic, const void* bytes,
                                   size_t size);

// How a requirement is tested: the predicate class installs its evaluation here when it is made,
// since predicates are built on properties. Until one is installed no requirement is met. Answers
// the evaluator it replaces.
typedef bool (*KZPropertyRequirementEvaluator)(void* requirement, void* value);
KZPropertyRequirementEvaluator KZSetPropertyRequirementEvaluator(KZPropertyRequirementEvaluator evaluator);

// KZMember: one field (offset, encoding) of one object (retained).
KZClass* KZMemberClass();
KZMember* KZMemberInit(void* member, void* object, uint64_t offset, KZEncoding encoding);
void* KZMemberGetObject(KZMember* member);
uint64_t KZMemberGetOffset(KZMember* member);
KZEncoding KZMemberGetEncoding(KZMember* member);
void* KZMemberGetValuePtr(KZMember* member);
void* KZMemberGetValuePtrAndEncoding(KZMember* member, KZEncoding* outEncoding);
bool KZMemberEqual(const void* member, const void* other);
int32_t KZMemberCompare(const void* member, const void* other);
uint64_t KZMemberHash(const void* member);

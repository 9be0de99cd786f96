// Queries on an object's class, none of which locks, and the checks built on them: the "kind of
// class" check behind every public operation's argument test and the report of an attempt to
// change an immutable object.
#pragma once

#include <cstddef>

struct KZClass;
struct KZString;

// All of these accept NULL.
KZClass* KZGetClass(void* object);
// A class object's own name, otherwise its class's name; the constant "null" for NULL.
KZString* KZGetClassName(void* object);
KZClass* KZGetSuperclass(void* object);
// The object's class is the class or descends from it.
bool KZIsKindOfClass(void* object, KZClass* cls);
bool KZIsMemberOfClass(void* object, KZClass* cls);
// Not NULL and of a class without the immutable option.
bool KZIsMutable(void* object);
// The class is the ancestor or descends from it.
bool KZIsSubclass(KZClass* cls, KZClass* ancestor);

// The Description default of getSizeInBytes: a class object's declared instance size, any other
// object's class's instance size; 0 for NULL.
size_t KZDefaultGetSizeInBytes(void* object);

// True for a mutable object; otherwise reports "KZImmutableObjectAccessError: Trying to modify
// an instance of immutable class ..." on the error channel and answers false. Immutable classes
// install it in the slots they refuse.
bool KZImmutableObjectAccessError(void* object);

// True when the object is a kind of the expected class; otherwise reports "<operation>: Expected
// kind of class <expected>, received <class>" on the error channel and answers false.
bool KZCheckKindOfClass(const char* operation, void* object, KZClass* expected);

// For `if (!KZ_CHECK_KIND_OF_CLASS(object, cls)) return ...;` in a public operation, which the
// report names.
#define KZ_CHECK_KIND_OF_CLASS(object, cls) KZCheckKindOfClass(__func__, (object), (cls))

// The class and selector registries: every named class and selector is registered when it is
// made, so that it can be found by name and no two share a name. Also the identity operation
// that the string classes install as their description and string value.
#pragma once

struct KZClass;
struct KZSelector;
struct KZString;

// Unnamed records are not registered; a name already present ends the process.
void KZRegisterClassName(KZClass* cls);
void KZRegisterSelectorName(KZSelector* selector);
// Remove the row with the record's name, whatever record it holds; for the finalizers.
void KZUnregisterClassName(KZClass* cls);
void KZUnregisterSelectorName(KZSelector* selector);

// Lookups; NULL or a name never registered gives NULL.
KZClass* KZClassFromString(KZString* name);
KZClass* KZClassFromCString(const char* name);
KZSelector* KZSelectorFromString(KZString* name);
// The record's name (borrowed), or the constant "null" for NULL.
KZString* KZStringFromClass(KZClass* cls);
KZString* KZStringFromSelector(KZSelector* selector);

// Returns its argument unchanged.
void* KZIdentity(void* object);

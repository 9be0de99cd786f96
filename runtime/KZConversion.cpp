// Call wrappers of the Conversion and Description interfaces, through which any object is read as
// a value or described in text.
#include "runtime/KZConversion.h"

#include "runtime/KZBoolean.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

namespace {

// KZGetInterface is given the Conversion selector; every wrapper below calls it only after testing
// for NULL.
KZConversionInterface* conversionOf(void* object) {
    return reinterpret_cast<KZConversionInterface*>(KZGetInterface(object, KZSelector_Conversion()));
}

// Same lookup for the Description selector, used by the description and size wrappers.
KZDescriptionInterface* descriptionOf(void* object) {
    return reinterpret_cast<KZDescriptionInterface*>(KZGetInterface(object, KZSelector_Description()));
}

} // namespace

// The string comes from the object's getString slot.
KZString* KZGetString(void* object) {
    if (object == nullptr) return nullptr;
    return conversionOf(object)->getString(object);
}

// The shared KZFalse and KZTrue objects are answered by identity, without an interface lookup;
// every other object asks its getBool slot.
bool KZGetBool(void* object) {
    if (object == nullptr || object == KZFalse()) return false;
    if (object == KZTrue()) return true;
    return conversionOf(object)->getBool(object);
}

int32_t KZGetInt32(void* object) {
    if (object == nullptr) return 0;
    return conversionOf(object)->getInt32(object);
}

int64_t KZGetInt64(void* object) {
    if (object == nullptr) return 0;
    return conversionOf(object)->getInt64(object);
}

float KZGetFloat(void* object) {
    if (object == nullptr) return 0;
    return conversionOf(object)->getFloat(object);
}

double KZGetDouble(void* object) {
    if (object == nullptr) return 0;
    return conversionOf(object)->getDouble(object);
}

// NULL is described without a call, as the constant string "null".
KZString* KZGetDescription(void* object) {
    if (object == nullptr) return KZStringGetConstantString("null", true);
    return descriptionOf(object)->getDescription(object);
}

// The size comes from the object's getSizeInBytes slot, so each class decides what it counts.
size_t KZGetSizeInBytes(void* object) {
    if (object == nullptr) return 0;
    return descriptionOf(object)->getSizeInBytes(object);
}

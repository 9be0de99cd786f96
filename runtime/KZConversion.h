// The Conversion interface: an object's value as a string, a boolean or a number. Strings read
// their text; numbers convert their value.
#pragma once

#include "runtime/KZInterface.h"

#include <cstddef>
#include <cstdint>

struct KZString;

struct KZConversionInterface {
    KZInterface base;
    KZString* (*getString)(void* object);
    bool (*getBool)(void* object);
    int32_t (*getInt32)(void* object);
    int64_t (*getInt64)(void* object);
    float (*getFloat)(void* object);
    double (*getDouble)(void* object);
};

// Call wrappers of the Conversion interface; NULL gives NULL, false or 0 without a call.
KZString* KZGetString(void* object);
bool KZGetBool(void* object);
int32_t KZGetInt32(void* object);
int64_t KZGetInt64(void* object);
float KZGetFloat(void* object);
double KZGetDouble(void* object);

// Call wrappers of the Description interface. The description of NULL is the constant "null";
// every class describes itself by its class name unless it says otherwise.
KZString* KZGetDescription(void* object);
// NULL gives 0.
size_t KZGetSizeInBytes(void* object);

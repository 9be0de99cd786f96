// The Conversion interface: an object's value as a string, a boolean or a number. Strings read
// their text; numbers convert their value.
#pragma once

#include "runtime/KZInterface.h"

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

// The Buffer interface: byte access to objects that hold bytes (strings, data objects). The
// wrappers call the object's interface; the object must not be NULL.
#pragma once

#include "runtime/KZInterface.h"

#include <cstdint>

struct KZBufferInterface {
    KZInterface base;
    int64_t (*getLength)(void* object);
    const void* (*getBytePtr)(void* object, int64_t index);
    void (*setLength)(void* object, int64_t length);
    void* (*getMutableBytePtr)(void* object, int64_t index);
};

int64_t KZBufferGetLength(void* object);
const void* KZBufferGetBytePtr(void* object, int64_t index);
void KZBufferSetLength(void* object, int64_t length);
void* KZBufferGetMutableBytePtr(void* object, int64_t index);

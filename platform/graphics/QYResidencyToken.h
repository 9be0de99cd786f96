// Residency tokens: one per recorded frame, carrying the device's frame-use serial at creation and
// a flag set once the GPU has finished that frame. The device makes and retires them; this file
// holds only the sealed class.
#pragma once

#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;

struct QYResidencyToken {
    KZObject header;
    uint64_t serial;  // the device's frame-use counter when the token was made
    uint32_t retired; // 0 until the GPU has finished with the frame; set once, from 0 to 1
};

// The sealed class "QYResidencyToken" on the root object class, without init or finalize of its
// own; made once on first use.
KZClass* QYResidencyTokenClass();
// Stores the serial and clears the retired flag. NULL gives NULL.
QYResidencyToken* QYResidencyTokenInit(void* token, uint64_t serial);

// "PuxGraphicsData": a runtime object over engine data that the platform texture decoders read
// through the runtime's Buffer and Stream interfaces. It never writes: the writing slots answer
// the runtime's immutable-object error.
#pragma once

#include "runtime/KZObject.h"

#include <cstdint>

class PuxData;
struct KZClass;

struct PuxGraphicsData {
    KZObject header;
    PuxData* data;    // retained
    int64_t position; // 0..the data's length

    // Runs the superclass init on an allocation of PuxGraphicsDataClass and retains the data.
    // Null for a null allocation.
    static PuxGraphicsData* init(void* object, PuxData* data);
    // A new autoreleased reader over the data.
    static PuxGraphicsData* withData(PuxData* data);
};

// The class (immutable, on KZObject, without an init function of its own: PuxGraphicsData::init
// runs the chain), made once under its getter's spin flag.
KZClass* PuxGraphicsDataClass();

// PuxNumber: one boxed 32-bit integer or float. Small integral values and the constants 0, 1
// and -1 come from shared immortal instances, so the frequent numbers cost no allocation.
#pragma once

#include "engine/foundation/PuxObject.h"

class PuxNumber : public PuxObject {
public:
    enum Kind : int32_t { Integer = 0, Float = 1 };

    explicit PuxNumber(int32_t value) : kind(Integer) {
        bits.integer = value;
        type = PuxTypeNumber;
    }
    explicit PuxNumber(float value) : kind(Float) {
        bits.real = value;
        type = PuxTypeNumber;
    }

    const char* className() override { return "PuxNumber"; }
    int32_t intValue() override;
    float floatValue() override;
    uint32_t unsignedValue() override;
    PuxString* stringValue() override;
    PuxString* jsonString(int32_t indent) override { return stringValue(); }

    union {
        int32_t integer;
        float real;
    } bits;
    int32_t kind;
};

PuxNumber* PuxNumberWithInt(int32_t value);
PuxNumber* PuxNumberWithFloat(float value);
// Fills the integer and float caches for -255 to 255; later calls do nothing.
void PuxNumberBuildCaches();

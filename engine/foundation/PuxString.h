// PuxString: the engine's immutable UTF-8 string object, with its byte length and a cached
// CRC-64 hash; PuxMutableString changes the text in place.
#pragma once

#include "engine/foundation/PuxObject.h"

class PuxString : public PuxObject {
public:
    explicit PuxString(const char* text);
    ~PuxString() override;

    const char* className() override { return "PuxString"; }
    const char* cString() override { return text != nullptr ? text : ""; }

    char* text;
    int32_t length;
    uint64_t hashValue;
};

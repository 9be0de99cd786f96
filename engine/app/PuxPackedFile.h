// PuxPackedFile: one entry of the pack directory, naming the pack that holds it and the byte
// range of its stored (scrambled) bytes there. The loader in PuxResourceLoader.h owns them.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxPackedFile : public PuxObject {
public:
    PuxPackedFile(const char* packPath, int64_t offset, int64_t size, int32_t packNumber, bool cached);
    // The pack path is shared by every entry of one pack and outlives them all.
    ~PuxPackedFile() override = default;
    const char* className() override { return "PuxPackedFile"; }

    const char* packPath;
    int64_t offset;
    int64_t size;
    int32_t packNumber;
    bool cached;
    bool compressed = false;
};

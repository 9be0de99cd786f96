// The pack directory's entry type.
#include "engine/app/PuxPackedFile.h"

// Stores the pack path pointer as given; the pack module keeps that copy alive.
PuxPackedFile::PuxPackedFile(const char* packPath, int64_t offset, int64_t size, int32_t packNumber,
                             bool cached)
    : packPath(packPath), offset(offset), size(size), packNumber(packNumber), cached(cached) {}

// Gzip for data objects, through zlib with the gzip wrapper only: what compressed assets and their
// descriptors' "compressed" member rely on.
#pragma once

#include <cstdint>

struct KZData;

// The gzip form (autoreleased KZMutableData) at the level (negative: zlib's default, above 9: 9);
// NULL for NULL or empty data, or when zlib fails.
KZData* QYDataCompress(KZData* data, int32_t level);
// The inflated bytes of a complete gzip stream (autoreleased KZMutableData); NULL for NULL or empty
// data, a stream without the gzip header, a damaged or cut stream.
KZData* QYDataDecompress(KZData* data);

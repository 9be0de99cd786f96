// The element copy routines that vertex and constant uploads use: strided element copy, copy
// between index-mapped element streams, and a clipped two-dimensional block copy. None of them
// allocates or locks; source and destination must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>

// A caller-owned description of an element stream: element i lives at data + stride × k, where k
// is i without indices, else the unsigned index of indexSize bytes at position i of indices.
struct QYMappedElementStream {
    uint8_t* data;
    const void* indices; // NULL for a plain stream
    uint64_t elementSize;
    uint64_t stride;
    uint64_t indexSize; // 1, 2, 4 or 8
};

// Copies count elements of elementSize bytes, stepping each side by its own stride; one block copy
// when both strides equal the element size.
void QYCopyStridedElements(void* dst, size_t dstStride, const void* src, size_t srcStride, size_t elementSize,
                           size_t count);
// Copies element i of src to element i of dst for i below count. Unequal element sizes are a
// failed requirement (the process ends); an index size other than 1, 2, 4 or 8 on a stream with
// indices makes the call do nothing.
void QYMemCopyMapped(const QYMappedElementStream* dst, const QYMappedElementStream* src, uint64_t count);
// Copies a size[0] × size[1] block of elementSize-byte elements from srcPoint of src to dstPoint of
// dst, clipped to both images. Sizes and points are int32 pairs, width or x first; a row-bytes value
// of 0 means the image's width × elementSize.
void QYCopyRect2D(void* dst, const int32_t dstSize[2], size_t dstRowBytes, const void* src,
                  const int32_t srcSize[2], size_t srcRowBytes, const int32_t dstPoint[2],
                  const int32_t srcPoint[2], const int32_t size[2], size_t elementSize);

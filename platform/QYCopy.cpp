// The element copy routines. The common element sizes (1, 2, 4, 8, 12 and 16 bytes) are copied
// with fixed-size moves, which the compiler turns into plain loads and stores; other sizes go
// byte-wise through memcpy.
#include "platform/QYCopy.h"

#include "runtime/KZDiagnostics.h"

#include <algorithm>
#include <cstring>

namespace {

// Size is a compile-time constant, so each memcpy has a fixed length and becomes plain moves. Each
// side steps by its own stride, so the two layouts may differ: a 12-byte position can be read out
// of a 32-byte vertex and written into a packed 12-byte array.
template <size_t Size>
void copyStrided(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t count) {
    for (size_t i = 0; i < count; i++, dst += dstStride, src += srcStride)
        std::memcpy(dst, src, Size);
}

// This is the fallback for sizes that have no fixed-size instance. It is the same walk, with a
// length known only at run time.
void copyStridedBytes(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride,
                      size_t elementSize, size_t count) {
    for (size_t i = 0; i < count; i++, dst += dstStride, src += srcStride)
        std::memcpy(dst, src, elementSize);
}

// These are the only widths readIndex can decode. QYMemCopyMapped turns away any indexed stream
// whose width is not one of them, before it reads a single index.
bool isIndexSize(uint64_t size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// Index i is read as an unsigned integer of indexSize bytes. Copying it into a local through
// memcpy lets the index array sit at any alignment. The default case reads 8 bytes, which is why
// other widths are rejected first.
uint64_t readIndex(const void* indices, uint64_t indexSize, uint64_t i) {
    const auto* at = static_cast<const uint8_t*>(indices) + indexSize * i;
    switch (indexSize) {
    case 1:
        return *at;
    case 2: {
        uint16_t index;
        std::memcpy(&index, at, sizeof index);
        return index;
    }
    case 4: {
        uint32_t index;
        std::memcpy(&index, at, sizeof index);
        return index;
    }
    default: {
        uint64_t index;
        std::memcpy(&index, at, sizeof index);
        return index;
    }
    }
}

// Position i becomes a byte address. k is i itself for a plain stream, else the looked-up index:
// with indices {5, 2} and stride 16, element 1 lands at data + 32. k is used as it stands, so
// every index must fall inside data.
uint8_t* elementAt(const QYMappedElementStream* stream, uint64_t i) {
    const uint64_t k = stream->indices == nullptr ? i : readIndex(stream->indices, stream->indexSize, i);
    return stream->data + stream->stride * k;
}

// Each side's address is resolved on its own, so a copy can gather, scatter or do both at once.
template <size_t Size>
void copyMapped(const QYMappedElementStream* dst, const QYMappedElementStream* src, uint64_t count) {
    for (uint64_t i = 0; i < count; i++)
        std::memcpy(elementAt(dst, i), elementAt(src, i), Size);
}

// The length comes from src; QYMemCopyMapped has already required it to equal dst's.
void copyMappedBytes(const QYMappedElementStream* dst, const QYMappedElementStream* src, uint64_t count) {
    for (uint64_t i = 0; i < count; i++)
        std::memcpy(elementAt(dst, i), elementAt(src, i), src->elementSize);
}

// Clips one axis of the block: a negative start moves both starts and shortens the block by the
// same amount, then the block is cut where it overhangs either image the more. 64-bit arithmetic,
// so that no int32 pair can overflow.
void clipAxis(int64_t* to, int64_t* from, int64_t* length, int64_t toExtent, int64_t fromExtent) {
    // For example, to = -3, from = 2, length = 10 gives shift -3, so to = 0, from = 5 and length =
    // 7.
    if (*to < 0 || *from < 0) {
        const int64_t shift = std::min(*to, *from);
        *to -= shift;
        *from -= shift;
        *length += shift;
    }
    // Each overhang is how far the block's end runs past that image. Continuing the example with
    // toExtent 6 and fromExtent 20: toOverhang is 0 + 7 - 6 = 1 and fromOverhang is -8, so the
    // length becomes 6 - 0 = 6.
    const int64_t toOverhang = *to + *length - toExtent;
    const int64_t fromOverhang = *from + *length - fromExtent;
    if (toOverhang >= 0 || fromOverhang >= 0)
        *length = toOverhang > fromOverhang ? toExtent - *to : fromExtent - *from;
}

} // namespace

void QYCopyStridedElements(void* dst, size_t dstStride, const void* src, size_t srcStride, size_t elementSize,
                           size_t count) {
    // Null pointers, a zero element size or a zero count copy nothing.
    if (dst == nullptr || src == nullptr || elementSize == 0 || count == 0) return;
    auto* to = static_cast<uint8_t*>(dst);
    const auto* from = static_cast<const uint8_t*>(src);
    // When both sides are packed, the elements form one contiguous run and a single copy covers
    // all of them.
    if (dstStride == elementSize && srcStride == elementSize) {
        std::memcpy(to, from, elementSize * count);
        return;
    }
    // Sizes that have a template instance get fixed-length moves; 12 bytes covers a three-float
    // vector.
    switch (elementSize) {
    case 1:
        return copyStrided<1>(to, dstStride, from, srcStride, count);
    case 2:
        return copyStrided<2>(to, dstStride, from, srcStride, count);
    case 4:
        return copyStrided<4>(to, dstStride, from, srcStride, count);
    case 8:
        return copyStrided<8>(to, dstStride, from, srcStride, count);
    case 12:
        return copyStrided<12>(to, dstStride, from, srcStride, count);
    case 16:
        return copyStrided<16>(to, dstStride, from, srcStride, count);
    default:
        return copyStridedBytes(to, dstStride, from, srcStride, elementSize, count);
    }
}

void QYMemCopyMapped(const QYMappedElementStream* dst, const QYMappedElementStream* src, uint64_t count) {
    if (dst == nullptr || src == nullptr) return;
    KZ_REQUIRE(dst->elementSize == src->elementSize);
    // These are checked up front so that readIndex is never handed a width it cannot decode.
    if ((dst->indices != nullptr && !isIndexSize(dst->indexSize)) ||
        (src->indices != nullptr && !isIndexSize(src->indexSize)))
        return;
    // Null data on either side copies nothing. count itself is not checked against either stream.
    if (dst->data == nullptr || src->data == nullptr) return;
    switch (src->elementSize) {
    case 1:
        return copyMapped<1>(dst, src, count);
    case 2:
        return copyMapped<2>(dst, src, count);
    case 4:
        return copyMapped<4>(dst, src, count);
    case 8:
        return copyMapped<8>(dst, src, count);
    case 12:
        return copyMapped<12>(dst, src, count);
    case 16:
        return copyMapped<16>(dst, src, count);
    default:
        return copyMappedBytes(dst, src, count);
    }
}

void QYCopyRect2D(void* dst, const int32_t dstSize[2], size_t dstRowBytes, const void* src,
                  const int32_t srcSize[2], size_t srcRowBytes, const int32_t dstPoint[2],
                  const int32_t srcPoint[2], const int32_t size[2], size_t elementSize) {
    if (dst == nullptr || src == nullptr || dstSize == nullptr || srcSize == nullptr || dstPoint == nullptr ||
        srcPoint == nullptr || size == nullptr || elementSize == 0)
        return;
    // Each axis is clipped on its own, after widening to 64 bits, so that point + size cannot
    // overflow.
    int64_t x = dstPoint[0];
    int64_t sx = srcPoint[0];
    int64_t width = size[0];
    clipAxis(&x, &sx, &width, dstSize[0], srcSize[0]);
    int64_t y = dstPoint[1];
    int64_t sy = srcPoint[1];
    int64_t height = size[1];
    clipAxis(&y, &sy, &height, dstSize[1], srcSize[1]);
    // A block that is clipped away, or was given a size of zero or less, copies nothing.
    if (width <= 0 || height <= 0) return;

    if (dstRowBytes == 0) dstRowBytes = static_cast<size_t>(dstSize[0]) * elementSize;
    if (srcRowBytes == 0) srcRowBytes = static_cast<size_t>(srcSize[0]) * elementSize;
    const size_t rowLength = static_cast<size_t>(width) * elementSize;
    // After clipping, x and sx are not negative, so these offsets fall inside the first row. Each
    // row then adds its own y × row bytes.
    auto* to = static_cast<uint8_t*>(dst) + elementSize * static_cast<size_t>(x);
    const auto* from = static_cast<const uint8_t*>(src) + elementSize * static_cast<size_t>(sx);
    for (int64_t row = 0; row < height; row++) {
        std::memcpy(to + static_cast<size_t>(y + row) * dstRowBytes,
                    from + static_cast<size_t>(sy + row) * srcRowBytes, rowLength);
    }
}

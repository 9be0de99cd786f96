// The copy routines: strided copies over every direct-move size and a byte-wise one, mapped copies
// through each index size, the fatal element-size mismatch, and the clipping of block copies at
// every edge of both images.
#include "platform/QYCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Each test fills a source with distinct counting bytes and fills the destination with a sentinel
// byte (0xEE, 0xFF or zero) so any byte the routine should leave alone shows up if touched. The
// test then builds the expected image by plain memcpy or index loops and compares whole buffers
// against what the routine wrote. Mapped copies take two QYMappedElementStream values in the order
// base pointer, optional index list, element size, stride, index size. The routine walks the
// source and destination side by side, looking each element up through its index list when there
// is one, or taking it in order when the list is null.
std::vector<uint8_t> counting(size_t count) {
    std::vector<uint8_t> bytes(count);
    // Numbering starts at 1, so no byte is zero. The largest buffer here holds 224 bytes, so every
    // value stays below the 0xEE sentinel, and a copied byte can never be mistaken for an
    // untouched one.
    std::iota(bytes.begin(), bytes.end(), uint8_t(1));
    return bytes;
}

TEST(QYCopyStridedElements, LeavesTheGapsOfTheDestinationStride) {
    const std::vector<uint8_t> src = counting(36);
    std::vector<uint8_t> dst(48, 0xEE);
    // Three 12-byte elements are packed in the source and spread 16 bytes apart in the
    // destination. That leaves a 4-byte gap after each element, at bytes 12 to 15 of each stride.
    QYCopyStridedElements(dst.data(), 16, src.data(), 12, 12, 3);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(std::memcmp(&dst[16 * i], &src[12 * i], 12), 0) << i;
        for (size_t gap = 12; gap < 16; gap++)
            EXPECT_EQ(dst[16 * i + gap], 0xEE) << i;
    }
}

TEST(QYCopyStridedElements, EveryElementSizeAndStride) {
    struct Case {
        size_t elementSize, dstStride, srcStride;
    };
    // The cases mix element sizes that the header calls direct moves (1, 2, 4, 8, 12, 16) with odd
    // sizes (3, 5, 20). Strides may equal the element size, be wider on the destination side only,
    // or be wider on the source side only, as in {16, 20, 32}.
    const Case cases[] = {
        {1, 3, 2},    {2, 2, 5}, {4, 8, 4},    {8, 8, 8},    {12, 16, 12},
        {16, 20, 32}, {3, 7, 3}, {20, 24, 21}, {12, 12, 12}, {5, 5, 5},
    };
    const size_t count = 7;
    for (const Case& c : cases) {
        const std::vector<uint8_t> src = counting(c.srcStride * count);
        std::vector<uint8_t> dst(c.dstStride * count, 0xEE);
        // The expected image starts as a copy of the sentinel-filled destination. Every byte
        // between elements must therefore still read 0xEE afterwards.
        std::vector<uint8_t> expected = dst;
        for (size_t i = 0; i < count; i++)
            std::memcpy(&expected[c.dstStride * i], &src[c.srcStride * i], c.elementSize);
        QYCopyStridedElements(dst.data(), c.dstStride, src.data(), c.srcStride, c.elementSize, count);
        EXPECT_EQ(dst, expected) << c.elementSize << " " << c.dstStride << " " << c.srcStride;
    }
}

TEST(QYCopyStridedElements, AZeroSourceStrideRepeatsOneElement) {
    const float value[3] = {1, 2, 3};
    float dst[4][3] = {};
    // With a source stride of 0, the same 12-byte element is read four times. The destination
    // stride of 12 then lays it into each row of dst.
    QYCopyStridedElements(dst, sizeof dst[0], value, 0, sizeof value, 4);
    for (const auto& element : dst)
        EXPECT_EQ(std::memcmp(element, value, sizeof value), 0);
}

TEST(QYMemCopyMapped, CopiesThroughEachIndexSize) {
    struct Element {
        uint8_t bytes[12];
    };
    std::vector<Element> source(5);
    for (size_t i = 0; i < source.size(); i++)
        std::memset(source[i].bytes, int(0x10 + i), sizeof source[i].bytes);
    const uint8_t indices8[] = {3, 0, 4};
    const uint16_t indices16[] = {3, 0, 4};
    const uint32_t indices32[] = {3, 0, 4};
    const uint64_t indices64[] = {3, 0, 4};
    // The same index values {3, 0, 4} are stored at widths of 1, 2, 4 and 8 bytes. The last field
    // of the stream says which width to read.
    const std::pair<const void*, uint64_t> lists[] = {
        {indices8, 1}, {indices16, 2}, {indices32, 4}, {indices64, 8}};
    for (const auto& [indices, indexSize] : lists) {
        std::vector<Element> dst(3);
        const QYMappedElementStream from{reinterpret_cast<uint8_t*>(source.data()), indices, 12, 12,
                                         indexSize};
        // A null index list with index size 0 makes the destination take the elements in order at
        // its own stride.
        const QYMappedElementStream to{reinterpret_cast<uint8_t*>(dst.data()), nullptr, 12, 12, 0};
        QYMemCopyMapped(&to, &from, 3);
        // Indices {3, 0, 4} gather source elements 3, 0 and 4, giving 0x13, 0x10 and 0x14. Each
        // check looks at a different byte of its element.
        EXPECT_EQ(dst[0].bytes[0], 0x13) << indexSize;
        EXPECT_EQ(dst[1].bytes[11], 0x10) << indexSize;
        EXPECT_EQ(dst[2].bytes[5], 0x14) << indexSize;
    }
}

TEST(QYMemCopyMapped, ScattersThroughDestinationIndicesWithItsOwnStride) {
    const uint32_t source[] = {7, 8, 9};
    uint32_t dst[8] = {};
    const uint16_t indices[] = {3, 0, 1};
    const QYMappedElementStream from{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(source)), nullptr, 4, 4,
                                     0};
    // The destination stride is 8 bytes for 4-byte elements, so index 3 lands at byte 24, which is
    // dst[6]. Index 0 lands at dst[0], and index 1 at byte 8, which is dst[2].
    const QYMappedElementStream to{reinterpret_cast<uint8_t*>(dst), indices, 4, 8, 2};
    QYMemCopyMapped(&to, &from, 3);
    EXPECT_EQ(dst[6], 7u);
    EXPECT_EQ(dst[0], 8u);
    EXPECT_EQ(dst[2], 9u);
    // Every slot that no index reaches must stay zero. This also covers the stride gaps between
    // the scattered elements.
    EXPECT_EQ(dst[1] + dst[3] + dst[4] + dst[5] + dst[7], 0u);

    // Odd element sizes go byte-wise.
    const uint8_t odd[] = {1, 2, 3, 4, 5, 6};
    uint8_t oddOut[6] = {};
    // With 3-byte elements and 1-byte indices {1, 0}, the two source elements are swapped. So
    // {1,2,3,4,5,6} becomes {4,5,6,1,2,3}.
    const uint8_t reverse[] = {1, 0};
    const QYMappedElementStream oddFrom{const_cast<uint8_t*>(odd), reverse, 3, 3, 1};
    const QYMappedElementStream oddTo{oddOut, nullptr, 3, 3, 0};
    QYMemCopyMapped(&oddTo, &oddFrom, 2);
    EXPECT_EQ(std::vector<uint8_t>(oddOut, oddOut + 6), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(QYMemCopyMapped, AnUnknownIndexSizeCopiesNothing) {
    const uint32_t source[] = {7, 8};
    uint32_t dst[2] = {};
    const uint8_t indices[] = {1, 0, 0, 0, 0, 0};
    // An index size of 0, 3 or 16 is paired with a non-null index list. The routine is expected to
    // copy nothing, so dst stays zeroed.
    for (uint64_t indexSize : {0u, 3u, 16u}) {
        const QYMappedElementStream from{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(source)), indices,
                                         4, 4, indexSize};
        const QYMappedElementStream to{reinterpret_cast<uint8_t*>(dst), nullptr, 4, 4, 0};
        QYMemCopyMapped(&to, &from, 2);
        EXPECT_EQ(dst[0] + dst[1], 0u) << indexSize;
    }
}

TEST(QYMemCopyMappedDeathTest, UnequalElementSizesEndTheProcess) {
    uint32_t a[1] = {};
    uint64_t b[1] = {};
    const QYMappedElementStream from{reinterpret_cast<uint8_t*>(a), nullptr, 4, 4, 0};
    const QYMappedElementStream to{reinterpret_cast<uint8_t*>(b), nullptr, 8, 8, 0};
    // The death message is matched as a regular expression, which is why the parentheses are
    // escaped.
    EXPECT_DEATH(QYMemCopyMapped(&to, &from, 1),
                 "QYMemCopyMapped: Failed Runtime Requirement\\( dst->elementSize == src->elementSize \\)");
}

// Source pixel (x, y) holds 16 y + x; the destination starts as 0xFF. Each case names the block
// that should land after clipping: destination and source corners and its size.
TEST(QYCopyRect2D, ClipsAtEveryEdge) {
    // Each case gives the requested destination corner, source corner and size, followed by the
    // block expected to survive clipping. In "both negative, source more", the source sits 3
    // columns left of its image. Three columns are cut from both sides: the destination moves from
    // −1 to 2, the source moves from −3 to 0, and the width shrinks from 5 to 2.
    struct Case {
        const char* name;
        int32_t dstPoint[2], srcPoint[2], size[2];
        int32_t x, y, sx, sy, width, height; // expected; width 0 when nothing is copied
    };
    // The destination is 6×5 elements and the source is 8×7. "huge size" checks that an INT32_MAX
    // block clips down to the whole 6×5 destination.
    const int32_t dstSize[2] = {6, 5};
    const int32_t srcSize[2] = {8, 7};
    const Case cases[] = {
        {"inside", {1, 1}, {2, 3}, {3, 2}, 1, 1, 2, 3, 3, 2},
        {"negative destination x", {-2, 0}, {0, 0}, {4, 2}, 0, 0, 2, 0, 2, 2},
        {"negative source y", {1, 2}, {0, -1}, {2, 3}, 1, 3, 0, 0, 2, 2},
        {"both negative, source more", {-1, 0}, {-3, 0}, {5, 1}, 2, 0, 0, 0, 2, 1},
        {"destination right edge", {4, 0}, {0, 0}, {5, 1}, 4, 0, 0, 0, 2, 1},
        {"source right edge", {0, 0}, {6, 0}, {5, 1}, 0, 0, 6, 0, 2, 1},
        {"destination bottom edge", {0, 3}, {0, 0}, {1, 9}, 0, 3, 0, 0, 1, 2},
        {"source bottom edge", {0, 0}, {0, 5}, {1, 9}, 0, 0, 0, 5, 1, 2},
        {"exactly fitting", {0, 0}, {2, 2}, {6, 5}, 0, 0, 2, 2, 6, 5},
        {"past the destination", {6, 0}, {0, 0}, {2, 2}, 0, 0, 0, 0, 0, 0},
        {"past the source", {0, 0}, {0, 7}, {2, 2}, 0, 0, 0, 0, 0, 0},
        {"wholly left", {-4, 0}, {0, 0}, {3, 2}, 0, 0, 0, 0, 0, 0},
        {"empty size", {0, 0}, {0, 0}, {0, 3}, 0, 0, 0, 0, 0, 0},
        {"negative size", {1, 1}, {1, 1}, {-2, 2}, 0, 0, 0, 0, 0, 0},
        {"huge size", {0, 0}, {0, 0}, {INT32_MAX, INT32_MAX}, 0, 0, 0, 0, 6, 5},
    };
    for (const Case& c : cases) {
        for (size_t padding : {size_t(0), size_t(3)}) {
            // A row-byte count of 0 is paired only with packed rows, so the routine must then
            // derive the pitch from the image width. With padding 3, each row carries three extra
            // bytes that lie outside both images.
            const size_t srcRowBytes = padding == 0 ? 0 : 8 + padding;
            const size_t dstRowBytes = padding == 0 ? 0 : 6 + padding;
            std::vector<uint8_t> src((8 + padding) * 7);
            for (int y = 0; y < 7; y++)
                for (int x = 0; x < 8; x++)
                    src[(8 + padding) * y + x] = uint8_t(16 * y + x);
            // The padding bytes of dst start as 0xFF and are never written by the expected loops.
            // Writing into them would therefore fail the comparison.
            std::vector<uint8_t> dst((6 + padding) * 5, 0xFF);
            std::vector<uint8_t> expected = dst;
            // A case with width 0 leaves expected untouched, so the destination must come back
            // exactly as filled.
            for (int r = 0; r < c.height; r++)
                for (int k = 0; k < c.width; k++)
                    expected[(6 + padding) * (c.y + r) + c.x + k] = uint8_t(16 * (c.sy + r) + c.sx + k);
            QYCopyRect2D(dst.data(), dstSize, dstRowBytes, src.data(), srcSize, srcRowBytes, c.dstPoint,
                         c.srcPoint, c.size, 1);
            EXPECT_EQ(dst, expected) << c.name << ", padding " << padding;
        }
    }
}

TEST(QYCopyRect2D, CopiesWholeElements) {
    const int32_t srcSize[2] = {3, 2};
    const int32_t dstSize[2] = {2, 2};
    const uint32_t src[6] = {1, 2, 3, 4, 5, 6};
    uint32_t dst[4] = {};
    const int32_t dstPoint[2] = {-1, 0};
    const int32_t srcPoint[2] = {0, 0};
    const int32_t size[2] = {3, 2};
    // With 4-byte elements and the destination corner at x = −1, the first source column is
    // clipped away. Columns 1 and 2 of both rows fill the 2×2 destination, giving {2, 3, 5, 6}.
    QYCopyRect2D(dst, dstSize, 0, src, srcSize, 0, dstPoint, srcPoint, size, sizeof(uint32_t));
    EXPECT_EQ(std::vector<uint32_t>(dst, dst + 4), (std::vector<uint32_t>{2, 3, 5, 6}));
}

} // namespace

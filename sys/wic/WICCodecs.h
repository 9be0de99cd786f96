// Inside the imaging stand-in: pixel-format facts, and the PNG and JPEG codecs on libpng and
// libjpeg that the decoder, frame and encoder objects of WICObjects.cpp call. Every codec call
// catches its library's error jump inside itself and answers true or false.
#pragma once

#include "sys/wic/WIC.h"

#include <cstddef>
#include <cstdint>

namespace WICStandIn {

// Larger images are refused, so that a file's header cannot ask for more memory than a texture
// could use, and every whole-image copy fits the interfaces' 32-bit byte counts.
constexpr uint32_t maximumSide = 65535;
constexpr uint64_t maximumPixels = uint64_t(1) << 28;
constexpr uint64_t maximumImageBytes = 0xFFFFFFFFu;

// Bits per pixel of a format this stand-in knows, else 0.
uint32_t bitsPerPixel(REFWICPixelFormatGUID format);

// Bytes of one packed row, each row starting on a byte.
inline uint64_t rowBytes(uint32_t bits, uint64_t width) {
    return (width * bits + 7) / 8;
}

struct ImageHeader {
    UINT width;
    UINT height;
    WICPixelFormatGUID format;
};

// The colours of an indexed image in R, G, B, A order, transparency included.
struct Palette {
    uint32_t count;
    uint8_t rgba[256][4];
};

// A block of memory that grows by doubling; its owner frees bytes with free().
struct GrowingBuffer {
    uint8_t* bytes;
    size_t size;
    size_t capacity;
};
bool appendBytes(GrowingBuffer* buffer, const void* bytes, size_t count);

// With pixels null, reads the header alone. With pixels, decodes the image into rows stride
// apart in the header's format, and fails unless the file still gives the same header.
bool readPng(const uint8_t* bytes, size_t size, ImageHeader* header, Palette* palette, uint8_t* pixels,
             size_t stride);
bool readJpeg(const uint8_t* bytes, size_t size, ImageHeader* header, uint8_t* pixels, size_t stride);

// 8-bit RGB or RGBA rows (channels in B, G, R order when bgr), appended to out.
bool writePng(const uint8_t* pixels, UINT width, UINT height, size_t stride, bool withAlpha, bool bgr,
              GrowingBuffer* out);
// 24bppBGR rows at quality 90.
bool writeJpeg(const uint8_t* pixels, UINT width, UINT height, size_t stride, GrowingBuffer* out);

} // namespace WICStandIn

// What the imaging stand-in's tests share: a holder of one counted reference, a factory, files
// written with libpng and libjpeg directly, and a decode of bytes through the stand-in's calls.
#pragma once

#include "sys/wic/WIC.h"

#include <cstdint>
#include <vector>

namespace WICTest {

// Holds one counted reference and releases it at the end of the scope.
template <typename Interface>
class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }

    Interface** put() {
        reset();
        return &pointer;
    }
    void reset() {
        if (pointer != nullptr) pointer->Release();
        pointer = nullptr;
    }
    Interface* get() const { return pointer; }
    Interface* operator->() const { return pointer; }

private:
    Interface* pointer = nullptr;
};

// A new factory with one reference, through the class id.
IWICImagingFactory2* createFactory();

struct PngPalette {
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;
};

// A PNG of the given IHDR whose rows hold exactly the given packed (big-endian) bytes.
std::vector<uint8_t> writePng(uint32_t width, uint32_t height, int colourType, int depth,
                              const std::vector<uint8_t>& rows, const PngPalette& palette = {},
                              bool interlaced = false);

// A JPEG of 1 (grey), 3 (RGB) or 4 (CMYK) components per pixel, rows packed.
std::vector<uint8_t> writeJpeg(uint32_t width, uint32_t height, int components,
                               const std::vector<uint8_t>& rows);

// What a decode through the stand-in gave; stages stop at the first failing call.
struct Decoded {
    HRESULT created = E_FAIL;
    HRESULT copied = E_FAIL;
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format{};
    std::vector<uint8_t> pixels;
};

// Creates a stream over the bytes, a decoder, frame 0, and copies the whole frame (or, with a
// target format, the whole image through a converter to it).
Decoded decode(IWICImagingFactory* factory, std::vector<uint8_t> bytes, const GUID* target = nullptr);

// The whole of a stream, read back from its start.
std::vector<uint8_t> readBack(IStream* stream);

} // namespace WICTest

// Reference pictures through libpng's simplified interface.
#include "tests/support/engine/PuxReferenceImage.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

// Either libpng step failing gives an empty answer. Because the format is set to RGBA after the
// header is read, libpng converts whatever layout the file holds into four 8-bit channels.
std::vector<uint8_t> PuxReadReferencePNG(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE is taken after the format is set, so it comes to width × height × 4 bytes;
    // for example, 640 × 360 gives 921,600.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means packed rows, top row first, with no background colour and no colour
    // map.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

void PuxWriteReferencePNG(const std::string& path, int32_t width, int32_t height,
                          const std::vector<uint8_t>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    // Stride 0 reads the rows packed width × 4 bytes apart, so pixels must hold at least width ×
    // height × 4 bytes.
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
}

size_t PuxDifferingPixels(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                          int tolerance, std::string* first) {
    // The caller must pass a non-null first. When the sizes differ, every byte of both counts as
    // differing, so the answer is never zero; for example, 16 and 12 bytes answer 28.
    if (actual.size() != expected.size()) {
        *first = "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
        return actual.size() + expected.size();
    }
    size_t count = 0;
    for (size_t i = 0; i < actual.size(); i += 4) {
        for (size_t c = 0; c < 4; c++) {
            if (std::abs(int(actual[i + c]) - int(expected[i + c])) <= tolerance) continue;
            // Each pixel counts once however many channels are off, because the break leaves at
            // its first off channel; with tolerance 2, a channel of 10 against 13 counts.
            if (count++ == 0)
                *first = "pixel " + std::to_string(i / 4) + " channel " + std::to_string(c) + ": " +
                         std::to_string(actual[i + c]) + " for " + std::to_string(expected[i + c]);
            break;
        }
    }
    return count;
}

// PNG and JPEG textures through the imaging stand-in: encoded files checked by a reader built on
// zlib alone, round trips back into textures, the pixel formats decoders report and the textures
// they become, and the failures with their statuses and reports.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYTextureWIC.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture that owns one test device and one texture made from it. Each test calls make first and
// TearDown releases both, so a test that loops over cases calls release at the end of each round
// before the next make.
class TextureWICTest : public ::testing::Test {
protected:
    // Builds a fresh device from the profile and asks it for a texture. It then clears the report
    // recorder, so later checks see only reports raised by the test body itself.
    void make(const QYTestGraphicsProfile& profile = QYTestGraphicsProfile{}) {
        device = QYTestGraphicsDeviceNew(profile);
        texture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, 0));
        QYReportRecorderClear();
    }
    // The pointers are set to null after releasing, so TearDown running after an explicit release
    // does not release the same objects a second time.
    void release() {
        KZRelease(texture);
        KZRelease(device);
        texture = nullptr;
        device = nullptr;
    }
    void TearDown() override { release(); }
    // Wraps the vector's bytes in a KZData, hands that to the decoder and releases the wrapper
    // straight away. The decoder's status is returned unchanged; an empty vector gives a
    // zero-length KZData.
    uint32_t decode(const Bytes& file, uint32_t flags = 0) {
        KZData* data = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), file.data(), int64_t(file.size()));
        const uint32_t status = QYTextureSetFromWICImageData(texture, data, flags);
        KZRelease(data);
        return status;
    }
    // The first width × bytes bytes of each logical row of the base image.
    Bytes pixels(uint32_t bytesPerPixel) {
        const QYImageRecord* base = QYTextureGetImage(texture, 0);
        Bytes out;
        for (uint32_t y = 0; y < texture->height; y++) {
            // Rows are addressed by rowPitch, which may exceed width × bytes, and only the leading
            // bytes are kept. The 64-bit y keeps y × pitch from wrapping. For a 16 × 16 RGBA
            // texture this gives 64 bytes per row and 1024 in all.
            const uint8_t* row = base->data + uint64_t{y} * base->rowPitch;
            out.insert(out.end(), row, row + texture->width * bytesPerPixel);
        }
        return out;
    }
    QYGraphicsDevice* device = nullptr;
    QYTexture* texture = nullptr;
};

// Copies the whole payload of an encoded KZData into a vector so it can be parsed and decoded
// again. The KZData itself is not released here.
Bytes textureWICBytesOf(KZData* data) {
    const auto* first = static_cast<const uint8_t*>(KZDataGetBytePtr(data, 0));
    return Bytes(first, first + KZDataGetLength(data));
}

// Assembles four bytes with the most significant first, the order of PNG chunk lengths and header
// fields; bytes 00 00 00 10 give 16.
uint32_t bigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | p[2] << 8 | p[3];
}

// What a PNG file holds, read with zlib alone: the header fields and the unfiltered rows.
struct PlainPNG {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;
    uint8_t colourType = 0;
    Bytes pixels;
};

// PNG's Paeth predictor returns whichever of left a, above b and upper-left c lies nearest to a +
// b − c, with ties going to a, then b. For a=10, b=20, c=15, p is 15, the distances are 5, 5 and
// 0, so c wins.
uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

PlainPNG readPNG(const Bytes& file) {
    PlainPNG image;
    const Bytes signature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(file.size() > 8 && Bytes(file.begin(), file.begin() + 8) == signature);
    Bytes compressed;
    // Each chunk is a length, a four-byte type, the body and a four-byte CRC, hence the step of 12
    // plus length. CRCs are not checked, the loop stops before a header that would run past the
    // end, and all IDAT bodies are joined before inflating.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = bigEndian(&file[at]);
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const uint8_t* body = &file[at + 8];
        if (at == 8) {
            EXPECT_EQ(type, "IHDR");
        }
        if (type == "IHDR") {
            image.width = bigEndian(body);
            image.height = bigEndian(body + 4);
            image.depth = body[8];
            image.colourType = body[9];
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), body, body + length);
        }
        at += 12 + length;
    }
    // Only colour type 6 counts as four bytes per pixel and every other type as three, so this
    // reader fits 8-bit RGB and RGBA files like the encoder's. Each row inflates with one extra
    // leading filter byte: 16 × 16 RGBA needs 65 × 16 = 1040 bytes, and the size must match
    // exactly.
    const uint32_t bytesPerPixel = image.colourType == 6 ? 4 : 3;
    const size_t stride = size_t{image.width} * bytesPerPixel;
    Bytes filtered((stride + 1) * image.height);
    uLongf size = filtered.size();
    EXPECT_EQ(uncompress(filtered.data(), &size, compressed.data(), compressed.size()), Z_OK);
    EXPECT_EQ(size, filtered.size());
    // previous starts as zeros, so the first row sees zero above and upper-left neighbours. Bytes
    // before the first pixel of a row also count as zero.
    Bytes previous(stride, 0);
    for (uint32_t y = 0; y < image.height; y++) {
        const uint8_t filter = filtered[y * (stride + 1)];
        Bytes row(filtered.begin() + y * (stride + 1) + 1, filtered.begin() + (y + 1) * (stride + 1));
        for (size_t i = 0; i < stride; i++) {
            const int a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
            const int b = previous[i];
            const int c = i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
            // Filter types 0 to 4 add nothing, left, above, the floored average of the two, or
            // Paeth, all modulo 256. An unknown type fails the expectation and is then undone as
            // type 0.
            const uint8_t add[] = {0, uint8_t(a), uint8_t(b), uint8_t((a + b) / 2), paeth(a, b, c)};
            EXPECT_LT(filter, 5);
            row[i] = uint8_t(row[i] + add[filter < 5 ? filter : 0]);
        }
        image.pixels.insert(image.pixels.end(), row.begin(), row.end());
        // The reconstructed row, not the filtered one, becomes the above row for the next pass.
        previous = row;
    }
    return image;
}

// A PNG written by libpng into memory, with an optional palette and its transparency.
struct PNGSource {
    uint32_t width;
    uint32_t height;
    int depth;
    int colourType;
    Bytes rows; // packed rows as the file stores them
    std::vector<png_color> palette;
    Bytes transparency;
};

// libpng writes through a callback that appends each chunk of output to file.
Bytes writePNG(const PNGSource& source) {
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &file,
        [](png_structp writer, png_bytep data, size_t length) {
            auto* out = static_cast<Bytes*>(png_get_io_ptr(writer));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, source.width, source.height, source.depth, source.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!source.palette.empty()) png_set_PLTE(png, info, source.palette.data(), int(source.palette.size()));
    if (!source.transparency.empty())
        png_set_tRNS(png, info, source.transparency.data(), int(source.transparency.size()), nullptr);
    png_write_info(png, info);
    // Stride is derived from rows.size() / height, so rows must hold height packed rows of equal
    // length. A 2 × 2 image at 2 bits gives 4 bits per row, padded to one byte.
    const size_t stride = source.rows.size() / source.height;
    for (uint32_t y = 0; y < source.height; y++)
        png_write_row(png, source.rows.data() + y * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// The checkerboard fills a 16 × 16 RGBA8 texture. The encoded file is read back with the zlib-only
// reader and must match byte for byte. Decoding then must set edge replication, allow either BGRA8
// or RGBA8, and raise no reports.
TEST_F(TextureWICTest, PNGWithAlphaHoldsTheTextureBytesAndDecodesBack) {
    make();
    ASSERT_EQ(QYTextureSetCheckerboard(texture), 0u);
    const Bytes original = pixels(4);
    ASSERT_EQ(original.size(), 1024u);
    KZData* encoded = QYTextureEncodePNG(texture, true);
    ASSERT_NE(encoded, nullptr);
    const Bytes file = textureWICBytesOf(encoded);
    const PlainPNG image = readPNG(file);
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 16u);
    EXPECT_EQ(image.depth, 8);
    EXPECT_EQ(image.colourType, 6);
    EXPECT_EQ(image.pixels, original);

    ASSERT_EQ(decode(file), 0u);
    EXPECT_EQ(QYTextureGetWidth(texture), 16u);
    EXPECT_EQ(QYTextureGetHeight(texture), 16u);
    EXPECT_NE(QYTextureGetSamplerState(texture) & QYTextureStorageReplicateEdges, 0u);
    Bytes decoded = pixels(4);
    // When the decoder picks BGRA8, swapping bytes 0 and 2 of every pixel restores RGBA order for
    // the comparison.
    if (QYTextureGetPixelFormat(texture) == QYPixelFormatBGRA8) {
        for (size_t i = 0; i < decoded.size(); i += 4)
            std::swap(decoded[i], decoded[i + 2]);
    } else {
        EXPECT_EQ(QYTextureGetPixelFormat(texture), QYPixelFormatRGBA8);
    }
    EXPECT_EQ(decoded, original);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// Without alpha the encoder writes colour type 2, and 256 pixels × 3 gives 768 bytes. Decoding
// back must reproduce the original four-byte pixels, so the alpha the decoder fills in must equal
// the checkerboard's.
TEST_F(TextureWICTest, PNGWithoutAlphaWritesThreeBytePixels) {
    make();
    ASSERT_EQ(QYTextureSetCheckerboard(texture), 0u);
    const Bytes original = pixels(4);
    Bytes rgb;
    for (size_t i = 0; i < original.size(); i += 4)
        rgb.insert(rgb.end(), &original[i], &original[i + 3]);
    KZData* encoded = QYTextureEncodePNG(texture, false);
    ASSERT_NE(encoded, nullptr);
    const Bytes file = textureWICBytesOf(encoded);
    const PlainPNG image = readPNG(file);
    EXPECT_EQ(image.colourType, 2);
    EXPECT_EQ(image.depth, 8);
    ASSERT_EQ(image.pixels.size(), 768u);
    EXPECT_EQ(image.pixels, rgb);

    ASSERT_EQ(decode(file), 0u);
    ASSERT_EQ(QYTextureGetPixelFormat(texture), QYPixelFormatRGBA8);
    EXPECT_EQ(pixels(4), original);
}

// One case holds a source PNG, the texture format it should become, how many bytes per pixel to
// read back, and the expected bytes.
struct DecodedPNG {
    const char* name;
    PNGSource source;
    QYPixelFormat format;
    uint32_t bytesPerPixel;
    Bytes expected;
};

TEST_F(TextureWICTest, PNGFormatsBecomeTheirTextureFormats) {
    // The palette case's tRNS gives alpha to only three of its four entries, so index 3 keeps 255.
    // In 0x40 at 2 bits the first two indices are 1 and 0. In 0x1B the grey levels 0 to 3 scale by
    // 85 to 0x00, 0x55, 0xAA and 0xFF. Grey with alpha copies grey into three channels, which
    // reads the same in BGRA or RGBA order.
    const DecodedPNG cases[] = {
        {"palette with transparency",
         {4,
          1,
          8,
          PNG_COLOR_TYPE_PALETTE,
          {0, 1, 2, 3},
          {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}},
          {255, 128, 0}},
         QYPixelFormatRGBA8,
         4,
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255}},
        {"2-bit palette",
         {2,
          2,
          2,
          PNG_COLOR_TYPE_PALETTE,
          {0x40, 0x80} /* indices 1 0, 2 0 */,
          {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
          {}},
         QYPixelFormatRGBA8,
         4,
         {4, 5, 6, 255, 1, 2, 3, 255, 7, 8, 9, 255, 1, 2, 3, 255}},
        {"2-bit grey",
         {4, 1, 2, PNG_COLOR_TYPE_GRAY, {0x1B}, {}, {}},
         QYPixelFormatX8,
         1,
         {0x00, 0x55, 0xAA, 0xFF}},
        {"8-bit grey",
         {3, 1, 8, PNG_COLOR_TYPE_GRAY, {7, 128, 250}, {}, {}},
         QYPixelFormatX8,
         1,
         {7, 128, 250}},
        {"grey with alpha",
         {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {100, 50, 200, 255}, {}, {}},
         QYPixelFormatBGRA8,
         4,
         {100, 100, 100, 50, 200, 200, 200, 255}},
    };
    // SCOPED_TRACE names the failing case. Each round starts from its own device and texture and
    // releases them before the next.
    for (const DecodedPNG& entry : cases) {
        SCOPED_TRACE(entry.name);
        make();
        ASSERT_EQ(decode(writePNG(entry.source)), 0u);
        EXPECT_EQ(QYTextureGetPixelFormat(texture), entry.format);
        EXPECT_EQ(pixels(entry.bytesPerPixel), entry.expected);
        EXPECT_TRUE(QYReportRecorderGetReports().empty());
        release();
    }
}

// With BGRA8 turned off in the profile, the same grey-with-alpha file falls back to RGBA8. The
// bytes are unchanged because the three colour channels are equal.
TEST_F(TextureWICTest, GreyWithAlphaBecomesRGBA8WithoutBGRA8) {
    QYTestGraphicsProfile profile;
    profile.bgra8 = false;
    make(profile);
    ASSERT_EQ(decode(writePNG({2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {100, 50, 200, 255}, {}, {}})), 0u);
    EXPECT_EQ(QYTextureGetPixelFormat(texture), QYPixelFormatRGBA8);
    EXPECT_EQ(pixels(4), (Bytes{100, 100, 100, 50, 200, 200, 200, 255}));
}

TEST_F(TextureWICTest, SixteenBitPNGIsRefusedAndLeavesNoStorage) {
    make();
    ASSERT_EQ(QYTextureSetCheckerboard(texture), 0u);
    // The recorder is cleared again after the checkerboard, so the single expected report comes
    // from the decode alone.
    QYReportRecorderClear();
    // A 16-bit RGB pixel is refused with status 1007 and one level-3 report. The storage the
    // checkerboard created is gone afterwards, so a failed decode does not keep the earlier image.
    EXPECT_EQ(decode(writePNG({1, 1, 16, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}, {}, {}})), 1007u);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, 3u);
    EXPECT_EQ(reports[0].code, 4140u);
    EXPECT_EQ(reports[0].text, "Only 8, 24 or 32-bit WIC bitmap formats are supported.");
    EXPECT_EQ(texture->storage, nullptr);
}

// x × 4 and y × 4 both run from 0 to 252, and (x + y) × 2 runs from 0 to 252. This smooth field
// keeps JPEG loss small, and the file must begin with the JPEG start marker.
TEST_F(TextureWICTest, JPEGRoundTripStaysCloseToASmoothGradient) {
    make();
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatRGBA8, 64, 64, 0), 0u);
    QYTextureMap map = QYTextureMapImage(texture, 0);
    ASSERT_NE(map.data, nullptr);
    for (uint32_t y = 0; y < 64; y++) {
        for (uint32_t x = 0; x < 64; x++) {
            uint8_t* p = map.data + y * map.rowPitch + x * 4;
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t((x + y) * 2);
            p[3] = 255;
        }
    }
    const Bytes original = pixels(4);
    KZData* encoded = QYTextureEncodeJPEG(texture);
    ASSERT_NE(encoded, nullptr);
    const Bytes file = textureWICBytesOf(encoded);
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 3), (Bytes{0xFF, 0xD8, 0xFF}));

    ASSERT_EQ(decode(file), 0u);
    ASSERT_EQ(QYTextureGetPixelFormat(texture), QYPixelFormatRGBA8);
    ASSERT_EQ(QYTextureGetWidth(texture), 64u);
    const Bytes decoded = pixels(4);
    for (int channel = 0; channel < 3; channel++) {
        double error = 0;
        for (size_t i = size_t(channel); i < decoded.size(); i += 4)
            error += std::abs(decoded[i] - original[i]);
        // Mean absolute error per colour channel over the 4096 pixels must be at most 3.
        EXPECT_LE(error / (64 * 64), 3.0) << "channel " << channel;
    }
}

TEST_F(TextureWICTest, OnlyRGBA8TexturesAreEncoded) {
    make();
    // An X8 texture cannot be encoded. The encoder returns null and files one level-2 report.
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 8, 8, 0), 0u);
    EXPECT_EQ(QYTextureEncodePNG(texture, true), nullptr);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, 2u);
    EXPECT_EQ(reports[0].code, 4142u);
    EXPECT_EQ(reports[0].text, "Only RGBA8 images are supported for WIC encoding.");
}

TEST_F(TextureWICTest, BadDataFailsWithoutReports) {
    make();
    // Empty data and a null KZData both give 1006.
    EXPECT_EQ(decode({}), 1006u);
    EXPECT_EQ(QYTextureSetFromWICImageData(texture, nullptr, 0), 1006u);
    Bytes noise(300);
    // A fixed seed makes the noise the same on every run. Each byte is bits 16 to 23 of the state
    // after one multiply-and-add step.
    uint32_t state = 12345;
    for (uint8_t& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    noise[0] = 0x42;
    // Once its first byte is forced, the noise gives status 1002.
    EXPECT_EQ(decode(noise), 1002u);
    // A PNG signature over a damaged body fails inside the decoder, not in the caller.
    Bytes damaged{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    damaged.insert(damaged.end(), noise.begin(), noise.end());
    EXPECT_EQ(decode(damaged), 1002u);
    // None of the failures leave storage or raise a report.
    EXPECT_EQ(texture->storage, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

} // namespace

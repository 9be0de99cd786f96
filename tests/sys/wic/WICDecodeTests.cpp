// Decoding through the imaging stand-in: every PNG colour type and depth to the format the
// platform's codecs report with exact bytes, interlaced files, grey and colour JPEG, the format
// converter (palettes with transparency, grey of few bits, refusals, rectangles) and damaged
// files, which fail their call and never crash.
#include "tests/sys/wic/WICTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <png.h>
#include <random>
#include <string>
#include <zlib.h>

namespace {

using WICTest::Decoded;
using WICTest::Held;

class WICDecodeTest : public ::testing::Test {
protected:
    void SetUp() override { factory = WICTest::createFactory(); }
    void TearDown() override {
        if (factory != nullptr) factory->Release();
    }

    Decoded decode(const std::vector<uint8_t>& bytes, const GUID* target = nullptr) {
        return WICTest::decode(factory, bytes, target);
    }

    IWICImagingFactory2* factory = nullptr;
};

struct ColourCase {
    const char* name;
    int colourType;
    int depth;
    uint32_t width;
    std::vector<uint8_t> row;
    const GUID* format;
    std::vector<uint8_t> expected;
};

TEST_F(WICDecodeTest, EveryPngColourTypeGivesItsFormatAndExactBytes) {
    const WICTest::PngPalette palette{{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, {}};
    const std::vector<ColourCase> cases = {
        {"RGBA 8",
         PNG_COLOR_TYPE_RGB_ALPHA,
         8,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8},
         &GUID_WICPixelFormat32bppBGRA,
         {3, 2, 1, 4, 7, 6, 5, 8}},
        {"RGB 8",
         PNG_COLOR_TYPE_RGB,
         8,
         2,
         {1, 2, 3, 4, 5, 6},
         &GUID_WICPixelFormat24bppBGR,
         {3, 2, 1, 6, 5, 4}},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, 3, {0, 10, 255}, &GUID_WICPixelFormat8bppGray, {0, 10, 255}},
        {"grey and alpha 8",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         8,
         2,
         {10, 20, 30, 40},
         &GUID_WICPixelFormat32bppBGRA,
         {10, 10, 10, 20, 30, 30, 30, 40}},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, 10, {0xB1, 0x80}, &GUID_WICPixelFormatBlackWhite, {0xB1, 0x80}},
        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, 5, {0x1B, 0xC0}, &GUID_WICPixelFormat2bppGray, {0x1B, 0xC0}},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, 3, {0x5A, 0xF0}, &GUID_WICPixelFormat4bppGray, {0x5A, 0xF0}},
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, 8, {0xA5}, &GUID_WICPixelFormat1bppIndexed, {0xA5}},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, 4, {0x1B}, &GUID_WICPixelFormat2bppIndexed, {0x1B}},
        {"palette 4",
         PNG_COLOR_TYPE_PALETTE,
         4,
         3,
         {0x12, 0x30},
         &GUID_WICPixelFormat4bppIndexed,
         {0x12, 0x30}},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, 3, {3, 0, 2}, &GUID_WICPixelFormat8bppIndexed, {3, 0, 2}},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, 1, {0x12, 0x34}, &GUID_WICPixelFormat16bppGray, {0x34, 0x12}},
        {"RGB 16",
         PNG_COLOR_TYPE_RGB,
         16,
         1,
         {1, 2, 3, 4, 5, 6},
         &GUID_WICPixelFormat48bppRGB,
         {2, 1, 4, 3, 6, 5}},
        {"RGBA 16",
         PNG_COLOR_TYPE_RGB_ALPHA,
         16,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8},
         &GUID_WICPixelFormat64bppRGBA,
         {2, 1, 4, 3, 6, 5, 8, 7}},
        {"grey and alpha 16",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         16,
         1,
         {1, 2, 3, 4},
         &GUID_WICPixelFormat64bppRGBA,
         {2, 1, 2, 1, 2, 1, 4, 3}},
    };
    for (const ColourCase& colour : cases) {
        SCOPED_TRACE(colour.name);
        // Two equal rows, so that the row stride is checked too.
        std::vector<uint8_t> rows = colour.row;
        rows.insert(rows.end(), colour.row.begin(), colour.row.end());
        const bool indexed = colour.colourType == PNG_COLOR_TYPE_PALETTE;
        const Decoded decoded = decode(WICTest::writePng(colour.width, 2, colour.colourType, colour.depth,
                                                         rows, indexed ? palette : WICTest::PngPalette{}));
        ASSERT_EQ(decoded.created, S_OK);
        EXPECT_EQ(decoded.copied, S_OK);
        EXPECT_EQ(decoded.width, colour.width);
        EXPECT_EQ(decoded.height, 2u);
        EXPECT_TRUE(IsEqualGUID(decoded.format, *colour.format));
        std::vector<uint8_t> expected = colour.expected;
        expected.insert(expected.end(), colour.expected.begin(), colour.expected.end());
        EXPECT_EQ(decoded.pixels, expected);
    }
}

TEST_F(WICDecodeTest, InterlacedPngGivesTheSameRows) {
    std::vector<uint8_t> rows;
    for (int i = 0; i < 9 * 7 * 3; ++i)
        rows.push_back(static_cast<uint8_t>(i * 7));
    const Decoded plain = decode(WICTest::writePng(9, 7, PNG_COLOR_TYPE_RGB, 8, rows));
    const Decoded interlaced = decode(WICTest::writePng(9, 7, PNG_COLOR_TYPE_RGB, 8, rows, {}, true));
    ASSERT_EQ(interlaced.copied, S_OK);
    EXPECT_EQ(interlaced.pixels, plain.pixels);
    EXPECT_EQ(plain.pixels[0], rows[2]);
}

TEST_F(WICDecodeTest, ConverterTurnsPalettesIntoRgbaWithTheirTransparency) {
    // Three colours, the first clear and the second half clear; the third has no tRNS entry.
    const WICTest::PngPalette palette{{255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 128}};
    for (int depth : {1, 2, 4, 8}) {
        SCOPED_TRACE(depth);
        const uint32_t width = depth == 1 ? 2 : 3;
        // Pixels 0, 1 (and 2): packed most significant bits first.
        std::vector<uint8_t> row;
        switch (depth) {
        case 1:
            row = {0x40};
            break;
        case 2:
            row = {0x18};
            break;
        case 4:
            row = {0x01, 0x20};
            break;
        case 8:
            row = {0, 1, 2};
            break;
        }
        const Decoded decoded =
            decode(WICTest::writePng(width, 1, PNG_COLOR_TYPE_PALETTE, depth, row, palette),
                   &GUID_WICPixelFormat32bppRGBA);
        ASSERT_EQ(decoded.created, S_OK);
        ASSERT_EQ(decoded.copied, S_OK);
        EXPECT_TRUE(IsEqualGUID(decoded.format, GUID_WICPixelFormat32bppRGBA));
        std::vector<uint8_t> expected = {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255};
        expected.resize(4 * width);
        EXPECT_EQ(decoded.pixels, expected);
    }
}

TEST_F(WICDecodeTest, ConverterWidensGreyOfFewBits) {
    Decoded decoded =
        decode(WICTest::writePng(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}), &GUID_WICPixelFormat8bppGray);
    ASSERT_EQ(decoded.copied, S_OK);
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{0, 85, 170, 255}));
    decoded = decode(WICTest::writePng(2, 1, PNG_COLOR_TYPE_GRAY, 4, {0x3F}), &GUID_WICPixelFormat8bppGray);
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{51, 255}));
    decoded = decode(WICTest::writePng(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}), &GUID_WICPixelFormat8bppGray);
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{255, 0, 255}));
    decoded = decode(WICTest::writePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}),
                     &GUID_WICPixelFormat32bppRGBA);
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST_F(WICDecodeTest, ConverterAnswersWhatItCanDo) {
    Held<IWICFormatConverter> converter;
    ASSERT_EQ(factory->CreateFormatConverter(converter.put()), S_OK);
    struct Pair {
        const GUID* from;
        const GUID* to;
        BOOL can;
    };
    const Pair pairs[] = {
        {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat8bppGray, TRUE},
        {&GUID_WICPixelFormat2bppGray, &GUID_WICPixelFormat8bppGray, TRUE},
        {&GUID_WICPixelFormat4bppGray, &GUID_WICPixelFormat8bppGray, TRUE},
        {&GUID_WICPixelFormat1bppIndexed, &GUID_WICPixelFormat32bppRGBA, TRUE},
        {&GUID_WICPixelFormat8bppIndexed, &GUID_WICPixelFormat32bppRGBA, TRUE},
        {&GUID_WICPixelFormat24bppBGR, &GUID_WICPixelFormat32bppRGBA, TRUE},
        {&GUID_WICPixelFormat64bppRGBA, &GUID_WICPixelFormat64bppRGBA, TRUE},
        {&GUID_WICPixelFormat16bppGray, &GUID_WICPixelFormat32bppRGBA, FALSE},
        {&GUID_WICPixelFormat32bppCMYK, &GUID_WICPixelFormat32bppRGBA, FALSE},
        {&GUID_WICPixelFormat24bppBGR, &GUID_WICPixelFormat8bppGray, FALSE},
        {&GUID_WICPixelFormatDontCare, &GUID_WICPixelFormatDontCare, FALSE},
    };
    for (const Pair& pair : pairs) {
        BOOL can = -1;
        EXPECT_EQ(converter->CanConvert(*pair.from, *pair.to, &can), S_OK);
        EXPECT_EQ(can, pair.can);
    }
    EXPECT_EQ(converter->CanConvert(GUID_WICPixelFormat8bppGray, GUID_WICPixelFormat8bppGray, nullptr),
              E_INVALIDARG);

    UINT width = 0;
    UINT height = 0;
    BYTE pixel[4];
    EXPECT_EQ(converter->GetSize(&width, &height), WINCODEC_ERR_NOTINITIALIZED);
    EXPECT_EQ(converter->CopyPixels(nullptr, 4, 4, pixel), WINCODEC_ERR_NOTINITIALIZED);

    const Decoded refused =
        decode(WICTest::writePng(1, 1, PNG_COLOR_TYPE_GRAY, 16, {1, 2}), &GUID_WICPixelFormat32bppRGBA);
    EXPECT_EQ(refused.created, WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
}

TEST_F(WICDecodeTest, CopiesTakeRectanglesAndCheckTheirBuffers) {
    std::vector<uint8_t> rows;
    for (int i = 0; i < 4 * 3; ++i)
        rows.push_back(static_cast<uint8_t>(i));
    const std::vector<uint8_t> file = WICTest::writePng(4, 3, PNG_COLOR_TYPE_GRAY, 8, rows);
    Held<IWICStream> stream;
    ASSERT_EQ(factory->CreateStream(stream.put()), S_OK);
    ASSERT_EQ(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())),
              S_OK);
    Held<IWICBitmapDecoder> decoder;
    ASSERT_EQ(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                               decoder.put()),
              S_OK);
    Held<IWICBitmapFrameDecode> frame;
    EXPECT_EQ(decoder->GetFrame(1, frame.put()), WINCODEC_ERR_FRAMEMISSING);
    EXPECT_EQ(frame.get(), nullptr);
    ASSERT_EQ(decoder->GetFrame(0, frame.put()), S_OK);

    BYTE out[16] = {};
    const WICRect inner{1, 1, 2, 2};
    ASSERT_EQ(frame->CopyPixels(&inner, 5, 7, out), S_OK);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{5, 6, 0, 0, 0, 9, 10}));

    const WICRect outside{3, 0, 2, 1};
    const WICRect negative{-1, 0, 1, 1};
    EXPECT_EQ(frame->CopyPixels(&outside, 4, 16, out), E_INVALIDARG);
    EXPECT_EQ(frame->CopyPixels(&negative, 4, 16, out), E_INVALIDARG);
    EXPECT_EQ(frame->CopyPixels(nullptr, 3, 16, out), E_INVALIDARG);
    EXPECT_EQ(frame->CopyPixels(nullptr, 4, 11, out), E_INVALIDARG);
    EXPECT_EQ(frame->CopyPixels(nullptr, 4, 12, nullptr), E_INVALIDARG);
    EXPECT_EQ(frame->CopyPixels(nullptr, 4, 12, out), S_OK);
}

TEST_F(WICDecodeTest, PackedRectanglesStartOnAByte) {
    const std::vector<uint8_t> file = WICTest::writePng(16, 1, PNG_COLOR_TYPE_GRAY, 1, {0x0F, 0xA5});
    Held<IWICStream> stream;
    ASSERT_EQ(factory->CreateStream(stream.put()), S_OK);
    ASSERT_EQ(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())),
              S_OK);
    Held<IWICBitmapDecoder> decoder;
    ASSERT_EQ(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                               decoder.put()),
              S_OK);
    Held<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(decoder->GetFrame(0, frame.put()), S_OK);
    BYTE out[2] = {};
    const WICRect second{8, 0, 8, 1};
    ASSERT_EQ(frame->CopyPixels(&second, 1, 1, out), S_OK);
    EXPECT_EQ(out[0], 0xA5);
    const WICRect unaligned{4, 0, 4, 1};
    EXPECT_EQ(frame->CopyPixels(&unaligned, 1, 1, out), E_INVALIDARG);
}

TEST_F(WICDecodeTest, JpegDecodesToBgrOrGrey) {
    std::vector<uint8_t> grey(16 * 8);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i * 2);
    Decoded decoded = decode(WICTest::writeJpeg(16, 8, 1, grey));
    ASSERT_EQ(decoded.copied, S_OK);
    EXPECT_TRUE(IsEqualGUID(decoded.format, GUID_WICPixelFormat8bppGray));
    EXPECT_EQ(decoded.width, 16u);
    EXPECT_EQ(decoded.height, 8u);
    long error = 0;
    for (size_t i = 0; i < grey.size(); ++i)
        error += std::abs(int(decoded.pixels[i]) - int(grey[i]));
    EXPECT_LT(error / long(grey.size()), 3);

    // Red in file order comes back last in each pixel.
    const std::vector<uint8_t> red(8 * 8 * 3, 0);
    std::vector<uint8_t> colour = red;
    for (size_t i = 0; i < colour.size(); i += 3)
        colour[i] = 200;
    decoded = decode(WICTest::writeJpeg(8, 8, 3, colour));
    ASSERT_EQ(decoded.copied, S_OK);
    EXPECT_TRUE(IsEqualGUID(decoded.format, GUID_WICPixelFormat24bppBGR));
    EXPECT_NEAR(decoded.pixels[2], 200, 4);
    EXPECT_NEAR(decoded.pixels[0], 0, 4);

    const Decoded cmyk = decode(WICTest::writeJpeg(8, 8, 4, std::vector<uint8_t>(8 * 8 * 4, 40)));
    ASSERT_EQ(cmyk.created, S_OK);
    EXPECT_TRUE(IsEqualGUID(cmyk.format, GUID_WICPixelFormat32bppCMYK));
    EXPECT_EQ(decode(WICTest::writeJpeg(8, 8, 4, std::vector<uint8_t>(8 * 8 * 4, 40)),
                     &GUID_WICPixelFormat32bppRGBA)
                  .created,
              WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
}

// Sets a chunk's CRC after its data was changed, so that only the change is wrong.
void mendCrc(std::vector<uint8_t>& file, size_t chunkStart, size_t dataLength) {
    const uLong crc = crc32(0, file.data() + chunkStart + 4, static_cast<uInt>(4 + dataLength));
    const size_t at = chunkStart + 8 + dataLength;
    file[at] = uint8_t(crc >> 24);
    file[at + 1] = uint8_t(crc >> 16);
    file[at + 2] = uint8_t(crc >> 8);
    file[at + 3] = uint8_t(crc);
}

TEST_F(WICDecodeTest, DamagedFilesFailTheirCall) {
    std::vector<uint8_t> rows(32 * 32 * 3);
    std::mt19937 random(7);
    for (uint8_t& byte : rows)
        byte = static_cast<uint8_t>(random());
    const std::vector<uint8_t> png = WICTest::writePng(32, 32, PNG_COLOR_TYPE_RGB, 8, rows);
    const std::vector<uint8_t> jpeg = WICTest::writeJpeg(32, 32, 3, rows);

    EXPECT_EQ(decode({}).created, WINCODEC_ERR_COMPONENTNOTFOUND);
    EXPECT_EQ(decode({0x89, 0x50, 0x4E}).created, WINCODEC_ERR_COMPONENTNOTFOUND);
    std::vector<uint8_t> noise(500);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());
    noise[0] = 0x12;
    EXPECT_EQ(decode(noise).created, WINCODEC_ERR_COMPONENTNOTFOUND);

    // A signature followed by noise, and a header cut short.
    std::vector<uint8_t> signedNoise = noise;
    std::copy(png.begin(), png.begin() + 8, signedNoise.begin());
    EXPECT_EQ(decode(signedNoise).created, WINCODEC_ERR_BADHEADER);
    signedNoise = noise;
    std::copy(jpeg.begin(), jpeg.begin() + 3, signedNoise.begin());
    EXPECT_NE(decode(signedNoise).created, S_OK);
    EXPECT_EQ(decode(std::vector<uint8_t>(png.begin(), png.begin() + 20)).created, WINCODEC_ERR_BADHEADER);
    EXPECT_EQ(decode(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20)).created, WINCODEC_ERR_BADHEADER);

    // Bodies cut short: the header reads, the copy fails.
    for (const std::vector<uint8_t>* file : {&png, &jpeg}) {
        const Decoded cut = decode(std::vector<uint8_t>(file->begin(), file->begin() + file->size() / 2));
        EXPECT_EQ(cut.created, S_OK);
        EXPECT_EQ(cut.copied, WINCODEC_ERR_BADIMAGE);
    }
    // A frame whose body failed fails every later copy too.
    const std::vector<uint8_t> cutPng(png.begin(), png.begin() + png.size() / 2);
    Held<IWICStream> stream;
    ASSERT_EQ(factory->CreateStream(stream.put()), S_OK);
    ASSERT_EQ(
        stream->InitializeFromMemory(const_cast<BYTE*>(cutPng.data()), static_cast<DWORD>(cutPng.size())),
        S_OK);
    Held<IWICBitmapDecoder> decoder;
    ASSERT_EQ(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                               decoder.put()),
              S_OK);
    Held<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(decoder->GetFrame(0, frame.put()), S_OK);
    std::vector<BYTE> out(32 * 32 * 3);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(frame->CopyPixels(nullptr, 32 * 3, static_cast<UINT>(out.size()), out.data()),
                  WINCODEC_ERR_BADIMAGE);
    }

    // A header asking for more than any texture, with a valid checksum.
    std::vector<uint8_t> huge = png;
    huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00, huge[19] = 0x00;
    huge[20] = 0x00, huge[21] = 0x01, huge[22] = 0x00, huge[23] = 0x00;
    mendCrc(huge, 8, 13);
    EXPECT_EQ(decode(huge).created, WINCODEC_ERR_BADHEADER);
    std::vector<uint8_t> wide = png;
    wide[18] = 0x80, wide[19] = 0x00, wide[22] = 0x80, wide[23] = 0x00;
    mendCrc(wide, 8, 13);
    EXPECT_EQ(decode(wide).created, WINCODEC_ERR_BADHEADER);

    // A broken checksum on the header.
    std::vector<uint8_t> badCrc = png;
    badCrc[29] ^= 0xFF;
    EXPECT_EQ(decode(badCrc).created, WINCODEC_ERR_BADHEADER);

    // Every cut of a small file fails cleanly or decodes.
    const std::vector<uint8_t> small = WICTest::writePng(
        3, 3, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 0, 1, 0, 1, 0, 1, 0}, {{1, 2, 3, 4, 5, 6}, {7}});
    for (size_t length = 0; length < small.size(); ++length) {
        decode(std::vector<uint8_t>(small.begin(), small.begin() + length), &GUID_WICPixelFormat32bppRGBA);
    }
}

} // namespace

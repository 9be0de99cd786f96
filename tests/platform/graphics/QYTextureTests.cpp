// Texture storage on recording devices: format substitution and padding, layouts and mip counts,
// writes with their conversions and edge replication, resize, generated images, usable levels
// against the size limit, the texture-coordinate scale and what a commit uploads.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A device with a profile and one texture from its factory, released in order.
class TextureTest : public ::testing::Test {
protected:
    // Reports are cleared after the device and texture are made, so only reports from the test's
    // own calls are seen. resourceFlags go to the factory.
    void make(const QYTestGraphicsProfile& profile, uint32_t resourceFlags = 0) {
        device = QYTestGraphicsDeviceNew(profile);
        texture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, resourceFlags));
        QYReportRecorderClear();
    }
    void TearDown() override {
        KZRelease(texture);
        KZRelease(device);
    }
    // The bytes of one row of a level, width pixels of the texture's format.
    std::vector<uint8_t> row(uint32_t level, uint32_t y, uint32_t bytes) {
        // The record is null when no level exists, so callers read rows only after a successful
        // set. The 64-bit product keeps y × rowPitch from wrapping.
        const QYImageRecord* record = QYTextureGetImage(texture, level);
        const uint8_t* first = record->data + uint64_t{y} * record->rowPitch;
        return {first, first + bytes};
    }
    // Turning off non-power-of-two sizes, RGB8 and logical sizes makes images pad to powers of two
    // and RGB sources take a four-byte format.
    static QYTestGraphicsProfile limited() {
        QYTestGraphicsProfile profile;
        profile.nonPowerOfTwo = false;
        profile.rgb8 = false;
        profile.logicalTextureSize = false;
        return profile;
    }
    QYGraphicsDevice* device = nullptr;
    QYTexture* texture = nullptr;
};

// Both trailing flags are false, so byte swapping is off unless a test changes the copy.
QYImageDescription describe(QYPixelFormat format, uint32_t width, uint32_t height, uint32_t pitch) {
    return QYImageDescription{format, width, height, pitch, false, false};
}

TEST_F(TextureTest, SetImagePadsToPowersOfTwoAndScalesTextureCoordinates) {
    make(limited());
    const QYImageDescription image = describe(QYPixelFormatRGB8, 100, 30, 300);
    ASSERT_EQ(QYTextureSetImage(texture, &image, 0), 0u);
    EXPECT_EQ(QYTextureGetPixelFormat(texture), 0x20110885u);
    EXPECT_EQ(QYTextureGetWidth(texture), 100u);
    EXPECT_EQ(QYTextureGetHeight(texture), 30u);
    const QYImageRecord* base = QYTextureGetImage(texture, 0);
    ASSERT_NE(base, nullptr);
    // 100 pads to 128 and 30 to 32.
    EXPECT_EQ(base->width, 128u);
    EXPECT_EQ(base->height, 32u);
    // 512 bytes per row is 128 × 4: the RGB8 source is stored with four bytes per pixel on this
    // device.
    EXPECT_EQ(base->rowPitch, 512u);
    EXPECT_EQ(base->byteSize, 512u * 32u);
    float uv[4];
    QYTextureGetUVScale(texture, uv);
    EXPECT_FLOAT_EQ(uv[0], 0);
    EXPECT_FLOAT_EQ(uv[1], 0);
    // The scale is the logical part of the allocation: 100/128 = 0.78125 and 30/32 = 0.9375.
    EXPECT_FLOAT_EQ(uv[2], 0.78125f);
    EXPECT_FLOAT_EQ(uv[3], 0.9375f);
    QYTextureSetFlipped(texture, true);
    QYTextureGetUVScale(texture, uv);
    // Flipping swaps the t values, so t runs from 0.9375 down to 0.
    EXPECT_FLOAT_EQ(uv[1], 0.9375f);
    EXPECT_FLOAT_EQ(uv[3], 0);
    EXPECT_EQ(QYTextureGetByteSize(texture), 512u * 32u);
}

TEST_F(TextureTest, LogicalSizeDevicesScaleByTheLogicalSizeAndAlignmentWidensRows) {
    QYTestGraphicsProfile profile = limited();
    profile.logicalTextureSize = true;
    profile.nonPowerOfTwo = true;
    // A width alignment of 64 widens 100-pixel rows to 128, the next multiple of 64.
    profile.textureWidthAlignment = 64;
    make(profile);
    const QYImageDescription image = describe(QYPixelFormatRGBA8, 100, 30, 400);
    ASSERT_EQ(QYTextureSetImage(texture, &image, QYTextureStorageNoPadding), 0u);
    // Images are always padded, whatever the no-padding flag says.
    EXPECT_EQ(QYTextureGetImage(texture, 0)->width, 128u);
    // The height needs no padding on this device, so it stays 30 and t scales to 1.
    EXPECT_EQ(QYTextureGetImage(texture, 0)->height, 30u);
    float uv[4];
    QYTextureGetUVScale(texture, uv);
    EXPECT_FLOAT_EQ(uv[2], 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(uv[3], 1.0f);
}

struct Substitution {
    QYPixelFormat source;
    bool rgb8;
    bool bgra8;
    uint32_t flags;
    QYPixelFormat expected;
};

TEST_F(TextureTest, FormatSubstitutionsFollowTheDevice) {
    // BGR8 becomes RGB8 only where RGB8 is supported, otherwise RGBA8. BGRA8 is kept only where
    // the device supports it and neither ForceRGBA8 nor StoreMips is set. X8 is never changed.
    const Substitution cases[] = {
        {QYPixelFormatBGR8, true, true, 0, QYPixelFormatRGB8},
        {QYPixelFormatBGR8, false, true, 0, QYPixelFormatRGBA8},
        {QYPixelFormatRGB8, false, true, 0, QYPixelFormatRGBA8},
        {QYPixelFormatBGRA8, true, true, 0, QYPixelFormatBGRA8},
        {QYPixelFormatBGRA8, true, false, 0, QYPixelFormatRGBA8},
        {QYPixelFormatBGRA8, true, true, QYTextureStorageForceRGBA8, QYPixelFormatRGBA8},
        {QYPixelFormatBGRA8, true, true, QYTextureStorageStoreMips, QYPixelFormatRGBA8},
        {QYPixelFormatX8, false, false, 0, QYPixelFormatX8},
    };
    for (const Substitution& entry : cases) {
        QYTestGraphicsProfile profile;
        profile.rgb8 = entry.rgb8;
        profile.bgra8 = entry.bgra8;
        make(profile);
        const QYImageDescription image = describe(entry.source, 8, 8, 0);
        EXPECT_EQ(QYTextureSetImage(texture, &image, entry.flags), 0u);
        EXPECT_EQ(QYTextureGetPixelFormat(texture), entry.expected) << std::hex << entry.source;
        KZRelease(texture);
        KZRelease(device);
        texture = nullptr;
        device = nullptr;
    }
}

TEST_F(TextureTest, EmptyAndFormatlessImagesAreRefused) {
    make(QYTestGraphicsProfile{});
    const QYImageDescription none = describe(QYPixelFormatUnspecified, 4, 4, 0);
    // A missing format is refused with 1007 and no report; only the zero-sized image below
    // reports.
    EXPECT_EQ(QYTextureSetImage(texture, &none, 0), 1007u);
    const QYImageDescription empty = describe(QYPixelFormatRGBA8, 0, 7, 0);
    // A zero width gives 1107 and a level-2 report that names the size as 0x7.
    EXPECT_EQ(QYTextureSetImage(texture, &empty, 0), 1107u);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, 2u);
    EXPECT_EQ(reports[0].code, 4075u);
    EXPECT_EQ(reports[0].text, "Zero-sized image (0x7).");
    EXPECT_EQ(QYTextureGetImage(texture, 0), nullptr);
}

TEST_F(TextureTest, BGRImageOnDeviceWithoutRGB8ReadsBackInRGBAOrder) {
    make(limited());
    const std::vector<uint8_t> pixels = {10, 20, 30, 1, 2, 3};
    const QYImageDescription image = describe(QYPixelFormatBGR8, 2, 1, 6);
    ASSERT_EQ(QYTextureSetImage(texture, &image, 0), 0u);
    ASSERT_EQ(QYTextureWriteImage(texture, 0, &image, pixels.data()), 0u);
    // The source bytes 10, 20, 30 come back as 30, 20, 10 with opaque alpha 0xFF: red and blue
    // swap as each pixel widens to four bytes.
    EXPECT_EQ(row(0, 0, 8), (std::vector<uint8_t>{0x1E, 0x14, 0x0A, 0xFF, 3, 2, 1, 0xFF}));
}

TEST_F(TextureTest, WriteConversionsByFormatPair) {
    QYTestGraphicsProfile profile;
    profile.rgb8 = true;
    make(profile);
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatRGB8, 2, 1, 0), 0u);
    const std::vector<uint8_t> bgr = {1, 2, 3, 4, 5, 6};
    const QYImageDescription bgrImage = describe(QYPixelFormatBGR8, 2, 1, 6);
    ASSERT_EQ(QYTextureWriteImage(texture, 0, &bgrImage, bgr.data()), 0u);
    // BGR into RGB8 storage swaps the first and third byte of each pixel: 1, 2, 3 becomes 3, 2, 1.
    EXPECT_EQ(row(0, 0, 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));

    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 2, 1, 0), 0u);
    const std::vector<uint8_t> rgba = {9, 8, 7, 6, 5, 4, 3, 2};
    const QYImageDescription rgbaImage = describe(QYPixelFormatRGBA8, 2, 1, 8);
    ASSERT_EQ(QYTextureWriteImage(texture, 0, &rgbaImage, rgba.data()), 0u);
    // RGBA into X8 keeps the first byte of each pixel, 9 and 5.
    EXPECT_EQ(row(0, 0, 2), (std::vector<uint8_t>{9, 5}));

    // A plain copy needs room for the source's rows.
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 2, 1, 0), 0u);
    const QYImageDescription wide = describe(QYPixelFormatX8, 2, 1, 8);
    // The source rows have an 8-byte pitch, more than the 2-byte rows of the level, and the write
    // is refused with 1007.
    EXPECT_EQ(QYTextureWriteImage(texture, 0, &wide, rgba.data()), 1007u);
}

TEST_F(TextureTest, BGRAWordsAreByteSwappedBeforeRedAndBlueExchange) {
    make(QYTestGraphicsProfile{});
    const QYImageDescription image = describe(QYPixelFormatBGRA8, 1, 1, 4);
    // StoreMips turns BGRA8 into RGBA8 storage, so the write must convert.
    ASSERT_EQ(QYTextureSetImage(texture, &image, QYTextureStorageStoreMips), 0u);
    ASSERT_EQ(QYTextureGetPixelFormat(texture), QYPixelFormatRGBA8);
    const uint8_t bgra[4] = {0x10, 0x20, 0x30, 0x40};
    ASSERT_EQ(QYTextureWriteImage(texture, 0, &image, bgra), 0u);
    // 10 20 30 40 becomes 30 20 10 40: red and blue exchanged, green and alpha kept.
    EXPECT_EQ(row(0, 0, 4), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x40}));

    // Swapped words (A R G B in memory) become B G R A, then R G B A.
    QYImageDescription swapped = image;
    swapped.byteSwap = true;
    const uint8_t argb[4] = {0x40, 0x30, 0x20, 0x10};
    ASSERT_EQ(QYTextureWriteImage(texture, 0, &swapped, argb), 0u);
    EXPECT_EQ(row(0, 0, 4), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x40}));
}

TEST_F(TextureTest, WritesLargerThanTheLevelAreRefused) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatRGBA8, 4, 4, 0), 0u);
    const std::vector<uint8_t> pixels(8 * 8 * 4, 0xAB);
    const QYImageDescription tall = describe(QYPixelFormatRGBA8, 4, 8, 16);
    // A source taller or wider than the 4×4 level is refused with 1008.
    EXPECT_EQ(QYTextureWriteImage(texture, 0, &tall, pixels.data()), 1008u);
    const QYImageDescription wide = describe(QYPixelFormatRGBA8, 8, 4, 32);
    EXPECT_EQ(QYTextureWriteImage(texture, 0, &wide, pixels.data()), 1008u);
    // With exact writes, a source smaller than the level is refused as well.
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatRGBA8, 4, 4, QYTextureStorageExactWrites), 0u);
    const QYImageDescription small = describe(QYPixelFormatRGBA8, 2, 2, 8);
    EXPECT_EQ(QYTextureWriteImage(texture, 0, &small, pixels.data()), 1008u);
    const QYImageDescription none = describe(QYPixelFormatUnspecified, 2, 2, 8);
    // An unspecified source format gives 1006 here, not the 1007 SetImage returns.
    EXPECT_EQ(QYTextureWriteImage(texture, 0, &none, pixels.data()), 1006u);
}

TEST_F(TextureTest, ReplicationFillsPaddingWithTheLastColumnAndRow) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 16, 16, QYTextureStorageReplicateEdges),
              0u);
    std::vector<uint8_t> pixels(10 * 10);
    for (uint32_t y = 0; y < 10; y++)
        for (uint32_t x = 0; x < 10; x++)
            pixels[y * 10 + x] = static_cast<uint8_t>(y * 16 + x);
    const QYImageDescription image = describe(QYPixelFormatX8, 10, 10, 10);
    ASSERT_EQ(QYTextureWriteImage(texture, 0, &image, pixels.data()), 0u);
    // Padding copies column 9 and row 9: pixel (12, 14) holds 9 × 16 + 9.
    for (uint32_t y = 0; y < 16; y++) {
        const std::vector<uint8_t> line = row(0, y, 16);
        const uint32_t sourceRow = y < 10 ? y : 9;
        for (uint32_t x = 0; x < 16; x++)
            EXPECT_EQ(line[x], sourceRow * 16 + (x < 10 ? x : 9)) << x << "," << y;
    }
}

TEST_F(TextureTest, WritePixelsClampsRowsAndReplicationToTheLevel) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 4, 4,
                                        QYTextureStorageReplicateEdges | QYTextureStorageZeroFill),
              0u);
    // Eight rows of eight bytes given for a 4×4 level: four rows of four are taken.
    std::vector<uint8_t> pixels(64);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i);
    // Rows of 8 bytes, 4 taken per row: row 3 starts at source byte 24.
    ASSERT_EQ(QYTextureWritePixels(texture, 0, pixels.data(), 8, 8, 8), 0u);
    EXPECT_EQ(row(0, 3, 4), (std::vector<uint8_t>{24, 25, 26, 27}));
    // A pitch of 0 with a 2×1 size fills 0, 1. Replication then repeats column 1 across the row
    // and row 0 down the level.
    ASSERT_EQ(QYTextureWritePixels(texture, 0, pixels.data(), 2, 1, 0), 0u);
    EXPECT_EQ(row(0, 0, 4), (std::vector<uint8_t>{0, 1, 1, 1}));
    EXPECT_EQ(row(0, 3, 4), (std::vector<uint8_t>{0, 1, 1, 1}));
    // A zero size replicates nothing.
    ASSERT_EQ(QYTextureWritePixels(texture, 0, pixels.data() + 16, 0, 0, 0), 0u);
    EXPECT_EQ(row(0, 0, 4), (std::vector<uint8_t>{0, 1, 1, 1}));
    // Without stored mips there is no level 1, so the write gives 1006.
    EXPECT_EQ(QYTextureWritePixels(texture, 1, pixels.data(), 4, 4, 0), 1006u);
}

TEST_F(TextureTest, StoredMipLevelsHalveAndMissingLevelsAreRefused) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatRGBA8, 256, 64, QYTextureStorageStoreMips), 0u);
    // Halving stops when the shorter side reaches 1: 256×64, 128×32, 64×16, 32×8, 16×4, 8×2, 4×1,
    // seven levels.
    EXPECT_EQ(QYTextureGetMipLevelCount(texture), 7u);
    const QYImageRecord* level1 = QYTextureGetImage(texture, 1);
    ASSERT_NE(level1, nullptr);
    EXPECT_EQ(level1->width, 128u);
    EXPECT_EQ(level1->height, 32u);
    EXPECT_EQ(level1->rowPitch, 512u);
    // Level data starts on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(level1->data) % 16, 0u);
    EXPECT_EQ(QYTextureGetImage(texture, 7), nullptr);
    // The texture's byte size is the base level's 65536 bytes plus each stored level's byte size.
    uint64_t expected = 256 * 64 * 4;
    for (uint32_t level = 1; level <= 6; level++)
        expected += QYTextureGetImage(texture, level)->byteSize;
    EXPECT_EQ(QYTextureGetByteSize(texture), expected);

    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatRGBA8, 4, 4, QYTextureStorageStoreMips), 0u);
    // 4×4 gives three levels (4, 2, 1), so level 2 accepts a 1×1 write and level 3 does not exist.
    EXPECT_EQ(QYTextureGetMipLevelCount(texture), 3u);
    const QYImageDescription image = describe(QYPixelFormatRGBA8, 1, 1, 4);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_EQ(QYTextureWriteImage(texture, 2, &image, pixel), 0u);
    EXPECT_EQ(QYTextureWriteImage(texture, 3, &image, pixel), 1006u);
}

TEST_F(TextureTest, SameStorageFormatKeepsPixelsAndBadArgumentsAreRefused) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 4, 4, 0), 0u);
    const uint8_t* data = QYTextureGetImage(texture, 0)->data;
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 4, 4, 0), 0u);
    // Setting the same format and size again keeps the same pixel buffer instead of reallocating
    // it.
    EXPECT_EQ(QYTextureGetImage(texture, 0)->data, data);
    // A second argument of 3, or a zero format, gives 1005. Pairing 1 with six in the sixth
    // argument, or 2 with one, gives 1006.
    EXPECT_EQ(QYTextureSetStorageFormat(texture, 3, QYPixelFormatX8, 4, 4, 1, 0), 1005u);
    EXPECT_EQ(QYTextureSetStorageFormat(texture, 1, QYPixelFormatX8, 4, 4, 6, 0), 1006u);
    EXPECT_EQ(QYTextureSetStorageFormat(texture, 2, QYPixelFormatX8, 4, 4, 1, 0), 1006u);
    EXPECT_EQ(QYTextureSetStorageFormat(texture, 1, 0, 4, 4, 1, 0), 1005u);
    ASSERT_EQ(QYTextureSetCubeFormatAndSize(texture, QYPixelFormatRGBA8, 8, 8, 0), 0u);
    // Six faces of 8 × 8 × 4 bytes give 1536.
    EXPECT_EQ(QYTextureGetByteSize(texture), 6u * 8 * 8 * 4);
}

TEST_F(TextureTest, ResizeKeepsTheOldPixelsAndReplicatesFromTheOldSize) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 2, 2, QYTextureStorageReplicateEdges), 0u);
    const uint8_t pixels[4] = {1, 2, 3, 4};
    ASSERT_EQ(QYTextureWritePixels(texture, 0, pixels, 2, 2, 2), 0u);
    // Old pixels stay in place; the new columns copy old column 1 and the new row copies old row
    // 1.
    ASSERT_EQ(QYTextureResize(texture, 4, 3), 0u);
    EXPECT_EQ(QYTextureGetWidth(texture), 4u);
    EXPECT_EQ(row(0, 0, 4), (std::vector<uint8_t>{1, 2, 2, 2}));
    EXPECT_EQ(row(0, 1, 4), (std::vector<uint8_t>{3, 4, 4, 4}));
    EXPECT_EQ(row(0, 2, 4), (std::vector<uint8_t>{3, 4, 4, 4}));
}

TEST_F(TextureTest, SolidColorUsesRGB8WhereSupportedAndOpaque) {
    for (const bool rgb8 : {true, false}) {
        QYTestGraphicsProfile profile;
        profile.rgb8 = rgb8;
        make(profile);
        // A 1×1 colour still fills a 4×4 texture. 0.5 becomes 0x7F, so 127.5 rounds down.
        ASSERT_EQ(QYTextureSetSolidColor(texture, 1.0f, 0.5f, 0.0f, 1.0f), 0u);
        EXPECT_EQ(QYTextureGetWidth(texture), 4u);
        EXPECT_EQ(QYTextureGetHeight(texture), 4u);
        if (rgb8) {
            EXPECT_EQ(QYTextureGetPixelFormat(texture), QYPixelFormatRGB8);
            EXPECT_EQ(row(0, 3, 12),
                      (std::vector<uint8_t>{0xFF, 0x7F, 0, 0xFF, 0x7F, 0, 0xFF, 0x7F, 0, 0xFF, 0x7F, 0}));
        } else {
            EXPECT_EQ(QYTextureGetPixelFormat(texture), QYPixelFormatRGBA8);
            EXPECT_EQ(row(0, 3, 8), (std::vector<uint8_t>{0xFF, 0x7F, 0, 0xFF, 0xFF, 0x7F, 0, 0xFF}));
        }
        KZRelease(texture);
        KZRelease(device);
        texture = nullptr;
        device = nullptr;
    }
    QYTestGraphicsProfile profile;
    profile.rgb8 = true;
    make(profile);
    ASSERT_EQ(QYTextureSetSolidColor(texture, 0.0f, 0.0f, 1.0f, 0.5f), 0u);
    // Alpha below 1 makes the texture RGBA8 even where RGB8 is available.
    EXPECT_EQ(QYTextureGetPixelFormat(texture), QYPixelFormatRGBA8);
    EXPECT_EQ(row(0, 0, 4), (std::vector<uint8_t>{0, 0, 0xFF, 0x7F}));
    // Channels that are not numbers, or far beyond 1, give defined bytes.
    ASSERT_EQ(QYTextureSetSolidColor(texture, std::nanf(""), 1e30f, -1e30f, 0.5f), 0u);
    EXPECT_EQ(row(0, 0, 4), (std::vector<uint8_t>{0, 0, 0, 0x7F}));
}

TEST_F(TextureTest, CheckerboardAlternatesFourPixelTiles) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(QYTextureSetCheckerboard(texture), 0u);
    // 16×16 RGBA8 is 1024 bytes, the size the drop test uploads.
    EXPECT_EQ(QYTextureGetPixelFormat(texture), QYPixelFormatRGBA8);
    EXPECT_EQ(QYTextureGetWidth(texture), 16u);
    const std::vector<uint8_t> top = row(0, 0, 64);
    const std::vector<uint8_t> fifth = row(0, 4, 64);
    // Pixel 0 has the first tile colour and pixel 4 (byte 16) the second; on row 4 the tiles swap,
    // so pixel 4 has the first again.
    EXPECT_EQ(std::vector<uint8_t>(top.begin(), top.begin() + 4),
              (std::vector<uint8_t>{0xFF, 0, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(top.begin() + 16, top.begin() + 20),
              (std::vector<uint8_t>{0xCF, 0, 0xCF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(fifth.begin() + 16, fifth.begin() + 20),
              (std::vector<uint8_t>{0xFF, 0, 0xFF, 0xFF}));
}

TEST_F(TextureTest, UsableLevelsSkipThoseAboveTheSizeLimit) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatRGBA8, 64, 64, QYTextureStorageStoreMips), 0u);
    uint32_t first = 9;
    uint32_t count = 0;
    QYTextureGetUsableMipLevels(texture, &first, &count);
    EXPECT_EQ(first, 0u);
    // 64×64 with stored mips gives levels 64 down to 1, seven in all.
    EXPECT_EQ(count, 7u);
    device->textureSizeLimit = 16;
    QYTextureGetUsableMipLevels(texture, &first, &count);
    // With a limit of 16 the 64 and 32 levels are skipped, leaving first 2 and five levels.
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(count, 5u);
    // Levels the back end generates are never skipped.
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatRGBA8, 64, 64, QYTextureStorageGenerateMips),
              0u);
    QYTextureGetUsableMipLevels(texture, &first, &count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 7u);
    // Generated levels count as usable even though only one level is stored.
    EXPECT_EQ(QYTextureGetMipLevelCount(texture), 1u);
}

TEST_F(TextureTest, CommitUploadsUsableLevelsAndConsumesDirtyFlags) {
    make(QYTestGraphicsProfile{});
    // Changes between lock and unlock are uploaded when the unlock commits them.
    QYGraphicsResourceLockForWriting(&texture->base);
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 4, 4, QYTextureStorageStoreMips), 0u);
    const QYTextureMap map = QYTextureMapImage(texture, 0);
    ASSERT_NE(map.data, nullptr);
    for (uint32_t i = 0; i < 16; i++)
        map.data[i] = static_cast<uint8_t>(i);
    // The limit is set before unlocking, so the commit already skips level 0.
    device->textureSizeLimit = 2;
    QYGraphicsResourceUnlock(&texture->base);
    const QYTestTextureUpload upload = QYTestGraphicsTextureGetUpload(texture);
    // The 4×4 X8 chain is 4, 2, 1. Skipping level 0 leaves level 1 (2×2, 4 bytes) and level 2 (1
    // byte).
    EXPECT_EQ(upload.firstLevel, 1u);
    ASSERT_EQ(upload.levels.size(), 2u);
    EXPECT_EQ(upload.levels[0].size(), 4u);
    EXPECT_EQ(upload.levels[1].size(), 1u);
    EXPECT_TRUE(upload.layoutChanged);
    EXPECT_TRUE(upload.pixelsChanged);
    // The commit clears all three change flags on the texture after handing them to the upload.
    EXPECT_FALSE(texture->layoutChanged);
    EXPECT_FALSE(texture->pixelsChanged);
    EXPECT_FALSE(texture->samplerChanged);
    // Without a disk cache and without the drop flag the pixels stay.
    EXPECT_NE(texture->storage, nullptr);
}

TEST_F(TextureTest, DroppingTextureFreesItsPixelsAfterUpload) {
    // The drop flag is given at creation, so this texture frees its pixels once they are uploaded.
    make(QYTestGraphicsProfile{}, QYGraphicsResourceDropCPUData);
    QYGraphicsResourceLockForWriting(&texture->base);
    ASSERT_EQ(QYTextureSetCheckerboard(texture), 0u);
    QYGraphicsResourceUnlock(&texture->base);
    const QYTestTextureUpload upload = QYTestGraphicsTextureGetUpload(texture);
    ASSERT_EQ(upload.levels.size(), 1u);
    EXPECT_EQ(upload.levels[0].size(), 1024u);
    EXPECT_EQ(upload.levels[0][16], 0xCF);
    EXPECT_EQ(texture->storage, nullptr);
    // The resource still counts its 1024 bytes after the pixels are freed.
    EXPECT_EQ(QYGraphicsResourceGetSize(&texture->base), 1024u);
}

QYCompressedImageDescription compressed(QYPixelFormat format, uint32_t levels, uint32_t width,
                                        uint32_t height) {
    // The first and last fields are both 1 here; the cube case later uses 2 and 6.
    return QYCompressedImageDescription{1, format, levels, width, height, 1};
}

TEST_F(TextureTest, CompressedDataFillsWholeBlocksPerLevel) {
    make(QYTestGraphicsProfile{});
    const QYCompressedImageDescription image = compressed(QYPixelFormatBC1_UNORM, 2, 30, 30);
    ASSERT_EQ(QYTextureSetCompressedImage(texture, &image, QYTextureStorageGenerateMips), 0u);
    EXPECT_EQ(QYTextureGetMipLevelCount(texture), 2u);
    // The generate flag is turned into storing the levels, since compressed levels come with the
    // data.
    EXPECT_EQ(texture->flags, QYTextureStorageStoreMips);
    std::vector<uint8_t> data(512 + 128);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 7);
    // The level data begins at offsets 0 and 512 of the buffer.
    const QYCompressedLevel levels[2] = {{0, 8, 8}, {512, 4, 4}};
    ASSERT_EQ(QYTextureSetCompressedData(texture, data.data(), data.size(), levels, 2), 0u);
    const QYImageRecord* base = QYTextureGetImage(texture, 0);
    ASSERT_NE(base, nullptr);
    // 30 pixels take 32 in whole blocks, while the logical width stays 30. Level 1 is 15 pixels
    // wide, allocated 16, 128 bytes.
    EXPECT_EQ(base->width, 32u);
    EXPECT_EQ(base->height, 32u);
    EXPECT_EQ(base->logicalWidth, 30u);
    EXPECT_EQ(base->rowPitch, 64u);
    EXPECT_EQ(base->byteSize, 512u);
    EXPECT_EQ(base->data[5], data[5]);
    const QYImageRecord* level1 = QYTextureGetImage(texture, 1);
    ASSERT_NE(level1, nullptr);
    EXPECT_EQ(level1->width, 16u);
    EXPECT_EQ(level1->logicalWidth, 15u);
    EXPECT_EQ(level1->byteSize, 128u);
    EXPECT_EQ(level1->data[0], data[512]);
    // 640 is both levels, 512 + 128.
    EXPECT_EQ(QYTextureGetByteSize(texture), 640u);
    // A level past the end of the data, or a table shorter than the levels, is refused.
    const QYCompressedLevel beyond[2] = {{0, 8, 8}, {513, 4, 4}};
    // Offset 513 plus 128 bytes runs one byte past the 640 given.
    EXPECT_EQ(QYTextureSetCompressedData(texture, data.data(), data.size(), beyond, 2), 1006u);
    EXPECT_EQ(QYTextureSetCompressedData(texture, data.data(), data.size(), levels, 1), 1006u);
    // A refused data set also frees the storage.
    EXPECT_EQ(texture->storage, nullptr);
    // Every layer of a level must be in the data: one layer's bytes do not make a six-layer level.
    const QYCompressedImageDescription cube{2, QYPixelFormatBC1_UNORM, 1, 32, 32, 6};
    ASSERT_EQ(QYTextureSetCompressedImage(texture, &cube, 0), 0u);
    // 640 bytes cannot hold six layers of 512; 3072 bytes can.
    EXPECT_EQ(QYTextureSetCompressedData(texture, data.data(), data.size(), levels, 1), 1006u);
    std::vector<uint8_t> layers(6 * 512);
    EXPECT_EQ(QYTextureSetCompressedData(texture, layers.data(), layers.size(), levels, 1), 0u);
    // A new compressed image keeps nothing of the previous one's layout until its data comes.
    ASSERT_EQ(QYTextureSetCompressedImage(texture, &image, 0), 0u);
    const QYImageRecord* fresh = QYTextureGetImage(texture, 0);
    // The new layout may have no image yet; if it has one, the image holds no bytes.
    if (fresh != nullptr) {
        EXPECT_EQ(fresh->byteSize, 0u);
    }
}

struct CompressedRefusal {
    QYCompressedImageDescription image;
    bool bc;
    uint32_t status;
    uint32_t level;
    uint32_t code;
    const char* text;
};

TEST_F(TextureTest, CompressedImagesAreRefusedWithTheirReports) {
    const CompressedRefusal cases[] = {
        {compressed(QYPixelFormatRGBA8, 1, 4, 4), true, 1006, 2, 1006,
         "Compressed image with non-compressed pixel type RGBA8."},
        {compressed(QYPixelFormatBC3_UNORM, 1, 4, 4), false, 1007, 2, 4072,
         "S3TC is not supported by this device."},
        {compressed(QYPixelFormatASTC_4x4, 1, 4, 4), true, 1007, 2, 4071,
         "ASTC is not supported by this device."},
        {compressed(QYPixelFormatBC1_UNORM, 1, 0, 4), true, 1107, 2, 4075,
         "Zero-sized compressed image (0x4)."},
        {compressed(QYPixelFormatBC1_UNORM, 0, 4, 4), true, 1107, 2, 4076,
         "Zero mipmap levels in compressed image."},
    };
    for (const CompressedRefusal& entry : cases) {
        QYTestGraphicsProfile profile;
        profile.bc = entry.bc;
        make(profile);
        EXPECT_EQ(QYTextureSetCompressedImage(texture, &entry.image, 0), entry.status) << entry.text;
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        ASSERT_EQ(reports.size(), 1u) << entry.text;
        EXPECT_EQ(reports[0].level, entry.level);
        EXPECT_EQ(reports[0].code, entry.code);
        EXPECT_EQ(reports[0].text, entry.text);
        KZRelease(texture);
        KZRelease(device);
        texture = nullptr;
        device = nullptr;
    }
}

TEST_F(TextureTest, FlipSwapsRowsOfEveryStoredLevel) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 2, 4, QYTextureStorageStoreMips), 0u);
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Rows 1 2, 3 4, 5 6, 7 8; after the flip, row 0 is 7 8 and row 3 is 1 2.
    ASSERT_EQ(QYTextureWritePixels(texture, 0, pixels, 2, 4, 2), 0u);
    const uint8_t small[2] = {9, 10};
    ASSERT_EQ(QYTextureWritePixels(texture, 1, small, 1, 2, 1), 0u);
    QYTextureFlipVertically(texture);
    EXPECT_EQ(row(0, 0, 2), (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(row(0, 3, 2), (std::vector<uint8_t>{1, 2}));
    // Level 1 is flipped too: its rows 9 and 10 swap.
    EXPECT_EQ(row(1, 0, 1), (std::vector<uint8_t>{10}));

    const QYCompressedImageDescription image = compressed(QYPixelFormatBC1_UNORM, 1, 4, 4);
    ASSERT_EQ(QYTextureSetCompressedImage(texture, &image, 0), 0u);
    std::vector<uint8_t> block(8, 0x5A);
    const QYCompressedLevel level{0, 1, 1};
    ASSERT_EQ(QYTextureSetCompressedData(texture, block.data(), block.size(), &level, 1), 0u);
    // Reports from setting the compressed image are cleared, so the single report checked comes
    // from the flip.
    QYReportRecorderClear();
    QYTextureFlipVertically(texture);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 4074u);
}

KZNumber* textureFloats(std::vector<float> values) {
    // Wraps the floats in a number whose encoding gives the float type and the count.
    return KZNumberInit(KZAlloc(KZNumberClass(), 0), values.data(),
                        KZEncode(KZEncodingTypeFloat, static_cast<uint32_t>(values.size())));
}

TEST_F(TextureTest, SubimagesAreConvertedToTextureCoordinatesAndBadEntriesSkipped) {
    QYTestGraphicsProfile profile;
    profile.nonPowerOfTwo = false;
    make(profile);
    // Without non-power-of-two support, 100×50 is stored as 128×64.
    const QYImageDescription image = describe(QYPixelFormatRGBA8, 100, 50, 400);
    ASSERT_EQ(QYTextureSetImage(texture, &image, 0), 0u);
    KZString* plain = KZStringGetConstantString("plain", true);
    KZString* framed = KZStringGetConstantString("framed", true);
    KZString* broken = KZStringGetConstantString("broken", true);
    void* source = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    // plain has four numbers, framed eight and broken six; only four or eight are accepted.
    KZNumber* values[3] = {textureFloats({32, 16, 64, 32}), textureFloats({0, 0, 64, 32, 16, 8, 32, 16}),
                           textureFloats({1, 2, 3, 4, 5, 6})};
    KZDictionarySetObject(source, plain, values[0]);
    KZDictionarySetObject(source, framed, values[1]);
    KZDictionarySetObject(source, broken, values[2]);
    QYTextureSetSubimages(texture, source, true);
    for (KZNumber* value : values)
        KZRelease(value);
    KZRelease(source);

    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 1006u);
    EXPECT_EQ(reports[0].text, "Incorrect number of texture subimage fields (received 6, expected 4 or 8)");
    // The broken entry is reported and skipped, leaving two.
    EXPECT_EQ(KZDictionaryGetCount(QYTextureGetSubimages(texture)), 2);

    // Allocated 128×64, logical 100×50: the UV-scale rectangle is (0, 0, 0.78125, 0.78125).
    float rect[4];
    ASSERT_TRUE(QYTextureGetSubimageRect(texture, plain, rect));
    // plain's numbers give unit fractions 0.25 and 0.75 on each axis, scaled by 0.78125.
    EXPECT_FLOAT_EQ(rect[0], 0.78125f * 0.25f);
    EXPECT_FLOAT_EQ(rect[1], 0.78125f * 0.25f);
    EXPECT_FLOAT_EQ(rect[2], 0.78125f * 0.75f);
    EXPECT_FLOAT_EQ(rect[3], 0.78125f * 0.75f);
    EXPECT_FALSE(QYTextureGetSubimageRect(texture, broken, rect));
    ASSERT_TRUE(QYTextureGetSubimageExtraRect(texture, framed, rect));
    // framed's extra rect is its last four numbers divided by its 64×32 frame: 16/64, 8/32, 32/64,
    // 16/32, without the texture's scale.
    EXPECT_FLOAT_EQ(rect[0], 0.25f);
    EXPECT_FLOAT_EQ(rect[1], 0.25f);
    EXPECT_FLOAT_EQ(rect[2], 0.5f);
    EXPECT_FLOAT_EQ(rect[3], 0.5f);
    // A four-number entry has no extra rect.
    EXPECT_FALSE(QYTextureGetSubimageExtraRect(texture, plain, rect));

    // Flipped: t is mirrored inside the unit square, then mapped into (0, t1, s1, 0).
    QYTextureSetFlipped(texture, true);
    ASSERT_TRUE(QYTextureGetSubimageRect(texture, framed, rect));
    EXPECT_FLOAT_EQ(rect[1], 0.78125f - 0.78125f * 0.5f);
    EXPECT_FLOAT_EQ(rect[3], 0.78125f - 0.78125f * 1.0f);
    Matrix4 transform;
    // With a null name the transform uses the texture's own scale, so m[0] is the s scale 0.78125.
    ASSERT_TRUE(QYTextureGetSubimageUVTransform(texture, nullptr, &transform));
    EXPECT_FLOAT_EQ(transform.m[0], 0.78125f);
}

TEST_F(TextureTest, SizesInPointsAndPixelCopies) {
    make(QYTestGraphicsProfile{});
    QYTextureSetScale(texture, 2.0f);
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 6, 4, 0), 0u);
    float size[2];
    QYTextureGetSize(texture, size);
    // At scale 2, 6×4 pixels are 3×2 points.
    EXPECT_FLOAT_EQ(size[0], 3);
    EXPECT_FLOAT_EQ(size[1], 2);
    QYTextureSetScale(texture, 0);
    // A zero scale falls back to the device's default.
    EXPECT_FLOAT_EQ(QYTextureGetScale(texture), QYGraphicsDeviceGetDefaultScale(device));
    EXPECT_EQ(QYTextureCopyPixelData(texture), nullptr);
    ASSERT_NE(QYTextureGetImage(texture, 0), nullptr);
    KZData* copy = QYTextureCopyPixelData(texture);
    ASSERT_NE(copy, nullptr);
    // A 6×4 X8 level copies as 24 bytes.
    EXPECT_EQ(KZDataGetLength(copy), 24);
    texture->samplerChanged = false;
    // Changing the LOD range marks the sampler as changed.
    QYTextureSetLODRange(texture, 1, 2, 0.5f);
    EXPECT_TRUE(texture->samplerChanged);
    QYTextureSetSamplerMode(texture, 0x1234F);
    // Only the low bits of the mode are kept: 0x1234F reads back as 0x234F.
    EXPECT_EQ(QYTextureGetSamplerMode(texture), 0x234Fu);
}

TEST(TextureNull, GettersAnswerTheirDefaults) {
    float uv[4];
    // A null texture gives a full unit UV scale and unit storage size, no mip levels, scale 1 and
    // not flipped.
    QYTextureGetUVScale(nullptr, uv);
    EXPECT_FLOAT_EQ(uv[2], 1);
    EXPECT_FLOAT_EQ(uv[3], 1);
    float size[2];
    QYTextureGetStorageSize(nullptr, size);
    EXPECT_FLOAT_EQ(size[0], 1);
    EXPECT_EQ(QYTextureGetPixelFormat(nullptr), 0x110000u);
    EXPECT_EQ(QYTextureGetMipLevelCount(nullptr), 0u);
    EXPECT_FLOAT_EQ(QYTextureGetScale(nullptr), 1);
    EXPECT_FALSE(QYTextureIsFlipped(nullptr));
}

} // namespace

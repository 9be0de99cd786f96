// KTX image files into textures on recording devices: identifiers, headers in either byte order,
// the internal-format table, the layouts that are refused, and damaged level data that must be
// refused before the texture copies it.
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYTextureImageData.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The header fields of a KTX 1 file and its levels; each level's bytes count up from its index.
struct KTXFile {
    // The defaults describe a 30×30 file with one face and one 512-byte level, which loads without
    // error on the default device.
    uint32_t glInternalFormat = 0x83F0;
    uint32_t width = 30;
    uint32_t height = 30;
    uint32_t depth = 0;
    uint32_t arrayElements = 0;
    uint32_t faces = 1;
    uint32_t levelCount = 1;
    uint32_t keyValueBytes = 0;
    // levelSizes decides which levels are written, independent of levelCount, so the tests can
    // build files whose header disagrees with their data.
    std::vector<uint32_t> levelSizes{512};
    bool bigEndian = false;

    // The layout is 12 identifier bytes, 13 header words (52 bytes), keyValueBytes bytes of 0xEE,
    // then for each level a 4-byte size, its bytes and zero padding to a multiple of 4. Level data
    // therefore starts at byte 64 + keyValueBytes + 4.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out{0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
        const uint32_t header[13] = {
            0x04030201, 0x1401,        1,     0x1908,     glInternalFormat, 0x1908, width, height,
            depth,      arrayElements, faces, levelCount, keyValueBytes};
        // Every header word goes through put, so with bigEndian set each word's bytes are
        // reversed.
        for (uint32_t word : header)
            put(out, word);
        out.resize(out.size() + keyValueBytes, 0xEE);
        for (size_t level = 0; level < levelSizes.size(); level++) {
            put(out, levelSizes[level]);
            for (uint32_t i = 0; i < levelSizes[level]; i++)
                out.push_back(static_cast<uint8_t>(level * 31 + i));
            // A 17-byte level gets 3 padding bytes, taking 20, the span the mips test steps over.
            while (out.size() % 4 != 0)
                out.push_back(0);
        }
        return out;
    }

    // Little-endian uses shifts 0, 8, 16, 24 and big-endian 24, 16, 8, 0, so 0x1401 becomes 01 14
    // 00 00 or 00 00 14 01.
    void put(std::vector<uint8_t>& out, uint32_t word) const {
        for (int i = 0; i < 4; i++) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
};

class TextureKTXTest : public ::testing::Test {
protected:
    // Reports are cleared after the device and texture are made, so only reports from loading are
    // seen.
    void make(const QYTestGraphicsProfile& profile) {
        device = QYTestGraphicsDeviceNew(profile);
        texture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, 0));
        QYReportRecorderClear();
    }
    // Tests that loop release both objects themselves and null the pointers, so TearDown is not
    // handed released objects.
    void TearDown() override {
        KZRelease(texture);
        KZRelease(device);
    }
    // Status 0 is success. The data object is released as soon as the call returns.
    uint32_t load(const std::vector<uint8_t>& bytes, uint32_t flags = 0) {
        KZData* data =
            KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size()));
        const uint32_t status = QYTextureSetFromImageData(texture, data, flags);
        KZRelease(data);
        return status;
    }
    QYGraphicsDevice* device = nullptr;
    QYTexture* texture = nullptr;
};

TEST_F(TextureKTXTest, BC1FileInEitherByteOrderFillsWholeBlocks) {
    for (bool bigEndian : {false, true}) {
        make(QYTestGraphicsProfile{});
        KTXFile file;
        file.bigEndian = bigEndian;
        const std::vector<uint8_t> bytes = file.bytes();
        ASSERT_EQ(load(bytes), 0u) << bigEndian;
        EXPECT_TRUE(QYReportRecorderGetReports().empty());
        // The stored format is the same whichever byte order the file used.
        EXPECT_EQ(texture->pixelFormat, 0x08441610u);
        EXPECT_EQ(texture->width, 30u);
        EXPECT_EQ(texture->height, 30u);
        const QYImageRecord* base = QYTextureGetImage(texture, 0);
        ASSERT_NE(base, nullptr);
        // 30 pixels round up to 32, eight whole 4-pixel blocks per row. 64 bytes per row is 8
        // bytes per block, and 8 block rows of 64 bytes give 512.
        EXPECT_EQ(base->width, 32u);
        EXPECT_EQ(base->height, 32u);
        EXPECT_EQ(base->rowPitch, 64u);
        EXPECT_EQ(base->byteSize, 512u);
        // The level bytes start at 68: 12 identifier bytes, 52 header bytes, no key-value data and
        // the 4-byte size field.
        EXPECT_EQ(std::vector<uint8_t>(base->data, base->data + 512),
                  std::vector<uint8_t>(bytes.begin() + 68, bytes.begin() + 68 + 512));
        KZRelease(texture);
        KZRelease(device);
        texture = nullptr;
        device = nullptr;
    }
}

// A compressed level is rows of blocks: its pixel copy is the level's bytes, and the operations
// that step pixel rows (writes, pixel writes, resize) refuse it instead of running past it.
TEST_F(TextureKTXTest, ACompressedTextureCopiesItsBlocksAndRefusesPixelRowOperations) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(load(KTXFile{}.bytes()), 0u);
    KZData* copy = QYTextureCopyPixelData(texture);
    ASSERT_NE(copy, nullptr);
    // The copy is the 512 stored bytes, not a 32×32×4 pixel buffer.
    EXPECT_EQ(KZDataGetLength(copy), 512);
    std::vector<uint8_t> pixels(32 * 32 * 4);
    const QYImageDescription rgba{QYPixelFormatRGBA8, 32, 32, 128, false, false};
    EXPECT_EQ(QYTextureWriteImage(texture, 0, &rgba, pixels.data()), 1007u);
    EXPECT_EQ(QYTextureWritePixels(texture, 0, pixels.data(), 32, 32, 128), 1007u);
    EXPECT_EQ(QYTextureResize(texture, 64, 64), 1007u);
    // The refused resize leaves the width at the file's 30.
    EXPECT_EQ(texture->width, 30u);
}

TEST_F(TextureKTXTest, LevelsAreWalkedWithPaddingAfterKeyValueData) {
    QYTestGraphicsProfile profile;
    profile.astc = true;
    make(profile);
    // ASTC 5x4 (0x93B1): 9×9 pixels are 2×3 blocks of 16 bytes, then 4×4 is 1×1, then 2×2.
    KTXFile file;
    file.glInternalFormat = 0x93B1;
    file.width = 9;
    file.height = 9;
    file.levelCount = 3;
    file.keyValueBytes = 8;
    file.levelSizes = {96, 17, 16};
    const std::vector<uint8_t> bytes = file.bytes();
    // Even with the generate flag, the three levels in the file are stored.
    ASSERT_EQ(load(bytes, QYTextureStorageGenerateMips), 0u);
    EXPECT_EQ(texture->pixelFormat, QYPixelFormatASTC_5x4);
    EXPECT_EQ(QYTextureGetMipLevelCount(texture), 3u);
    const QYImageRecord* level1 = QYTextureGetImage(texture, 1);
    ASSERT_NE(level1, nullptr);
    // Level 1 starts after the header, the key-value data, level 0 and the two size fields.
    EXPECT_EQ(level1->data[0], bytes[64 + 8 + 4 + 96 + 4]);
    const QYImageRecord* level2 = QYTextureGetImage(texture, 2);
    ASSERT_NE(level2, nullptr);
    // Level 2 is at 64 + 8 + 4 + 96 + 4 + 20 + 4: level 1's 17 bytes take 20 with padding.
    EXPECT_EQ(level2->data[0], bytes[64 + 8 + 4 + 96 + 4 + 20 + 4]);
    EXPECT_EQ(level2->data[0], 62u);
}

TEST_F(TextureKTXTest, InternalFormatsMapToBlockFormats) {
    const struct {
        uint32_t glInternalFormat;
        QYPixelFormat format;
    } cases[] = {
        {0x83F1, QYPixelFormatBC1_UNORM},       {0x8C4D, QYPixelFormatBC1_SRGB},
        {0x83F2, QYPixelFormatBC2_UNORM},       {0x8C4F, QYPixelFormatBC3_SRGB},
        {0x8DBC, QYPixelFormatBC4_SNORM},       {0x8E8F, QYPixelFormatBC6H_UFLOAT},
        {0x8E8D, QYPixelFormatBC7_sRGB},        {0x93B0, QYPixelFormatASTC_4x4},
        {0x93BD, QYPixelFormatASTC_12x12},      {0x93D0, QYPixelFormatASTC_4x4_sRGB},
        {0x93DD, QYPixelFormatASTC_12x12_sRGB},
    };
    // Each format gets its own device with ASTC support and a 4×4 file with one 16-byte level.
    for (const auto& entry : cases) {
        QYTestGraphicsProfile profile;
        profile.astc = true;
        make(profile);
        KTXFile file;
        file.glInternalFormat = entry.glInternalFormat;
        file.width = 4;
        file.height = 4;
        file.levelSizes = {16};
        EXPECT_EQ(load(file.bytes()), 0u) << std::hex << entry.glInternalFormat;
        EXPECT_EQ(texture->pixelFormat, entry.format) << std::hex << entry.glInternalFormat;
        KZRelease(texture);
        KZRelease(device);
        texture = nullptr;
        device = nullptr;
    }
}

struct Refusal {
    const char* name;
    std::vector<uint8_t> bytes;
    bool bc;
    uint32_t status;
    // Level 0 means the case expects no report at all; code and text are then unused.
    uint32_t level; // 0: no report
    uint32_t code;
    const char* text;
};

// A captureless lambda converts to this function pointer. The change is applied to a default file,
// so each case differs from the working file only where it says.
KTXFile with(void (*change)(KTXFile&)) {
    KTXFile file;
    change(file);
    return file;
}

// A file whose key-value length names more bytes than it holds.
std::vector<uint8_t> keyValueLength(uint32_t length) {
    std::vector<uint8_t> bytes = KTXFile{}.bytes();
    for (int i = 0; i < 4; i++)
        bytes[60 + i] = static_cast<uint8_t>(length >> 8 * i);
    return bytes;
}

TEST_F(TextureKTXTest, DamagedAndUnsupportedFilesAreRefusedWithTheirReports) {
    std::vector<uint8_t> ktx2{0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> shortHeader = KTXFile{}.bytes();
    // 40 bytes is the identifier and the first seven header words, too short for the full 64-byte
    // header.
    shortHeader.resize(40);
    std::vector<uint8_t> truncated = KTXFile{}.bytes();
    // The default level has 512 bytes and needs no padding, so dropping one byte cuts into the
    // level data itself.
    truncated.resize(truncated.size() - 1);
    const Refusal cases[] = {
        {"eleven bytes", std::vector<uint8_t>(11, 0xAB), true, 1006, 3, 4131, "Data is not a KTX file."},
        {"empty", {}, true, 1006, 3, 4131, "Data is not a KTX file."},
        {"version 2", ktx2, true, 1008, 0, 0, ""},
        {"short header", shortHeader, true, 1006, 3, 4130, "Invalid KTX file header."},
        {"uncompressed", with([](KTXFile& f) { f.glInternalFormat = 0x8058; }).bytes(), true, 1007, 3, 4132,
         "KTX OpenGL pixel format 0x8058 is not supported."},
        {"cube", with([](KTXFile& f) { f.faces = 6; }).bytes(), true, 1008, 3, 1008,
         "KTX Cube maps are not implemented."},
        {"array", with([](KTXFile& f) {
                      f.arrayElements = 2;
                      f.faces = 6;
                  }).bytes(),
         true, 1008, 3, 1008, "KTX Texture arrays are not implemented."},
        {"3D", with([](KTXFile& f) { f.depth = 4; }).bytes(), true, 1008, 3, 1008,
         "KTX 3D textures are not implemented."},
        {"no levels", with([](KTXFile& f) { f.levelCount = 0; }).bytes(), true, 1107, 2, 4076,
         "Zero mipmap levels in compressed image."},
        {"no BC", KTXFile{}.bytes(), false, 1007, 2, 4072, "S3TC is not supported by this device."},
        {"level past the end", truncated, true, 1006, 0, 0, ""},
        {"second level missing", with([](KTXFile& f) { f.levelCount = 2; }).bytes(), true, 1006, 0, 0, ""},
        {"level smaller than its blocks", with([](KTXFile& f) {
                                              f.levelCount = 2;
                                              // Level 0 needs 512 bytes for 30×30 in whole blocks,
                                              // so 504 falls short.
                                              f.levelSizes = {504, 128};
                                          }).bytes(),
         true, 1006, 0, 0, ""},
        {"seventeen levels", with([](KTXFile& f) {
                                 f.width = f.height = 1u << 17;
                                 f.levelCount = 17;
                                 f.levelSizes.assign(17, 8);
                             }).bytes(),
         true, 1006, 0, 0, ""},
        {"key-value data past the end", keyValueLength(0x7FFFFFF0), true, 1006, 0, 0, ""},
    };
    // Every refusal leaves no storage behind. Cases with a report must have exactly one, checked
    // for level, code and text.
    for (const Refusal& entry : cases) {
        QYTestGraphicsProfile profile;
        profile.bc = entry.bc;
        make(profile);
        EXPECT_EQ(load(entry.bytes), entry.status) << entry.name;
        EXPECT_EQ(texture->storage, nullptr) << entry.name;
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        if (entry.level == 0) {
            EXPECT_TRUE(reports.empty()) << entry.name;
        } else {
            ASSERT_EQ(reports.size(), 1u) << entry.name;
            EXPECT_EQ(reports[0].level, entry.level) << entry.name;
            EXPECT_EQ(reports[0].code, entry.code) << entry.name;
            EXPECT_EQ(reports[0].text, entry.text) << entry.name;
        }
        KZRelease(texture);
        KZRelease(device);
        texture = nullptr;
        device = nullptr;
    }
}

// A successful load leaves storage in place; the 8-byte file, shorter than the identifier, then
// fails with 1006 and frees it.
TEST_F(TextureKTXTest, AFailedFileFreesTheStorageOfTheLastOne) {
    make(QYTestGraphicsProfile{});
    ASSERT_EQ(load(KTXFile{}.bytes()), 0u);
    ASSERT_NE(QYTextureGetImage(texture, 0), nullptr);
    EXPECT_EQ(load(std::vector<uint8_t>(8, 0)), 1006u);
    EXPECT_EQ(texture->storage, nullptr);
}

} // namespace

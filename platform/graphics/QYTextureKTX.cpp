// Reads KTX 1 files into compressed textures: header fields in either byte order, the internal
// format looked up in the table of block formats, and a walk over the levels that refuses sizes
// the file does not hold before the texture copies them.
#include "platform/graphics/QYTextureImageData.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZBuffer.h"

#include <cstring>

namespace {

constexpr uint8_t ktx1Identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                        0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t ktx2Identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32,
                                        0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint64_t headerSize = 64;
constexpr uint32_t nativeEndianness = 0x04030201;
// The texture's level table holds this many entries.
constexpr uint32_t maxLevels = 16;

// One OpenGL constant, or a run of consecutive constants whose formats follow the ASTC block order.
struct KTXFormat {
    uint16_t glInternalFormat;
    uint16_t count;
    QYPixelFormat format;
    bool sRGB;
};

constexpr QYPixelFormat astcFormats[2][14] = {
#define QY_ASTC_LINEAR(width, height, position) QYPixelFormatASTC_##width##x##height,
    {QY_ASTC_BLOCK_LIST(QY_ASTC_LINEAR)},
#undef QY_ASTC_LINEAR
#define QY_ASTC_SRGB(width, height, position) QYPixelFormatASTC_##width##x##height##_sRGB,
    {QY_ASTC_BLOCK_LIST(QY_ASTC_SRGB)},
#undef QY_ASTC_SRGB
};

constexpr KTXFormat formatTable[] = {
    {0x83F0, 1, QYPixelFormatBC1_UNORM, false},     {0x83F1, 1, QYPixelFormatBC1_UNORM, false},
    {0x8C4D, 1, QYPixelFormatBC1_SRGB, false},      {0x83F2, 1, QYPixelFormatBC2_UNORM, false},
    {0x8C4E, 1, QYPixelFormatBC2_SRGB, false},      {0x83F3, 1, QYPixelFormatBC3_UNORM, false},
    {0x8C4F, 1, QYPixelFormatBC3_SRGB, false},      {0x8DBB, 1, QYPixelFormatBC4_UNORM, false},
    {0x8DBC, 1, QYPixelFormatBC4_SNORM, false},     {0x8DBD, 1, QYPixelFormatBC5_UNORM, false},
    {0x8DBE, 1, QYPixelFormatBC5_SNORM, false},     {0x8E8F, 1, QYPixelFormatBC6H_UFLOAT, false},
    {0x8E8E, 1, QYPixelFormatBC6H_SFLOAT, false},   {0x8E8C, 1, QYPixelFormatBC7_UNORM, false},
    {0x8E8D, 1, QYPixelFormatBC7_sRGB, false},      {0x93B0, 14, QYPixelFormatASTC_4x4, false},
    {0x93D0, 14, QYPixelFormatASTC_4x4_sRGB, true},
};

QYPixelFormat findFormat(uint32_t glInternalFormat) {
    for (const KTXFormat& row : formatTable) {
        if (glInternalFormat < row.glInternalFormat || glInternalFormat - row.glInternalFormat >= row.count) {
            continue;
        }
        const uint32_t index = glInternalFormat - row.glInternalFormat;
        return row.count == 1 ? row.format : astcFormats[row.sRGB ? 1 : 0][index];
    }
    return QYPixelFormatUnspecified;
}

uint32_t readWord(const uint8_t* bytes, bool swap) {
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return swap ? __builtin_bswap32(word) : word;
}

// The header fields the reader uses, in the reader's byte order.
struct KTXHeader {
    bool swap;
    uint32_t glInternalFormat;
    uint32_t pixelWidth;
    uint32_t pixelHeight;
    uint32_t pixelDepth;
    uint32_t numberOfArrayElements;
    uint32_t numberOfFaces;
    uint32_t numberOfMipmapLevels;
    uint32_t bytesOfKeyValueData;
};

KTXHeader readHeader(const uint8_t* bytes) {
    KTXHeader header{};
    header.swap = readWord(bytes + 12, false) != nativeEndianness;
    header.glInternalFormat = readWord(bytes + 28, header.swap);
    header.pixelWidth = readWord(bytes + 36, header.swap);
    header.pixelHeight = readWord(bytes + 40, header.swap);
    header.pixelDepth = readWord(bytes + 44, header.swap);
    header.numberOfArrayElements = readWord(bytes + 48, header.swap);
    header.numberOfFaces = readWord(bytes + 52, header.swap);
    header.numberOfMipmapLevels = readWord(bytes + 56, header.swap);
    header.bytesOfKeyValueData = readWord(bytes + 60, header.swap);
    return header;
}

uint32_t halve(uint32_t size) {
    return size <= 3 ? 1 : size / 2;
}

uint32_t blocks(uint32_t size, uint32_t block) {
    const uint32_t count = static_cast<uint32_t>((uint64_t{size} + block - 1) / block);
    return count == 0 ? 1 : count;
}

// Fills the level table from the level data, which starts at `data` and runs `length` bytes, and
// answers the bytes walked, size fields included; 0 when a level does not fit in the data or is
// smaller than its blocks.
uint64_t walkLevels(const KTXHeader& header, QYPixelFormat format, const uint8_t* data, uint64_t length,
                    QYCompressedLevel* levels) {
    const uint32_t blockWidth = (format >> 20) & 0xF;
    const uint32_t blockHeight = (format >> 16) & 0xF;
    const uint64_t bytesPerBlock = format >> 24;
    uint32_t width = header.pixelWidth;
    uint32_t height = header.pixelHeight;
    uint64_t offset = 0;
    for (uint32_t level = 0; level < header.numberOfMipmapLevels; level++) {
        if (length - offset < 4) return 0;
        const uint64_t imageSize = readWord(data + offset, header.swap);
        const uint64_t start = offset + 4;
        if (imageSize > length - start || start > UINT32_MAX) return 0;
        levels[level].offset = static_cast<uint32_t>(start);
        levels[level].blocksAcross = blocks(width, blockWidth);
        levels[level].blocksDown = blocks(height, blockHeight);
        // Compared by division: blocks across × down × bytes per block can pass 64 bits.
        if (imageSize / bytesPerBlock < levels[level].blocksAcross * uint64_t{levels[level].blocksDown})
            return 0;
        offset = start + ((imageSize + 3) & ~uint64_t{3});
        // The padding of the last level may be missing from the file.
        if (offset > length) offset = length;
        width = halve(width);
        height = halve(height);
    }
    return offset;
}

} // namespace

uint32_t QYTextureSetFromKTX1ImageData(QYTexture* texture, const uint8_t* bytes, uint64_t length,
                                       uint32_t flags) {
    if (length < headerSize) {
        QYReport(QYReportLevelError, 4130, 0, "Invalid KTX file header.");
        return 1006;
    }
    const KTXHeader header = readHeader(bytes);
    const QYPixelFormat format = findFormat(header.glInternalFormat);
    if (format == QYPixelFormatUnspecified) {
        QYReport(QYReportLevelError, 4132, 0, "KTX OpenGL pixel format 0x%4x is not supported.",
                 header.glInternalFormat);
        return 1007;
    }
    if (header.numberOfArrayElements != 0 || header.numberOfFaces != 1 || header.pixelDepth != 0) {
        const char* text = header.numberOfArrayElements != 0 ? "KTX Texture arrays are not implemented."
                           : header.numberOfFaces == 1       ? "KTX 3D textures are not implemented."
                                                             : "KTX Cube maps are not implemented.";
        QYReport(QYReportLevelError, QYReportCodeNotImplemented, 0, "%s", text);
        return 1008;
    }
    // Checked before the texture takes the count, so that no level past the table is ever named.
    if (header.numberOfMipmapLevels > maxLevels) return 1006;
    const QYCompressedImageDescription description{
        1, format, header.numberOfMipmapLevels, header.pixelWidth, header.pixelHeight, 1};
    const uint32_t status = QYTextureSetCompressedImage(texture, &description, flags);
    if (status != 0) return status;

    const uint64_t dataStart = headerSize + header.bytesOfKeyValueData;
    QYCompressedLevel levels[maxLevels] = {};
    const uint64_t walked =
        dataStart <= length ? walkLevels(header, format, bytes + dataStart, length - dataStart, levels) : 0;
    if (walked == 0) {
        QYTextureReleaseStorage(texture);
        return 1006;
    }
    return QYTextureSetCompressedData(texture, bytes + dataStart, walked, levels,
                                      header.numberOfMipmapLevels);
}

uint32_t QYTextureSetFromImageData(QYTexture* texture, void* data, uint32_t flags) {
    QYTextureReleaseStorage(texture);
    const int64_t length = data != nullptr ? KZBufferGetLength(data) : 0;
    const uint8_t* bytes = length > 0 ? static_cast<const uint8_t*>(KZBufferGetBytePtr(data, 0)) : nullptr;
    if (bytes != nullptr && length > 11) {
        if (std::memcmp(bytes, ktx1Identifier, sizeof ktx1Identifier) == 0) {
            return QYTextureSetFromKTX1ImageData(texture, bytes, static_cast<uint64_t>(length), flags);
        }
        if (std::memcmp(bytes, ktx2Identifier, sizeof ktx2Identifier) == 0) return 1008;
    }
    QYReport(QYReportLevelError, 4131, 0, "Data is not a KTX file.");
    return 1006;
}

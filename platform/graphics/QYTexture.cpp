// The texture's storage rules: format substitution for the device's capabilities, padding, the
// one-block layout of records and levels, writes with their conversions and edge replication,
// generated images, the byte estimate, the usable levels and the texture-coordinate scale.
#include "platform/graphics/QYTexture.h"

#include "platform/QYEasing.h"
#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "runtime/KZAllocator.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEnum.h"
#include "runtime/KZNumber.h"
#include "runtime/KZThreadContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The smallest coordinate size and scale treated as nonzero.
constexpr float epsilon = 1.1920929e-7f;
constexpr QYPixelFormat noFormat = QYPixelFormatUnspecified;

KZLazyClass textureClass;

// The format's top byte. Uncompressed formats use it as bits per pixel, and 0 there makes
// applyLayout keep the base record as it is. QYTextureSetCompressedData reads it as bytes per
// block.
uint32_t bitsPerPixel(QYPixelFormat format) {
    return format >> 24;
}

// Rounds up to a multiple of 16: 1 → 16, 16 → 16, 17 → 32, 0 → 0.
uint64_t roundUp16(uint64_t size) {
    return (size + 15) & ~uint64_t{15};
}

// Bits 12 to 15. 0 is uncompressed, 1 needs BC support on the device and 2 needs ASTC support.
uint32_t compressionKind(QYPixelFormat format) {
    return (format >> 12) & 0xF;
}

// A mip level's dimension from the previous one's: 3 or less becomes 1.
uint32_t halve(uint32_t size) {
    // Unlike plain halving, 2 and 3 both give 1: 5 → 2, 4 → 2, 3 → 1, 2 → 1.
    return size <= 3 ? 1 : size / 2;
}

// The base image data and the mip records point into the single storage block, so both are cleared
// with it. The base record's sizes stay, so a later allocation can lay the block out again.
void freeStorage(QYTexture* texture) {
    kz_free(texture->storage);
    texture->storage = nullptr;
    texture->storageSize = 0;
    texture->baseImage.data = nullptr;
    texture->mipRecords = nullptr;
}

// How many times both sizes can be halved while both are above 1.
uint32_t mipChainLength(uint32_t width, uint32_t height) {
    uint32_t count = 0;
    while (width > 1 && height > 1) {
        width /= 2;
        height /= 2;
        count++;
    }
    return count;
}

// The base record from the padded size, the mip counts by the flags, the estimate and dirty flags.
// A compressed level is rows of blocks: the pixel-row operations (writes, replication, resize)
// would step a block row's pitch once per pixel row and run past the level, so they refuse it.
// A colour channel as a byte: the value times 255, truncated to an integer and then to its low
// byte; a value that is not a number, or beyond what an integer holds, counts as 0.
uint8_t channelByte(float value) {
    // Examples: 1.0 → 255, 0.5 → 127, 1.5 → 382 whose low byte is 126, NaN → 0.
    float scaled = value * 255.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) scaled = 0.0f;
    return static_cast<uint8_t>(static_cast<int>(scaled));
}

bool isCompressedFormat(uint32_t format) {
    return ((format >> 12) & 0xF) != 0;
}

// Without non-power-of-two support both sides go up to a power of two. The width then goes up to a
// multiple of the device alignment, which is used as a divisor. Example: 100×60 with alignment 8
// becomes 128×64 on such a device and 104×60 otherwise. The logical size is set to the padded size
// as well, while texture->width and height keep the requested one.
void applyLayout(QYTexture* texture, bool pad) {
    QYGraphicsDevice* device = texture->base.device;
    const QYPixelFormat format = texture->pixelFormat;
    if (bitsPerPixel(format) != 0) {
        uint32_t width = texture->width;
        uint32_t height = texture->height;
        if (pad) {
            if (!QYGraphicsDeviceSupportsNonPowerOfTwo(device)) {
                width = static_cast<uint32_t>(QYNextPowerOfTwo(width));
                height = static_cast<uint32_t>(QYNextPowerOfTwo(height));
            }
            const uint32_t alignment = QYGraphicsDeviceGetTextureAlignment(device);
            width = (width + alignment - 1) / alignment * alignment;
        }
        QYImageRecord& record = texture->baseImage;
        // A level beyond 32 bits of bytes cannot be described: no storage is laid out for it.
        const uint64_t imageSize = QYPixelFormatGetImageSize(format, width, height);
        if (imageSize > UINT32_MAX) width = height = 0;
        record.width = record.logicalWidth = width;
        record.height = record.logicalHeight = height;
        record.rowPitch = QYPixelFormatGetRowPitch(format, width);
        record.byteSize = static_cast<uint32_t>(QYPixelFormatGetImageSize(format, width, height));
    }
    const uint32_t chain = mipChainLength(texture->baseImage.width, texture->baseImage.height);
    texture->storedMipCount = 0;
    texture->usableMipCount = 0;
    // StoreMips both stores and uses the whole chain and is checked first; GenerateMips only makes
    // the chain usable.
    if ((texture->flags & QYTextureStorageStoreMips) != 0) {
        texture->storedMipCount = texture->usableMipCount = chain;
    } else if ((texture->flags & QYTextureStorageGenerateMips) != 0) {
        texture->usableMipCount = chain;
    }
    // The estimate and both change flags are refreshed on every layout change, even when the base
    // record was kept.
    texture->byteEstimate = QYTextureComputeByteSize(texture);
    texture->layoutChanged = true;
    texture->samplerChanged = true;
}

// W and H of the texture coordinates: logical or allocated, by the device.
void coordinateSize(QYTexture* texture, float* width, float* height) {
    const QYImageRecord& record = texture->baseImage;
    const bool logical = QYGraphicsDeviceUsesLogicalTextureSize(texture->base.device);
    *width = static_cast<float>(logical ? record.logicalWidth : record.width);
    *height = static_cast<float>(logical ? record.logicalHeight : record.height);
}

uint64_t getSizeSlot(QYGraphicsResource* resource) {
    return QYTextureGetByteSize(reinterpret_cast<QYTexture*>(resource));
}

// Without the drop flag the pixels go to the disk cache first; without a cache they stay.
void didUploadSlot(QYGraphicsResource* resource) {
    auto* texture = reinterpret_cast<QYTexture*>(resource);
    // With the drop flag set the storage is freed outright; without it, only a successful store to
    // the disk cache lets it go.
    if ((resource->flags & QYGraphicsResourceDropCPUData) == 0 &&
        !QYGraphicsResourceStoreToDiskCache(resource, true))
        return;
    freeStorage(texture);
}

// The interface reports the byte estimate as the resource's size and releases CPU pixels after
// upload. The local interface reference is released once installed.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->getSize = getSizeSlot;
    slots->didUpload = didUploadSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Frees the pixel block and drops this texture's reference to the subimage dictionary.
void finalizeTexture(void* object) {
    auto* texture = static_cast<QYTexture*>(object);
    freeStorage(texture);
    KZRelease(texture->subimages);
    texture->subimages = nullptr;
}

} // namespace

// An abstract class, created on first use through the lazy class record.
KZClass* QYTextureClass() {
    static const KZClassDefinition definition{
        "QYTexture", QYGraphicsResourceClass, sizeof(QYTexture), KZClassAbstract,
        nullptr,     finalizeTexture,         installInterfaces};
    return KZGetLazyClass(&textureClass, definition);
}

// Each texture is made evictable on top of the caller's resource flags. It starts with no pixel
// format and takes its scale from the device.
QYTexture* QYTextureInit(void* object, QYGraphicsDevice* device, uint32_t resourceFlags) {
    auto* texture = reinterpret_cast<QYTexture*>(
        QYGraphicsResourceInit(object, device, resourceFlags | QYGraphicsResourceEvictable));
    if (texture == nullptr) return nullptr;
    texture->pixelFormat = noFormat;
    texture->maxLOD = 3.4028235e38f;
    texture->scale = QYGraphicsDeviceGetDefaultScale(device);
    return texture;
}

// Arguments identical to the current ones keep storage and layout and return 0. Any other call
// frees the storage first. A rejected call therefore still leaves the texture without pixels and
// with its old fields: 1005 for a type outside 1–2 or format 0, 1006 for a layer count other than
// 1 for type 1 or 6 for type 2.
uint32_t QYTextureSetStorageFormat(QYTexture* texture, int32_t type, QYPixelFormat format, uint32_t width,
                                   uint32_t height, uint32_t layerCount, uint32_t flags) {
    KZ_REQUIRE(texture != NULL);
    if (type == texture->type && format == texture->pixelFormat && width == texture->width &&
        height == texture->height && layerCount == texture->layerCount && flags == texture->flags)
        return 0;
    freeStorage(texture);
    if (type <= 0 || type >= 3) return 1005;
    if ((type == 1 && layerCount != 1) || (type == 2 && layerCount != 6)) return 1006;
    if (format == 0) return 1005;
    texture->flags = flags;
    texture->type = type;
    texture->pixelFormat = format;
    texture->width = width;
    texture->height = height;
    texture->layerCount = layerCount;
    // NoPadding turns off both power-of-two and alignment padding.
    applyLayout(texture, (flags & QYTextureStorageNoPadding) == 0);
    return 0;
}

uint32_t QYTextureSetFormatAndSize(QYTexture* texture, QYPixelFormat format, uint32_t width, uint32_t height,
                                   uint32_t flags) {
    return QYTextureSetStorageFormat(texture, 1, format, width, height, 1, flags);
}

uint32_t QYTextureSetCubeFormatAndSize(QYTexture* texture, QYPixelFormat format, uint32_t width,
                                       uint32_t height, uint32_t flags) {
    return QYTextureSetStorageFormat(texture, 2, format, width, height, 6, flags);
}

// Storage is freed before any check. BGR8 is stored as RGB8, and RGB8 or BGR8 as RGBA8 where RGB8
// is unsupported. BGRA8 becomes RGBA8 where it is unsupported or when ForceRGBA8 or StoreMips is
// set. QYTextureWriteImage converts pixels into the stored format. The layout is always padded
// here.
uint32_t QYTextureSetImage(QYTexture* texture, const QYImageDescription* description, uint32_t flags) {
    KZ_REQUIRE(texture != NULL && description != NULL);
    freeStorage(texture);
    if (description->format == noFormat) return 1007;
    if (description->width == 0 || description->height == 0) {
        QYReport(QYReportLevelWarning, 4075, 0, "Zero-sized image (%ux%u).", description->width,
                 description->height);
        return 1107;
    }
    QYGraphicsDevice* device = texture->base.device;
    texture->flags = flags;
    texture->type = 1;
    texture->width = description->width;
    texture->height = description->height;
    texture->layerCount = 1;
    texture->imageFlag = description->imageFlag;
    QYPixelFormat format = description->format;
    if (format == QYPixelFormatBGR8) format = QYPixelFormatRGB8;
    if ((description->format == QYPixelFormatBGR8 || description->format == QYPixelFormatRGB8) &&
        !QYGraphicsDeviceSupportsRGB8(device))
        format = QYPixelFormatRGBA8;
    if (format == QYPixelFormatBGRA8 &&
        (!QYGraphicsDeviceSupportsBGRA8(device) ||
         (flags & (QYTextureStorageForceRGBA8 | QYTextureStorageStoreMips)) != 0))
        format = QYPixelFormatRGBA8;
    texture->pixelFormat = format;
    applyLayout(texture, true);
    return 0;
}

// Lazily allocates one block: the mip records, the base image's layers, padding to 16 bytes, then
// each stored level's layers, each rounded to 16 bytes. Level sizes follow halve, so a 10×6 base
// stores levels of 5×3 and 2×1. It returns 0 without allocating when storage exists or the base
// has a zero side, so callers also check storage.
uint32_t QYTextureAllocateStorage(QYTexture* texture) {
    KZ_REQUIRE(texture != NULL);
    const QYImageRecord& base = texture->baseImage;
    if (texture->storage != nullptr || base.width == 0 || base.height == 0) return 0;
    const QYPixelFormat format = texture->pixelFormat;
    const uint32_t layers = texture->layerCount;
    const uint32_t mips = texture->storedMipCount;
    uint64_t size = uint64_t{mips} * sizeof(QYImageRecord) + uint64_t{layers} * base.byteSize;
    size = roundUp16(size);
    uint32_t width = base.width;
    uint32_t height = base.height;
    for (uint32_t level = 1; level <= mips; level++) {
        width = halve(width);
        height = halve(height);
        size += uint64_t{layers} * roundUp16(QYPixelFormatGetImageSize(format, width, height));
    }
    if (size == 0) {
        QYReport(QYReportLevelError, 1107, 0, "No data in texture.");
        return 1107;
    }
    auto* storage = static_cast<uint8_t*>(kz_malloc(size));
    if (storage == nullptr) {
        QYReport(QYReportLevelFatal, 1004, 0, "Failed to allocate %zu bytes for texture storage.",
                 static_cast<size_t>(size));
        return 1004;
    }
    // Without ZeroFill the block's contents are unspecified until written.
    if ((texture->flags & QYTextureStorageZeroFill) != 0) std::memset(storage, 0, size);
    texture->storage = storage;
    texture->storageSize = size;
    texture->mipRecords = mips != 0 ? reinterpret_cast<QYImageRecord*>(storage) : nullptr;
    uint64_t offset = uint64_t{mips} * sizeof(QYImageRecord);
    // The base image starts right after the records; only the space after it is rounded to 16.
    texture->baseImage.data = storage + offset;
    offset = roundUp16(offset + uint64_t{layers} * base.byteSize);
    const QYImageRecord* previous = &texture->baseImage;
    for (uint32_t level = 1; level <= mips; level++) {
        QYImageRecord& record = texture->mipRecords[level - 1];
        record.width = halve(previous->width);
        record.height = halve(previous->height);
        record.logicalWidth = halve(previous->logicalWidth);
        record.logicalHeight = halve(previous->logicalHeight);
        // A mip level's pitch is computed here as width times whole bytes per pixel, not through
        // QYPixelFormatGetRowPitch.
        record.rowPitch = record.width * (bitsPerPixel(format) / 8);
        record.byteSize =
            static_cast<uint32_t>(QYPixelFormatGetImageSize(format, record.width, record.height));
        record.data = storage + offset;
        offset += uint64_t{layers} * roundUp16(record.byteSize);
        previous = &record;
    }
    return 0;
}

uint32_t QYTextureReleaseStorage(QYTexture* texture) {
    KZ_REQUIRE(texture != NULL);
    freeStorage(texture);
    return 0;
}

// Level 0 is the base image and level k is record k − 1 in the block. Asking for any level
// allocates storage first. A level beyond the stored mips, or a failed allocation, gives null.
QYImageRecord* QYTextureGetImage(QYTexture* texture, uint32_t level) {
    KZ_REQUIRE(texture != NULL);
    if (QYTextureAllocateStorage(texture) != 0 || texture->storage == nullptr) return nullptr;
    if (level == 0) return &texture->baseImage;
    if (level <= texture->storedMipCount) return &texture->mipRecords[level - 1];
    return nullptr;
}

// Pixels dropped after upload are brought back from the disk cache before the record is looked up.
// The map points into storage, and mapping marks the pixels changed because the caller may write
// through it. A missing level gives an empty map.
QYTextureMap QYTextureMapImage(QYTexture* texture, uint32_t level) {
    KZ_REQUIRE(texture != NULL);
    QYGraphicsResourceLoadFromDiskCache(&texture->base);
    const QYImageRecord* record = QYTextureGetImage(texture, level);
    if (record == nullptr) return QYTextureMap{};
    texture->pixelsChanged = true;
    return QYTextureMap{record->data, record->width, record->height, record->rowPitch, record->byteSize};
}

// Checks run in this order: a source without format (1006), a compressed texture (1007), a missing
// level (1006). Then, with ExactWrites, any size difference fails, and a source larger than the
// level always fails (1008). A source pitch of 0 means the pitch QYPixelFormatGetRowPitch gives
// for the source width.
uint32_t QYTextureWriteImage(QYTexture* texture, uint32_t level, const QYImageDescription* description,
                             const void* pixels) {
    KZ_REQUIRE(texture != NULL && description != NULL);
    const QYImageDescription& source = *description;
    if (source.format == noFormat) return 1006;
    if (isCompressedFormat(texture->pixelFormat)) return 1007;
    QYImageRecord* record = QYTextureGetImage(texture, level);
    if (record == nullptr) return 1006;
    if ((texture->flags & QYTextureStorageExactWrites) != 0 &&
        (record->width != source.width || record->height != source.height))
        return 1008;
    // Rows beyond the level would land in the next level or past the block.
    if (source.width > record->width || source.height > record->height) return 1008;
    const QYPixelFormat target = texture->pixelFormat;
    const uint32_t sourcePitch =
        source.rowPitch != 0 ? source.rowPitch : QYPixelFormatGetRowPitch(source.format, source.width);
    const uint32_t targetPitch = record->rowPitch;
    const auto* from = static_cast<const uint8_t*>(pixels);
    uint8_t* to = record->data;
    // Runs a per-pixel conversion over the source rectangle, reading sourceBytes and writing
    // targetBytes per pixel and stepping each side by its own pitch.
    const auto convert = [&](uint32_t sourceBytes, uint32_t targetBytes, auto pixel) {
        for (uint32_t row = 0; row < source.height; row++) {
            const uint8_t* in = from + uint64_t{row} * sourcePitch;
            uint8_t* out = to + uint64_t{row} * targetPitch;
            for (uint32_t column = 0; column < source.width; column++)
                pixel(in + column * sourceBytes, out + column * targetBytes);
        }
    };
    // These cases match the substitutions of QYTextureSetImage: RGB8 and BGR8 gain alpha 255, and
    // BGR8 is reordered into RGB8. RGBA8 into X8 keeps only the first byte.
    if (source.format == QYPixelFormatRGB8 && target == QYPixelFormatRGBA8) {
        convert(3, 4, [](const uint8_t* in, uint8_t* out) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        });
    } else if (source.format == QYPixelFormatBGR8 && target == QYPixelFormatRGB8) {
        convert(3, 3, [](const uint8_t* in, uint8_t* out) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        });
    } else if (source.format == QYPixelFormatBGR8 && target == QYPixelFormatRGBA8) {
        convert(3, 4, [](const uint8_t* in, uint8_t* out) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        });
    } else if (source.format == QYPixelFormatRGBA8 && target == QYPixelFormatX8) {
        convert(4, 1, [](const uint8_t* in, uint8_t* out) { out[0] = in[0]; });
    } else {
        // Any other pair of formats copies rows byte for byte. That needs target rows at least as
        // wide as the source's; otherwise the result is 1007.
        if (targetPitch < sourcePitch) return 1007;
        for (uint32_t row = 0; row < source.height; row++)
            std::memcpy(to + uint64_t{row} * targetPitch, from + uint64_t{row} * sourcePitch, sourcePitch);
    }
    // BGRA8 sources were copied as they are. byteSwap first reverses every 4-byte word, then for
    // an RGBA8 target the first and third bytes of each word trade places. Both passes run over
    // whole target rows, padding included, for the source's height.
    if (source.format == QYPixelFormatBGRA8) {
        const uint64_t words = uint64_t{targetPitch} * source.height / 4;
        if (source.byteSwap) {
            for (uint64_t word = 0; word < words; word++)
                std::reverse(to + word * 4, to + word * 4 + 4);
        }
        if (target == QYPixelFormatRGBA8) {
            for (uint64_t word = 0; word < words; word++)
                std::swap(to[word * 4], to[word * 4 + 2]);
        }
    }
    // When ReplicateEdges is set, rows and columns outside the written rectangle are filled from
    // its edges.
    QYTextureReplicateEdges(texture, record, source.width, source.height);
    texture->pixelsChanged = true;
    return 0;
}

// A raw copy in the stored format, with no conversion. The level's pitch comes from its width, and
// a source pitch of 0 means the same. Rows beyond the level are dropped: 20 rows into a 16-row
// level copies 16. With differing pitches each row copies the shorter of the two. width only tells
// edge replication how many columns were written.
uint32_t QYTextureWritePixels(QYTexture* texture, uint32_t level, const void* pixels, uint32_t width,
                              uint32_t rows, uint32_t sourcePitch) {
    KZ_REQUIRE(texture != NULL);
    if (isCompressedFormat(texture->pixelFormat)) return 1007;
    QYImageRecord* record = QYTextureGetImage(texture, level);
    if (record == nullptr) return 1006;
    const uint32_t pitch = QYPixelFormatGetRowPitch(texture->pixelFormat, record->width);
    if (sourcePitch == 0) sourcePitch = pitch;
    const uint32_t copied = std::min(rows, record->height);
    const auto* from = static_cast<const uint8_t*>(pixels);
    if (sourcePitch == pitch) {
        std::memcpy(record->data, from, uint64_t{copied} * pitch);
    } else {
        const uint32_t bytes = std::min(sourcePitch, pitch);
        for (uint32_t row = 0; row < copied; row++)
            std::memcpy(record->data + uint64_t{row} * pitch, from + uint64_t{row} * sourcePitch, bytes);
    }
    QYTextureReplicateEdges(texture, record, width, rows);
    texture->pixelsChanged = true;
    return 0;
}

// Example: an 8×8 level written at 5×3. Columns 5–7 of rows 0–2 repeat column 4, then rows 3–7
// repeat the whole of row 2, so the corner gets the last written pixel. Rows are stepped by width
// times bytes per pixel.
void QYTextureReplicateEdges(QYTexture* texture, QYImageRecord* record, uint32_t width, uint32_t height) {
    KZ_REQUIRE(texture != NULL && record != NULL);
    if ((texture->flags & QYTextureStorageReplicateEdges) == 0 || isCompressedFormat(texture->pixelFormat))
        return;
    // Callers' sizes may exceed the level: only the rows and columns the level has are touched.
    width = std::min(width, record->width);
    height = std::min(height, record->height);
    if (width == 0 || height == 0) return;
    const uint32_t pixelBytes = bitsPerPixel(texture->pixelFormat) / 8;
    const uint64_t rowBytes = uint64_t{record->width} * pixelBytes;
    uint8_t* data = record->data;
    if (width < record->width) {
        for (uint32_t row = 0; row < height; row++) {
            uint8_t* line = data + row * rowBytes;
            const uint8_t* last = line + uint64_t{width - 1} * pixelBytes;
            for (uint32_t column = width; column < record->width; column++)
                std::memcpy(line + uint64_t{column} * pixelBytes, last, pixelBytes);
        }
    }
    const uint8_t* lastRow = data + uint64_t{height - 1} * rowBytes;
    for (uint32_t row = height; row < record->height; row++)
        std::memcpy(data + row * rowBytes, lastRow, rowBytes);
}

// Compressed storage is not resized (1007), and without storage only the layout changes. Otherwise
// the old block is detached so QYTextureSetStorageFormat does not free it. A new block is
// allocated, the overlapping rows are copied, edges are replicated from the old size and the old
// block is freed. The result is 0 even when the new layout or allocation fails, which leaves the
// texture without storage.
uint32_t QYTextureResize(QYTexture* texture, uint32_t width, uint32_t height) {
    KZ_REQUIRE(texture != NULL);
    if (width == texture->width && height == texture->height) return 0;
    if (texture->storage != nullptr && isCompressedFormat(texture->pixelFormat)) return 1007;
    const QYPixelFormat format = texture->pixelFormat;
    const uint32_t flags = texture->flags;
    if (texture->storage == nullptr) {
        QYTextureSetStorageFormat(texture, 1, format, width, height, 1, flags);
        return 0;
    }
    // The old block stays alive until its base image is copied into the new one.
    uint8_t* oldStorage = texture->storage;
    // A copy of the record, so its data pointer and pitch still describe the old block after the
    // base record is rebuilt.
    const QYImageRecord old = texture->baseImage;
    texture->storage = nullptr;
    texture->storageSize = 0;
    texture->baseImage.data = nullptr;
    texture->mipRecords = nullptr;
    if (QYTextureSetStorageFormat(texture, 1, format, width, height, 1, flags) == 0 &&
        QYTextureAllocateStorage(texture) == 0 && texture->storage != nullptr) {
        QYImageRecord& record = texture->baseImage;
        const uint32_t rows = std::min(old.height, record.height);
        if (old.rowPitch == record.rowPitch) {
            std::memcpy(record.data, old.data, uint64_t{rows} * record.rowPitch);
        } else {
            const uint32_t bytes = std::min(old.rowPitch, record.rowPitch);
            for (uint32_t row = 0; row < rows; row++)
                std::memcpy(record.data + uint64_t{row} * record.rowPitch,
                            old.data + uint64_t{row} * old.rowPitch, bytes);
        }
        QYTextureReplicateEdges(texture, &record, old.width, old.height);
        texture->pixelsChanged = true;
    }
    kz_free(oldStorage);
    return 0;
}

// Validates and records the format only; the bytes and level layout arrive in
// QYTextureSetCompressedData. Kind 0 is refused (1006), BC and ASTC need device support (1007),
// and other kinds pass. More than one level turns on StoreMips, and GenerateMips is always
// cleared. The allocated size stays 0 until the data gives the block counts.
uint32_t QYTextureSetCompressedImage(QYTexture* texture, const QYCompressedImageDescription* description,
                                     uint32_t flags) {
    KZ_REQUIRE(texture != NULL && description != NULL);
    const QYCompressedImageDescription& image = *description;
    QYGraphicsDevice* device = texture->base.device;
    freeStorage(texture);
    if (image.format == noFormat) return 1007;
    switch (compressionKind(image.format)) {
    case 0:
        QYReport(QYReportLevelWarning, 1006, 0, "Compressed image with non-compressed pixel type %@.",
                 KZStringFromEnum(QYPixelFormatEnum(), image.format));
        return 1006;
    case 1:
        if (!QYGraphicsDeviceSupportsBC(device)) {
            QYReport(QYReportLevelWarning, 4072, 0, "S3TC is not supported by this device.");
            return 1007;
        }
        break;
    case 2:
        if (!QYGraphicsDeviceSupportsASTC(device)) {
            QYReport(QYReportLevelWarning, 4071, 0, "ASTC is not supported by this device.");
            return 1007;
        }
        break;
    default:
        break;
    }
    if (image.width == 0 || image.height == 0) {
        QYReport(QYReportLevelWarning, 4075, 0, "Zero-sized compressed image (%ux%u).", image.width,
                 image.height);
        return 1107;
    }
    if (image.levelCount == 0) {
        QYReport(QYReportLevelWarning, 4076, 0, "Zero mipmap levels in compressed image.");
        return 1107;
    }
    texture->flags = (flags & ~QYTextureStorageGenerateMips) |
                     (image.levelCount > 1 ? uint32_t{QYTextureStorageStoreMips} : 0u);
    texture->type = image.type;
    texture->pixelFormat = image.format;
    // The previous image's layout must not outlive it: the levels come with the compressed data.
    texture->baseImage = QYImageRecord{};
    texture->width = texture->baseImage.logicalWidth = image.width;
    texture->height = texture->baseImage.logicalHeight = image.height;
    texture->layerCount = image.layerCount;
    texture->storedMipCount = texture->usableMipCount = image.levelCount - 1;
    texture->layoutChanged = true;
    texture->samplerChanged = true;
    return 0;
}

// Zeroed mip records come first, then a copy of the data, with the whole rounded up to 16. Bits
// 20–23 and 16–19 give the block width and height, and the top byte the bytes per block. Example:
// 16 bytes per 4×4 block, and a 30×30 image with 8×8 blocks, give width 32, logical width 30, row
// pitch 128 and 1024 bytes per layer.
uint32_t QYTextureSetCompressedData(QYTexture* texture, const void* bytes, uint64_t length,
                                    const QYCompressedLevel* levels, uint32_t levelCount) {
    KZ_REQUIRE(texture != NULL);
    freeStorage(texture);
    const QYPixelFormat format = texture->pixelFormat;
    const uint32_t mips = texture->storedMipCount;
    const uint32_t blockBytes = bitsPerPixel(format);
    const uint32_t blockWidth = (format >> 20) & 0xF;
    const uint32_t blockHeight = (format >> 16) & 0xF;
    const uint64_t recordBytes = uint64_t{mips} * sizeof(QYImageRecord);
    const uint64_t size = roundUp16(length + recordBytes);
    // Happens only with no data bytes and no mip records.
    if (size == 0) {
        QYReport(QYReportLevelError, 1107, 0, "No data in compressed texture.");
        return 1107;
    }
    // Every level the texture has must come with an entry whose blocks, for every layer, lie
    // inside the data.
    if (levels == nullptr || levelCount < uint64_t{mips} + 1) return 1006;
    // A layer count of 0 is checked as one layer.
    const uint64_t layers = std::max<uint32_t>(texture->layerCount, 1);
    for (uint32_t level = 0; level <= mips; level++) {
        const QYCompressedLevel& entry = levels[level];
        const uint64_t blocks = uint64_t{entry.blocksAcross} * entry.blocksDown;
        // A block count above the data length is rejected before it is multiplied by block bytes
        // and layers.
        if (blocks > length) return 1006;
        const uint64_t bytesOfLevel = blocks * blockBytes * layers;
        if (entry.offset > length || bytesOfLevel > length - entry.offset) return 1006;
    }
    auto* storage = static_cast<uint8_t*>(kz_malloc(size));
    if (storage == nullptr) {
        QYReport(QYReportLevelFatal, 1004, 0, "Failed to allocate %zu bytes for compressed texture storage.",
                 static_cast<size_t>(size));
        return 1004;
    }
    std::memset(storage, 0, recordBytes);
    if (length != 0) std::memcpy(storage + recordBytes, bytes, length);
    texture->storage = storage;
    texture->storageSize = size;
    texture->mipRecords = mips != 0 ? reinterpret_cast<QYImageRecord*>(storage) : nullptr;
    uint32_t logicalWidth = texture->width;
    uint32_t logicalHeight = texture->height;
    for (uint32_t level = 0; level <= mips; level++) {
        const QYCompressedLevel& entry = levels[level];
        QYImageRecord& record = level == 0 ? texture->baseImage : texture->mipRecords[level - 1];
        if (level != 0) {
            // Each level after the first halves the logical size, while the allocated size comes
            // from the entry's block counts.
            logicalWidth = halve(logicalWidth);
            logicalHeight = halve(logicalHeight);
        }
        // Level data is not copied again: records point into the copied bytes at their checked
        // offsets.
        record.data = storage + recordBytes + entry.offset;
        record.width = blockWidth * entry.blocksAcross;
        record.height = blockHeight * entry.blocksDown;
        record.logicalWidth = logicalWidth;
        record.logicalHeight = logicalHeight;
        record.rowPitch = blockBytes * entry.blocksAcross;
        record.byteSize = record.rowPitch * entry.blocksDown;
    }
    texture->byteEstimate = QYTextureComputeByteSize(texture);
    texture->pixelsChanged = true;
    return 0;
}

// Swaps rows top and bottom, level by level, through a one-row buffer of the base level's pitch.
// Compressed data is refused with a warning.
void QYTextureFlipVertically(QYTexture* texture) {
    KZ_REQUIRE(texture != NULL);
    if (texture->baseImage.data == nullptr) return;
    if (compressionKind(texture->pixelFormat) != 0) {
        QYReport(QYReportLevelWarning, 4074, 0, "QYTexture: Can't vertically flip compressed pixel data.");
        return;
    }
    std::vector<uint8_t> line(texture->baseImage.rowPitch);
    for (uint32_t level = 0; level <= texture->storedMipCount; level++) {
        const QYImageRecord& record = level == 0 ? texture->baseImage : texture->mipRecords[level - 1];
        for (uint32_t top = 0, bottom = record.height - 1; top < bottom; top++, bottom--) {
            uint8_t* upper = record.data + uint64_t{top} * record.rowPitch;
            uint8_t* lower = record.data + uint64_t{bottom} * record.rowPitch;
            std::memcpy(line.data(), upper, record.rowPitch);
            std::memcpy(upper, lower, record.rowPitch);
            std::memcpy(lower, line.data(), record.rowPitch);
        }
    }
}

// Makes a padded 4×4 image of one colour: RGB8 when alpha comes out as 255 and the device supports
// RGB8, otherwise RGBA8. Example: (1, 0, 0, 1) gives 255, 0, 0 with alpha 255, so three bytes per
// pixel. 1001 means the storage could not be allocated.
uint32_t QYTextureSetSolidColor(QYTexture* texture, float red, float green, float blue, float alpha) {
    KZ_REQUIRE(texture != NULL);
    const auto alphaByte = channelByte(alpha);
    const bool opaque = alphaByte == 255 && QYGraphicsDeviceSupportsRGB8(texture->base.device);
    const QYPixelFormat format = opaque ? QYPixelFormatRGB8 : QYPixelFormatRGBA8;
    QYTextureSetStorageFormat(texture, 1, format, 4, 4, 1, 0);
    QYGraphicsResourceLoadFromDiskCache(&texture->base);
    if (QYTextureAllocateStorage(texture) != 0 || texture->storage == nullptr) return 1001;
    texture->pixelsChanged = true;
    const uint8_t color[4] = {channelByte(red), channelByte(green), channelByte(blue), alphaByte};
    const uint32_t pixelBytes = opaque ? 3 : 4;
    const QYImageRecord& record = texture->baseImage;
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column++)
            std::memcpy(record.data + uint64_t{row} * record.rowPitch + column * pixelBytes, color,
                        pixelBytes);
    }
    return 0;
}

// A 16×16 RGBA8 image of 4×4 cells. Cells where row/4 + column/4 is even get 0xFF in red and blue,
// the others 0xCF; green is 0 and alpha 0xFF. Row 5, column 2 gives 1 + 0 = 1, so 0xCF.
uint32_t QYTextureSetCheckerboard(QYTexture* texture) {
    KZ_REQUIRE(texture != NULL);
    QYTextureSetStorageFormat(texture, 1, QYPixelFormatRGBA8, 16, 16, 1, 0);
    if (QYTextureAllocateStorage(texture) != 0 || texture->storage == nullptr) return 1001;
    texture->pixelsChanged = true;
    const QYImageRecord& record = texture->baseImage;
    for (uint32_t row = 0; row < 16; row++) {
        for (uint32_t column = 0; column < 16; column++) {
            const uint8_t shade = ((row / 4 + column / 4) % 2 == 0) ? 0xFF : 0xCF;
            const uint8_t pixel[4] = {shade, 0x00, shade, 0xFF};
            std::memcpy(record.data + uint64_t{row} * record.rowPitch + column * 4, pixel, 4);
        }
    }
    return 0;
}

// Counts the base level and every usable level. A stored record's byte size is used where one
// exists, and the format's size for the halved dimensions otherwise. The total is then multiplied
// by the layer count. It needs no storage, so applyLayout uses it before allocation.
uint64_t QYTextureComputeByteSize(QYTexture* texture) {
    if (texture == nullptr) return 0;
    const QYPixelFormat format = texture->pixelFormat;
    uint32_t width = texture->baseImage.width;
    uint32_t height = texture->baseImage.height;
    uint64_t size = QYPixelFormatGetImageSize(format, width, height);
    for (uint32_t level = 1; level <= texture->usableMipCount; level++) {
        width = halve(width);
        height = halve(height);
        if (texture->mipRecords != nullptr && level <= texture->storedMipCount)
            size += texture->mipRecords[level - 1].byteSize;
        else
            size += QYPixelFormatGetImageSize(format, width, height);
    }
    return size * texture->layerCount;
}

// Every level is usable unless each usable level is stored and the device sets a positive size
// limit. Then levels with a side above the limit are skipped. Example: 4096×2048 with 11 mips and
// limit 1024: sides 4096 and then 2048 are too big, so the first level is 2 and the count is 12 −
// 2 = 10.
void QYTextureGetUsableMipLevels(QYTexture* texture, uint32_t* firstLevel, uint32_t* levelCount) {
    KZ_REQUIRE(texture != NULL);
    const uint32_t usable = texture->usableMipCount;
    *firstLevel = 0;
    *levelCount = usable + 1;
    if (texture->storedMipCount == 0 || texture->storedMipCount != usable) return;
    // A limit of 0 or less is no limit.
    const int32_t limit = QYGraphicsDeviceGetTextureSizeLimit(texture->base.device);
    if (limit <= 0) return;
    const auto bound = static_cast<uint32_t>(limit);
    uint32_t width = texture->baseImage.width;
    uint32_t height = texture->baseImage.height;
    uint32_t first = 0;
    while (first < usable + 1 && (width > bound || height > bound)) {
        first++;
        width = halve(width);
        height = halve(height);
    }
    *firstLevel = first;
    *levelCount = usable + 1 - first;
}

// Gives (u0, v0, u1, v1), the part of the coordinate size that the requested size covers. Example:
// 100×60 stored as 128×64 with allocated coordinates gives (0, 0, 0.78125, 0.9375), and flipped
// gives (0, 0.9375, 0.78125, 0). A coordinate size at or below epsilon keeps 0…1.
void QYTextureGetUVScale(QYTexture* texture, float* rect) {
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = 1;
    rect[3] = 1;
    if (texture == nullptr) return;
    float width = 0;
    float height = 0;
    coordinateSize(texture, &width, &height);
    if (width > epsilon && height > epsilon) {
        rect[2] = static_cast<float>(texture->width) / width;
        rect[3] = static_cast<float>(texture->height) / height;
    }
    if (texture->flipped) {
        rect[1] = rect[3];
        rect[3] = 0;
    }
}

// 1×1 for a null texture.
void QYTextureGetStorageSize(QYTexture* texture, float* size) {
    size[0] = 1;
    size[1] = 1;
    if (texture != nullptr) coordinateSize(texture, &size[0], &size[1]);
}

// Without conversion the dictionary is kept as given, retained before the old one is released.
// With conversion each entry (x, y, w, h and optionally four extra values, in pixels) becomes
// corners as fractions of the coordinate size, and extras as fractions of w and h. Example: 32, 0,
// 32, 16 on 128×64 gives 0.25, 0, 0.5, 0.25. Entries with a count other than 4 or 8 are warned
// about and left out.
void QYTextureSetSubimages(QYTexture* texture, void* dictionary, bool convert) {
    KZ_REQUIRE(texture != NULL);
    if (!convert) {
        KZRetain(dictionary);
        KZRelease(texture->subimages);
        texture->subimages = dictionary;
        return;
    }
    void* converted = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    KZRelease(texture->subimages);
    texture->subimages = converted;
    float width = 0;
    float height = 0;
    coordinateSize(texture, &width, &height);
    auto* keys = static_cast<KZArray*>(KZDictionaryGetAllKeys(dictionary));
    for (int64_t index = 0; index < KZArrayGetCount(keys); index++) {
        void* key = KZArrayGetObjectAtIndex(keys, index);
        float values[8] = {};
        const auto* number = static_cast<const KZNumber*>(KZDictionaryGetObject(dictionary, key));
        const uint32_t count = KZNumberCastValue(number, values, KZEncode(KZEncodingTypeFloat, 8));
        if (count != 4 && count != 8) {
            QYReport(QYReportLevelWarning, 1006, 0,
                     "Incorrect number of texture subimage fields (received %u, expected 4 or 8)", count);
            continue;
        }
        const float x = values[0];
        const float y = values[1];
        const float w = values[2];
        const float h = values[3];
        const float stored[8] = {x / width,     y / height,    (x + w) / width, (y + h) / height,
                                 values[4] / w, values[5] / h, values[6] / w,   values[7] / h};
        KZNumber* entry =
            KZNumberInit(KZAlloc(KZNumberClass(), 0), stored, KZEncode(KZEncodingTypeFloat, count));
        KZDictionarySetObject(converted, key, entry);
        KZRelease(entry);
    }
}

void* QYTextureGetSubimages(QYTexture* texture) {
    return texture != nullptr ? texture->subimages : nullptr;
}

// A null name gives the whole texture's UV rectangle. Otherwise the stored corners are flipped for
// a flipped texture (v0 becomes 1 − v1, v1 becomes 1 − v0) and mapped into that rectangle.
// Example: scale (0, 0, 0.5, 1) and entry (0.5, 0, 1, 0.5) give (0.25, 0, 0.5, 0.5). A missing
// dictionary or name, or a count other than four, gives false.
bool QYTextureGetSubimageRect(QYTexture* texture, void* name, float* rect) {
    KZ_REQUIRE(texture != NULL);
    float scale[4];
    QYTextureGetUVScale(texture, scale);
    if (name == nullptr) {
        std::copy_n(scale, 4, rect);
        return true;
    }
    if (texture->subimages == nullptr) return false;
    const auto* number = static_cast<const KZNumber*>(KZDictionaryGetObject(texture->subimages, name));
    if (number == nullptr) return false;
    float entry[4];
    if (KZNumberCastValue(number, entry, KZEncodingMatrixBit | (KZEncodingTypeFloat << 24) | (2 << 12) | 2) !=
        4)
        return false;
    if (texture->flipped) {
        const float t0 = entry[1];
        entry[1] = 1 - entry[3];
        entry[3] = 1 - t0;
    }
    const float across = scale[2] - scale[0];
    const float down = scale[3] - scale[1];
    rect[0] = scale[0] + across * entry[0];
    rect[1] = scale[1] + down * entry[1];
    rect[2] = scale[0] + across * entry[2];
    rect[3] = scale[1] + down * entry[3];
    return true;
}

// The rectangle becomes a matrix through QYMatrix4FromRect; false when the rectangle lookup fails.
bool QYTextureGetSubimageUVTransform(QYTexture* texture, void* name, Matrix4* transform) {
    float rect[4];
    if (!QYTextureGetSubimageRect(texture, name, rect)) return false;
    const Rect2 area{rect[0], rect[1], rect[2], rect[3]};
    QYMatrix4FromRect(transform, &area);
    return true;
}

// Same conversion as for a subimage, applied to the whole texture's UV rectangle.
void QYTextureGetUVTransform(QYTexture* texture, Matrix4* transform) {
    float rect[4];
    QYTextureGetUVScale(texture, rect);
    const Rect2 area{rect[0], rect[1], rect[2], rect[3]};
    QYMatrix4FromRect(transform, &area);
}

// Needs an 8-value entry and returns its last four, which conversion divided by the subimage's w
// and h. A null name gives the texture's own extra rectangle.
bool QYTextureGetSubimageExtraRect(QYTexture* texture, void* name, float* rect) {
    KZ_REQUIRE(texture != NULL);
    if (name == nullptr) return QYTextureGetExtraRect(texture, rect);
    if (texture->subimages == nullptr) return false;
    const auto* number = static_cast<const KZNumber*>(KZDictionaryGetObject(texture->subimages, name));
    if (number == nullptr) return false;
    float entry[8];
    if (KZNumberCastValue(number, entry, KZEncode(KZEncodingTypeFloat, 8)) != 8) return false;
    std::copy_n(entry + 4, 4, rect);
    return true;
}

bool QYTextureGetExtraRect(QYTexture* texture, float* rect) {
    if (texture == nullptr || !texture->hasExtraRect) return false;
    std::copy_n(texture->extraRect, 4, rect);
    return true;
}

// A null rectangle changes only the flag; the stored values stay.
void QYTextureSetExtraRect(QYTexture* texture, bool set, const float* rect) {
    KZ_REQUIRE(texture != NULL);
    texture->hasExtraRect = set;
    if (rect != nullptr) std::copy_n(rect, 4, texture->extraRect);
}

QYPixelFormat QYTextureGetPixelFormat(QYTexture* texture) {
    return texture != nullptr ? texture->pixelFormat : noFormat;
}

uint32_t QYTextureGetWidth(QYTexture* texture) {
    return texture != nullptr ? texture->width : 0;
}

uint32_t QYTextureGetHeight(QYTexture* texture) {
    return texture != nullptr ? texture->height : 0;
}

int32_t QYTextureGetType(QYTexture* texture) {
    return texture != nullptr ? texture->type : 0;
}

// Stored levels plus the base; levels that are only usable are not counted.
uint32_t QYTextureGetMipLevelCount(QYTexture* texture) {
    return texture != nullptr ? texture->storedMipCount + 1 : 0;
}

// The estimate from the last layout change, not the size of the allocated block.
uint64_t QYTextureGetByteSize(QYTexture* texture) {
    return texture != nullptr ? texture->byteEstimate : 0;
}

float QYTextureGetScale(QYTexture* texture) {
    return texture != nullptr ? texture->scale : 1.0f;
}

void QYTextureSetScale(QYTexture* texture, float scale) {
    KZ_REQUIRE(texture != NULL);
    // A scale not above epsilon, including 0, negatives and NaN, falls back to the device default.
    texture->scale = scale > epsilon ? scale : QYGraphicsDeviceGetDefaultScale(texture->base.device);
}

// The sampler mode is the low 16 bits of the storage flags; setting it keeps the upper bits and
// marks the sampler changed.
uint32_t QYTextureGetSamplerMode(QYTexture* texture) {
    return texture != nullptr ? texture->flags & 0xFFFF : 0;
}

void QYTextureSetSamplerMode(QYTexture* texture, uint32_t mode) {
    KZ_REQUIRE(texture != NULL);
    texture->flags = (texture->flags & ~0xFFFFu) | (mode & 0xFFFF);
    texture->samplerChanged = true;
}

uint32_t QYTextureGetSamplerState(QYTexture* texture) {
    return texture != nullptr ? texture->flags : 0;
}

void QYTextureGetLODRange(QYTexture* texture, float* minimum, float* maximum, float* bias) {
    KZ_REQUIRE(texture != NULL);
    *minimum = texture->minLOD;
    *maximum = texture->maxLOD;
    *bias = texture->lodBias;
}

void QYTextureSetLODRange(QYTexture* texture, float minimum, float maximum, float bias) {
    KZ_REQUIRE(texture != NULL);
    texture->minLOD = minimum;
    texture->maxLOD = maximum;
    texture->lodBias = bias;
    texture->samplerChanged = true;
}

uint32_t QYTextureGetCompareFunction(QYTexture* texture) {
    return texture != nullptr ? texture->compareFunction : 0;
}

void QYTextureSetCompareFunction(QYTexture* texture, uint32_t function) {
    KZ_REQUIRE(texture != NULL);
    texture->compareFunction = function;
}

bool QYTextureGetImageFlag(QYTexture* texture) {
    return texture != nullptr && texture->imageFlag;
}

void QYTextureSetImageFlag(QYTexture* texture, bool flag) {
    KZ_REQUIRE(texture != NULL);
    texture->imageFlag = flag;
}

// Only the low byte of the resource flags.
uint32_t QYTextureGetResourceFlags(QYTexture* texture) {
    return texture != nullptr ? texture->base.flags & 0xFF : 0;
}

void QYTextureGetPixelSize(QYTexture* texture, float* size) {
    size[0] = texture != nullptr ? static_cast<float>(texture->width) : 0;
    size[1] = texture != nullptr ? static_cast<float>(texture->height) : 0;
}

// Pixels over scale: 256×128 at scale 2 gives 128×64.
void QYTextureGetSize(QYTexture* texture, float* size) {
    QYTextureGetPixelSize(texture, size);
    if (texture == nullptr) return;
    size[0] /= texture->scale;
    size[1] /= texture->scale;
}

// An autoreleased copy of the base image's bytes only; null when there is no storage.
KZData* QYTextureCopyPixelData(QYTexture* texture) {
    if (texture == nullptr || texture->storage == nullptr) return nullptr;
    const QYImageRecord& base = texture->baseImage;
    return static_cast<KZData*>(
        KZAutorelease(KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), base.data, int64_t{base.byteSize})));
}

bool QYTextureIsFlipped(QYTexture* texture) {
    return texture != nullptr && texture->flipped;
}

void QYTextureSetFlipped(QYTexture* texture, bool flipped) {
    KZ_REQUIRE(texture != NULL);
    texture->flipped = flipped;
}

// The back-end-neutral texture: the CPU copy of a texture's pixels (base image, stored mip levels,
// one or six layers) with its format, sizes and sampler settings, and the rules that turn image
// descriptions into padded storage. Back ends subclass it and upload the copy at commit.
#pragma once

#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYGraphicsResource.h"

#include <cstdint>

struct KZClass;
struct KZData;
struct Matrix4;
struct QYGraphicsDevice;

// Sampler mode, the low 16 bits of the flags word.
enum : uint32_t {
    QYTextureRepeatU = 0x1,
    QYTextureRepeatV = 0x2,
    QYTextureRepeatW = 0x4,
    QYTextureLinearMin = 0x8,
    QYTextureLinearMag = 0x10,
    QYTextureLinearMip = 0x20,
    QYTextureBaseLevelOnly = 0x40,
    QYTextureCompare = 0x80,
    QYTextureAnisotropyMask = 0xF00,
};

// Storage flags, the high bits of the flags word.
enum : uint32_t {
    QYTextureStorageGenerateMips = 0x10000,    // the back end fills a full chain itself
    QYTextureStorageStoreMips = 0x20000,       // levels kept in storage; BGRA8 images become RGBA8
    QYTextureStorageReplicateEdges = 0x100000, // writes fill the padding with the last column and row
    QYTextureStorageExactWrites = 0x200000,    // a write must match the level's allocated size
    QYTextureStorageNoPadding = 0x400000,
    QYTextureStorageForceRGBA8 = 0x800000, // BGRA8 images become RGBA8
    QYTextureStorageZeroFill = 0x1000000,
};

// One level: allocated size after padding (whole blocks when compressed), logical size, row pitch
// and the bytes of one layer of the level.
struct QYImageRecord {
    uint8_t* data;
    uint32_t width;
    uint32_t height;
    uint32_t logicalWidth;
    uint32_t logicalHeight;
    uint32_t rowPitch;
    uint32_t byteSize;
};

// The input of QYTextureSetImage and QYTextureWriteImage. byteSwap: the BGRA8 source words are
// stored in reversed byte order.
struct QYImageDescription {
    QYPixelFormat format;
    uint32_t width;
    uint32_t height;
    uint32_t rowPitch;
    bool byteSwap;
    bool imageFlag;
};

// The input of QYTextureSetCompressedImage.
struct QYCompressedImageDescription {
    int32_t type;
    QYPixelFormat format;
    uint32_t levelCount;
    uint32_t width;
    uint32_t height;
    uint32_t layerCount;
};

// One level of the data given to QYTextureSetCompressedData: its offset from the start of the data.
struct QYCompressedLevel {
    uint32_t offset;
    uint32_t blocksAcross;
    uint32_t blocksDown;
};

// What QYTextureMapImage answers; all zero on failure.
struct QYTextureMap {
    uint8_t* data;
    uint32_t width;
    uint32_t height;
    uint32_t rowPitch;
    uint32_t byteSize;
};

struct QYTexture {
    QYGraphicsResource base;
    int32_t type; // 1 two-dimensional, 2 cube
    QYPixelFormat pixelFormat;
    uint32_t width; // logical size in pixels
    uint32_t height;
    uint32_t layerCount;
    float scale; // pixels per point
    float minLOD;
    float maxLOD;
    float lodBias;
    uint32_t compareFunction;
    uint32_t flags; // sampler mode in the low 16 bits, storage flags above
    bool hasExtraRect;
    bool flipped;
    bool imageFlag;
    bool layoutChanged; // the three dirty flags are read and cleared by the back end's commit
    bool pixelsChanged;
    bool samplerChanged;
    void* subimages; // owned dictionary
    float extraRect[4];
    uint8_t* storage; // owned: the mip records, then every level's pixels
    uint64_t storageSize;
    QYImageRecord baseImage;
    QYImageRecord* mipRecords; // inside storage, levels 1 and up
    uint32_t storedMipCount;
    uint32_t usableMipCount;
    uint64_t byteEstimate;
};

// "QYTexture": abstract, on QYGraphicsResource; its resource interface answers the byte estimate
// for the size and drops the CPU copy after an upload.
KZClass* QYTextureClass();
// For subclass inits: the resource init with the flags plus evictable, then the texture defaults.
QYTexture* QYTextureInit(void* texture, QYGraphicsDevice* device, uint32_t resourceFlags);

// Status codes: 0, 1001 no storage for a generated image, 1004 allocation, 1005 bad type or no
// format, 1006 bad argument or level, 1007 unsupported format or conversion, 1008 size mismatch,
// 1107 empty image. Every operation requires a texture unless it says otherwise.
uint32_t QYTextureSetStorageFormat(QYTexture* texture, int32_t type, QYPixelFormat format, uint32_t width,
                                   uint32_t height, uint32_t layerCount, uint32_t flags);
uint32_t QYTextureSetFormatAndSize(QYTexture* texture, QYPixelFormat format, uint32_t width, uint32_t height,
                                   uint32_t flags);
uint32_t QYTextureSetCubeFormatAndSize(QYTexture* texture, QYPixelFormat format, uint32_t width,
                                       uint32_t height, uint32_t flags);
uint32_t QYTextureResize(QYTexture* texture, uint32_t width, uint32_t height);
uint32_t QYTextureSetImage(QYTexture* texture, const QYImageDescription* description, uint32_t flags);

uint32_t QYTextureAllocateStorage(QYTexture* texture);
uint32_t QYTextureReleaseStorage(QYTexture* texture);
// Allocates first; level 0 is the base image, 1 to the stored count the mip levels.
QYImageRecord* QYTextureGetImage(QYTexture* texture, uint32_t level);
// Reloads dropped pixels from the disk cache, then as QYTextureGetImage, marking pixels changed.
QYTextureMap QYTextureMapImage(QYTexture* texture, uint32_t level);

// The description must fit in the level's allocated size (1008 otherwise).
uint32_t QYTextureWriteImage(QYTexture* texture, uint32_t level, const QYImageDescription* description,
                             const void* pixels);
// A source pitch of 0 is the level's own pitch.
uint32_t QYTextureWritePixels(QYTexture* texture, uint32_t level, const void* pixels, uint32_t width,
                              uint32_t rows, uint32_t sourcePitch);
// With the replicate-edges flag only; width and height are clamped to the record's allocated size.
void QYTextureReplicateEdges(QYTexture* texture, QYImageRecord* record, uint32_t width, uint32_t height);

// Sets format, size, layers and level count (a stored level per extra level); the pixels come from
// QYTextureSetCompressedData, whose level table holds one entry per level of the texture and whose
// levels must lie inside the data (1006 otherwise).
uint32_t QYTextureSetCompressedImage(QYTexture* texture, const QYCompressedImageDescription* description,
                                     uint32_t flags);
uint32_t QYTextureSetCompressedData(QYTexture* texture, const void* bytes, uint64_t length,
                                    const QYCompressedLevel* levels, uint32_t levelCount);

// Swaps rows top to bottom in every stored level; compressed pixels are left alone with a warning.
void QYTextureFlipVertically(QYTexture* texture);
uint32_t QYTextureSetSolidColor(QYTexture* texture, float red, float green, float blue, float alpha);
uint32_t QYTextureSetCheckerboard(QYTexture* texture);

// Bytes of every usable level of every layer.
uint64_t QYTextureComputeByteSize(QYTexture* texture);
// The levels the GPU texture holds: leading levels above the device's texture size limit skipped.
void QYTextureGetUsableMipLevels(QYTexture* texture, uint32_t* firstLevel, uint32_t* levelCount);

// (s0, t0, s1, t1); a null texture answers (0, 0, 1, 1).
void QYTextureGetUVScale(QYTexture* texture, float* rect);
// The storage size texture coordinates refer to; a null texture answers (1, 1).
void QYTextureGetStorageSize(QYTexture* texture, float* size);

// Subimages: name → number of 4 floats (s0, t0, s1, t1) or 8 (with an extra rectangle). With
// convert, each value is read as pixels (x, y, w, h [, e0, e1, e2, e3]) and stored in texture
// coordinates; an entry of another count is skipped with a warning. Without, the dictionary is
// kept as it is.
void QYTextureSetSubimages(QYTexture* texture, void* dictionary, bool convert);
void* QYTextureGetSubimages(QYTexture* texture);
// A named entry inside the UV-scale rectangle (flipped for a flipped texture), or without a name
// the UV-scale rectangle itself; false for a missing entry or one of another count than 4.
bool QYTextureGetSubimageRect(QYTexture* texture, void* name, float* rect);
bool QYTextureGetSubimageUVTransform(QYTexture* texture, void* name, Matrix4* transform);
void QYTextureGetUVTransform(QYTexture* texture, Matrix4* transform);
// The last four floats of an 8-float entry, or without a name the texture's extra rectangle.
bool QYTextureGetSubimageExtraRect(QYTexture* texture, void* name, float* rect);
bool QYTextureGetExtraRect(QYTexture* texture, float* rect);
void QYTextureSetExtraRect(QYTexture* texture, bool set, const float* rect);

// Getters accept a null texture.
QYPixelFormat QYTextureGetPixelFormat(QYTexture* texture);
uint32_t QYTextureGetWidth(QYTexture* texture);
uint32_t QYTextureGetHeight(QYTexture* texture);
int32_t QYTextureGetType(QYTexture* texture);
uint32_t QYTextureGetMipLevelCount(QYTexture* texture);
uint64_t QYTextureGetByteSize(QYTexture* texture);
float QYTextureGetScale(QYTexture* texture);
void QYTextureSetScale(QYTexture* texture, float scale);
uint32_t QYTextureGetSamplerMode(QYTexture* texture);
void QYTextureSetSamplerMode(QYTexture* texture, uint32_t mode);
// The whole flags word.
uint32_t QYTextureGetSamplerState(QYTexture* texture);
void QYTextureGetLODRange(QYTexture* texture, float* minimum, float* maximum, float* bias);
void QYTextureSetLODRange(QYTexture* texture, float minimum, float maximum, float bias);
uint32_t QYTextureGetCompareFunction(QYTexture* texture);
void QYTextureSetCompareFunction(QYTexture* texture, uint32_t function);
bool QYTextureGetImageFlag(QYTexture* texture);
void QYTextureSetImageFlag(QYTexture* texture, bool flag);
// The low 8 bits of the resource flags.
uint32_t QYTextureGetResourceFlags(QYTexture* texture);
// Width and height in pixels; the size in points (divided by the scale). Null gives (0, 0).
void QYTextureGetPixelSize(QYTexture* texture, float* size);
void QYTextureGetSize(QYTexture* texture, float* size);
// An autoreleased copy of the base image's rows (pitch × allocated height); NULL without storage.
KZData* QYTextureCopyPixelData(QYTexture* texture);
bool QYTextureIsFlipped(QYTexture* texture);
void QYTextureSetFlipped(QYTexture* texture, bool flipped);

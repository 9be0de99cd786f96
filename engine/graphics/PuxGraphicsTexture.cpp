// The engine texture: which file an image name reads, decoding through the platform codecs,
// textures from pixels, colours and render-target sizes, the option words with the texture debug
// overrides, pixel read-back and encoding, and the live-texture registry kept for debugging.
#include "engine/graphics/PuxGraphicsTexture.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsData.h"
#include "engine/graphics/PuxGraphicsRenderer.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYTextureImageData.h"
#include "platform/graphics/QYTextureWIC.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZEnum.h"
#include "runtime/KZInterface.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

bool PuxDefaultMinFilterLinear = true;
bool PuxDefaultMagFilterLinear = true;
// Registry of live platform textures, keyed by each texture's address as text and holding "path
// (WxH)". It is made on the first registration and only filled while PuxTextureDebugLevel is above
// 0.
PuxDictionary* PuxLiveTextures = nullptr;
// Debug level for textures. Above 0 the registry records and removes entries; above 2 each
// creation and deletion is also logged.
int32_t PuxTextureDebugLevel = 0;

namespace {

// The flag word's fixed part: edges replicated into the padding and BGRA8 images stored as RGBA8.
constexpr uint32_t baseFlags = QYTextureStorageReplicateEdges | QYTextureStorageForceRGBA8;

// The engine device's platform device, or null before a device exists. The texture and
// render-target factories below are handed this value directly.
QYGraphicsDevice* platformDevice() {
    PuxGraphicsDevice* device = PuxGetGraphics()->device;
    return device != nullptr ? device->platformDevice : nullptr;
}

// The platform renderer behind the installed engine renderer, or null when either is missing. Only
// requestReadback uses it.
QYRenderer* platformRenderer() {
    PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
    return renderer != nullptr ? renderer->platformRenderer() : nullptr;
}

// Reinterprets the texture pointer as its graphics resource, for the lock, disk-cache, residency
// and size calls.
QYGraphicsResource* resourceOf(QYTexture* texture) {
    return reinterpret_cast<QYGraphicsResource*>(texture);
}

// A byte-wise, case-sensitive suffix test on the string's C text: "a.png" ends with ".png" but
// "a.PNG" does not. A null path, or one shorter than the ending, gives false.
bool endsWith(PuxString* path, const char* ending) {
    const int32_t endingLength = int32_t(std::strlen(ending));
    return path != nullptr && path->length >= endingLength &&
           std::memcmp(path->cString() + path->length - endingLength, ending, size_t(endingLength)) == 0;
}

// Holds a platform texture's lock (read or write) for a scope.
class TextureLock {
public:
    // Locks on construction, for writing when write is true, and unlocks on destruction, so an
    // early return inside the scope still unlocks.
    TextureLock(QYTexture* texture, bool write) : texture(texture) {
        QYGraphicsResourceLock(resourceOf(texture), write);
    }
    ~TextureLock() { QYGraphicsResourceUnlock(resourceOf(texture)); }
    TextureLock(const TextureLock&) = delete;
    TextureLock& operator=(const TextureLock&) = delete;

private:
    QYTexture* texture;
};

// A requested filter after its debug value: 0 keeps it, 1 forces nearest, anything else linear.
bool applyFilterOverride(bool requested, int32_t debugValue) {
    // Example: a request for linear with debug value 1 gives false (nearest), and a request for
    // nearest with debug value 2 gives true. Debug value 0 passes the request through.
    if (debugValue == 0) return requested;
    return debugValue != 1;
}

// One of the three sampler filter bits, after the filter's debug override.
uint32_t filterBit(uint32_t mode, uint32_t bit, bool requested, int32_t debugValue) {
    // Sets or clears only the given bit and keeps the others. Mode 0b101 with bit 0b100 and a
    // nearest result gives 0b001.
    return applyFilterOverride(requested, debugValue) ? (mode | bit) : (mode & ~bit);
}

// The key is the texture's address as text, so registration and unregistration of the same
// platform texture build the same key.
PuxString* registryKey(QYTexture* platformTexture) {
    return PuxStringWithFormat("0x%p", static_cast<void*>(platformTexture));
}

void registerLiveTexture(QYTexture* platformTexture, PuxString* path) {
    // Nothing is recorded below debug level 1, so a texture made then is never in the registry,
    // even if the level rises later.
    if (PuxTextureDebugLevel <= 0 || platformTexture == nullptr) return;
    PuxString* description = PuxStringWithFormat("%s (%dx%d)", path != nullptr ? path->cString() : "(null)",
                                                 int32_t(QYTextureGetWidth(platformTexture)),
                                                 int32_t(QYTextureGetHeight(platformTexture)));
    if (PuxTextureDebugLevel > 2)
        PuxLogDebug("Creating 0x%p - %@", static_cast<void*>(platformTexture), description);
    // The dictionary is made on first use and is not released in this file.
    if (PuxLiveTextures == nullptr) PuxLiveTextures = PuxNewKept<PuxDictionary>();
    // The key is the platform texture's address, so the entry follows the platform texture, not
    // the engine texture that holds it.
    PuxLiveTextures->set(registryKey(platformTexture), description);
}

} // namespace

// The usage word handed to the device at creation. A render target gets 3 when readable and 0
// otherwise; any other texture gets 1 when the CPU reads or writes it and 8 when it does neither.
uint32_t PuxTextureOptionsUsage(const PuxTextureOptions& options) {
    if (options.renderTarget) return options.targetReadable ? 3 : 0;
    return (options.cpuRead || options.cpuWrite) ? 1 : 8;
}

// Builds the sampler and storage flag word from the options, starting from the fixed edge and
// RGBA8 bits. Each filter bit passes through its debug override, so a debug value of 1 clears a
// linear bit even when the options ask for it. Wrap adds repeat-U or repeat-V per axis.
uint32_t PuxTextureOptionsFlags(const PuxTextureOptions& options) {
    uint32_t flags = baseFlags;
    flags = filterBit(flags, QYTextureLinearMin, options.minFilterLinear, PuxDebugTextureMinFilter);
    flags = filterBit(flags, QYTextureLinearMag, options.magFilterLinear, PuxDebugTextureMagFilter);
    flags = filterBit(flags, QYTextureLinearMip, options.mipFilterLinear, PuxDebugTextureMipmapFilter);
    if (options.wrapX) flags |= QYTextureRepeatU;
    if (options.wrapY) flags |= QYTextureRepeatV;
    if (options.generateMipmaps) flags |= QYTextureStorageGenerateMips;
    // The debug switch forces base-level-only on every texture whatever the options say.
    // generateMipmaps is still added when asked, so both bits can be present together.
    if (options.noMipmaps || PuxDebugDisableMipmaps) flags |= QYTextureBaseLevelOnly;
    if (options.clearStorage) flags |= QYTextureStorageZeroFill;
    return flags;
}

// Called both when a texture is released and when it is forgotten. The log lookup and the removal
// each rebuild the key from the address.
void PuxUnregisterLiveTexture(QYTexture* platformTexture) {
    if (platformTexture == nullptr) return;
    if (PuxTextureDebugLevel > 2) {
        PuxObject* description = PuxLiveTextures != nullptr
                                     ? PuxLiveTextures->objectForKey(registryKey(platformTexture))
                                     : nullptr;
        // The description is null when there is no registry or no entry, for example for a texture
        // made while the debug level was 0.
        PuxLogDebug("Deleting 0x%p - %@", static_cast<void*>(platformTexture), description);
    }
    if (PuxTextureDebugLevel > 0 && PuxLiveTextures != nullptr)
        PuxLiveTextures->removeObjectForKey(registryKey(platformTexture));
}

// Copies count bytes into new data of that length. With count 0 the source is never read, so a
// null pointer with a zero count gives empty data.
PuxData* PuxNewDataFromBytes(const void* bytes, uint32_t count) {
    PuxData* data = PuxDataWithLength(count);
    if (data != nullptr && count > 0) std::memcpy(data->bytes, bytes, count);
    return data;
}

// Releases the path first, then the platform texture (unregistered, with its disk cache cleared),
// then the render target.
PuxGraphicsTexture::~PuxGraphicsTexture() {
    path = PuxRelease(path);
    releasePlatformTexture();
    releaseRenderTarget();
}

const char* PuxGraphicsTexture::className() {
    return "PuxGraphicsTexture";
}

const char* PuxTexture2D::className() {
    return "PuxTexture2D";
}

// Resolves the image name to a file and loads it through loadFromData. A hot-load file tries the
// plain name first. Otherwise the device's compressed-texture suffix is tried before the plain
// name. The resolved variant's scale, 1 unless the resolver changes it, becomes the texture's
// scale.
bool PuxGraphicsTexture::loadFromPath(PuxString* imagePath, const PuxTextureOptions& options) {
    // Autoreleased objects made while resolving and loading are drained when this scope ends.
    const PuxAutoreleaseScope pool;
    // The stored path is only reassigned when its text differs, so reload, which passes the stored
    // text back in, leaves it in place.
    if (!(path != nullptr && path->isEqualToString(imagePath))) PuxAssign(path, imagePath);
    float variantScale = 1.0f;

    PuxGraphicsDevice* device = PuxGetGraphics()->device;
    PuxString* suffix = device != nullptr ? device->compressedTextureSuffix() : nullptr;

    PuxString* resolved = nullptr;
    if (PuxIsHotloadFile(imagePath)) resolved = PuxResolveImageVariant(imagePath, nullptr, &variantScale);
    if (resolved == nullptr && suffix != nullptr)
        resolved = PuxResolveImageVariant(imagePath, suffix, &variantScale);
    if (resolved == nullptr) resolved = PuxResolveImageVariant(imagePath, nullptr, &variantScale);
    if (resolved == nullptr) return false;

    PuxObject* data = PuxLoadResource(resolved, 0);
    // A missing file, or one that is not raw data, fails before the current platform texture is
    // touched.
    if (PuxIsError(data) || data->typeId() != PuxTypeData) return false;
    PuxTextureOptions fileOptions = options;
    // Marks the copy as loaded from a file; the caller's options are left unchanged.
    fileOptions.loadedFromPath = 1;
    if (!loadFromData(static_cast<PuxData*>(data), resolved, variantScale, fileOptions)) return false;
    PuxSampleClock();
    return true;
}

// Makes a new platform texture, releasing any old one, then decodes the data into it under a write
// lock. A compressed file, judged by its extension, loses its readable and CPU-access options
// before the usage word is chosen.
bool PuxGraphicsTexture::loadFromData(PuxData* data, PuxString* dataPath, float scale,
                                      PuxTextureOptions options) {
    if (data == nullptr) return false;
    const bool compressed = PuxString::hasCompressedTextureExtension(dataPath);
    if (compressed) {
        options.targetReadable = 0;
        options.cpuRead = 0;
        options.cpuWrite = 0;
    }
    // Usage is fixed here at creation. A compressed file therefore always gets 8, or 0 as a render
    // target.
    createPlatformTexture(PuxTextureOptionsUsage(options));
    if (platformTexture == nullptr) return false;
    bool decoded;
    {
        const TextureLock lock(platformTexture, true);
        // The lock ends with this block, before registration and scaling.
        decoded = decodeImage(data, dataPath, PuxTextureOptionsFlags(options), compressed);
    }
    // Registration and scaling run even when decoding failed, so a failed decode returns false
    // with a platform texture still allocated.
    registerLiveTexture(platformTexture, dataPath);
    QYTextureSetScale(platformTexture, scale);
    return decoded;
}

bool PuxGraphicsTexture::decodeImage(PuxData* data, PuxString* dataPath, uint32_t flags, bool compressed) {
    if (platformTexture == nullptr || data == nullptr) return false;
    PuxGraphicsData* stream = PuxGraphicsData::withData(data);
    if (compressed) return QYTextureSetFromImageData(platformTexture, stream, flags) == 0;
    if (endsWith(dataPath, ".png") || endsWith(dataPath, ".jpg"))
        return QYTextureSetFromWICImageData(platformTexture, stream, flags) == 0;
    PuxLogError("Unsupported image format: '%s'.", dataPath != nullptr ? dataPath->cString() : "(null)");
    return false;
}

// Decodes a file into the existing platform texture, passing its current sampler state as the flag
// word. No new texture is created and its usage is kept. The disk cache's load slot calls this.
bool PuxGraphicsTexture::reloadFromPath(PuxString* filePath) {
    if (platformTexture == nullptr) return false;
    PuxObject* data = PuxLoadResource(filePath, 0);
    if (PuxIsError(data) || data->typeId() != PuxTypeData) return false;
    return decodeImage(static_cast<PuxData*>(data), filePath, QYTextureGetSamplerState(platformTexture),
                       PuxString::hasCompressedTextureExtension(filePath));
}

// Drops the platform texture, unless it has a shared owner, and loads the stored path again with
// default options. Options given to the first load are not reused.
bool PuxGraphicsTexture::reload() {
    forgetPlatformTexture();
    if (path == nullptr) return false;
    // The kept path may be the only reference to its text: hold it while loadFromPath replaces it.
    const PuxRef<PuxString> kept(path);
    return loadFromPath(kept.get(), PuxTextureOptions());
}

namespace {

// Shared body of the pixel initialisers. Rows are packed with a pitch of bytesPerPixel × width,
// e.g. 4 × 100 = 400 bytes for a 100-pixel RGBA8 row. Negative sizes fail before any texture is
// made.
bool initWithPixels(PuxGraphicsTexture* texture, QYPixelFormat format, uint32_t bytesPerPixel,
                    const void* pixels, int32_t width, int32_t height, const PuxTextureOptions& options) {
    if (width < 0 || height < 0) return false;
    texture->createPlatformTexture(PuxTextureOptionsUsage(options));
    if (texture->platformTexture == nullptr) return false;
    const QYImageDescription description{
        format, uint32_t(width), uint32_t(height), bytesPerPixel * uint32_t(width), false, false};
    const TextureLock lock(texture->platformTexture, true);
    // The image is sized and flagged first. With null pixels nothing is written and the call still
    // succeeds.
    if (QYTextureSetImage(texture->platformTexture, &description, PuxTextureOptionsFlags(options)) != 0)
        return false;
    return pixels == nullptr || QYTextureWriteImage(texture->platformTexture, 0, &description, pixels) == 0;
}

} // namespace

bool PuxGraphicsTexture::initWithRGBA8Pixels(const void* pixels, int32_t width, int32_t height,
                                             const PuxTextureOptions& options) {
    return initWithPixels(this, QYPixelFormatRGBA8, 4, pixels, width, height, options);
}

bool PuxGraphicsTexture::initWithX8Pixels(const void* pixels, int32_t width, int32_t height,
                                          const PuxTextureOptions& options) {
    return initWithPixels(this, QYPixelFormatX8, 1, pixels, width, height, options);
}

// A one-colour texture, created with the usage of default options and filled under a write lock.
bool PuxGraphicsTexture::initWithColor(PuxColor color) {
    createPlatformTexture(PuxTextureOptionsUsage(PuxTextureOptions()));
    if (platformTexture == nullptr) return false;
    const TextureLock lock(platformTexture, true);
    return QYTextureSetSolidColor(platformTexture, color.r, color.g, color.b, color.a) == 0;
}

// Sizes are truncated from the point size, so 10.9 gives 10. Without renderTarget this becomes a
// plain RGBA8 texture of zeroed pixels. With it, a new texture and target are made, and the
// texture becomes the target's colour attachment at scale 1.
bool PuxGraphicsTexture::initRenderTarget(PuxPoint targetSize, const PuxTextureOptions& options) {
    const int32_t width = int32_t(targetSize.x);
    const int32_t height = int32_t(targetSize.y);
    if (!options.renderTarget) {
        if (width < 0 || height < 0) return false;
        // Four bytes per pixel: a 256 × 128 texture allocates 131072 zero bytes.
        const std::vector<uint8_t> zeros(size_t(width) * size_t(height) * 4);
        return initWithRGBA8Pixels(zeros.data(), width, height, options);
    }
    createPlatformTexture(PuxTextureOptionsUsage(options));
    createRenderTarget();
    // Either creation may fail. Whichever object was made stays held until it is released again or
    // the destructor runs.
    if (platformTexture == nullptr || renderTarget == nullptr) return false;
    QYGraphicsResource* target = reinterpret_cast<QYGraphicsResource*>(renderTarget);
    QYGraphicsResourceLock(target, true);
    // Negative sizes clamp to 0 here, while the plain-texture path above fails on them.
    QYRenderTargetApplySize(renderTarget, uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)), 1.0f);
    QYRenderTargetSetColorTexture(renderTarget, QYAttachmentFormatRGBA8, platformTexture);
    QYGraphicsResourceUnlock(target);
    return true;
}

// Any earlier texture is released first, so the object holds at most one platform texture. On
// failure the field is null.
void PuxGraphicsTexture::createPlatformTexture(uint32_t usage) {
    releasePlatformTexture();
    platformTexture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(platformDevice(), usage));
}

// Releases any earlier target first. The field is null when the device makes none.
void PuxGraphicsTexture::createRenderTarget() {
    releaseRenderTarget();
    renderTarget = static_cast<QYRenderTarget*>(QYGraphicsDeviceNewRenderTarget(platformDevice()));
}

// Unregisters the texture, clears its disk cache under a read lock, then drops the reference.
void PuxGraphicsTexture::releasePlatformTexture() {
    if (platformTexture == nullptr) return;
    PuxUnregisterLiveTexture(platformTexture);
    {
        const TextureLock lock(platformTexture, false);
        QYGraphicsResourceSetDiskCache(resourceOf(platformTexture), nullptr, false);
    }
    KZRelease(platformTexture);
    platformTexture = nullptr;
}

// Unlike releasePlatformTexture, this skips the disk-cache clear, and it does nothing while
// sharedOwner is set.
void PuxGraphicsTexture::forgetPlatformTexture() {
    if (sharedOwner != nullptr || platformTexture == nullptr) return;
    PuxUnregisterLiveTexture(platformTexture);
    KZRelease(platformTexture);
    platformTexture = nullptr;
}

void PuxGraphicsTexture::releaseRenderTarget() {
    if (renderTarget == nullptr) return;
    KZRelease(renderTarget);
    renderTarget = nullptr;
}

PuxPoint PuxGraphicsTexture::size() {
    float result[2] = {0, 0};
    QYTextureGetSize(platformTexture, result);
    return PuxPoint(result[0], result[1]);
}

// Truncates the platform size, so 12.7 gives 12; height does the same.
int32_t PuxGraphicsTexture::width() {
    return int32_t(size().x);
}

int32_t PuxGraphicsTexture::height() {
    return int32_t(size().y);
}

// Reads the level-0 record under a read lock. A texture with no level 0 reports 0.
int32_t PuxGraphicsTexture::pixelWidth() {
    if (platformTexture == nullptr) return 0;
    // The level's record, not a mapping: mapping a texture whose pixels were dropped after upload
    // would make fresh storage and mark it changed, and the next commit would upload it.
    const TextureLock lock(platformTexture, false);
    const QYImageRecord* level = QYTextureGetImage(platformTexture, 0);
    return level != nullptr ? int32_t(level->width) : 0;
}

int32_t PuxGraphicsTexture::pixelHeight() {
    if (platformTexture == nullptr) return 0;
    // The level's record, not a mapping: mapping a texture whose pixels were dropped after upload
    // would make fresh storage and mark it changed, and the next commit would upload it.
    const TextureLock lock(platformTexture, false);
    const QYImageRecord* level = QYTextureGetImage(platformTexture, 0);
    return level != nullptr ? int32_t(level->height) : 0;
}

PuxPoint PuxGraphicsTexture::pixelSize() {
    // Starts at {1,1}, while size and imagePixelSize start at {0,0}.
    float result[2] = {1, 1};
    QYTextureGetStorageSize(platformTexture, result);
    return PuxPoint(result[0], result[1]);
}

PuxPoint PuxGraphicsTexture::imagePixelSize() {
    float result[2] = {0, 0};
    QYTextureGetPixelSize(platformTexture, result);
    return PuxPoint(result[0], result[1]);
}

PuxRect PuxGraphicsTexture::bounds() {
    float rect[4] = {0, 0, 1, 1};
    QYTextureGetUVScale(platformTexture, rect);
    return PuxRect{PuxPoint(rect[0], rect[1]), PuxPoint(rect[2], rect[3])};
}

float PuxGraphicsTexture::scale() {
    return QYTextureGetScale(platformTexture);
}

void PuxGraphicsTexture::setScale(float newScale) {
    if (platformTexture == nullptr) return;
    QYTextureSetScale(platformTexture, newScale);
}

// Resizes under a write lock and returns the level-0 size the platform actually recorded. A
// missing texture or a negative size returns {0,0} and changes nothing.
PuxPoint PuxGraphicsTexture::setSize(int32_t newWidth, int32_t newHeight) {
    if (platformTexture == nullptr || newWidth < 0 || newHeight < 0) return PuxPoint(0, 0);
    const TextureLock lock(platformTexture, true);
    QYTextureResize(platformTexture, uint32_t(newWidth), uint32_t(newHeight));
    const QYImageRecord* level = QYTextureGetImage(platformTexture, 0);
    return level != nullptr ? PuxPoint(float(level->width), float(level->height)) : PuxPoint(0, 0);
}

// A texture without a render target reports 1.
float PuxGraphicsTexture::contentScale() {
    return renderTarget != nullptr ? QYRenderTargetGetScale(renderTarget) : 1.0f;
}

PuxPoint PuxGraphicsTexture::renderTargetSize() {
    if (renderTarget == nullptr) return PuxPoint(0, 0);
    const Vector2 targetSize = QYRenderTargetGetSize(renderTarget);
    return PuxPoint(targetSize.x, targetSize.y);
}

void PuxGraphicsTexture::resizeRenderTarget(PuxPoint targetSize, float targetScale) {
    if (renderTarget == nullptr) return;
    // Pixel size is points × scale, rounded half up: 100.2 × 2 = 200.4 gives 200, and 10.25 × 2 =
    // 20.5 gives 21.
    QYRenderTargetSetSize(renderTarget, uint32_t(std::floor(targetSize.x * targetScale + 0.5f)),
                          uint32_t(std::floor(targetSize.y * targetScale + 0.5f)), targetScale);
}

bool PuxGraphicsTexture::isFlipped() {
    return QYTextureIsFlipped(platformTexture);
}

bool PuxGraphicsTexture::imageFlag() {
    return QYTextureGetImageFlag(platformTexture);
}

bool PuxGraphicsTexture::isResident() {
    return QYGraphicsResourceIsResident(resourceOf(platformTexture));
}

uint64_t PuxGraphicsTexture::gpuMemorySize() {
    return QYGraphicsResourceGetSize(resourceOf(platformTexture));
}

const char* PuxGraphicsTexture::pixelFormatName() {
    KZString* name = KZStringFromEnum(QYPixelFormatEnum(), QYTextureGetPixelFormat(platformTexture));
    return name != nullptr ? KZStringGetCStringPtr(name) : "???";
}

namespace {

// Read-modify-write of one sampler bit under a write lock, after the debug override.
void setFilterBit(QYTexture* texture, uint32_t bit, bool linear, int32_t debugValue) {
    if (texture == nullptr) return;
    const TextureLock lock(texture, true);
    QYTextureSetSamplerMode(texture, filterBit(QYTextureGetSamplerMode(texture), bit, linear, debugValue));
}

// Reads the stored bit, which already holds any debug override applied when it was set.
bool filterBitSet(QYTexture* texture, uint32_t bit) {
    if (texture == nullptr) return false;
    const TextureLock lock(texture, false);
    return (QYTextureGetSamplerMode(texture) & bit) != 0;
}

} // namespace

void PuxGraphicsTexture::setMinFilterLinear(bool linear) {
    setFilterBit(platformTexture, QYTextureLinearMin, linear, PuxDebugTextureMinFilter);
}

void PuxGraphicsTexture::setMagFilterLinear(bool linear) {
    setFilterBit(platformTexture, QYTextureLinearMag, linear, PuxDebugTextureMagFilter);
}

void PuxGraphicsTexture::setMipFilterLinear(bool linear) {
    setFilterBit(platformTexture, QYTextureLinearMip, linear, PuxDebugTextureMipmapFilter);
}

bool PuxGraphicsTexture::minFilterLinear() {
    return filterBitSet(platformTexture, QYTextureLinearMin);
}

bool PuxGraphicsTexture::magFilterLinear() {
    return filterBitSet(platformTexture, QYTextureLinearMag);
}

bool PuxGraphicsTexture::mipFilterLinear() {
    return filterBitSet(platformTexture, QYTextureLinearMip);
}

// Sets both filters in one locked change. The mode is written only when the new word differs, and
// the unlock is told whether it changed.
void PuxGraphicsTexture::setFiltering(bool minLinear, bool magLinear) {
    if (platformTexture == nullptr) return;
    QYGraphicsResourceLockForWriting(resourceOf(platformTexture));
    const uint32_t mode = QYTextureGetSamplerMode(platformTexture);
    uint32_t newMode = filterBit(mode, QYTextureLinearMin, minLinear, PuxDebugTextureMinFilter);
    newMode = filterBit(newMode, QYTextureLinearMag, magLinear, PuxDebugTextureMagFilter);
    if (newMode != mode) QYTextureSetSamplerMode(platformTexture, newMode);
    QYGraphicsResourceUnlockChanged(resourceOf(platformTexture), newMode != mode);
}

// Asks the installed renderer to read the texture back. Does nothing without a renderer or a
// texture.
void PuxGraphicsTexture::requestReadback() {
    QYRenderer* renderer = platformRenderer();
    if (renderer == nullptr || platformTexture == nullptr) return;
    auto* slots = reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
    slots->readBackTexture(renderer, platformTexture);
}

// Outputs are reset first, so a missing texture reports format Other, 0 × 0 and a null result. On
// success the texture stays locked (for writing unless forReading) until unmapPixels, which each
// call must be paired with.
void* PuxGraphicsTexture::mapPixels(int32_t* format, int32_t* mappedWidth, int32_t* mappedHeight,
                                    bool forReading) {
    if (format != nullptr) *format = PuxMappedPixelsOther;
    if (mappedWidth != nullptr) *mappedWidth = 0;
    if (mappedHeight != nullptr) *mappedHeight = 0;
    if (platformTexture == nullptr) return nullptr;
    QYGraphicsResourceLock(resourceOf(platformTexture), !forReading);
    const QYTextureMap map = QYTextureMapImage(platformTexture, 0);
    const QYPixelFormat pixelFormat = QYTextureGetPixelFormat(platformTexture);
    if (format != nullptr)
        *format = pixelFormat == QYPixelFormatX8      ? PuxMappedPixelsX8
                  : pixelFormat == QYPixelFormatRGBA8 ? PuxMappedPixelsRGBA8
                                                      : PuxMappedPixelsOther;
    if (mappedWidth != nullptr) *mappedWidth = int32_t(map.width);
    if (mappedHeight != nullptr) *mappedHeight = int32_t(map.height);
    return map.data;
}

// Must follow a mapPixels call on the same texture, since it releases that call's lock.
void PuxGraphicsTexture::unmapPixels() {
    if (platformTexture != nullptr) QYGraphicsResourceUnlock(resourceOf(platformTexture));
}

namespace {

enum class ReadBack { Raw, PNG, JPEG };

// Waits for the renderer, maps the texture for reading and, for an RGBA8 texture with a size, copies
// or encodes its level-0 pixels into new data.
PuxData* readBack(PuxGraphicsTexture* texture, ReadBack kind, bool withAlpha, PuxPoint* sizeOut) {
    QYTexture* platformTexture = texture->platformTexture;
    if (platformTexture == nullptr) return nullptr;
    KZPushAutoreleasePool();
    // The renderer is waited on before the texture is mapped.
    if (PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer) renderer->waitUntilIdle();
    PuxData* result = nullptr;
    {
        const TextureLock lock(platformTexture, false);
        // A texture whose CPU copy was dropped after its upload, and not read back since, holds no
        // pixels: mapping it would make fresh storage holding whatever the heap held.
        const bool holdsPixels = platformTexture->storage != nullptr ||
                                 (platformTexture->base.flags & QYGraphicsResourceDataInDiskCache) != 0;
        const QYTextureMap map = holdsPixels ? QYTextureMapImage(platformTexture, 0) : QYTextureMap{};
        // Only an RGBA8 map with both sides above zero produces data. Any other format, an empty
        // map or a texture without pixels gives null.
        if (map.data != nullptr && QYTextureGetPixelFormat(platformTexture) == QYPixelFormatRGBA8 &&
            map.width > 0 && map.height > 0) {
            if (kind == ReadBack::Raw) {
                // The level's rows may be padded past the image: each row's pixels are copied alone.
                const uint32_t rowBytes = map.width * 4;
                result = PuxDataWithLength(rowBytes * map.height);
                if (result != nullptr)
                    for (uint32_t row = 0; row < map.height; row++)
                        std::memcpy(result->bytes + size_t(row) * rowBytes,
                                    map.data + size_t(row) * map.rowPitch, rowBytes);
                // The size is written even when allocating the data failed.
                if (sizeOut != nullptr) *sizeOut = PuxPoint(float(map.width), float(map.height));
            } else {
                // The encoders take the texture itself; the map here only gates the format and
                // size checks.
                KZData* encoded = kind == ReadBack::PNG ? QYTextureEncodePNG(platformTexture, withAlpha)
                                                        : QYTextureEncodeJPEG(platformTexture);
                if (encoded != nullptr)
                    result =
                        PuxNewDataFromBytes(KZDataGetBytePtr(encoded, 0), uint32_t(KZDataGetLength(encoded)));
            }
        }
    }
    // Pops after the lock scope has closed, so the unlock happens inside the pool.
    KZPopAutoreleasePool();
    return result;
}

} // namespace

// A raw copy that reports the mapped size through sizeOut; the encoders report no size.
PuxData* PuxGraphicsTexture::copyRGBA8Pixels(PuxPoint* sizeOut) {
    return readBack(this, ReadBack::Raw, false, sizeOut);
}

PuxData* PuxGraphicsTexture::encodePNG(bool withAlpha) {
    return readBack(this, ReadBack::PNG, withAlpha, nullptr);
}

PuxData* PuxGraphicsTexture::encodeJPEG() {
    return readBack(this, ReadBack::JPEG, false, nullptr);
}

namespace {

// Holder for the disk-cache class, filled on the first PuxTextureDiskCacheClass call.
KZLazyClass diskCacheClass;

// Load slot: restores pixels by decoding the cache's file again into the existing platform
// texture. It fails when the cache has no texture.
bool diskCacheLoad(void* cache, QYGraphicsResource*) {
    auto* diskCache = static_cast<PuxTextureDiskCache*>(cache);
    return diskCache->texture != nullptr && diskCache->texture->reloadFromPath(diskCache->path);
}

// Store slot writes nothing; load reads the file at path instead.
void diskCacheStore(void*, QYGraphicsResource*) {}

// Releases only the path; init never retained the texture.
void diskCacheFinalize(void* object) {
    auto* diskCache = static_cast<PuxTextureDiskCache*>(object);
    diskCache->path = PuxRelease(diskCache->path);
}

// Gives the class the graphics-resource disk-cache interface with the load and store slots above.
// The local interface reference is released after installing.
void installDiskCacheInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResourceDiskCache());
    auto* slots = reinterpret_cast<QYGraphicsResourceDiskCacheInterface*>(interface);
    slots->load = diskCacheLoad;
    slots->store = diskCacheStore;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

// Kept static so the lazy class can be built from the definition on the first call.
KZClass* PuxTextureDiskCacheClass() {
    static const KZClassDefinition definition{
        "PuxTextureDiskCache",     KZObjectClass, sizeof(PuxTextureDiskCache), 0, nullptr, diskCacheFinalize,
        installDiskCacheInterfaces};
    return KZGetLazyClass(&diskCacheClass, definition);
}

// Retains the path but only points at the texture, so the texture must outlive the cache.
PuxTextureDiskCache* PuxTextureDiskCache::init(PuxString* cachePath, PuxGraphicsTexture* cachedTexture) {
    // A failed superclass init returns null before any field is set.
    if (KZSuperInit(this, KZObjectClass()) == nullptr) return nullptr;
    path = PuxRetain(cachePath);
    texture = cachedTexture;
    return this;
}

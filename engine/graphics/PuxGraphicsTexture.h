// The engine's texture: a platform texture plus the image name it came from and, while it is drawn
// into, a platform render target. It decides which file an image name reads, turns texture options
// into the platform's usage and flag words, and reads pixels back; PuxTexture2D is what the cache keeps.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "runtime/KZObject.h"

#include <cstdint>

class PuxData;
class PuxDictionary;
class PuxString;
struct KZClass;
struct QYRenderTarget;
struct QYTexture;

// The process-wide default filters that texture options start from; the game's launch sets both
// from its "filterLinear" preference, and the image defaults read and write these two.
extern bool PuxDefaultMinFilterLinear;
extern bool PuxDefaultMagFilterLinear;

// Texture-creation options, fourteen one-byte fields. A value-initialised record
// (`PuxTextureOptions()`) holds the defaults, the filters taken from the two globals above.
struct PuxTextureOptions {
    uint8_t minFilterLinear = PuxDefaultMinFilterLinear;
    uint8_t magFilterLinear = PuxDefaultMagFilterLinear;
    uint8_t mipFilterLinear = 1;
    uint8_t wrapX = 0;
    uint8_t wrapY = 0;
    uint8_t renderTarget = 0;
    uint8_t targetReadable = 0; // with renderTarget: the target can be read back
    uint8_t cpuRead = 0;
    uint8_t cpuWrite = 0;
    uint8_t generateMipmaps = 0;
    uint8_t noMipmaps = 0;
    uint8_t clearStorage = 0;
    // Carried for callers and never read by the texture: loadFromPath sets the first to say the
    // texture came from a file it chose, the second is the caller's own.
    uint8_t loadedFromPath = 0;
    uint8_t callerTag = 0;
};
static_assert(sizeof(PuxTextureOptions) == 14, "texture options are fourteen bytes");

// The resource creation flags of a new platform texture: 3 or 0 for render targets (readable or
// not), 1 when the CPU reads or writes it, else 8 (its CPU copy dropped after the upload).
uint32_t PuxTextureOptionsUsage(const PuxTextureOptions& options);
// The platform flag word: 0x900000 with the filter, wrap, mipmap and clear bits, the filters after
// the texture debug overrides.
uint32_t PuxTextureOptionsFlags(const PuxTextureOptions& options);

// The live-texture registry: "0x%p" of a platform texture → "%s (%dx%d)" (path, width, height).
// Kept only while PuxTextureDebugLevel is above 0; above 2 every entry and removal is logged.
extern PuxDictionary* PuxLiveTextures;
extern int32_t PuxTextureDebugLevel;
void PuxUnregisterLiveTexture(QYTexture* platformTexture);

// A new autoreleased data object holding a copy of the bytes (length and capacity count).
PuxData* PuxNewDataFromBytes(const void* bytes, uint32_t count);

// What mapPixels reports as the format of the mapped pixels.
enum : int32_t {
    PuxMappedPixelsOther = 0,
    PuxMappedPixelsX8 = 1,
    PuxMappedPixelsRGBA8 = 2,
};

class PuxGraphicsTexture : public PuxObject {
public:
    PuxGraphicsTexture() = default;
    ~PuxGraphicsTexture() override;
    const char* className() override;

    // Creation and loading; each replaces an earlier platform texture and answers true on success.
    bool loadFromPath(PuxString* path, const PuxTextureOptions& options);
    bool loadFromData(PuxData* data, PuxString* path, float scale, PuxTextureOptions options);
    bool decodeImage(PuxData* data, PuxString* path, uint32_t flags, bool compressed);
    bool reloadFromPath(PuxString* path);
    bool reload();
    bool initWithRGBA8Pixels(const void* pixels, int32_t width, int32_t height,
                             const PuxTextureOptions& options);
    bool initWithX8Pixels(const void* pixels, int32_t width, int32_t height,
                          const PuxTextureOptions& options);
    bool initWithColor(PuxColor color);
    // With renderTarget set the texture becomes a render target's colour texture and the answer
    // means nothing; otherwise a zero-filled RGBA8 image of the size.
    bool initRenderTarget(PuxPoint size, const PuxTextureOptions& options);

    void createPlatformTexture(uint32_t usage);
    void createRenderTarget();
    void releasePlatformTexture();
    // Lets go of the platform texture unless another object owns it (sharedOwner).
    void forgetPlatformTexture();
    void releaseRenderTarget();

    // Queries and settings over the platform texture and render target.
    PuxPoint size();
    int32_t width();
    int32_t height();
    int32_t pixelWidth();
    int32_t pixelHeight();
    PuxPoint pixelSize();
    PuxPoint imagePixelSize();
    PuxRect bounds();
    float scale();
    void setScale(float scale);
    PuxPoint setSize(int32_t width, int32_t height);
    float contentScale();
    PuxPoint renderTargetSize();
    void resizeRenderTarget(PuxPoint size, float scale);
    bool isFlipped();
    bool imageFlag();
    bool isResident();
    uint64_t gpuMemorySize();
    const char* pixelFormatName();
    void setMinFilterLinear(bool linear);
    void setMagFilterLinear(bool linear);
    void setMipFilterLinear(bool linear);
    bool minFilterLinear();
    bool magFilterLinear();
    bool mipFilterLinear();
    void setFiltering(bool minLinear, bool magLinear);

    // Read-back: requestReadback asks the graphics state's renderer to copy the GPU texture into its
    // CPU copy; the copy is a submission of its own, so it is asked for once the frame that drew the
    // texture has finished. The operations below wait for the renderer to be idle first.
    void requestReadback();
    // The level-0 pixels with the platform texture locked (for reading or writing) until unmapPixels.
    void* mapPixels(int32_t* format, int32_t* width, int32_t* height, bool forReading);
    void unmapPixels();
    // RGBA8 textures with a size and a CPU copy only (not one dropped after its upload); null otherwise.
    PuxData* copyRGBA8Pixels(PuxPoint* size);
    PuxData* encodePNG(bool withAlpha);
    PuxData* encodeJPEG();

    PuxString* path = nullptr;              // retained
    void* sharedOwner = nullptr;            // set by subclasses whose platform texture another owns
    QYTexture* platformTexture = nullptr;   // retained
    QYRenderTarget* renderTarget = nullptr; // retained
};

// The texture the asset cache makes and keeps (type id 13); it adds nothing to its base.
class PuxTexture2D : public PuxGraphicsTexture {
public:
    PuxTexture2D() { type = PuxTypeTexture2D; }
    const char* className() override;
};

// The disk cache a texture could hand its platform texture: loading reads the kept path again,
// storing does nothing (the file is the stored copy). Nothing attaches one yet.
struct PuxTextureDiskCache {
    KZObject header;
    PuxString* path; // retained
    PuxGraphicsTexture* texture;

    PuxTextureDiskCache* init(PuxString* path, PuxGraphicsTexture* texture);
};
// "PuxTextureDiskCache", on KZObject, made once under a spin flag.
KZClass* PuxTextureDiskCacheClass();

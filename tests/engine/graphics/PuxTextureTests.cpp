// The engine texture on the recording device: option words with the debug overrides, which file an
// image name reads, decoding and its refusals, textures from pixels and their read-back, filters,
// and the live-texture registry.
#include "tests/engine/graphics/PuxTextureTestSupport.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxObject.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYTextureWIC.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZInterface.h"
#include "runtime/KZString.h"

#include <cstring>

namespace {

// Each case pairs a name for failure messages with a change applied to default options and the
// usage and flags words it should produce.
struct OptionCase {
    const char* name;
    void (*change)(PuxTextureOptions&);
    uint32_t usage;
    uint32_t flags;
};

// Every case starts from default-constructed options, so only the listed change differs. The
// results show that targetReadable without renderTarget leaves the words at their defaults, a
// render target alone gives usage 0, and either CPU access option gives usage 1.
TEST_F(EngineTextureTest, OptionWordsFollowTheOptionsAndTheDefaultFilters) {
    const OptionCase cases[] = {
        {"defaults", [](PuxTextureOptions&) {}, 8, 0x900038},
        {"readable target", [](PuxTextureOptions& o) { o.renderTarget = o.targetReadable = 1; }, 3, 0x900038},
        {"target alone", [](PuxTextureOptions& o) { o.renderTarget = 1; }, 0, 0x900038},
        {"readable without a target", [](PuxTextureOptions& o) { o.targetReadable = 1; }, 8, 0x900038},
        {"cpu write", [](PuxTextureOptions& o) { o.cpuWrite = 1; }, 1, 0x900038},
        {"cpu read", [](PuxTextureOptions& o) { o.cpuRead = 1; }, 1, 0x900038},
        {"wrap x", [](PuxTextureOptions& o) { o.wrapX = 1; }, 8, 0x900039},
        {"wrap y", [](PuxTextureOptions& o) { o.wrapY = 1; }, 8, 0x90003A},
        {"generate mipmaps", [](PuxTextureOptions& o) { o.generateMipmaps = 1; }, 8, 0x910038},
        {"no mipmaps", [](PuxTextureOptions& o) { o.noMipmaps = 1; }, 8, 0x900078},
        {"clear storage", [](PuxTextureOptions& o) { o.clearStorage = 1; }, 8, 0x1900038},
        {"nearest mip", [](PuxTextureOptions& o) { o.mipFilterLinear = 0; }, 8, 0x900018},
        {"caller bytes", [](PuxTextureOptions& o) { o.loadedFromPath = o.callerTag = 1; }, 8, 0x900038},
    };
    for (const OptionCase& c : cases) {
        PuxTextureOptions options;
        c.change(options);
        EXPECT_EQ(PuxTextureOptionsUsage(options), c.usage) << c.name;
        EXPECT_EQ(PuxTextureOptionsFlags(options), c.flags) << c.name;
    }
}

TEST_F(EngineTextureTest, DefaultFiltersAndDebugOverrides) {
    // Defaults are read when options are constructed, so nearest keeps minFilterLinear 0 after the
    // globals are set back. They are reset at once because the fixture teardown resets only the
    // debug globals.
    PuxDefaultMinFilterLinear = false;
    PuxDefaultMagFilterLinear = false;
    const PuxTextureOptions nearest;
    PuxDefaultMinFilterLinear = true;
    PuxDefaultMagFilterLinear = true;
    EXPECT_EQ(nearest.minFilterLinear, 0);
    EXPECT_EQ(PuxTextureOptionsFlags(nearest), 0x900020u);

    // Debug overrides are applied when flags are computed, not stored in the options. The same
    // nearest options give 0x900020, then 0x900028 with the min override, then 0x900068 with
    // mipmaps disabled as well.
    PuxDebugTextureMinFilter = 2;
    EXPECT_EQ(PuxTextureOptionsFlags(nearest), 0x900028u);
    PuxDebugDisableMipmaps = true;
    EXPECT_EQ(PuxTextureOptionsFlags(nearest), 0x900068u);
    PuxDebugDisableMipmaps = false;

    // Override 1 forces nearest: default linear options give 0x900030 instead of the 0x900038 in
    // the option table.
    PuxDebugTextureMinFilter = 1;
    EXPECT_EQ(PuxTextureOptionsFlags(PuxTextureOptions()), 0x900030u) << "forced nearest despite linear";
    PuxDebugTextureMinFilter = 0;
    PuxDebugTextureMagFilter = 1;
    PuxDebugTextureMipmapFilter = 1;
    EXPECT_EQ(PuxTextureOptionsFlags(PuxTextureOptions()), 0x900008u);
    PuxDebugTextureMagFilter = 5;
    PuxDebugTextureMipmapFilter = 5;
    EXPECT_EQ(PuxTextureOptionsFlags(nearest), 0x900030u) << "any other value forces linear";
}

TEST_F(EngineTextureTest, SettersAndSetFilteringApplyTheOverridesToo) {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    PuxTexture2D* texture = PuxNew<PuxTexture2D>();
    ASSERT_TRUE(texture->initWithRGBA8Pixels(pixel, 1, 1, PuxTextureOptions()));
    // The setters go through the same overrides, so with the min override at 2 a request for
    // nearest still ends up linear.
    EXPECT_TRUE(texture->minFilterLinear());
    texture->setMinFilterLinear(false);
    EXPECT_FALSE(texture->minFilterLinear());
    PuxDebugTextureMinFilter = 2;
    texture->setMinFilterLinear(false);
    EXPECT_TRUE(texture->minFilterLinear());

    PuxDebugTextureMagFilter = 1;
    texture->setMagFilterLinear(true);
    EXPECT_FALSE(texture->magFilterLinear());
    texture->setMipFilterLinear(false);
    EXPECT_FALSE(texture->mipFilterLinear());

    // The update stamp shows whether setFiltering wrote to the platform texture.
    const uint64_t stampBefore = reinterpret_cast<QYGraphicsResource*>(texture->platformTexture)->updateStamp;
    // The min override turns false into linear, which it already is, and the mag override turns
    // true into nearest, which it already is, so nothing changes.
    texture->setFiltering(false, true);
    EXPECT_EQ(reinterpret_cast<QYGraphicsResource*>(texture->platformTexture)->updateStamp, stampBefore)
        << "both overrides leave the mode as it was, so nothing is written";
    PuxDebugTextureMinFilter = 0;
    PuxDebugTextureMagFilter = 0;
    // With both overrides cleared, the filter mode really changes and the stamp moves.
    texture->setFiltering(false, true);
    EXPECT_FALSE(texture->minFilterLinear());
    EXPECT_TRUE(texture->magFilterLinear());
    EXPECT_NE(reinterpret_cast<QYGraphicsResource*>(texture->platformTexture)->updateStamp, stampBefore);
}

// The profile and the compressed flag choose the device, and available and hotload fill the
// loader. asked is the expected order of existence queries, loaded is the one name read or null,
// and scale is the texture's expected scale.
struct FileChoiceCase {
    const char* name;
    QYTestGraphicsProfile profile;
    bool compressed;
    std::set<std::string> available;
    std::set<std::string> hotload;
    const char* requested;
    std::vector<std::string> asked;
    const char* loaded; // null: nothing loads
    float scale;
};

QYTestGraphicsProfile profileWith(bool bc, bool astc) {
    QYTestGraphicsProfile profile;
    profile.bc = bc;
    profile.astc = astc;
    return profile;
}

TEST_F(EngineTextureTest, FileChoiceByDeviceQualityAndHotload) {
    // The cases give the order of queries. A compressing BC or ASTC device asks for the compressed
    // name, then its -sd and -hd forms, then the png, and stops at the first name that exists. A
    // hot-loaded name is asked first and wins. -hd files give scale 1.5. A name that already ends
    // in -hd is asked alone, with no fallback.
    const FileChoiceCase cases[] = {
        {"BC device",
         profileWith(true, false),
         true,
         {"hero.png"},
         {},
         "hero.png",
         {"hero.ktxbz", "hero-sd.ktxbz", "hero-hd.ktxbz", "hero.png"},
         "hero.png",
         1.0f},
        {"BC file present",
         profileWith(true, false),
         true,
         {"hero.png", "hero.ktxbz"},
         {},
         "hero.png",
         {"hero.ktxbz"},
         "hero.ktxbz",
         1.0f},
        {"ASTC device",
         profileWith(false, true),
         true,
         {"hero.png"},
         {},
         "hero.png",
         {"hero.ktxaz", "hero-sd.ktxaz", "hero-hd.ktxaz", "hero.png"},
         "hero.png",
         1.0f},
        {"ASTC file present",
         profileWith(false, true),
         true,
         {"hero.ktxaz"},
         {},
         "hero.png",
         {"hero.ktxaz"},
         "hero.ktxaz",
         1.0f},
        {"compression off",
         profileWith(true, true),
         false,
         {"hero.png", "hero.ktxbz"},
         {},
         "hero.png",
         {"hero.png"},
         "hero.png",
         1.0f},
        {"neither format",
         profileWith(false, false),
         true,
         {"hero.ktxbz"},
         {},
         "hero.png",
         {"hero.png", "hero-sd.png", "hero-hd.png"},
         nullptr,
         0},
        {"hot-loaded first",
         profileWith(true, false),
         true,
         {"hero.png", "hero.ktxbz"},
         {"hero.png"},
         "hero.png",
         {"hero.png"},
         "hero.png",
         1.0f},
        {"only the hd variant",
         profileWith(false, false),
         false,
         {"hero-hd.png"},
         {},
         "hero.png",
         {"hero.png", "hero-sd.png", "hero-hd.png"},
         "hero-hd.png",
         1.5f},
        {"hd by name",
         profileWith(false, false),
         false,
         {"hero-hd.png", "hero.png"},
         {},
         "hero-hd.png",
         {"hero-hd.png"},
         "hero-hd.png",
         1.5f},
        {"missing hd by name",
         profileWith(false, false),
         false,
         {"hero.png"},
         {},
         "hero-hd.png",
         {"hero-hd.png"},
         nullptr,
         0},
    };
    for (const FileChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs a fresh device with its profile.
        useDevice(c.profile, c.compressed);
        loader.available = c.available;
        loader.hotload = c.hotload;
        // The recordings are cleared so each case sees only its own queries and loads.
        loader.asked.clear();
        loader.loaded.clear();
        // A successful load samples the clock once; a failed one does not sample it at all.
        const int32_t samplesBefore = app.clockSamples;

        PuxTexture2D* texture = PuxNew<PuxTexture2D>();
        const bool ok = texture->loadFromPath(text(c.requested), PuxTextureOptions());
        EXPECT_EQ(loader.asked, c.asked);
        ASSERT_NE(texture->path, nullptr);
        // The texture's path is the requested name even when another file was the one read.
        EXPECT_STREQ(texture->path->cString(), c.requested) << "the path is the name asked for";
        if (c.loaded == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(loader.loaded.empty());
            EXPECT_EQ(app.clockSamples, samplesBefore);
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(loader.loaded, std::vector<std::string>{c.loaded});
        EXPECT_FLOAT_EQ(texture->scale(), c.scale);
        EXPECT_EQ(app.clockSamples, samplesBefore + 1);
    }
    // Failing to find a file raises no error.
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(EngineTextureTest, LoadedFilesGiveTheirPixelsAndFormats) {
    // With compression on and hero.ktxbz available, hero.png resolves to the compressed file,
    // which is why its format is BC1_UNORM.
    useDevice(profileWith(true, true), true);
    loader.available = {"hero-hd.png", "box.png", "solid.jpg", "hero.ktxbz"};

    PuxTexture2D* hero = PuxNew<PuxTexture2D>();
    ASSERT_TRUE(hero->loadFromPath(text("hero.png"), PuxTextureOptions()));
    EXPECT_STREQ(hero->pixelFormatName(), "BC1_UNORM");
    EXPECT_EQ(hero->pixelWidth(), 4);

    PuxTexture2D* box = PuxNew<PuxTexture2D>();
    ASSERT_TRUE(box->loadFromPath(text("box.png"), PuxTextureOptions()));
    EXPECT_STREQ(box->pixelFormatName(), "RGBA8");
    EXPECT_EQ(box->width(), 64);
    EXPECT_EQ(box->height(), 32);
    EXPECT_EQ(box->pixelWidth(), 64);
    EXPECT_EQ(box->pixelHeight(), 32);
    EXPECT_EQ(box->imagePixelSize().x, 64);
    EXPECT_EQ(QYTextureGetResourceFlags(box->platformTexture) & 0xF, 8u) << "CPU copy dropped after upload";
    EXPECT_EQ(QYTextureGetSamplerState(box->platformTexture), 0x900038u);

    PuxTexture2D* photo = PuxNew<PuxTexture2D>();
    ASSERT_TRUE(photo->loadFromPath(text("solid.jpg"), PuxTextureOptions()));
    EXPECT_EQ(photo->width(), 8);

    PuxTexture2D* larger = PuxNew<PuxTexture2D>();
    ASSERT_TRUE(larger->loadFromPath(text("hero.png"), PuxTextureOptions()));
    // The second load on the same texture runs on a device with neither format. hero.png is not
    // available there, so hero-hd.png is chosen at scale 1.5.
    useDevice(profileWith(false, false));
    ASSERT_TRUE(larger->loadFromPath(text("hero.png"), PuxTextureOptions()));
    EXPECT_EQ(larger->pixelWidth(), 6) << "hero-hd.png";
    EXPECT_FLOAT_EQ(larger->width(), 4) << "6 pixels at scale 1.5";
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(EngineTextureTest, UnsupportedNamesAreRefusedAndCompressedFilesLoseCPUAccess) {
    // .jpeg and the upper-case .PNG are refused, each with an error that quotes the name. The
    // hero.ktxb load below is accepted.
    loader.available = {"x.jpeg", "X.PNG", "hero.ktxb"};
    for (const char* name : {"x.jpeg", "X.PNG"}) {
        PuxTexture2D* texture = PuxNew<PuxTexture2D>();
        EXPECT_FALSE(texture->loadFromPath(text(name), PuxTextureOptions()));
    }
    const std::vector<std::string> expected{"Unsupported image format: 'x.jpeg'.",
                                            "Unsupported image format: 'X.PNG'."};
    EXPECT_EQ(app.errors, expected);

    PuxTextureOptions readable;
    readable.cpuRead = 1;
    PuxTexture2D* compressed = PuxNew<PuxTexture2D>();
    // The compressed file ends up with the low flag bits of the default options even though
    // cpuRead was asked for, while the png below keeps usage 1.
    ASSERT_TRUE(compressed->loadFromPath(text("hero.ktxb"), readable));
    EXPECT_EQ(QYTextureGetResourceFlags(compressed->platformTexture) & 0xF, 8u);

    PuxTexture2D* plain = PuxNew<PuxTexture2D>();
    loader.available = {"box.png"};
    ASSERT_TRUE(plain->loadFromPath(text("box.png"), readable));
    EXPECT_EQ(QYTextureGetResourceFlags(plain->platformTexture) & 0xF, 1u);

    PuxTexture2D* nothing = PuxNew<PuxTexture2D>();
    // Null data fails to load.
    EXPECT_FALSE(nothing->loadFromData(nullptr, text("box.png"), 1, PuxTextureOptions()));
}

TEST_F(EngineTextureTest, ReloadReadsTheKeptPathAgain) {
    loader.available = {"box.png"};
    PuxTexture2D* texture = PuxNew<PuxTexture2D>();
    ASSERT_TRUE(texture->loadFromPath(text("box.png"), PuxTextureOptions()));
    QYTexture* first = texture->platformTexture;
    // The retain keeps the old platform texture alive so the test can compare it after reload
    // replaces it.
    KZRetain(first);
    ASSERT_TRUE(texture->reload());
    EXPECT_NE(texture->platformTexture, first);
    EXPECT_EQ(texture->width(), 64);
    KZRelease(first);

    ASSERT_TRUE(texture->reloadFromPath(text("box.png")));
    EXPECT_EQ(QYTextureGetSamplerState(texture->platformTexture), 0x900038u);
    // A missing file makes reloadFromPath return false, and a texture with no kept path cannot
    // reload.
    EXPECT_FALSE(texture->reloadFromPath(text("none.png")));
    EXPECT_FALSE(PuxNew<PuxTexture2D>()->reload()) << "no path";
}

TEST_F(EngineTextureTest, PixelsInAndOut) {
    const uint8_t pixels[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    PuxTextureOptions readable;
    readable.cpuRead = 1;
    PuxTexture2D* texture = PuxNew<PuxTexture2D>();
    // A 3×2 RGBA8 texture has a row pitch of 3 × 4 = 12 and 24 bytes in all.
    ASSERT_TRUE(texture->initWithRGBA8Pixels(pixels, 3, 2, readable));
    EXPECT_EQ(QYTextureGetPixelFormat(texture->platformTexture), 0x20110885u);
    EXPECT_EQ(QYTextureGetImage(texture->platformTexture, 0)->rowPitch, 12u);

    PuxPoint size{0, 0};
    // The copy also reports the pixel size through the pointer.
    PuxData* copy = texture->copyRGBA8Pixels(&size);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->length, 24u);
    EXPECT_EQ(std::memcmp(copy->bytes, pixels, 24), 0);
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 2);

    int32_t format = -1, width = 0, height = 0;
    // Mapping holds the lock word at 1 until unmapPixels sets it back to 0.
    ASSERT_NE(texture->mapPixels(&format, &width, &height, true), nullptr);
    EXPECT_EQ(format, PuxMappedPixelsRGBA8);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(reinterpret_cast<QYGraphicsResource*>(texture->platformTexture)->lockWord, 1u)
        << "held until unmapped";
    texture->unmapPixels();
    EXPECT_EQ(reinterpret_cast<QYGraphicsResource*>(texture->platformTexture)->lockWord, 0u);

    PuxData* png = texture->encodePNG(true);
    ASSERT_NE(png, nullptr);
    PuxTexture2D* decoded = PuxNew<PuxTexture2D>();
    // The PNG round trip decodes through loadFromData under a .png name and gives back the
    // original 24 bytes.
    ASSERT_TRUE(decoded->loadFromData(png, text("round.png"), 1, readable));
    PuxData* again = decoded->copyRGBA8Pixels(nullptr);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->length, 24u);
    EXPECT_EQ(std::memcmp(again->bytes, pixels, 24), 0);
    ASSERT_NE(texture->encodeJPEG(), nullptr);

    PuxTexture2D* dropped = PuxNew<PuxTexture2D>();
    ASSERT_TRUE(dropped->initWithRGBA8Pixels(pixels, 3, 2, PuxTextureOptions()));
    // Without cpuRead the CPU copy is dropped after upload, so copying and encoding have nothing
    // to work from.
    EXPECT_EQ(dropped->platformTexture->storage, nullptr) << "uploaded at once, its CPU copy dropped";
    EXPECT_EQ(dropped->copyRGBA8Pixels(&size), nullptr) << "no pixels to copy";
    EXPECT_EQ(dropped->encodePNG(true), nullptr);

    PuxTexture2D* mask = PuxNew<PuxTexture2D>();
    // The X8 mask reads the first 8 bytes as 4×2 single-channel pixels. Copying to RGBA8, PNG and
    // JPEG all return null for it.
    ASSERT_TRUE(mask->initWithX8Pixels(pixels, 4, 2, readable));
    EXPECT_EQ(QYTextureGetPixelFormat(mask->platformTexture), 0x8110282u);
    ASSERT_NE(mask->mapPixels(&format, &width, &height, false), nullptr);
    EXPECT_EQ(format, PuxMappedPixelsX8);
    mask->unmapPixels();
    EXPECT_EQ(mask->copyRGBA8Pixels(&size), nullptr);
    EXPECT_EQ(mask->encodePNG(true), nullptr);
    EXPECT_EQ(mask->encodeJPEG(), nullptr);

    PuxTexture2D* empty = PuxNew<PuxTexture2D>();
    // An empty texture has no platform texture: mapping fails and reports the Other format.
    empty->setScale(2); // nothing to scale yet, and no failed requirement
    EXPECT_EQ(empty->pixelWidth(), 0);
    EXPECT_EQ(empty->copyRGBA8Pixels(&size), nullptr);
    EXPECT_EQ(empty->mapPixels(&format, &width, &height, true), nullptr);
    EXPECT_EQ(format, PuxMappedPixelsOther);
    // Initialising with null pixels and a zero size may report success or failure; either way the
    // texture has no size to copy.
    EXPECT_TRUE(empty->initWithRGBA8Pixels(nullptr, 0, 0, PuxTextureOptions()) ||
                empty->platformTexture != nullptr);
    EXPECT_EQ(empty->copyRGBA8Pixels(&size), nullptr) << "no size";
    EXPECT_EQ(empty->encodePNG(false), nullptr);
}

TEST_F(EngineTextureTest, ColoursAndRenderTargetSizes) {
    PuxTexture2D* solid = PuxNew<PuxTexture2D>();
    // A solid colour gives a 4-wide RGBA8 texture with the default usage.
    ASSERT_TRUE(solid->initWithColor(PuxColor{0, 1, 0, 0.5f}));
    EXPECT_STREQ(solid->pixelFormatName(), "RGBA8");
    EXPECT_EQ(solid->width(), 4);
    EXPECT_EQ(QYTextureGetResourceFlags(solid->platformTexture) & 0xF, 8u) << "default options";

    PuxTextureOptions readable;
    readable.cpuRead = 1;
    PuxTexture2D* blank = PuxNew<PuxTexture2D>();
    // Without the renderTarget option no render target is made. The fractional size is cut to 5×2,
    // giving 5 × 2 × 4 = 40 zero bytes.
    ASSERT_TRUE(blank->initRenderTarget(PuxPoint(5.9f, 2.2f), readable));
    EXPECT_EQ(blank->renderTarget, nullptr);
    PuxPoint size{0, 0};
    PuxData* zeros = blank->copyRGBA8Pixels(&size);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(size.x, 5);
    EXPECT_EQ(size.y, 2);
    ASSERT_EQ(zeros->length, 40u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zeros->bytes), 40), std::string(40, '\0'));
    EXPECT_EQ(blank->contentScale(), 1.0f);
    EXPECT_EQ(blank->renderTargetSize().x, 0);

    PuxTextureOptions targetOptions;
    targetOptions.renderTarget = 1;
    targetOptions.targetReadable = 1;
    PuxTexture2D* target = PuxNew<PuxTexture2D>();
    // With renderTarget and targetReadable, the target's colour texture is the platform texture
    // and the usage is 3, as in the option table.
    target->initRenderTarget(PuxPoint(16, 8), targetOptions);
    ASSERT_NE(target->renderTarget, nullptr);
    EXPECT_EQ(QYRenderTargetGetColorTexture(target->renderTarget), target->platformTexture);
    EXPECT_EQ(target->renderTargetSize().x, 16);
    EXPECT_EQ(target->renderTargetSize().y, 8);
    EXPECT_EQ(QYTextureGetResourceFlags(target->platformTexture) & 0xF, 3u);
    // Resizing updates both the content scale and the target size; releaseRenderTarget clears the
    // pointer.
    target->resizeRenderTarget(PuxPoint(10, 5), 1.5f);
    EXPECT_EQ(target->contentScale(), 1.5f);
    EXPECT_EQ(target->renderTargetSize().x, 10);
    target->releaseRenderTarget();
    EXPECT_EQ(target->renderTarget, nullptr);
}

TEST_F(EngineTextureTest, RegistryFollowsPlatformTexturesAtTheDebugLevel) {
    loader.available = {"box.png"};
    // At debug level 3 each platform texture is registered under its "0x%p" key with a "name
    // (WxH)" description. Creation and deletion are written to stderr.
    PuxTextureDebugLevel = 3;
    testing::internal::CaptureStderr();
    PuxTexture2D* box = PuxNewKept<PuxTexture2D>();
    ASSERT_TRUE(box->loadFromPath(text("box.png"), PuxTextureOptions()));
    PuxString* key = PuxStringWithFormat("0x%p", static_cast<void*>(box->platformTexture));
    ASSERT_NE(PuxLiveTextures, nullptr);
    PuxObject* description = PuxLiveTextures->objectForKey(key);
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description->cString(), "box.png (64x32)");
    // Releasing the kept texture frees it, which logs the deletion and removes the registry entry.
    PuxRelease(box);
    const std::string logged = testing::internal::GetCapturedStderr();
    const std::string keyText = key->cString();
    EXPECT_EQ(keyText.size(), 18u) << "0x and 16 hex digits";
    EXPECT_NE(logged.find("Creating " + keyText + " - box.png (64x32)"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Deleting " + keyText + " - box.png (64x32)"), std::string::npos) << logged;
    EXPECT_EQ(PuxLiveTextures->objectForKey(key), nullptr);

    // At level 0 loading adds no entry and logs nothing.
    PuxTextureDebugLevel = 0;
    const int32_t before = PuxLiveTextures->count();
    testing::internal::CaptureStderr();
    PuxTexture2D* quiet = PuxNew<PuxTexture2D>();
    ASSERT_TRUE(quiet->loadFromPath(text("box.png"), PuxTextureOptions()));
    EXPECT_EQ(PuxLiveTextures->count(), before);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Creating"), std::string::npos);
}

TEST_F(EngineTextureTest, ClassNamesTypeIdsAndTheDiskCache) {
    PuxGraphicsTexture* plain = PuxNew<PuxGraphicsTexture>();
    PuxTexture2D* cached = PuxNew<PuxTexture2D>();
    EXPECT_STREQ(plain->className(), "PuxGraphicsTexture");
    // A plain graphics texture has typeId 0 and a 2D texture 13. With no platform texture the
    // format is 0, which is named Unspecified.
    EXPECT_EQ(plain->typeId(), 0u);
    EXPECT_STREQ(cached->className(), "PuxTexture2D");
    EXPECT_EQ(cached->typeId(), 13u);
    EXPECT_STREQ(plain->pixelFormatName(), "Unspecified") << "format 0 without a platform texture";

    KZClass* cls = PuxTextureDiskCacheClass();
    // The disk-cache class is created once and returned on each later call.
    EXPECT_EQ(PuxTextureDiskCacheClass(), cls);
    EXPECT_STREQ(KZStringGetCStringPtr(cls->name), "PuxTextureDiskCache");

    loader.available = {"box.png"};
    ASSERT_TRUE(cached->loadFromPath(text("box.png"), PuxTextureOptions()));
    // The object is allocated from the class and initialised with a path and the loaded texture.
    // Its load and store slots come from the graphics resource disk-cache interface.
    auto* diskCache = static_cast<PuxTextureDiskCache*>(KZAlloc(cls, 0))->init(text("box.png"), cached);
    ASSERT_NE(diskCache, nullptr);
    auto* slots = reinterpret_cast<QYGraphicsResourceDiskCacheInterface*>(
        KZGetInterface(diskCache, KZSelector_QYGraphicsResourceDiskCache()));
    QYGraphicsResource* resource = reinterpret_cast<QYGraphicsResource*>(cached->platformTexture);
    EXPECT_TRUE(slots->load(diskCache, resource));
    slots->store(diskCache, resource);
    // The release balances the allocation.
    KZRelease(diskCache);
}

TEST(PuxNewDataFromBytesTest, CopiesTheBytes) {
    // This test has no fixture, so it sets up and drains its own autorelease pool.
    PuxAutoreleasePoolSetUpThread();
    char bytes[] = "abc";
    PuxData* data = PuxNewDataFromBytes(bytes, 3);
    // Changing the source after the call does not reach the data, which shows the bytes were
    // copied.
    bytes[0] = 'x';
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->length, 3u);
    EXPECT_EQ(std::memcmp(data->bytes, "abc", 3), 0);
    // A null pointer with length 0 gives empty data, not null.
    EXPECT_EQ(PuxNewDataFromBytes(nullptr, 0)->length, 0u);
    PuxAutoreleasePoolDrainAll();
}

} // namespace

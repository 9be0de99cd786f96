// Which quality variant of an image name is read, by asset quality class; the hot-load question
// and the clock sample that the application answers; the compressed-texture extensions.
#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Knows a fixed set of names and records every name it is asked about.
class NameSetLoader : public PuxResourceLoader {
public:
    // Checks how PuxResolveImageVariant picks among the plain, -sd, -hd and -4k forms of an image
    // name for each asset quality class. NameSetLoader is installed as the resource loader: it
    // answers from its existing set and records every name it is asked about, in order, so a test
    // sees both the result and the sequence of attempts. The fixture installs the loader for each
    // test and afterward restores no loader and quality class 0, since both are global settings.
    // Further tests cover the hot-load question, clock sampling through the running app, and the
    // compressed-texture extension check.
    bool resourceExists(PuxString* name) override {
        if (name == nullptr) return false;
        // The name is recorded before the lookup, so misses appear in asked as well as hits.
        asked.emplace_back(name->cString());
        return existing.count(name->cString()) != 0;
    }
    // A null name is answered false; unlike resourceExists, nothing is recorded here.
    bool isHotloadFile(PuxString* name) override {
        return name != nullptr && hotload.count(name->cString()) != 0;
    }

    std::set<std::string> existing;
    std::set<std::string> hotload;
    std::vector<std::string> asked;
};

class ImageVariantTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxSetResourceLoader(&loader);
    }
    // The loader and quality class are process-wide settings, so both are reset here so that later
    // tests start from no loader and class 0.
    void TearDown() override {
        PuxSetResourceLoader(nullptr);
        PuxSetAssetQualityClass(0);
        PuxAutoreleasePoolDrainAll();
    }

    // The resolved name ("(none)" for null) and its scale.
    std::pair<std::string, float> resolve(const char* name, const char* extension = nullptr) {
        // Starts at -1 so that a scale written by the resolver can be told apart from an untouched
        // one.
        float scale = -1;
        PuxString* resolved = PuxResolveImageVariant(
            PuxNew<PuxString>(name), extension ? PuxNew<PuxString>(extension) : nullptr, &scale);
        return {resolved ? resolved->cString() : "(none)", scale};
    }

    NameSetLoader loader;
    RecordingApp app;
};

TEST_F(ImageVariantTest, EachQualityClassTriesItsOwnOrder) {
    struct Case {
        int32_t qualityClass;
        std::vector<std::string> order;
        float assetScale;
    };
    // Class 7 tries the same order as class 2 but reports an asset scale of 1.0, as class 0 does.
    const Case cases[] = {
        {0, {"hero.png", "hero-sd.png", "hero-hd.png"}, 1.0f},
        {1, {"hero-hd.png", "hero-sd.png", "hero.png"}, 1.5f},
        {2, {"hero-4k.png", "hero-hd.png", "hero-sd.png", "hero.png"}, 3.0f},
        {7, {"hero-4k.png", "hero-hd.png", "hero-sd.png", "hero.png"}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qualityClass);
        PuxSetAssetQualityClass(c.qualityClass);
        EXPECT_EQ(PuxGetAssetScale(), c.assetScale);
        loader.asked.clear();
        // No name exists, so resolution fails only after asking for every variant, which leaves
        // the whole order in asked.
        EXPECT_EQ(resolve("hero.png").first, "(none)");
        EXPECT_EQ(loader.asked, c.order);
    }
}

TEST_F(ImageVariantTest, TheFirstExistingVariantWinsWithItsScale) {
    // Trace at class 1: hero-hd.png is asked first and exists, giving scale 1.5; once it is
    // removed, hero-sd.png wins at 1.0; with only the plain name left, that wins at 1.0.
    loader.existing = {"hero.png", "hero-sd.png", "hero-hd.png"};
    PuxSetAssetQualityClass(1);
    EXPECT_EQ(resolve("hero.png"), std::make_pair(std::string("hero-hd.png"), 1.5f));
    loader.existing.erase("hero-hd.png");
    EXPECT_EQ(resolve("hero.png"), std::make_pair(std::string("hero-sd.png"), 1.0f));
    loader.existing = {"hero.png"};
    EXPECT_EQ(resolve("hero.png"), std::make_pair(std::string("hero.png"), 1.0f));

    // Class 0 still reaches -hd as its last try and keeps that variant's 1.5 scale, but -4k is
    // never in its order.
    PuxSetAssetQualityClass(0);
    loader.existing = {"hero-hd.png"};
    EXPECT_EQ(resolve("hero.png"), std::make_pair(std::string("hero-hd.png"), 1.5f));
    loader.existing = {"hero-4k.png"};
    EXPECT_EQ(resolve("hero.png").first, "(none)") << "class 0 never tries -4k";
}

TEST_F(ImageVariantTest, ANameWithAVariantSuffixIsUsedUnchangedOrNotAtAll) {
    PuxSetAssetQualityClass(1);
    loader.existing = {"hero-sd.png", "hero-hd.png"};
    // A name that already carries a suffix is asked for as given, with that suffix's scale, even
    // when other variants exist.
    EXPECT_EQ(resolve("hero-sd.png"), std::make_pair(std::string("hero-sd.png"), 1.0f));
    loader.asked.clear();
    EXPECT_EQ(resolve("hero-4k.png").first, "(none)");
    EXPECT_EQ(loader.asked, std::vector<std::string>{"hero-4k.png"}) << "no other variant is tried";
    // This name holds both -4k and -hd, and its scale is 3.0, the -4k one.
    loader.existing = {"a-4k-hd.png"};
    EXPECT_EQ(resolve("a-4k-hd.png"), std::make_pair(std::string("a-4k-hd.png"), 3.0f))
        << "the first suffix in table order names the scale";
}

TEST_F(ImageVariantTest, AGivenExtensionReplacesTheNamesOwn) {
    loader.existing = {"hero-sd.ktxbz"};
    // At class 0, hero.ktxbz is asked before hero-sd.ktxbz, each with .png replaced by the given
    // extension.
    EXPECT_EQ(resolve("hero.png", ".ktxbz"), std::make_pair(std::string("hero-sd.ktxbz"), 1.0f));
    EXPECT_EQ(loader.asked, (std::vector<std::string>{"hero.ktxbz", "hero-sd.ktxbz"}));

    float untouched = 7;
    // A null name gives null and leaves the scale untouched, and for a found name a null scale
    // pointer is accepted.
    EXPECT_EQ(PuxResolveImageVariant(nullptr, nullptr, &untouched), nullptr);
    EXPECT_EQ(untouched, 7);
    loader.existing = {"hero.png"};
    EXPECT_STREQ(PuxResolveImageVariant(PuxNew<PuxString>("hero.png"), nullptr, nullptr)->cString(),
                 "hero.png");
}

TEST_F(ImageVariantTest, HotloadQuestionGoesToTheInstalledLoader) {
    loader.hotload = {"hero.png"};
    EXPECT_TRUE(PuxIsHotloadFile(PuxNew<PuxString>("hero.png")));
    EXPECT_FALSE(PuxIsHotloadFile(PuxNew<PuxString>("box.png")));
    PuxSetResourceLoader(nullptr);
    // After the reset only the default loader remains, and it answers false.
    EXPECT_FALSE(PuxIsHotloadFile(PuxNew<PuxString>("hero.png"))) << "the default loader has no map";
}

TEST(SampleClockTest, GoesToTheRunningApplication) {
    struct ClockApp : PuxAppInterface {
        void sampleClock() override { ++samples; }
        int32_t samples = 0;
    } clockApp;
    // Only the call made while clockApp is the running app reaches it, so the count ends at 1.
    PuxSampleClock(); // the console default does nothing
    PuxSetRunningApp(&clockApp);
    PuxSampleClock();
    PuxSetRunningApp(nullptr);
    EXPECT_EQ(clockApp.samples, 1);
}

TEST(CompressedTextureExtensionTest, FourEndingsCaseSensitive) {
    // This plain TEST has no fixture, so the pool is set up and drained by hand around the
    // PuxString objects.
    PuxAutoreleasePoolSetUpThread();
    struct Case {
        const char* path;
        bool compressed;
    };
    const Case cases[] = {
        {"hero.ktxbz", true}, {"hero.ktxaz", true}, {"hero.ktxa", true},       {"hero.ktxb", true},
        {"hero.KTXB", false}, {"hero.ktx", false},  {"hero.ktxbz.png", false}, {"ktxb", false},
        {".ktxb", true},      {"", false},
    };
    // Only an exact lower-case ending counts: .KTXB and a trailing .png fail, while .ktxb with
    // nothing before it passes and ktxb without the dot does not.
    for (const Case& c : cases)
        EXPECT_EQ(PuxString::hasCompressedTextureExtension(PuxNew<PuxString>(c.path)), c.compressed)
            << c.path;
    EXPECT_FALSE(PuxString::hasCompressedTextureExtension(nullptr));
    PuxAutoreleasePoolDrainAll();
}

} // namespace

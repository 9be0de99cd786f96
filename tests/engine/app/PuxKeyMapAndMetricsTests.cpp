// The key maps' translations both ways and the screen metrics: design size, display rectangle and
// the conversions between window pixels and design units for window shapes around the reference.
#include "PuxAppTestFixture.h"

#include "engine/app/PuxKeyMap.h"
#include "engine/app/PuxScreenMetrics.h"
#include "engine/foundation/PuxGraphicsServices.h"

namespace {

// A value of 0 means no translation throughout: platform codes outside the table (300, -1), engine
// codes with no platform key, and special keys or buttons the map lacks.
TEST(PuxKeyMapTest, TheSharedMapTranslatesKeysButtonsAndModifiers) {
    PuxKeyMap& map = *PuxSharedKeyMap;
    EXPECT_EQ(map.keyFromPlatform(300), 0);
    EXPECT_EQ(map.keyFromPlatform(-1), 0);
    // Control + s: modifier bits are ignored.
    EXPECT_EQ(map.platformFromKey(0x20073), 81);
    EXPECT_EQ(map.platformFromKey(-1), 0);
    EXPECT_EQ(map.platformFromSpecialKey(16391), 14);
    EXPECT_EQ(map.platformFromSpecialKey(16400), 0);
    EXPECT_EQ(map.specialKeyFromPlatform(5), 16386);
    EXPECT_EQ(map.specialKeyFromPlatform(3), 0);
    EXPECT_EQ(map.specialKeyFromPlatform(32), 0);
    // Modifier bits are not copied one to one: 0x3 yields the single engine bit 0x10000, 0x41 adds
    // 0x80000 to it, and no platform bits give none.
    EXPECT_EQ(map.modifiersFromPlatform(0x3), 0x10000u);
    EXPECT_EQ(map.modifiersFromPlatform(0x41), 0x90000u);
    EXPECT_EQ(map.modifiersFromPlatform(0x300), 0x300000u);
    EXPECT_EQ(map.modifiersFromPlatform(0), 0u);

    // Pairs of platform code and engine code. Where the engine code is 0, the platform key has no
    // translation; every other pair must also translate back to its platform code.
    const std::pair<int32_t, int32_t> keyboard[] = {{1, 27},    {6, 129}, {63, 97}, {89, 147}, {97, 141},
                                                    {105, 130}, {53, 48}, {62, 57}, {88, 122}, {113, 138},
                                                    {2, 0},     {104, 0}, {114, 0}, {35, 0}};
    for (const auto& [platform, engine] : keyboard) {
        SCOPED_TRACE(platform);
        EXPECT_EQ(map.keyFromPlatform(platform), engine);
        if (engine != 0) {
            EXPECT_EQ(map.platformFromKey(engine), platform);
        }
    }
    // Every button from 1 to 31 that has a special key must round-trip to the same button.
    for (int32_t button = 1; button < 32; ++button) {
        const int32_t code = map.specialKeyFromPlatform(button);
        if (code != 0) {
            EXPECT_EQ(map.platformFromSpecialKey(code), button) << button;
        }
    }
}

// The base map answers only forward lookups from platformToEngine. Reverse key, special-key and
// modifier translations give 0, even for all of 0xFFFF.
TEST(PuxKeyMapTest, TheBaseMapHasNoReverseTranslations) {
    PuxKeyMap base;
    base.platformToEngine[63] = 97;
    EXPECT_EQ(base.keyFromPlatform(63), 97);
    EXPECT_EQ(base.platformFromKey(97), 0);
    EXPECT_EQ(base.platformFromSpecialKey(16391), 0);
    EXPECT_EQ(base.modifiersFromPlatform(0xFFFF), 0u);
}

// Window size in pixels, preferred design size ({0, 0} for none), and the design size and display
// rectangle the metrics must produce.
struct MetricsCase {
    PuxPoint window;
    PuxPoint preferred;
    PuxPoint design;
    PuxRect display;
};

using PuxScreenMetricsTest = PuxAppTest;

TEST_F(PuxScreenMetricsTest, TheDesignAreaFitsTheWindowWithBars) {
    // In the second case, 2560 x 1080 scales the 1280 x 720 design by 1080 / 720 = 1.5 to 1920
    // wide, leaving (2560 - 1920) / 2 = 320 on each side. In the third, 1280 x 1024 with a 1280 x
    // 960 design leaves (1024 - 960) / 2 = 32 above and below. In the fourth, 3000 x 1000 scales
    // 1560 by 1000 / 720 to about 2166.7, with bars of about 416.7, expected as 417 and 2584.
    const MetricsCase cases[] = {
        {{1920, 1080}, {1280, 720}, {1280, 720}, {{0, 0}, {1920, 1080}}},
        {{2560, 1080}, {1280, 720}, {1280, 720}, {{320, 0}, {2240, 1080}}},
        {{1280, 1024}, {0, 0}, {1280, 960}, {{0, 32}, {1280, 992}}},
        // 720 x 13/6 in floats is 1560 exactly; in doubles its ceiling would be 1561.
        {{3000, 1000}, {0, 0}, {1560, 720}, {{417, 0}, {2584, 1000}}},
    };
    for (const MetricsCase& entry : cases) {
        SCOPED_TRACE(entry.window.x);
        PuxSetPreferredScreenSize(entry.preferred);
        // The four insets and the last rectangle are all zero here, so only the window, the
        // preferred size and the 1280 x 720 reference decide the result.
        PuxUpdateScreenMetrics(entry.window, {0, 0, 0, 0}, {1280, 720}, {{0, 0}, {0, 0}});
        PuxPoint design{};
        PuxGetDesignSize(&design, 0);
        EXPECT_EQ(design.x, entry.design.x);
        EXPECT_EQ(design.y, entry.design.y);
        const PuxRect display = PuxGetDisplayRect(0);
        EXPECT_EQ(display.origin.x, entry.display.origin.x);
        EXPECT_EQ(display.origin.y, entry.display.origin.y);
        EXPECT_EQ(display.corner.x, entry.display.corner.x);
        EXPECT_EQ(display.corner.y, entry.display.corner.y);

        // The display rectangle's corners are the design area's corners, y measured from the top.
        const float height = entry.window.y;
        const PuxPoint origin = PuxWindowToDesignPoint({display.origin.x, height - display.origin.y}, true);
        const PuxPoint corner = PuxWindowToDesignPoint({display.corner.x, height - display.corner.y}, true);
        EXPECT_FLOAT_EQ(origin.x, 0);
        EXPECT_FLOAT_EQ(origin.y, 0);
        EXPECT_FLOAT_EQ(corner.x, design.x);
        EXPECT_FLOAT_EQ(corner.y, design.y);
        // Converting the far corner back must land on the window pixel it came from.
        const PuxPoint back = PuxDesignToWindowPoint(corner, true);
        EXPECT_FLOAT_EQ(back.x, display.corner.x);
        EXPECT_FLOAT_EQ(back.y, height - display.corner.y);
    }
}

// Before any update, the window is 320 x 240, the screen 1280 wide and the DPI 96. PuxSetScreenDPI
// returns the DPI in effect afterwards: 72 leaves it at 96, while 144 is taken. An aspect of 0 / 0
// gives 0 and 16 / 10 gives 1.6.
TEST_F(PuxScreenMetricsTest, StartValuesDpiAspectAndScaledGetters) {
    PuxPoint window{};
    PuxGetWindowSize(&window, 0);
    EXPECT_EQ(window.x, 320);
    EXPECT_EQ(window.y, 240);
    EXPECT_EQ(PuxGetScreenSize().x, 1280);
    EXPECT_EQ(PuxScreenDPI(), 96);
    EXPECT_EQ(PuxSetScreenDPI(72), 96);
    EXPECT_EQ(PuxSetScreenDPI(144), 144);
    EXPECT_EQ(PuxSetAspectRatio({0, 0}), 0);
    EXPECT_FLOAT_EQ(PuxSetAspectRatio({16, 10}), 1.6f);

    // An explicit aspect rules when no preferred size is set; the content scale scales the getters.
    PuxUpdateScreenMetrics({1600, 1000}, {0, 0, 0, 0}, {1280, 720}, {{1, 2}, {3, 4}});
    PuxPoint design{};
    PuxGetDesignSize(&design, 0);
    EXPECT_EQ(design.x, 1280);
    EXPECT_EQ(design.y, 800);
    PuxSetContentScale(2);
    PuxGetDesignSize(&design, 1);
    EXPECT_EQ(design.x, 2560);
    EXPECT_EQ(PuxGetSafeAreaInsets(1).corner.y, 8);
    EXPECT_EQ(PuxGetSafeAreaInsets(0).corner.y, 4);
}

// The first and third insets of 10 take 10 pixels off the top and bottom of the 1100-high window,
// leaving 1080. There, 1280 x 720 at a scale of 1.5 fits exactly: rows 10 to 1090 across the full
// 1920 width. The running scene is told once.
TEST_F(PuxScreenMetricsTest, InsetsKeepTheFarEdgesInsideTheWindowAndTheSceneHears) {
    PuxRecordingScene* scene = runScene();
    PuxSetPreferredScreenSize({1280, 720});
    PuxUpdateScreenMetrics({1920, 1100}, {10, 0, 10, 0}, {1280, 720}, {{0, 0}, {0, 0}});
    const PuxRect display = PuxGetDisplayRect(0);
    EXPECT_EQ(display.origin.x, 0);
    EXPECT_EQ(display.origin.y, 10);
    EXPECT_EQ(display.corner.x, 1920);
    EXPECT_EQ(display.corner.y, 1090);
    EXPECT_EQ(scene->calls, std::vector<std::string>{"screenMetricsChanged"});
}

} // namespace

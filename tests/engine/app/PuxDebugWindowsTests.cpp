// The developer windows on Dear ImGui without a renderer: the plain functions behind their figures
// (texture memory colours, byte formatter, performance bar, watch tables) and what the cache, live
// objects, performance, render statistics and sounds windows show, read through Dear ImGui's logging.
#include "engine/app/PuxDebugWindows.h"

#include "tests/support/ImGuiHeadless.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLiveObjects.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxProfiler.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

// Each threshold is checked at its first byte, and the 4194304 and 50724864 boundaries also at the
// byte before, so an off-by-one in the comparison shows up as the wrong colour; UINT64_MAX shows
// the top colour still holds at the largest count.
TEST(DebugWindowFiguresTest, TextureMemoryColoursStartAtEachThreshold) {
    const struct {
        uint64_t bytes;
        PuxColor colour;
    } cases[] = {
        {0, {1, 1, 1, 1}},
        {4194303, {1, 1, 1, 1}},
        {4194304, {1, 1, 0.5f, 1}},
        {8388608, {1, 0.9f, 0.5f, 1}},
        {50724863, {1, 0.6f, 0.5f, 1}},
        {50724864, {1, 0.5f, 0.5f, 1}},
        {67108864, {1, 0, 0.5f, 1}},
        {UINT64_MAX, {1, 0, 0.5f, 1}},
    };
    // Components are compared with exact equality, and the byte count goes into each failure
    // message so the failing row can be told apart.
    for (const auto& c : cases) {
        const PuxColor colour = PuxDebugTextureMemoryColor(c.bytes);
        EXPECT_EQ(colour.r, c.colour.r) << c.bytes;
        EXPECT_EQ(colour.g, c.colour.g) << c.bytes;
        EXPECT_EQ(colour.b, c.colour.b) << c.bytes;
        EXPECT_EQ(colour.a, c.colour.a) << c.bytes;
    }
}

// The switch comes strictly above 1048576: that count still prints as 1024.0 KB, one byte more
// prints 1.0 MB, and 1572864 bytes print 1.5 MB, always with one decimal.
TEST(DebugWindowFiguresTest, BytesPrintInKilobytesUpToOneMegabyteAndInMegabytesAbove) {
    EXPECT_EQ(PuxDebugFormatBytes(0), "0.0 KB");
    EXPECT_EQ(PuxDebugFormatBytes(1048576), "1024.0 KB");
    EXPECT_EQ(PuxDebugFormatBytes(1048577), "1.0 MB");
    EXPECT_EQ(PuxDebugFormatBytes(3 * 1048576ull / 2), "1.5 MB");
}

// The first argument is a time in milliseconds and the second the scale; 8 ms against scale 4 and
// 2.5 ms against scale 2 both fill half a bar, while 30 ms against scale 4 is clamped to a full
// bar.
TEST(DebugWindowFiguresTest, PerformanceBarsFillByTheChosenScale) {
    EXPECT_FLOAT_EQ(PuxDebugPerformanceFraction(8, 4), 0.5f) << "60fps is 16 ms";
    EXPECT_FLOAT_EQ(PuxDebugPerformanceFraction(2.5f, 2), 0.5f);
    EXPECT_FLOAT_EQ(PuxDebugPerformanceFraction(30, 4), 1.0f) << "a bar never overflows";
    // Scale 0 is still a working scale: half a millisecond against it fills half the bar.
    EXPECT_FLOAT_EQ(PuxDebugPerformanceFraction(0.5f, 0), 0.5f);
}

TEST(DebugWindowFiguresTest, AWatchTableTakesItsColumnsFromTheFirstLine) {
    // Columns come from the fields between the pipes of the first line; here the widths follow the
    // header text, 10 for the one-letter fields and 20 for "bb".
    const PuxWatchTableLayout layout = PuxWatchTableLayoutOf("|a|bb|c|");
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.widths, (std::vector<float>{10, 20, 10}));
    // A line without the pipe layout yields zero columns, so it is shown as plain output rather
    // than as a table.
    EXPECT_EQ(PuxWatchTableLayoutOf("plain output").columns, 0);

    // Rows are cut or padded to the header's column count: two fields against three columns gain
    // an empty third, and four fields lose the fourth.
    EXPECT_EQ(PuxWatchRowFields("|x|yy|", 3), (std::vector<std::string>{"x", "yy", ""}))
        << "missing fields are empty";
    EXPECT_EQ(PuxWatchRowFields("|1|2|3|4|", 3), (std::vector<std::string>{"1", "2", "3"}));

    const std::vector<std::string> header{"a", "bb", "c"};
    const std::vector<std::string> goblin{"Goblin", "12", "x"};
    // Row 0 is the header, so it stays even when none of its fields matches the filter.
    EXPECT_TRUE(PuxWatchRowShown(0, header, "troll")) << "the first row is never hidden";
    EXPECT_FALSE(PuxWatchRowShown(1, goblin, "troll"));
    // The filter matches part of a field whatever the case, and an empty filter lets every row
    // through.
    EXPECT_TRUE(PuxWatchRowShown(1, goblin, "GOB")) << "compared without case";
    EXPECT_TRUE(PuxWatchRowShown(1, goblin, ""));
}

// A cache entry of the sprite-sheet type, without a sheet behind it.
class SheetStandIn : public PuxObject {
public:
    // Setting the type field is enough for the cache to count this object among its sprite sheets,
    // which the cache summary test relies on.
    SheetStandIn() { type = PuxTypeSpriteSheet; }
};

class DebugWindowsTest : public ::testing::Test {
protected:
    // Each test gets a fresh autorelease pool on this thread, popped in TearDown, so objects made
    // while drawing are let go at the end of the test.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxAutoreleasePoolPush();
    }
    void TearDown() override { PuxAutoreleasePoolPop(); }

    // A press and a release of the left button at the point, each its own frame.
    void click(ImVec2 point, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = point;
        io.MouseDown[0] = true;
        // Dear ImGui reads a click from a change of button state between frames, so the press and
        // the release each need a frame of their own.
        ui.frame(draw);
        io.MouseDown[0] = false;
        ui.frame(draw);
    }

    ImGuiHeadless ui;
    bool open = true;
};

TEST_F(DebugWindowsTest, TheCacheSummaryCountsSheetsAndTextures) {
    PuxCache cache;
    PuxSetSharedCache(&cache);
    for (const char* name : {"sheetA", "sheetB"}) {
        // Each entry is made with a reference the test holds, added to the cache and then
        // released, so the cache's reference is the only one left.
        auto* sheet = PuxNewKept<SheetStandIn>();
        cache.add(PuxStringWithFormat("%s", name), sheet, false);
        PuxRelease(sheet);
    }
    for (const char* name : {"one.png", "two.png"}) {
        auto* texture = PuxNewKept<PuxTexture2D>();
        cache.add(PuxStringWithFormat("%s", name), texture, false);
        PuxRelease(texture);
    }
    const std::string shown = ui.settled([&] { PuxDrawCacheWindow(&open); });
    // The shared cache is cleared straight after drawing, before the checks, because the cache is
    // a local that ends with this test.
    PuxSetSharedCache(nullptr);
    EXPECT_NE(shown.find("Cache Summary"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Spine Data: 0 entries"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Sprite Sheets: 2 entries"), std::string::npos) << shown;
    // Both textures hold no pixels, so both memory totals read 0.00MB.
    EXPECT_NE(shown.find("Textures: 2 entries, 0.00MB, 0.00MB on GPU"), std::string::npos) << shown;
    for (const char* name : {"sheetA", "sheetB", "one.png", "two.png"})
        EXPECT_NE(shown.find(name), std::string::npos) << name;
    EXPECT_NE(shown.find("refs: 0"), std::string::npos) << "only the cache holds them";
}

TEST_F(DebugWindowsTest, LiveObjectsListNothingButTheCountUntilAFilterIsTyped) {
    PuxLiveObjectsSetEnabled(true, true);
    // The retain keeps the string alive until the end of the test, so it is still listed when the
    // filter is typed; the expected line shows it without its leading spaces.
    PuxString* kept = PuxRetain(PuxStringWithFormat("  needle in the list"));
    auto draw = [&] {
        // Pinning the window at the origin keeps the filter field in the same place on every
        // frame, so the click worked out from the window lands on it.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        PuxDrawLiveObjectsWindow(&open);
    };
    std::string shown = ui.settled(draw);
    // The count is read from the table itself, so the check holds whatever other objects happen to
    // be live.
    const size_t count = PuxLiveObjectsTable().size();
    EXPECT_NE(shown.find("Live objects: " + std::to_string(count)), std::string::npos) << shown;
    EXPECT_EQ(shown.find(" age: "), std::string::npos) << shown;

    ImGuiWindow* window = ImGui::FindWindowByName("Live Objects");
    ASSERT_NE(window, nullptr);
    // The filter field is the window's first item: 20 pixels in from the content start and half a
    // frame height down puts the click inside it and gives it keyboard focus.
    click(ImVec2(window->DC.CursorStartPos.x + 20, window->DC.CursorStartPos.y + ImGui::GetFrameHeight() / 2),
          draw);
    // The input is upper case and the string lower case, so a match shows the filter ignores case.
    ImGui::GetIO().AddInputCharactersUTF8("NEEDLE");
    ui.frame(draw);
    // One frame takes in the typed characters before the frame whose output is checked.
    shown = ui.frame(draw);
    EXPECT_NE(shown.find("age: 0 \"needle in the list\""), std::string::npos) << shown;
    PuxRelease(kept);
    PuxLiveObjectsSetEnabled(false, true);
}

TEST_F(DebugWindowsTest, PerformanceShowsEachActiveChannelWithItsAverage) {
    PuxProfiler* profiler = PuxGetProfiler();
    // The Savegame channel is fed 8 ms once per sample slot, which makes it show as active with an
    // average of 8.
    for (int i = 0; i < PuxProfilerSampleCount; i++)
        profiler->record(PuxProfilerSavegame, 8);
    // Scale 4 is the one labelled 60fps, and it puts 8 ms at half a bar.
    PuxDebugPerformanceScale = 4;
    const std::string shown = ui.settled([&] { PuxDrawPerformanceWindow(&open); });
    EXPECT_NE(shown.find("60fps"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Savegame"), std::string::npos) << shown;
    EXPECT_NE(shown.find("8"), std::string::npos) << shown;
    // At 8 ms a recording, a peak of 128 is 16 recordings summed.
    EXPECT_FLOAT_EQ(profiler->peak[PuxProfilerSavegame], 128) << "the sum becomes the peak";
    EXPECT_FLOAT_EQ(PuxDebugPerformanceFraction(8, PuxDebugPerformanceScale), 0.5f);
    // The scale is a shared global, so it is set back to 2 for later tests.
    PuxDebugPerformanceScale = 2;
}

TEST_F(DebugWindowsTest, RenderStatisticsShowCountsAndBytesAndLeaveOutHiddenZeros) {
    PuxGraphics* graphics = PuxGetGraphics();
    // The graphics statistics are shared, so they are saved, every field not set below is zeroed,
    // and the saved copy is put back straight after drawing.
    const QYRendererStatistics saved = graphics->currentStatistics;
    graphics->currentStatistics = {};
    graphics->currentStatistics.drawCalls = 12;
    // The two byte counts sit on either side of the formatter's switch: 1048576 prints in KB and
    // 1048577 in MB.
    graphics->currentStatistics.memory.uploadBytes = 1048576;
    graphics->currentStatistics.memory.localUsage = 1048577;
    graphics->currentStatistics.memory.recordCount = 1;
    graphics->currentStatistics.memory.records[0].name = "Device Heap";
    // Counter index 1 is the one listed as Allocations, as the last check confirms.
    graphics->currentStatistics.memory.records[0].counters[1] = 7;
    const std::string shown = ui.settled([&] { PuxDrawRenderStatsWindow(&open); });
    graphics->currentStatistics = saved;
    EXPECT_NE(shown.find("Draw Calls: 12"), std::string::npos) << shown;
    EXPECT_NE(shown.find("GPU Bandwidth Used: 1024.0 KB"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Dedicated VRAM Used: 1.0 MB"), std::string::npos) << shown;
    // These two figures are zero here, and the window leaves such zero rows out instead of
    // printing them.
    EXPECT_EQ(shown.find("Command Buffer Bytes"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Shared VRAM Used"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Device Heap"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Allocations: 7"), std::string::npos) << shown;
}

TEST_F(DebugWindowsTest, TheSoundsWindowListsTheChannelsFromTheHighestDown) {
    const std::string shown = ui.settled([&] { PuxDrawSoundsWindow(&open); });
    // With no sound playing, every figure reads zero.
    EXPECT_NE(shown.find("cpu: 0.0, dps: 0.0, update: 0.0, stream: 0.0, geometry: 0.0"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("mem: 0, max: 0"), std::string::npos) << shown;
    // Each channel number is searched for only after the previous match, starting from the Name
    // header, so finding all 64 proves they appear in order from 63 down to 00.
    size_t last = shown.find("Name");
    ASSERT_NE(last, std::string::npos) << shown;
    for (int channel = 63; channel >= 0; channel--) {
        char number[8];
        // Two-digit zero padding matches the listing, so channel 5 is looked up as 05.
        std::snprintf(number, sizeof number, "%02d", channel);
        const size_t at = shown.find(number, last);
        ASSERT_NE(at, std::string::npos) << number << "\n" << shown;
        last = at;
    }
}

} // namespace

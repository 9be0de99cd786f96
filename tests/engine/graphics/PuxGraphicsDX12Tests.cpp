// The engine device on the Direct3D 12 stand-in, without a window and so without Vulkan: the
// adapter choice by the "videoDevice" preference, the debug and software preferences, and the fatal
// message when no back end starts.
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "tests/engine/graphics/GraphicsTestLog.h"
#include "tests/support/RecordingApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class GraphicsDX12Test : public ::testing::Test {
protected:
    void SetUp() override {
        PuxPublicPreferences()->reset();
        D3D12StandInReset();
    }
    void TearDown() override {
        PuxShutdownGraphics();
        PuxPublicPreferences()->reset();
        D3D12StandInReset();
    }

    // The two adapters carry LUID low parts 1 and 2. The log numbers them from 1 in the same
    // order, so "video device 2" is the second, named adapter.
    static void offerTwoAdapters() {
        D3D12StandInAdapter first;
        first.name = u"First Stand-in GPU";
        first.luid.LowPart = 1;
        D3D12StandInAdapter second;
        second.name = u"Second Stand-in GPU";
        second.luid.LowPart = 2;
        D3D12StandInSetAdapters({first, second});
    }

    static bool called(const std::string& name) {
        const std::vector<std::string> calls = D3D12StandInCalls();
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }

    // Collects what the engine reports to the application; the tests read its fatal messages.
    RecordingApp app;
};

TEST_F(GraphicsDX12Test, WithAnAdapterTheDefaultOrderStartsDirectX12) {
    offerTwoAdapters();
    const GraphicsLogMark mark;
    PuxGraphics* graphics = PuxGetGraphics();
    // No renderer name and adapter 0 leave the choice to the default order. That order reaches
    // DirectX 12 here because adapters are offered.
    ASSERT_TRUE(graphics->createDevice(nullptr, 0));
    EXPECT_STREQ(graphics->device->rendererName, "DirectX 12");
    EXPECT_EQ(PuxGetGraphicsAPI(), PuxGraphicsAPIDirectX12);
    EXPECT_TRUE(mark.holdsInOrder({"PuxGraphics: Selecting DirectX 12 renderer \r\n"})) << mark.text();
    EXPECT_TRUE(app.fatals.empty());
    // The default pool rule always gives at least two threads.
    EXPECT_GE(graphics->device->taskThreadCount(), 2);
}

TEST_F(GraphicsDX12Test, AChosenAdapterIsNamed) {
    offerTwoAdapters();
    const GraphicsLogMark mark;
    // Asking for adapter 2 by number logs its name before the renderer line, in that order.
    ASSERT_TRUE(PuxGetGraphics()->createDevice("DirectX", 2));
    EXPECT_TRUE(mark.holdsInOrder({"PuxGraphics: Selecting DirectX video device 2: Second Stand-in GPU",
                                   "PuxGraphics: Selecting DirectX 12 renderer "}))
        << mark.text();
}

TEST_F(GraphicsDX12Test, AnAdapterOutsideTheListLogsTheListAndTakesTheDefault) {
    offerTwoAdapters();
    const GraphicsLogMark mark;
    // Only two adapters exist, so 3 is not found. The log lists both, numbered 1 and 2, and the
    // device is still created on DirectX 12.
    ASSERT_TRUE(PuxGetGraphics()->createDevice(nullptr, 3));
    EXPECT_TRUE(mark.holdsInOrder(
        {"PuxGraphics: DirectX video device 3 not found. Available devices are:", "1. First Stand-in GPU",
         "2. Second Stand-in GPU", "PuxGraphics: Selecting DirectX 12 renderer "}))
        << mark.text();
    EXPECT_EQ(PuxGetGraphicsAPI(), PuxGraphicsAPIDirectX12);
}

TEST_F(GraphicsDX12Test, DebugRenderingLevelsAreLoggedAndTurnTheDebugLayerOn) {
    const struct {
        int32_t level;
        const char* line;
    } cases[] = {{1, "PuxGraphics: Debug Rendering = ON"},
                 {2, "PuxGraphics: Debug Rendering = GPU VALIDATION"},
                 {5, "PuxGraphics: Debug Rendering = VERBOSE"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.level);
        D3D12StandInReset();
        offerTwoAdapters();
        PuxPublicPreferences()->setInt("debugRendering", entry.level);
        const GraphicsLogMark mark;
        ASSERT_TRUE(PuxGetGraphics()->createDevice(nullptr, 0));
        EXPECT_TRUE(mark.holdsInOrder({entry.line, "PuxGraphics: Selecting DirectX 12 renderer "}))
            << mark.text();
        EXPECT_TRUE(called("D3D12GetDebugInterface"));
        PuxShutdownGraphics();
    }
}

TEST_F(GraphicsDX12Test, SoftwareRenderingTakesTheWarpAdapter) {
    // No ordinary adapters are offered, only the WARP one. A created device therefore shows the
    // softwareRendering preference led to that adapter.
    D3D12StandInSetWarpAdapter(true);
    PuxPublicPreferences()->setInt("softwareRendering", 1);
    const GraphicsLogMark mark;
    ASSERT_TRUE(PuxGetGraphics()->createDevice(nullptr, 0));
    EXPECT_TRUE(mark.holdsInOrder(
        {"PuxGraphics: Software Rendering = ON", "PuxGraphics: Selecting DirectX 12 renderer "}))
        << mark.text();
}

TEST_F(GraphicsDX12Test, WithNoBackEndTheGameCannotRun) {
    const GraphicsLogMark mark;
    PuxGraphics* graphics = PuxGetGraphics();
    // With no adapters offered, DirectX 12 fails and no window is given, so creation returns
    // false.
    EXPECT_FALSE(graphics->createDevice(nullptr, 0));
    EXPECT_TRUE(mark.holdsInOrder({"PuxGraphics: Selecting DirectX 12 renderer FAILED"})) << mark.text();
    // Without the application's window Vulkan is not tried, so nothing of it is logged.
    EXPECT_EQ(mark.text().find("Selecting Vulkan"), std::string::npos);
    EXPECT_EQ(app.fatals,
              std::vector<std::string>{
                  "This game requires a graphics card that supports either DirectX 12 or Vulkan 1.2"});
    // Even after the failure, the maximum texture size query answers 4096.
    EXPECT_EQ(PuxGetMaxTextureSize(), 4096);
}

TEST_F(GraphicsDX12Test, TheMemoryBudgetShareComesFromThePreference) {
    offerTwoAdapters();
    PuxPublicPreferences()->setFloat("videoMemoryBudgetPercent", 0.5f);
    ASSERT_TRUE(PuxGetGraphics()->createDevice(nullptr, 0));
    // A preference of 0.5 is expected to reach the platform device as a budgetFraction of 64.
    EXPECT_EQ(PuxGetGraphics()->device->platformDevice->budgetFraction, 64u);
}

} // namespace

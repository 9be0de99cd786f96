// The engine device's choice between the real back ends: the Direct3D 12 stand-in (adapters turned
// on by the test) and lavapipe in a hidden window of the application's window controller. Each case
// starts from a fresh graphics state.
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxShellServices.h"
#include "platform/QYWindowController.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "runtime/KZCollection.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "sys/win32/Win32.h"
#include "tests/engine/graphics/GraphicsTestLog.h"
#include "tests/support/RecordingApp.h"
#include "tests/support/vulkan/VulkanTestWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The application's window controller over a hidden test window, handed to the graphics state.
class ApplicationWindow {
public:
    // The window is opened with the given SDL video driver; the controller takes its handle and
    // the module instance and is installed for the graphics state.
    explicit ApplicationWindow(const char* videoDriver) : window(videoDriver) {
        controller = static_cast<QYWindowController*>(KZInit(KZAlloc(QYWindowControllerClass(), 0)));
        controller->hWnd = static_cast<HWND>(window.window);
        controller->instance = GetModuleHandleW(nullptr);
        PuxSetGraphicsWindowController(controller);
    }
    // Graphics shut down while the controller is still installed, and only then is it unhooked and
    // released.
    ~ApplicationWindow() {
        PuxShutdownGraphics();
        PuxSetGraphicsWindowController(nullptr);
        // The test window closes its own window.
        controller->hWnd = nullptr;
        KZRelease(controller);
    }

    // Declared before controller, so it exists when the constructor body reads window.window, and
    // it outlives the controller's release.
    VulkanTestWindow window;
    QYWindowController* controller = nullptr;
};

class GraphicsDeviceVulkanTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxPublicPreferences()->reset();
        D3D12StandInReset();
    }
    void TearDown() override {
        PuxShutdownGraphics();
        PuxPublicPreferences()->reset();
        PuxSetRunningUnderWineAnswer(-1);
        D3D12StandInReset();
    }

    // Exactly one adapter, so Direct3D 12 can be chosen.
    static void offerOneAdapter() {
        D3D12StandInAdapter adapter;
        adapter.name = u"Stand-in GPU";
        D3D12StandInSetAdapters({adapter});
    }

    // lavapipe's description as the Vulkan back end lists it.
    static std::string lavapipeDescription() {
        // The description is copied into a std::string before the pool is popped. An empty adapter
        // list yields an empty string, which the callers assert against.
        KZPushAutoreleasePool();
        KZArray* adapters = QYVulkanGraphicsDeviceGetGPUs(0);
        std::string description;
        if (KZListGetCount(adapters) > 0) {
            void* entry = KZListGetObjectAtIndex(adapters, 0);
            description = KZStringGetCStringPtr(static_cast<KZString*>(
                KZDictionaryGetObject(entry, KZStringGetConstantString("QYVulkanGPUDescription", true))));
        }
        KZPopAutoreleasePool();
        return description;
    }

    // Records fatal messages; the tests check app.fatals.
    RecordingApp app;
};

TEST_F(GraphicsDeviceVulkanTest, TheRendererPreferenceAndWineChooseTheFirstBackEnd) {
    const struct {
        const char* renderer;
        bool wine;
        const char* name;
        int32_t api;
    } cases[] = {{nullptr, false, "DirectX 12", PuxGraphicsAPIDirectX12},
                 {"vulkan", false, "Vulkan", PuxGraphicsAPIVulkan},
                 {"VULKAN", false, "Vulkan", PuxGraphicsAPIVulkan},
                 {"Vulkan", false, "Vulkan", PuxGraphicsAPIVulkan},
                 {"opengl", false, "DirectX 12", PuxGraphicsAPIDirectX12},
                 {nullptr, true, "Vulkan", PuxGraphicsAPIVulkan}};
    ApplicationWindow application("x11");
    ASSERT_NE(application.window.window, nullptr);
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.renderer != nullptr ? entry.renderer : "no renderer") +
                     (entry.wine ? " under Wine" : ""));
        D3D12StandInReset();
        offerOneAdapter();
        PuxSetRunningUnderWineAnswer(entry.wine ? 1 : 0);
        PuxGraphics* graphics = PuxGetGraphics();
        ASSERT_TRUE(graphics->createDevice(entry.renderer, 0));
        EXPECT_STREQ(graphics->device->rendererName, entry.name);
        EXPECT_EQ(PuxGetGraphicsAPI(), entry.api);
        PuxShutdownGraphics();
    }
    EXPECT_TRUE(app.fatals.empty());
}

TEST_F(GraphicsDeviceVulkanTest, WithoutAnAdapterDirectX12FailsAndVulkanFollows) {
    ApplicationWindow application("x11");
    const GraphicsLogMark mark;
    // SetUp left no adapter, so DirectX 12 fails first and Vulkan is then selected.
    ASSERT_TRUE(PuxGetGraphics()->createDevice(nullptr, 0));
    EXPECT_TRUE(mark.holdsInOrder(
        {"PuxGraphics: Selecting DirectX 12 renderer FAILED", "PuxGraphics: Selecting Vulkan renderer \r\n"}))
        << mark.text();
    EXPECT_EQ(PuxGetGraphicsAPI(), PuxGraphicsAPIVulkan);
}

TEST_F(GraphicsDeviceVulkanTest, AVulkanAdapterOutsideTheListLogsTheList) {
    ApplicationWindow application("x11");
    const std::string lavapipe = lavapipeDescription();
    ASSERT_FALSE(lavapipe.empty());
    PuxPublicPreferences()->setInt("debugRendering", 5);
    PuxPublicPreferences()->setInt("softwareRendering", 1);
    const GraphicsLogMark mark;
    // Index 3 lies outside the list, which is numbered from 1 with lavapipe first; Vulkan is still
    // selected. The debug and software preferences are set only to show they leave no log line
    // here.
    ASSERT_TRUE(PuxGetGraphics()->createDevice("VULKAN", 3));
    const std::string listed = "1. " + lavapipe;
    EXPECT_TRUE(mark.holdsInOrder({"PuxGraphics: Vulkan video device 3 not found. Available devices are:",
                                   listed.c_str(), "PuxGraphics: Selecting Vulkan renderer \r\n"}))
        << mark.text();
    // The debug and software preferences belong to Direct3D 12 alone.
    EXPECT_EQ(mark.text().find("Debug Rendering"), std::string::npos);
    EXPECT_EQ(mark.text().find("Software Rendering"), std::string::npos);
}

TEST_F(GraphicsDeviceVulkanTest, AChosenVulkanAdapterIsNamed) {
    ApplicationWindow application("x11");
    // Index 1 is the first listed device, lavapipe.
    const std::string selected = "PuxGraphics: Selecting Vulkan video device 1: " + lavapipeDescription();
    const GraphicsLogMark mark;
    ASSERT_TRUE(PuxGetGraphics()->createDevice("vulkan", 1));
    EXPECT_TRUE(mark.holdsInOrder({selected.c_str(), "PuxGraphics: Selecting Vulkan renderer "}))
        << mark.text();
}

TEST_F(GraphicsDeviceVulkanTest, LavapipeOffersBlockCompressedTextures) {
    ApplicationWindow application("x11");
    PuxGraphics* graphics = PuxGetGraphics();
    ASSERT_TRUE(graphics->createDevice("vulkan", 0));
    // Switched on before the suffix is asked for.
    graphics->device->compressedTexturesEnabled = true;
    PuxString* suffix = graphics->device->compressedTextureSuffix();
    ASSERT_NE(suffix, nullptr);
    EXPECT_STREQ(suffix->cString(), ".ktxbz");
    EXPECT_GT(PuxGetMaxTextureSize(), 0);
}

TEST_F(GraphicsDeviceVulkanTest, WithNoAdapterAndNoXServerTheGameCannotRun) {
    // SDL's offscreen driver offers no surface, so Vulkan fails as well.
    ApplicationWindow application("offscreen");
    const GraphicsLogMark mark;
    // Both back ends fail, and the single fatal message is recorded.
    EXPECT_FALSE(PuxGetGraphics()->createDevice(nullptr, 0));
    EXPECT_TRUE(mark.holdsInOrder({"PuxGraphics: Selecting DirectX 12 renderer FAILED",
                                   "PuxGraphics: Selecting Vulkan renderer FAILED"}))
        << mark.text();
    EXPECT_EQ(app.fatals,
              std::vector<std::string>{
                  "This game requires a graphics card that supports either DirectX 12 or Vulkan 1.2"});
}

} // namespace

// The graphics state on the recording device: the platform layer's start and the report sink, the
// test entry that installs a device, the "Render" pool, the compressed-texture suffix, and the
// renderer the foundation drives.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxShellServices.h"
#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsSeam.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "tests/engine/graphics/GraphicsTestLog.h"
#include "tests/support/RecordingApp.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// A fresh graphics state and preference store for each test; the state is shut down at the end.
class GraphicsStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxPublicPreferences()->reset();
        D3D12StandInReset();
    }
    void TearDown() override {
        PuxShutdownGraphics();
        PuxGraphicsInstallDevice(nullptr, 0);
        PuxPublicPreferences()->reset();
        D3D12StandInReset();
    }

    // Installs a recording device with the profile as the Vulkan device and creates the engine
    // device over it.
    PuxGraphicsDevice* recordingDevice(const QYTestGraphicsProfile& profile = {}) {
        // The device is released once it is installed; the engine device that createDevice builds
        // over it is what this returns.
        QYGraphicsDevice* device = QYTestGraphicsDeviceNew(profile);
        PuxGraphicsInstallDevice(device, PuxGraphicsAPIVulkan);
        KZRelease(device);
        EXPECT_TRUE(PuxGetGraphics()->createDevice(nullptr, 0));
        return PuxGetGraphics()->device;
    }

    RecordingApp app;
};

struct SinkCase {
    uint32_t level;
    const char* line;
};

TEST_F(GraphicsStateTest, TheSinkLogsEachLevelThroughItsOwnPath) {
    // The application answers errors as handled, so the error level does not end the test.
    app.errorAnswer = PuxStatusHandled;
    // Each level has its own prefix and letter, with code 7 written as five digits: D00007,
    // W00007, E00007, F00007. Level 0 carries no code.
    const SinkCase cases[] = {{0, "Graphics: x"},
                              {1, "Graphics Diagnostic D00007: x"},
                              {2, "Graphics Warning W00007: x"},
                              {3, "Graphics Error E00007: x"},
                              {4, "Fatal Graphics Error F00007: x"}};
    for (const SinkCase& entry : cases) {
        SCOPED_TRACE(entry.level);
        app.warnings.clear();
        app.errors.clear();
        app.fatals.clear();
        // The mark takes in only what is written to the graphics log after it, so each case sees
        // only its own line.
        const GraphicsLogMark mark;
        QYReport(entry.level, 7, 0x55, "%s", "x");
        // Every level except the warning also reaches the log file; warnings go only to the
        // application.
        const bool toFile = entry.level != 2;
        EXPECT_EQ(mark.text().find(entry.line) != std::string::npos, toFile) << mark.text();
        EXPECT_EQ(app.warnings,
                  entry.level == 2 ? std::vector<std::string>{entry.line} : std::vector<std::string>{});
        EXPECT_EQ(app.errors,
                  entry.level == 3 ? std::vector<std::string>{entry.line} : std::vector<std::string>{});
        // An error the application took ends nothing; only the fatal level goes the fatal way.
        EXPECT_EQ(app.fatals,
                  entry.level == 4 ? std::vector<std::string>{entry.line} : std::vector<std::string>{});
    }
}

TEST_F(GraphicsStateTest, ThePlatformLayerRoutesTheRuntimeChannelsAndFillsTheSeam) {
    app.errorAnswer = PuxStatusHandled;
    // Runtime reports go out under the graphics prefix with code 1001.
    KZWarning("%s", "runtime warning");
    EXPECT_EQ(app.warnings, std::vector<std::string>{"Graphics Warning W01001: runtime warning"});
    // Abort on error is off: the error reaches the application and the test goes on.
    KZError("%s", "runtime error");
    EXPECT_EQ(app.errors, std::vector<std::string>{"Graphics Error E01001: runtime error"});
    EXPECT_TRUE(app.fatals.empty());
    // The seam now hands out the layer's own services.
    EXPECT_EQ(QYGetGraphicsServices(), QYGraphicsLayerServices());
}

TEST_F(GraphicsStateTest, AnInstalledDeviceIsKeptWithoutTryingABackEnd) {
    D3D12StandInAdapter adapter;
    adapter.name = u"Stand-in GPU";
    D3D12StandInSetAdapters({adapter});
    const GraphicsLogMark mark;
    PuxGraphicsDevice* device = recordingDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->rendererName, "Vulkan");
    EXPECT_EQ(PuxGetGraphicsAPI(), PuxGraphicsAPIVulkan);
    // Nothing with the PuxGraphics: prefix is logged.
    EXPECT_EQ(mark.text().find("PuxGraphics:"), std::string::npos) << mark.text();
    EXPECT_TRUE(D3D12StandInCalls().empty());
}

TEST_F(GraphicsStateTest, WithoutADeviceTheLimitsAreTheDefaults) {
    // 4096 is the texture size limit reported while no device exists.
    EXPECT_EQ(PuxGetMaxTextureSize(), 4096);
    EXPECT_EQ(PuxGetGraphicsAPI(), PuxGraphicsAPINone);
    QYTestGraphicsProfile profile;
    profile.maxTextureSize = 8192;
    recordingDevice(profile);
    // Once a device exists, its profile's limit is reported instead.
    EXPECT_EQ(PuxGetMaxTextureSize(), 8192);
}

TEST_F(GraphicsStateTest, TheTextureDebugValuesComeFromThePreferences) {
    PuxUserPrefs* preferences = PuxPublicPreferences();
    // The preferences are read when the device is created, so they are set first.
    preferences->setInt("debugTextureMinFilter", 2);
    preferences->setInt("debugTextureMagFilter", 1);
    preferences->setInt("debugTextureMipmapFilter", 3);
    preferences->setInt("debugDisableMipmaps", 1);
    recordingDevice();
    EXPECT_EQ(PuxDebugTextureMinFilter, 2);
    EXPECT_EQ(PuxDebugTextureMagFilter, 1);
    EXPECT_EQ(PuxDebugTextureMipmapFilter, 3);
    EXPECT_TRUE(PuxDebugDisableMipmaps);
    // Resetting the preferences and creating the device again brings the values back to 0 and
    // false.
    preferences->reset();
    recordingDevice();
    EXPECT_EQ(PuxDebugTextureMinFilter, 0);
    EXPECT_FALSE(PuxDebugDisableMipmaps);
}

TEST(PuxRenderThreadCountTest, ANegativePreferenceFollowsTheProcessorsWithinTwoToEight) {
    const struct {
        int32_t preference, processors, threads;
    } cases[] = {{-1, 1, 2},  {-1, 0, 2}, {-1, 4, 4}, {-1, 8, 8}, {-1, 9, 8},
                 {-1, 16, 8}, {0, 16, 0}, {1, 16, 1}, {12, 2, 12}};
    for (const auto& entry : cases)
        EXPECT_EQ(PuxRenderThreadCount(entry.preference, entry.processors), entry.threads)
            << entry.preference << " with " << entry.processors << " processors";
}

TEST_F(GraphicsStateTest, WithoutRenderThreadsTasksRunAtOnceOnTheCaller) {
    PuxPublicPreferences()->setInt("renderThreads", 0);
    PuxGraphicsDevice* device = recordingDevice();
    EXPECT_EQ(device->taskThreadCount(), 0);
    std::thread::id ranOn;
    // With no threads the task runs inside submitTask, so ranOn is set without any wait.
    device->submitTask([](void* out) { *static_cast<std::thread::id*>(out) = std::this_thread::get_id(); },
                       &ranOn);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// What a task on the pool saw.
struct PoolTaskRecord {
    // 16 bytes, the buffer size passed to pthread_getname_np.
    char threadName[16] = {};
    // -3 lies below anything the check accepts, so a task that never writes this field fails the
    // test.
    int32_t poolTop = -3;
    // Atomic because the pool thread writes it and the test thread reads it.
    std::atomic<bool> done{false};
};

// An engine object whose deletion a test can see.
class CountedObject : public PuxObject {
public:
    // The counter lives outside the object so a test can read it after the object is gone.
    explicit CountedObject(std::atomic<int>* deletions) : deletions(deletions) {}
    ~CountedObject() override { deletions->fetch_add(1); }

private:
    std::atomic<int>* deletions;
};

TEST_F(GraphicsStateTest, OneRenderThreadRunsTasksWithAnAutoreleasePoolOfItsOwn) {
    PuxPublicPreferences()->setInt("renderThreads", 1);
    PuxGraphicsDevice* device = recordingDevice();
    EXPECT_EQ(device->taskThreadCount(), 1);

    PoolTaskRecord record;
    const uint64_t handle = device->submitTask(
        [](void* argument) {
            auto* seen = static_cast<PoolTaskRecord*>(argument);
            pthread_getname_np(pthread_self(), seen->threadName, sizeof seen->threadName);
            seen->poolTop = PuxAutoreleasePoolTopIndex();
            seen->done = true;
        },
        &record);
    device->waitForTask(handle);
    ASSERT_TRUE(record.done);
    // The only thread of a one-thread pool is named Render[0].
    EXPECT_STREQ(record.threadName, "Render[0]");
    EXPECT_GE(record.poolTop, -1) << "the thread has no autorelease pool stack of its own";

    // Static: the pool's threads end after the device lets go of the pool, not before it.
    static std::atomic<int> deletions{0};
    deletions = 0;
    device->waitForTask(device->submitTask(
        [](void*) { PuxAutorelease(PuxTrackObject(new CountedObject(&deletions))); }, nullptr));
    EXPECT_EQ(deletions.load(), 0);
    // The thread's pools are drained when it ends, once the device has let go of the pool.
    PuxShutdownGraphics();
    PuxGraphicsInstallDevice(nullptr, 0);
    // The thread ends on its own, so the test polls up to ten thousand times, 1 ms apart, until
    // the deletion shows up.
    for (int attempt = 0; attempt < 10000 && deletions.load() == 0; attempt++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(deletions.load(), 1);
    EXPECT_TRUE(app.errors.empty());
    EXPECT_TRUE(app.fatals.empty());
}

TEST_F(GraphicsStateTest, TheCompressedSuffixFollowsTheCapabilitiesOnceEnabled) {
    const struct {
        bool bc, astc;
        const char* suffix;
    } cases[] = {
        {true, false, ".ktxbz"}, {true, true, ".ktxbz"}, {false, true, ".ktxaz"}, {false, false, nullptr}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string("bc ") + (entry.bc ? "on" : "off") + ", astc " +
                     (entry.astc ? "on" : "off"));
        QYTestGraphicsProfile profile;
        profile.bc = entry.bc;
        profile.astc = entry.astc;
        PuxGraphicsDevice* device = recordingDevice(profile);
        // Nothing is worked out while compressed textures are off, so enabling them later counts.
        EXPECT_EQ(device->compressedTextureSuffix(), nullptr);
        device->compressedTexturesEnabled = true;
        PuxString* suffix = device->compressedTextureSuffix();
        if (entry.suffix == nullptr) {
            EXPECT_EQ(suffix, nullptr);
        } else {
            ASSERT_NE(suffix, nullptr);
            EXPECT_STREQ(suffix->cString(), entry.suffix);
        }
        // A second call returns the same object, so the suffix is worked out once.
        EXPECT_EQ(device->compressedTextureSuffix(), suffix);
        // Shut down between cases so the next profile gets a fresh device.
        PuxShutdownGraphics();
    }
}

TEST_F(GraphicsStateTest, TheRendererIsTheFoundationsViewUntilItIsDeleted) {
    PuxGraphicsDevice* device = recordingDevice();
    // The platform renderer and target come straight from the installed device rather than from a
    // fixture.
    auto* platformRenderer = static_cast<QYRenderer*>(QYGraphicsDeviceNewRenderer(device->platformDevice, 0));
    auto* windowTarget =
        static_cast<QYRenderTarget*>(QYGraphicsDeviceNewRenderTarget(device->platformDevice));
    PuxGraphics* graphics = PuxGetGraphics();
    ASSERT_TRUE(graphics->createRenderer(platformRenderer, windowTarget));
    PuxGraphicsRenderer* first = graphics->renderer;
    EXPECT_EQ(PuxCurrentRendererView(), first);

    // Creating again replaces the renderer, and the foundation's view follows the new one.
    ASSERT_TRUE(graphics->createRenderer(platformRenderer, windowTarget));
    EXPECT_NE(graphics->renderer, nullptr);
    EXPECT_EQ(PuxCurrentRendererView(), graphics->renderer);

    QYRendererSetStatisticsEnabled(platformRenderer, QYRendererStatisticsCounters);
    platformRenderer->currentStatistics.drawCalls = 5;
    platformRenderer->extremeStatistics.drawCalls = 9;
    // The current counters go to currentStatistics, and the extreme ones go to previousStatistics.
    PuxUpdateRenderStatistics(nullptr);
    EXPECT_EQ(graphics->currentStatistics.drawCalls, 5u);
    EXPECT_EQ(graphics->previousStatistics.drawCalls, 9u);

    PuxShutdownGraphics();
    // After shutdown the foundation falls back to a view that is not an engine renderer.
    EXPECT_NE(PuxCurrentRendererView(), nullptr);
    EXPECT_EQ(dynamic_cast<PuxGraphicsRenderer*>(PuxCurrentRendererView()), nullptr);
    // The test releases the platform objects it created itself.
    KZRelease(platformRenderer);
    KZRelease(windowTarget);
}

TEST(PuxShellServicesTest, WineIsNeverFoundHereUnlessATestSaysSo) {
    EXPECT_FALSE(PuxIsRunningUnderWine());
    // 1 forces yes, 0 forces no, and -1 leaves it to the check, which answers no here.
    PuxSetRunningUnderWineAnswer(1);
    EXPECT_TRUE(PuxIsRunningUnderWine());
    PuxSetRunningUnderWineAnswer(0);
    EXPECT_FALSE(PuxIsRunningUnderWine());
    PuxSetRunningUnderWineAnswer(-1);
    EXPECT_FALSE(PuxIsRunningUnderWine());
}

} // namespace

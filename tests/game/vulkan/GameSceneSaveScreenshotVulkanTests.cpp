// The game scene's screenshots on lavapipe: the frame drawn by the scene, captured at the world
// target's size and written by the update as a PNG into the screenshot folder, and a second
// capture whose name is taken written beside it with "-2".
#include "tests/game/GameSceneTestFixture.h"
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxMachine.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxImageBatcher.h"
#include "engine/scene/PuxScreenshot.h"

#include <dirent.h>

#include <memory>
#include <set>
#include <string>

namespace {

std::set<std::string> sceneSaveVulkanFilesIn(const std::string& path) {
    std::set<std::string> names;
    if (DIR* directory = opendir(path.c_str())) {
        while (dirent* entry = readdir(directory))
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        closedir(directory);
    }
    return names;
}

// The width and height of a PNG's header chunk; zeros when the bytes are no PNG.
std::pair<uint32_t, uint32_t> sceneSaveVulkanPNGSize(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto word = [&bytes](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; i++)
            value = value << 8 | uint8_t(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

} // namespace

class GameSceneSaveVulkanTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        window = std::make_unique<PuxVulkanWindowFixture>(1280, 720);
        ASSERT_TRUE(window->ready);
        PuxEventManager::createShared();
        PuxSharedShaderLibrary = &library;
        publicPrefs.setString("screenshotPath", PuxNew<PuxString>(shots.path.c_str()));
        scene = boot("function _main(args) { }\n");
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override {
        GameSceneTest::TearDown();
        PuxImageBatcherEndCurrent();
        library.releaseShaders();
        PuxSharedShaderLibrary = nullptr;
        window.reset();
        PuxEventManager::releaseShared();
        PuxAutoreleasePoolDrainAll();
    }

    // Application frames (render, then update) until the folder holds one file more, at most ten.
    std::string captureFile() {
        const std::set<std::string> before = sceneSaveVulkanFilesIn(shots.path);
        for (int32_t i = 0; i < 10; i++) {
            PuxGraphicsRenderer* renderer = window->renderer();
            EXPECT_TRUE(renderer->beginFrame());
            scene->render();
            renderer->endFrame();
            frames(1);
            for (const std::string& name : sceneSaveVulkanFilesIn(shots.path))
                if (before.count(name) == 0) return name;
        }
        return "";
    }

    std::unique_ptr<PuxVulkanWindowFixture> window;
    PuxShaderLibrary library;
    TemporaryFolder shots;
    GameScene* scene = nullptr;
};

TEST_F(GameSceneSaveVulkanTest, ScreenshotsAreWrittenAsPNGFilesAtTheTargetSize) {
    const int64_t before = PuxTimeNow();
    ASSERT_TRUE(scene->takeScreenshot());
    const std::string first = captureFile();
    ASSERT_EQ(first.rfind("Screenshot-", 0), 0u) << first;
    const int64_t seconds = std::stoll(first.substr(11));
    EXPECT_GE(seconds, before);
    EXPECT_EQ(first, "Screenshot-" + std::to_string(seconds) + ".png");
    EXPECT_EQ(sceneSaveVulkanPNGSize(shots.read(first)), (std::pair<uint32_t, uint32_t>{1280, 720}));

    // Whichever second the next capture lands in, its plain name is taken.
    const int64_t now = PuxTimeNow();
    for (int64_t second = now; second <= now + 3; second++)
        shots.write("Screenshot-" + std::to_string(second) + ".png", "earlier");
    ASSERT_TRUE(scene->takeScreenshot());
    const std::string second = captureFile();
    EXPECT_EQ(second.substr(second.size() < 6 ? 0 : second.size() - 6), "-2.png") << second;
    EXPECT_EQ(sceneSaveVulkanPNGSize(shots.read(second)), (std::pair<uint32_t, uint32_t>{1280, 720}));
}

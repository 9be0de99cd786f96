// The game scene's screenshots on the recording graphics device: the capture's size, a refused
// request, the PNG file written into the screenshot folder by the update after the capture, a
// second name when the first is taken, and the warning for a folder that cannot be written.
#include "tests/game/GameSceneTestFixture.h"
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"

#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxMachine.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxScreenshot.h"

#include <dirent.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

std::set<std::string> sceneSaveFilesIn(const std::string& path) {
    std::set<std::string> names;
    if (DIR* directory = opendir(path.c_str())) {
        while (dirent* entry = readdir(directory))
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        closedir(directory);
    }
    return names;
}

} // namespace

class GameSceneSaveScreenshotTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        graphics = std::make_unique<PuxRecordingGraphicsFixture>(1280, 720);
        ASSERT_TRUE(graphics->ready);
        publicPrefs.setString("screenshotPath", PuxNew<PuxString>(shots.path.c_str()));
        scene = boot("function _main(args) { }\n");
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(scene->screenshot, nullptr);
    }
    void TearDown() override {
        GameSceneTest::TearDown();
        graphics.reset();
        PuxAutoreleasePoolDrainAll();
    }

    // The three renders of a capture, then the update that writes it. The recording device keeps
    // no pixels of a render target, so the finished capture's target is replaced by a small
    // texture that holds some, as a read-back would have filled it.
    void captureFrames() {
        renderCapture();
        frames(1);
    }

    // The renders alone: the capture is ready and waits for the update to write it.
    void renderCapture() {
        // A fresh render target for the capture, in place of the stand-in of the last one.
        capture()->reset();
        for (int32_t i = 0; i < 3; i++) {
            PuxGraphicsRenderer* renderer = graphics->renderer();
            ASSERT_TRUE(renderer->beginFrame());
            scene->render();
            renderer->endFrame();
        }
        ASSERT_TRUE(capture()->ready);
        const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        PuxTextureOptions options;
        options.cpuRead = 1;
        auto* pixels = PuxNewKept<PuxTexture2D>();
        ASSERT_TRUE(pixels->initWithRGBA8Pixels(red, 2, 2, options));
        PuxRelease(capture()->target);
        capture()->target = pixels;
    }

    PuxScreenshot* capture() const { return static_cast<PuxScreenshot*>(scene->screenshot); }

    std::unique_ptr<PuxRecordingGraphicsFixture> graphics;
    TemporaryFolder shots;
    GameScene* scene = nullptr;
};

TEST_F(GameSceneSaveScreenshotTest, ACaptureIsWrittenAsAPngNamedByItsSecond) {
    const int64_t before = PuxTimeNow();
    ASSERT_TRUE(scene->takeScreenshot());
    EXPECT_EQ(scene->screenshotSize.x, 1280);
    EXPECT_EQ(scene->screenshotSize.y, 720);
    captureFrames();
    const std::set<std::string> files = sceneSaveFilesIn(shots.path);
    ASSERT_EQ(files.size(), 1u);
    const std::string name = *files.begin();
    ASSERT_EQ(name.rfind("Screenshot-", 0), 0u) << name;
    const int64_t seconds = std::stoll(name.substr(11));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, PuxTimeNow());
    EXPECT_EQ(name, "Screenshot-" + std::to_string(seconds) + ".png");
    EXPECT_EQ(shots.read(name).substr(1, 3), "PNG");
    EXPECT_EQ(capture()->state, PuxScreenshot::Idle);
}

TEST_F(GameSceneSaveScreenshotTest, ATakenNameGetsANumberBeforeTheExtension) {
    // Whichever second the capture lands in, its plain name is taken.
    const int64_t now = PuxTimeNow();
    std::set<std::string> taken;
    for (int64_t second = now; second <= now + 3; second++) {
        const std::string name = "Screenshot-" + std::to_string(second) + ".png";
        shots.write(name, "earlier");
        taken.insert(name);
    }
    ASSERT_TRUE(scene->requestScreenshot(PuxPoint{64, 32}));
    captureFrames();
    std::set<std::string> files = sceneSaveFilesIn(shots.path);
    for (const std::string& name : taken) {
        EXPECT_EQ(shots.read(name), "earlier");
        files.erase(name);
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string added = *files.begin();
    EXPECT_EQ(added.substr(added.size() - 6), "-2.png") << added;
}

TEST_F(GameSceneSaveScreenshotTest, ARefusedRequestLeavesTheRunningCaptureAlone) {
    ASSERT_TRUE(scene->requestScreenshot(PuxPoint{320, 180}));
    EXPECT_FALSE(scene->requestScreenshot(PuxPoint{640, 360}));
    EXPECT_FALSE(scene->takeScreenshot());
    EXPECT_EQ(scene->screenshotSize.x, 320);
    EXPECT_EQ(scene->screenshotSize.y, 180);

    // Without the screenshot object nothing can be captured.
    scene->releaseRenderTargets();
    EXPECT_FALSE(scene->requestScreenshot(PuxPoint{320, 180}));
    EXPECT_FALSE(scene->takeScreenshot());
}

TEST_F(GameSceneSaveScreenshotTest, ARequestWhileAFinishedCaptureWaitsIsRefused) {
    ASSERT_TRUE(scene->requestScreenshot(PuxPoint{320, 180}));
    renderCapture();
    // The capture is finished but not yet written: a new request would drop it.
    EXPECT_FALSE(scene->requestScreenshot(PuxPoint{640, 360}));
    EXPECT_FALSE(scene->takeScreenshot());
    EXPECT_TRUE(capture()->ready);
    EXPECT_EQ(capture()->state, PuxScreenshot::Idle);
    EXPECT_EQ(scene->screenshotSize.x, 320);
    EXPECT_EQ(scene->screenshotSize.y, 180);

    frames(1);
    const std::set<std::string> files = sceneSaveFilesIn(shots.path);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(shots.read(*files.begin()).substr(1, 3), "PNG");
    // Once written, the next request is taken.
    EXPECT_FALSE(capture()->ready);
    EXPECT_TRUE(scene->requestScreenshot(PuxPoint{640, 360}));
}

TEST_F(GameSceneSaveScreenshotTest, AnUnwritableFolderIsReported) {
    publicPrefs.setString("screenshotPath", PuxNew<PuxString>((shots / "missing").c_str()));
    ASSERT_TRUE(scene->takeScreenshot());
    captureFrames();
    EXPECT_TRUE(sceneSaveFilesIn(shots.path).empty());
    EXPECT_EQ(logCount("Screenshot not saved to '" + shots.path + "/missing/Screenshot-"), 1);

    // An empty folder names none: nothing is written at the file system's root.
    publicPrefs.setString("screenshotPath", PuxNew<PuxString>(""));
    ASSERT_TRUE(scene->takeScreenshot());
    captureFrames();
    EXPECT_EQ(logCount("Screenshot not saved: there is no screenshot folder."), 1);
}

TEST_F(GameSceneSaveScreenshotTest, WithoutAFolderPreferenceAndNoDesktopTheSaveFolderTakesIt) {
    publicPrefs.removeKey("screenshotPath");
    const char* desktop = std::getenv("XDG_DESKTOP_DIR");
    const std::string savedDesktop = desktop != nullptr ? desktop : "";
    setenv("XDG_DESKTOP_DIR", (shots / "no-desktop").c_str(), 1);
    PuxString* savedFolder = PuxRetain(PuxSaveFolder());
    PuxSetSaveFolder(PuxNew<PuxString>(shots.path.c_str()));
    ASSERT_TRUE(scene->takeScreenshot());
    captureFrames();
    const std::set<std::string> files = sceneSaveFilesIn(shots.path);
    PuxSetSaveFolder(savedFolder);
    PuxRelease(savedFolder);
    if (desktop != nullptr) {
        setenv("XDG_DESKTOP_DIR", savedDesktop.c_str(), 1);
    } else {
        unsetenv("XDG_DESKTOP_DIR");
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->rfind("Screenshot-", 0), 0u) << *files.begin();
}

TEST_F(GameSceneSaveScreenshotTest, TheScreenshotKeyStartsACaptureOfTheWorldTarget) {
    const KeyBindings saved = GameKeyBindings;
    GameKeyBindings.screenshotKey = 0x20000 + 115;
    EXPECT_TRUE(scene->keyDown(115, 0x20000));
    GameKeyBindings = saved;
    EXPECT_EQ(capture()->state, PuxScreenshot::Requested);
    EXPECT_EQ(scene->screenshotSize.x, 1280);
    EXPECT_EQ(scene->screenshotSize.y, 720);
}

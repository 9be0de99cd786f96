// The fixture of the application suites: the headless Win32 back end (its virtual clock starts at
// 0 and its message boxes are logged), a temporary save folder, an exit function that records the
// status instead of ending the process, and a test application that records what reaches it.
#pragma once

#include "tests/support/TemporaryFolder.h"
#include "tests/support/app/PuxRecordingScene.h"
#include "tests/support/app/PuxTestApp.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxEventManager.h"
#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Headless.h"
#include "sys/win32/Win32MessageBox.h"
#include "sys/win32/base/Win32Time.h"
#include "sys/win32/base/Win32Version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Each override appends to events in call order, so tests can check sequences across the
// application. Several overrides then hand on to PuxTestApp.
class RecordingTestApp : public PuxTestApp {
public:
    // Reads the "args" array of the launch dictionary, if there is one. For each element it
    // records the text and whether it is the very same object as PuxEmptyString.
    bool launch(PuxDictionary* arguments) override {
        ++launches;
        argumentsGiven = arguments != nullptr;
        auto* list = arguments != nullptr ? arguments->arrayForKey("args", nullptr) : nullptr;
        for (int32_t index = 0; list != nullptr && index < list->count(); ++index) {
            auto* text = static_cast<PuxString*>(list->objectAtIndex(index));
            launchArguments.emplace_back(text->cString());
            sharedEmpty.push_back(text == PuxEmptyString());
        }
        return launchAnswer;
    }
    void update(float dt) override {
        updates.push_back(dt);
        events.push_back("update");
        PuxTestApp::update(dt);
    }
    puxstatus showWarningAlert(const char* text) override {
        warnings.emplace_back(text);
        return PuxStatusHandled;
    }
    // Records the request and always answers false.
    bool setFullscreen(bool on) override {
        events.push_back(on ? "setFullscreen 1" : "setFullscreen 0");
        return false;
    }
    void fatalErrorOccurred(const char* text) override {
        events.push_back(std::string("fatalErrorOccurred ") + text);
    }
    // A null text is recorded as "(null)". The base then runs with the original pointer, and in
    // the tests that shows the box and calls the exit function.
    void fatalError(const char* text) override {
        events.push_back(std::string("fatalError ") + (text != nullptr ? text : "(null)"));
        PuxTestApp::fatalError(text);
    }
    void setClipboardText(PuxString* text) override {
        clipboard = text != nullptr ? text->cString() : "(null)";
        events.push_back("setClipboardText");
    }
    void willTerminate() override {
        events.push_back("willTerminate");
        if (onWillTerminate) onWillTerminate();
    }
    // The hook runs before the base shows its box, so a box taken inside the hook cannot be this
    // one.
    int32_t showMessage(int32_t kind, const char* title, const char* text) override {
        events.push_back("showMessage");
        if (onShowMessage) onShowMessage();
        return PuxTestApp::showMessage(kind, title, text);
    }

    // The save-data worker calls these.
    void saveDataBegan() override { ++savesBegun; }
    void saveDataSucceeded() override { ++savesSucceeded; }

    // Atomic because the save-data worker thread increments these counters while the test thread
    // reads them.
    std::atomic<int> savesBegun{0};
    std::atomic<int> savesSucceeded{0};
    int launches = 0;
    bool launchAnswer = true;
    bool argumentsGiven = false;
    std::vector<std::string> launchArguments;
    std::vector<bool> sharedEmpty;
    std::vector<float> updates;
    std::vector<std::string> warnings;
    std::vector<std::string> events;
    std::string clipboard;
    std::function<void()> onWillTerminate;
    std::function<void()> onShowMessage;
};

// A function-local static, because the exit function installed in SetUp is a captureless lambda.
inline std::vector<int32_t>& recordedExits() {
    static std::vector<int32_t> statuses;
    return statuses;
}

class PuxAppTest : public ::testing::Test {
protected:
    // The back end must start before anything else uses it, and a failed ASSERT ends SetUp early.
    // The file-logging state is kept so TearDown can restore it. The application is made last,
    // once the save folder, the exit recorder and the clock at 0 are in place.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        ASSERT_FALSE(folder.path.empty());
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        fileLogging = PuxLogFileLoggingEnabled();
        PuxSetSaveFolder(PuxNew<PuxString>(folder.path.c_str()));
        recordedExits().clear();
        PuxSetAppExitFunction([](int32_t status) { recordedExits().push_back(status); });
        PuxGlobalTime = 0;
        app = PuxCreateApp<RecordingTestApp>();
    }

    // The running scene is cleared before the application is deleted. Leftover message boxes are
    // taken and the older-system switch is reset. The back end is then stopped, which forgets the
    // headless state for the next test.
    void TearDown() override {
        if (PuxRunningScene != nullptr) PuxBaseScene::setRunningScene(nullptr, nullptr);
        delete app;
        PuxEventManager::releaseShared();
        PuxSetAppExitFunction(nullptr);
        Win32HeadlessSetIdleHook({});
        Win32HeadlessTakeMessageBoxes();
        Win32SetReportOlderSystem(FALSE);
        Win32StopBackEnd();
        PuxLogSetDebugEnabled(true);
        PuxLogSetFileLogging(fileLogging);
        PuxSetSaveFolder(nullptr);
        PuxAutoreleasePoolDrainAll();
    }

    // Moves the virtual clock on.
    static void advance(double seconds) {
        // Seconds become counter ticks, rounded to the nearest: 0.15 gives 150000000, the value
        // runTimed answers for that step.
        Win32AdvanceVirtualPerformanceCounter(LONGLONG(seconds * 1e9 + 0.5));
    }

    // A recording scene made the running scene (the running-scene slot holds its reference).
    PuxRecordingScene* runScene() {
        // No reference is kept here. TearDown clears the running scene, which lets the scene go.
        auto* scene = new PuxRecordingScene();
        PuxBaseScene::setRunningScene(scene, nullptr);
        return scene;
    }

    TemporaryFolder folder;
    // May be set to null by a test that deleted the application itself. TearDown's delete then
    // does nothing.
    RecordingTestApp* app = nullptr;
    bool fileLogging = false;
};

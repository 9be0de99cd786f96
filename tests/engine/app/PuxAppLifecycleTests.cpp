// The application's life on the headless back end: a whole run with the delegate, the system
// check, the timed shutdown, the fatal path with its message box, the message-box kinds, the
// foundation's running application, the operations that forward to the scene, and the delegate
// class.
#include "PuxAppTestFixture.h"

#include "engine/app/PuxAppDelegate.h"
#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "runtime/KZClass.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThread.h"
#include "sys/win32/Win32Messages.h"
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using PuxAppLifecycleTest = PuxAppTest;

// Restarts the search one place after each hit, so overlapping pieces count: "aa" occurs twice in
// "aaa".
int occurrences(const std::string& text, const std::string& piece) {
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Exact line match, not a substring.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs on a worker thread and writes through the pointer. The caller reads the answer only after
// the join.
void isMainThreadProbe(void* answer) {
    *static_cast<bool*>(answer) = PuxIsMainThread();
}

// The first case passes only the program name, and launch gets no dictionary. The second passes
// "a" and an empty argument, which must arrive as the shared empty string.
TEST_F(PuxAppLifecycleTest, AHeadlessRunLaunchesWithTheArgumentsAndQuitsThroughShouldQuit) {
    struct Case {
        std::vector<std::string> arguments;
        bool dictionary;
        std::vector<std::string> expected;
        std::vector<bool> sharedEmpty;
    };
    const Case cases[] = {
        {{"prog"}, false, {}, {}},
        {{"prog", "a", ""}, true, {"a", ""}, {false, true}},
    };
    for (const Case& entry : cases) {
        // TearDown and SetUp around each case give it a fresh application, back end and exit
        // record.
        SCOPED_TRACE(entry.arguments.size());
        TearDown();
        SetUp();
        // storage owns the strings that argv points into, so it must outlive run. argv ends with a
        // null entry.
        std::vector<std::string> storage = entry.arguments;
        std::vector<char*> argv;
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The first idle turn posts a quit, so run returns instead of waiting for messages.
        Win32HeadlessSetIdleHook([] { PostQuitMessage(0); });
        // Debug output is turned on so the system line and the guid line reach the captured
        // stderr. The guid line must appear exactly once.
        PuxLogSetDebugEnabled(true);
        ::testing::internal::CaptureStderr();
        const int32_t result = app->run(int32_t(storage.size()), argv.data());
        const std::string output = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, 0);
        EXPECT_EQ(app->launches, 1);
        EXPECT_EQ(app->argumentsGiven, entry.dictionary);
        EXPECT_EQ(app->launchArguments, entry.expected);
        EXPECT_EQ(app->sharedEmpty, entry.sharedEmpty);
        EXPECT_NE(output.find("Unknown OS 0.0.0"), std::string::npos) << output;
        EXPECT_EQ(occurrences(output, "guid: W"), 1) << output;
        // should-quit asked shouldTerminate (the scene-less test application agrees), then terminate.
        EXPECT_TRUE(contains(app->events, "willTerminate"));
        // After a normal run the window controller is no longer launched. No status reached the
        // exit function, because run returned its result.
        EXPECT_EQ(PuxWindowControllerIsLaunched(), 0);
        EXPECT_TRUE(recordedExits().empty());
        EXPECT_NE(PuxSharedEventManager(), nullptr);
    }
}

// The thread that called run counts as the main thread. A runtime thread started afterwards must
// answer false.
TEST_F(PuxAppLifecycleTest, TheMainThreadIsTheThreadThatRanRunAndNotARuntimeThread) {
    Win32HeadlessSetIdleHook([] { PostQuitMessage(0); });
    char program[] = "prog";
    char* argv[] = {program, nullptr};
    ASSERT_EQ(app->run(1, argv), 0);
    EXPECT_TRUE(PuxIsMainThread());
    bool workerAnswer = true;
    KZThread* thread =
        KZThreadInitWithFunction(KZAlloc(KZThreadClass(), 0), isMainThreadProbe, &workerAnswer);
    KZThreadStart(thread);
    KZThreadJoin(thread);
    // Released only after the join, since the probe writes into workerAnswer up to its end.
    KZRelease(thread);
    EXPECT_FALSE(workerAnswer);
}

// A refused system shows one error box with no owner and exits with 1.
TEST_F(PuxAppLifecycleTest, AnOlderSystemIsRefusedWithTheCriticalBoxAndStatusOne) {
    Win32SetReportOlderSystem(TRUE);
    app->checkOSVersion();
    const std::vector<Win32MessageBoxRecord> boxes = Win32HeadlessTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Windows Version Not Supported");
    EXPECT_EQ(boxes[0].text, "You need at least Windows 10");
    EXPECT_EQ(boxes[0].icon, MB_ICONERROR);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{1});

    recordedExits().clear();
    // With the "checkOSVersion" preference off, the check is skipped even on an older system.
    PuxPublicPreferences()->setBool("checkOSVersion", false);
    app->checkOSVersion();
    EXPECT_TRUE(Win32HeadlessTakeMessageBoxes().empty());
    EXPECT_TRUE(recordedExits().empty());

    // With the preference back on but a current system, no box is shown and no exit happens.
    Win32SetReportOlderSystem(FALSE);
    PuxPublicPreferences()->setBool("checkOSVersion", true);
    app->checkOSVersion();
    EXPECT_TRUE(Win32HeadlessTakeMessageBoxes().empty());
    EXPECT_TRUE(recordedExits().empty());
}

// Quit shuts the scene down before willTerminate, and graphics are still alive inside
// willTerminate and gone after it. Both preference stores are saved and written before quit
// returns: the public one to Prefs.json, and save.bin is not empty.
TEST_F(PuxAppLifecycleTest, QuitShutsDownInOrderSavesTheStoresAndExitsWithZero) {
    PuxRecordingGraphicsFixture graphics;
    ASSERT_TRUE(graphics.ready);
    PuxRecordingScene* scene = runScene();
    scene->onShutdown = [&] { app->events.push_back("shutdownScene"); };
    bool graphicsAliveAtWillTerminate = false;
    app->onWillTerminate = [&] { graphicsAliveAtWillTerminate = PuxGetGraphics()->renderer != nullptr; };
    PuxPublicPreferences()->setInt("quitTest", 7);
    PuxPrivatePreferences()->setInt("quitSecret", 9);
    app->setLaunched(true);

    app->quit();

    EXPECT_EQ(app->events, (std::vector<std::string>{"shutdownScene", "willTerminate"}));
    EXPECT_TRUE(graphicsAliveAtWillTerminate);
    EXPECT_EQ(PuxGetGraphics()->renderer, nullptr);
    EXPECT_EQ(app->isTerminating, 1);
    EXPECT_EQ(PuxWindowControllerIsLaunched(), 0);
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{0});
    // Saved and written before the step ended.
    EXPECT_FALSE(PuxPublicPreferences()->changed());
    EXPECT_FALSE(PuxPrivatePreferences()->changed());
    EXPECT_NE(folder.read("Prefs.json").find("quitTest"), std::string::npos);
    EXPECT_FALSE(folder.read("save.bin").empty());
}

// A 0.3 s scene shutdown overruns its 0.2 s budget. The overrun is only logged to Log.txt, and
// termination and exit 0 still follow.
TEST_F(PuxAppLifecycleTest, AStepOverItsBudgetIsLoggedAndShutdownGoesOn) {
    PuxLogSetFileLogging(true);
    PuxRecordingScene* scene = runScene();
    scene->onShutdown = [] { advance(0.3); };
    app->quit();
    EXPECT_NE(folder.read("Log.txt").find("'Shutdown Current Scene' took 0.3s to complete (expected < 0.2)."),
              std::string::npos)
        << folder.read("Log.txt");
    EXPECT_TRUE(contains(app->events, "willTerminate"));
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{0});
}

// Ticks are read from the virtual counter: 0.15 s advances it by 150000000, which is answered
// within the 0.2 s budget. 0.25 s is over the budget and answers 0.
TEST_F(PuxAppLifecycleTest, RunTimedAnswersTheElapsedTicksWithinTheBudgetAndZeroBeyondIt) {
    EXPECT_EQ(app->runTimed("quick", 0.2, [] { advance(0.15); }), 150000000);
    EXPECT_EQ(app->runTimed("slow", 0.2, [] { advance(0.25); }), 0);
}

// The expected order of events: leave full screen, notify, put the text on the clipboard, show the
// box, terminate, exit 1.
TEST_F(PuxAppLifecycleTest, AFatalLogReachesTheApplicationWhichShowsItOnceAndExitsWithOne) {
    app->setLaunched(true);
    int nestedBoxes = 0;
    // Runs before the base shows the box. A second fatal error here adds only its event and no
    // box, which is why nestedBoxes must read 0.
    app->onShowMessage = [&] {
        // A fatal error while the first one is shown does nothing more.
        app->fatalError("again");
        nestedBoxes = int(Win32HeadlessTakeMessageBoxes().size());
    };
    PuxLogFatal("boom");

    EXPECT_EQ(app->events, (std::vector<std::string>{"setFullscreen 0", "fatalErrorOccurred boom",
                                                     "fatalError boom", "setClipboardText", "showMessage",
                                                     "fatalError again", "willTerminate"}));
    EXPECT_EQ(app->clipboard, "boom");
    EXPECT_EQ(nestedBoxes, 0);
    const std::vector<Win32MessageBoxRecord> boxes = Win32HeadlessTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Critical Error!");
    EXPECT_EQ(boxes[0].text, "boom");
    EXPECT_EQ(boxes[0].icon, MB_ICONERROR);
    EXPECT_EQ(PuxWindowControllerIsLaunched(), 0);
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{1});

    // Once the fatal path has run, another fatal error only records its event: no box and no
    // second exit.
    app->events.clear();
    app->fatalError("after");
    EXPECT_EQ(app->events, std::vector<std::string>{"fatalError after"});
    EXPECT_TRUE(Win32HeadlessTakeMessageBoxes().empty());
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{1});
}

// A null text reaches the clipboard as an empty string, not as the "(null)" the recorder writes
// for a null pointer.
TEST_F(PuxAppLifecycleTest, AnEmptyFatalTextLeavesTheSharedEmptyStringOnTheClipboard) {
    app->fatalError(nullptr);
    EXPECT_EQ(app->clipboard, "");
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{1});
}

TEST_F(PuxAppLifecycleTest, AFailedFullScreenEndsOnTheFatalPathWithItsText) {
    const std::string text =
        "There is an possible issue with your OS displaying the game fullscreen. Restart the "
        "game and it should revert to a window.";
    // A failed switch to full screen goes down the fatal path with this fixed text, which becomes
    // both the event and the box text.
    app->fullscreenFailed();
    EXPECT_TRUE(contains(app->events, "fatalError " + text));
    const std::vector<Win32MessageBoxRecord> boxes = Win32HeadlessTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{1});
}

// Kinds 1, 2 and 3 pick their titles and icons, and an unknown kind such as 7 falls back to
// information. A given title replaces the default title, but the icon still follows the kind.
// Every box answers IDOK.
TEST_F(PuxAppLifecycleTest, EachMessageKindHasItsTitleAndIcon) {
    struct Case {
        int32_t kind;
        const char* title;
        const char* shownTitle;
        UINT icon;
    };
    const Case cases[] = {
        {1, nullptr, "Important Information", MB_ICONINFORMATION},
        {2, nullptr, "Important Warning!", MB_ICONWARNING},
        {3, nullptr, "Critical Error!", MB_ICONERROR},
        {7, nullptr, "Important Information", MB_ICONINFORMATION},
        {2, "Own title", "Own title", MB_ICONWARNING},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(app->showMessage(entry.kind, entry.title, "text"), IDOK);
        const std::vector<Win32MessageBoxRecord> boxes = Win32HeadlessTakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, entry.shownTitle);
        EXPECT_EQ(boxes[0].text, "text");
        EXPECT_EQ(boxes[0].icon, entry.icon);
    }
}

// A warning logged by the foundation reaches showWarningAlert. Deleting the application uninstalls
// it: PuxRunningApp stops answering it and PuxCurrentApp becomes null. Setting app to null makes
// TearDown's delete do nothing.
TEST_F(PuxAppLifecycleTest, TheFoundationReachesTheApplicationUntilItIsDestroyed) {
    PuxLogWarning("careful");
    EXPECT_EQ(app->warnings, std::vector<std::string>{"careful"});
    PuxAppInterface* installed = PuxRunningApp();
    delete app;
    app = nullptr;
    EXPECT_NE(PuxRunningApp(), installed);
    EXPECT_EQ(PuxCurrentApp, nullptr);
}

TEST_F(PuxAppLifecycleTest, SceneOperationsForwardToTheRunningSceneAndDoNothingWithoutOne) {
    const auto forwardAll = [this] {
        app->windowFrameChanged(PuxRect{{1, 2}, {3, 4}});
        app->screenMetricsChanged();
        app->scrollWheel(PuxPoint{0.5f, -1}, 2);
        app->gamepadConnected(true);
        app->keyDownRaw(30, 65, "A");
        app->textInput("a", 65, 2);
        app->keyDown(65, 2);
        app->keyUp(65, 0);
        app->gamepadStickMoved(PuxPoint{1, 0}, PuxPoint{0, -1});
        app->gamepadButton(16400, true);
    };
    // Without a running scene every forward, including pointerDown and shutdownRunningScene, must
    // return without effect.
    forwardAll();
    app->pointerDown(PuxPoint{10, 20}, 1, 0);
    app->shutdownRunningScene();

    PuxRecordingScene* scene = runScene();
    forwardAll();
    EXPECT_EQ(scene->calls,
              (std::vector<std::string>{"windowFrameChanged 1 2 3 4", "screenMetricsChanged",
                                        "scrollWheel 0.5 -1 2", "gamepadConnected 1", "keyDownRaw 30 65 A",
                                        "textInput a 65 2", "keyDown 65 2", "keyUp 65 0",
                                        "gamepadStickMoved 1 0 0 -1", "gamepadButton 16400 1"}));

    scene->calls.clear();
    // Pointer positions reach the scene after its own window-to-scene conversion. The expected
    // text is printed with %g, the same form the recording scene uses.
    const PuxPoint converted = scene->scenePointFromWindow(PuxPoint{10, 20});
    char expected[128];
    std::snprintf(expected, sizeof expected, "%g %g", double(converted.x), double(converted.y));
    app->pointerDown(PuxPoint{10, 20}, 1, 0);
    app->pointerDragged(PuxPoint{10, 20}, 1, 0);
    app->pointerUp(PuxPoint{10, 20}, 1, 0);
    app->pointerCancelled(PuxPoint{10, 20}, 3, 77);
    app->pointerMoved(PuxPoint{10, 20}, 1);
    EXPECT_EQ(scene->calls, (std::vector<std::string>{std::string("pointerDown ") + expected + " 1 0",
                                                      std::string("pointerDragged ") + expected + " 1 0",
                                                      std::string("pointerUp ") + expected + " 1 0",
                                                      std::string("pointerCancelled ") + expected + " 3 77",
                                                      std::string("pointerMoved ") + expected}));
}

// Asking twice answers the same class, named "PuxAppDelegate" with 16-byte instances.
TEST_F(PuxAppLifecycleTest, TheDelegateClassIsMadeOnceWithItsNameAndSize) {
    KZClass* cls = PuxAppDelegateClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(PuxAppDelegateClass(), cls);
    EXPECT_STREQ(KZStringGetCStringPtr(cls->name), "PuxAppDelegate");
    EXPECT_EQ(cls->instanceSize, 16u);
}

// The save runs on a worker thread, so waitUntilIdle must come before the counters and the file
// are read. The shared service is cleared before the local one goes out of scope.
TEST_F(PuxAppLifecycleTest, ASaveDataServiceMadeWithTheApplicationsHooksReportsToIt) {
    PuxSaveData service(app->saveDataHooks());
    PuxSetSharedSaveData(&service);
    static uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(
        PuxSaveDataToSaveFolder(PuxNew<PuxString>("hooks.bin"), PuxNew<PuxData>(bytes, 3, true), nullptr), 0);
    service.waitUntilIdle();
    PuxSetSharedSaveData(nullptr);
    EXPECT_EQ(app->savesBegun, 1);
    EXPECT_EQ(app->savesSucceeded, 1);
    EXPECT_EQ(folder.read("hooks.bin"), "abc");
}

// Launch answering false still counts as one launch, but the window controller stays unlaunched.
TEST_F(PuxAppLifecycleTest, ALaunchThatFailsLeavesTheApplicationUnlaunched) {
    app->launchAnswer = false;
    app->applicationDidLaunch();
    EXPECT_EQ(app->launches, 1);
    EXPECT_EQ(PuxWindowControllerIsLaunched(), 0);
}

} // namespace

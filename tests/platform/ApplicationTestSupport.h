// What the main-loop and window-procedure tests share: a scripted application delegate that counts
// its calls, a window controller subclass that records the events it is handed, and a fixture
// that runs the headless Win32 back end and steps the main loop one pass at a time.
#pragma once

#include "platform/QYApplicationLoop.h"
#include "platform/QYWindowController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

struct KZClass;

// The delegate's script and what it saw; reset by the fixture.
struct DelegateScript {
    bool shouldQuitAnswer = false;
    std::function<void()> onLaunch;
    int launches = 0;
    int lastWindowCloses = 0;
    int shouldQuitCalls = 0;
};
DelegateScript& delegateScript();
// "AppTestDelegate": installs the QYApplicationDelegate interface over delegateScript().
KZClass* testDelegateClass();

// "AppTestController", a QYWindowController subclass whose handleEvent records each event's type.
KZClass* testControllerClass();
std::vector<int32_t>& recordedEventTypes();

// The default window configuration, 640 x 480, centred.
QYWindowConfig defaultWindowConfig();

// Takes and dispatches every queued message, as a pass of the loop would.
void pumpMessages();

class HeadlessApplication : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the loop as QYApplicationMain does; TearDown ends it when a test has not.
    void startLoop(KZClass* delegateClass, KZClass* controllerClass = nullptr);
    bool pass();
    void endLoop();
    // The window table's entry for the window, NULL when there is none.
    QYWindowController* tableEntry(HWND window);
    int64_t tableCount();
    // How often PeekMessageW (or GetMessageW through it) found the queue empty.
    int idleCalls() const { return idleCalls_; }
    void countIdleCalls(std::function<void()> alsoRun = {});

    QYApplicationLoop loop{};
    bool looping = false;

private:
    int idleCalls_ = 0;
};

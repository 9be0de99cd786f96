// The scripted delegate, the recording controller subclass and the stepping fixture of the
// main-loop and window-procedure tests.
#include "ApplicationTestSupport.h"

#include "platform/QYEvent.h"
#include "platform/QYReportRecorder.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZInterface.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32Headless.h"

namespace {

// The launch is counted before onLaunch runs, so a test's onLaunch can open windows while
// startLoop is still launching.
void delegateDidFinishLaunching(void*) {
    ++delegateScript().launches;
    if (delegateScript().onLaunch) delegateScript().onLaunch();
}

void delegateLastWindowDidClose(void*) {
    ++delegateScript().lastWindowCloses;
}

// Returns the scripted answer and counts each question, so tests can check how often the loop
// asked whether to quit.
bool delegateShouldQuit(void*) {
    ++delegateScript().shouldQuitCalls;
    return delegateScript().shouldQuitAnswer;
}

// The new interface is treated as the delegate slot layout and its three entries are filled before
// it is installed on the class. The local reference is then released.
void installDelegateInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYApplicationDelegate());
    auto* slots = reinterpret_cast<QYApplicationDelegateInterface*>(interface);
    slots->didFinishLaunching = delegateDidFinishLaunching;
    slots->lastWindowDidClose = delegateLastWindowDidClose;
    slots->shouldQuit = delegateShouldQuit;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void recordEvent(QYWindowController*, QYEvent* event) {
    recordedEventTypes().push_back(QYEventGetType(event));
}

// Only handleEvent is replaced; every event handed to a controller of this class adds its type to
// recordedEventTypes().
void installControllerInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    reinterpret_cast<QYWindowControllerInterface*>(interface)->handleEvent = recordEvent;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

// A function-local static, shared by every test; the fixture resets it to defaults in SetUp and
// again in TearDown.
DelegateScript& delegateScript() {
    static DelegateScript script;
    return script;
}

// The static lazy slot and definition last across calls. The class derives from KZObjectClass, has
// the plain object size, and gets its interface from installDelegateInterface.
KZClass* testDelegateClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{"AppTestDelegate", KZObjectClass, sizeof(KZObject),        0,
                                              nullptr,           nullptr,       installDelegateInterface};
    return KZGetLazyClass(&lazy, definition);
}

// The instance size is exactly sizeof(QYWindowController), so the subclass adds no fields and only
// overrides event handling.
KZClass* testControllerClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{
        "AppTestController",       QYWindowControllerClass, sizeof(QYWindowController), 0, nullptr, nullptr,
        installControllerInterface};
    return KZGetLazyClass(&lazy, definition);
}

std::vector<int32_t>& recordedEventTypes() {
    static std::vector<int32_t> types;
    return types;
}

// The window class is registered through the config before it is returned. One test overrides
// className on the result so that window creation fails.
QYWindowConfig defaultWindowConfig() {
    QYWindowConfig config{};
    QYWindowControllerRegisterWindowClass(&config);
    return config;
}

// Loops until PeekMessageW finds the queue empty, so messages left over from startup do not show
// up in a later pass.
void pumpMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// If the headless back end cannot start, the test stops here. The script, the recorded events and
// the reports are cleared, so nothing from a previous test carries over.
void HeadlessApplication::SetUp() {
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
    delegateScript() = DelegateScript{};
    recordedEventTypes().clear();
    QYReportRecorderClear();
}

// The idle hook is cleared because its lambdas capture locals of the finished test. The COM
// failure switch is reset so that it affects only the test that set it.
void HeadlessApplication::TearDown() {
    if (looping) endLoop();
    KZDrainAutoreleasePool();
    Win32HeadlessSetIdleHook({});
    Win32SetCoInitializeFailure(false);
    Win32StopBackEnd();
    delegateScript() = DelegateScript{};
}

void HeadlessApplication::startLoop(KZClass* delegateClass, KZClass* controllerClass) {
    const QYWindowConfig config = defaultWindowConfig();
    QYApplicationLoopStart(&loop, nullptr, delegateClass, controllerClass, &config);
    looping = true;
}

bool HeadlessApplication::pass() {
    return QYApplicationLoopPass(&loop);
}

void HeadlessApplication::endLoop() {
    QYApplicationLoopEnd(&loop);
    looping = false;
}

// The table is keyed by a number made from the HWND's value. A temporary key is built for the
// lookup and released afterwards.
QYWindowController* HeadlessApplication::tableEntry(HWND window) {
    void* key = KZNewNumberWithInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(window)));
    auto* controller = static_cast<QYWindowController*>(KZDictionaryGetObject(loop.state.windows, key));
    KZRelease(key);
    return controller;
}

int64_t HeadlessApplication::tableCount() {
    return KZDictionaryGetCount(loop.state.windows);
}

// The hook captures this and its own copy of alsoRun; the counter starts again from zero on each
// call.
void HeadlessApplication::countIdleCalls(std::function<void()> alsoRun) {
    idleCalls_ = 0;
    Win32HeadlessSetIdleHook([this, alsoRun] {
        ++idleCalls_;
        if (alsoRun) alsoRun();
    });
}

// The console default of the application interface, used by tools and tests until the
// application shell installs the real application.
#include "engine/foundation/PuxApp.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

double PuxAppTotalTime = 0.0;
double PuxGameTime = 0.0;
float PuxFrameTime = 0.0f;

namespace {

// The main thread: the thread that runs static initialisation (the one that runs main),
// until the application's run records itself.
std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};

PuxAppInterface& consoleApp() {
    static PuxAppInterface app;
    return app;
}

std::atomic<PuxAppInterface*> runningApp{nullptr};

} // namespace

puxstatus PuxAppInterface::showErrorAlert(const char*) {
    return PuxStatusPassed;
}

puxstatus PuxAppInterface::showWarningAlert(const char*) {
    return PuxStatusPassed;
}

void PuxAppInterface::fatalError(const char* text) {
    static std::atomic<bool> entered{false};
    if (entered.exchange(true)) return;
    std::fprintf(stderr, "Fatal error: %s\n", text != nullptr ? text : "");
    std::fflush(nullptr);
    // Without static destructors: other threads may still be logging.
    std::_Exit(EXIT_FAILURE);
}

void PuxAppInterface::setClipboardText(PuxString* text) {
    PuxAssign(clipboard, text);
}

bool PuxAppInterface::isMainThread() {
    return std::this_thread::get_id() == mainThread.load(std::memory_order_relaxed);
}

PuxAppInterface* PuxRunningApp() {
    PuxAppInterface* app = runningApp.load(std::memory_order_acquire);
    return app != nullptr ? app : &consoleApp();
}

void PuxSetRunningApp(PuxAppInterface* app) {
    runningApp.store(app, std::memory_order_release);
}

bool PuxIsMainThread() {
    return PuxRunningApp()->isMainThread();
}

void PuxSampleClock() {
    PuxRunningApp()->sampleClock();
}

void PuxFoundationStart() {
    mainThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    PuxAutoreleasePoolSetUpThread();
    PuxStringIntern("");
    PuxLogSetFileLogging(true);
}

void PuxWorkerThreadStarted() {
    PuxAutoreleasePoolSetUpThread();
}

void PuxWorkerThreadEnded() {
    PuxAutoreleasePoolDrainAll();
}

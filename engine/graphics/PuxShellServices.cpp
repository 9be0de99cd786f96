// The application shell's answers to the graphics state until the shell gives its own: the window
// controller it hands over, and the Wine test by the dynamic linker.
#include "engine/graphics/PuxShellServices.h"

#include "runtime/KZObject.h"

#include <atomic>
#include <dlfcn.h>

namespace {

QYWindowController* windowController = nullptr;
std::atomic<int32_t> wineAnswer{-1};

} // namespace

void PuxSetGraphicsWindowController(QYWindowController* controller) {
    KZRetain(controller);
    KZRelease(windowController);
    windowController = controller;
}

QYWindowController* PuxGraphicsWindowController() {
    return windowController;
}

bool PuxIsRunningUnderWine() {
    const int32_t answer = wineAnswer.load(std::memory_order_relaxed);
    if (answer >= 0) return answer > 0;
    return dlsym(RTLD_DEFAULT, "wine_get_version") != nullptr;
}

void PuxSetRunningUnderWineAnswer(int32_t answer) {
    wineAnswer.store(answer, std::memory_order_relaxed);
}

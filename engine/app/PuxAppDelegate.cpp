// The three QYApplicationDelegate methods of "PuxAppDelegate": did finish launching hands over to
// the application's launch, last window did close does nothing, should quit asks the application
// and terminates it when it agrees.
#include "engine/app/PuxAppDelegate.h"

#include "engine/app/PuxNativeApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "platform/QYApplication.h"
#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"

namespace {

// A root-class object with no fields of its own.
constexpr uint32_t DelegateInstanceSize = 16;
static_assert(sizeof(KZObject) <= DelegateInstanceSize);

PuxNativeApp* nativeApp() {
    return dynamic_cast<PuxNativeApp*>(PuxCurrentApp);
}

void didFinishLaunching(void*) {
    PuxAutoreleaseScope pool;
    if (PuxNativeApp* app = nativeApp()) app->applicationDidLaunch();
}

void lastWindowDidClose(void*) {}

bool shouldQuit(void*) {
    if (PuxCurrentApp == nullptr) return true;
    {
        PuxAutoreleaseScope pool;
        if (!PuxCurrentApp->shouldTerminate()) return false;
    }
    PuxAutoreleaseScope pool;
    PuxCurrentApp->terminate();
    return true;
}

void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYApplicationDelegate());
    auto* slots = reinterpret_cast<QYApplicationDelegateInterface*>(interface);
    slots->didFinishLaunching = didFinishLaunching;
    slots->lastWindowDidClose = lastWindowDidClose;
    slots->shouldQuit = shouldQuit;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

KZClass* PuxAppDelegateClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{"PuxAppDelegate", KZObjectClass, DelegateInstanceSize, 0,
                                              nullptr,          nullptr,       installInterfaces};
    return KZGetLazyClass(&lazy, definition);
}

// The installed graphics services table, the call wrappers that go through it, and the selectors
// the platform layer shares with the graphics subsystem. Making the selectors here lets both
// layers use one object per name: a second selector of the same name would end the process.
#include "platform/QYGraphicsServices.h"

#include "platform/QYRecordingGraphics.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZSelector.h"

#include <atomic>

namespace {

std::atomic<const QYGraphicsServices*> installedServices{nullptr};

KZLazySelector rendererSelector;
KZLazySelector renderInstanceSelector;
KZLazySelector newRenderInstanceSelector;

} // namespace

void QYInstallGraphicsServices(const QYGraphicsServices* services) {
    installedServices.store(services, std::memory_order_release);
}

const QYGraphicsServices* QYGetGraphicsServices() {
    const QYGraphicsServices* services = installedServices.load(std::memory_order_acquire);
    return services != nullptr ? services : QYRecordingGraphicsServices();
}

namespace QYSeam {
#define QY_GRAPHICS_SERVICE_WRAPPER(name, result, parameters, arguments)                                     \
    result name parameters {                                                                                 \
        return QYGetGraphicsServices()->name arguments;                                                      \
    }
QY_GRAPHICS_SERVICES(QY_GRAPHICS_SERVICE_WRAPPER)
#undef QY_GRAPHICS_SERVICE_WRAPPER
} // namespace QYSeam

// Renderers and render instances share line 0: an object is one or the other, so their lookups
// never evict each other.
KZSelector* KZSelector_QYRenderer() {
    static const KZSelectorDefinition definition{"QYRenderer", sizeof(QYRendererInterface), nullptr, 0};
    return KZGetLazySelector(&rendererSelector, definition);
}

KZSelector* KZSelector_QYRenderInstance() {
    static const KZSelectorDefinition definition{"QYRenderInstance", sizeof(QYRenderInstanceInterface),
                                                 nullptr, 0};
    return KZGetLazySelector(&renderInstanceSelector, definition);
}

KZSelector* QYNewRenderInstance() {
    static const KZSelectorDefinition definition{"QYNewRenderInstance", sizeof(KZMsgHandler), nullptr, -1};
    return KZGetLazySelector(&newRenderInstanceSelector, definition);
}

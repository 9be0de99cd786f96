// The platform layer's start, once per process: the runtime's output channels routed into the
// engine log and the platform reports, the report sink, the graphics layer and both back ends put
// into the platform layer's graphics seam, and the runtime itself.
#include "engine/graphics/PuxPlatformLayer.h"

#include "engine/foundation/PuxLog.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsSeam.h"
#include "platform/graphics/d3d12/QYDX12RenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZRuntime.h"

#include <atomic>

namespace {

std::atomic<bool> platformLayerStarted{false};

int PuxRuntimePrintfHook(const char* format, va_list arguments) {
    PuxLogDebugV(format, arguments);
    return 1;
}

} // namespace

void PuxInitPlatformLayer() {
    if (platformLayerStarted.exchange(true)) return;
    KZSetPrintfCallback(PuxRuntimePrintfHook);
    KZSetPrintCallback(QYReportPrintHook);
    KZSetPrintPrefixSuffix("", "");
    KZSetWarningCallback(QYReportWarningHook);
    KZSetWarningPrefixSuffix("", "");
    KZSetErrorCallback(QYReportErrorHook);
    KZSetErrorPrefixSuffix("", "");
    KZSetFatalErrorCallback(QYReportFatalHook);
    KZSetFatalErrorPrefixSuffix("", "");
    KZSetAbortOnError(false);
    QYSetReportCallback(PuxGraphicsMessageSink);
    // A real program's window controller must reach this layer's devices and targets, never the
    // seam's recording default.
    QYInstallGraphicsServices();
    QYDX12InstallRenderTargetServices();
    QYVulkanInstallRenderTargetServices();
    KZRuntimeInit(1);
}

void PuxGraphicsMessageSink(uint32_t level, uint32_t code, uintptr_t, const char* text) {
    const int32_t number = static_cast<int32_t>(code);
    switch (level) {
    case 0:
        PuxLogInfoToFile("Graphics: %s", text);
        break;
    case 1:
        PuxLogInfoToFile("Graphics Diagnostic D%05d: %s", number, text);
        break;
    case 2:
        PuxLogWarning("Graphics Warning W%05d: %s", number, text);
        break;
    case 3:
        PuxLogError("Graphics Error E%05d: %s", number, text);
        break;
    default:
        PuxLogFatal("Fatal Graphics Error F%05d: %s", number, text);
        break;
    }
}

// Feeds arbitrary text through the XML parse into an SVG shape, with and without normalising, and
// builds its mesh inline on a recording device. Damaged documents, path data and numbers must end
// in reports, never in a crash or a read outside the text.
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYShape.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZXML.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void ignoreReport(uint32_t, uint32_t, uintptr_t, const char*) {}

int quiet(const char*, va_list) {
    return 0;
}

QYGraphicsDevice* device() {
    static QYGraphicsDevice* made = [] {
        KZRuntimeInit(1);
        QYSetReportCallback(ignoreReport);
        KZSetErrorCallback(quiet);
        KZSetWarningCallback(quiet);
        QYGraphicsDevice* recording = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        QYTestGraphicsDeviceSetTracing(recording, false);
        return recording;
    }();
    return made;
}

void build(KZXMLElement* root, uint32_t flags) {
    auto* shape = QYShapeInitWithSVG(KZAlloc(QYShapeClass(), 0), root, flags);
    auto* instance =
        QYShapeInstanceInit(KZAlloc(QYShapeInstanceClass(), 0), device(), shape, 0.5f, 0.0f, nullptr);
    KZRelease(instance);
    KZRelease(shape);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    device();
    KZPushAutoreleasePool();
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    KZString* string = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text.c_str());
    KZXMLElement* root = KZXMLParse(string, 0);
    KZRelease(string);
    if (root != nullptr) {
        build(root, 0);
        build(root, QYShapeFlagNormalize | 5);
        build(root, QYShapeFlagCenter);
    }
    QYTestGraphicsDeviceClearTrace(device());
    KZPopAutoreleasePool();
    return 0;
}

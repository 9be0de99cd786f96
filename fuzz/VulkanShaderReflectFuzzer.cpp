// Feeds arbitrary bytes as a vertex and as a fragment program to the Vulkan shader's reflection,
// which names parameters and fills the layout record. A damaged program must end in a report,
// never a read outside the bytes, and the record must stay within its tables.
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVulkanShader.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Reports are the expected answer to damaged programs; the level-3 ones must not end the run.
void ignoreReport(uint32_t, uint32_t, uintptr_t, const char*) {}

// The reflection reads no Vulkan device: a recording device carries the shader.
QYGraphicsDevice* device() {
    static QYGraphicsDevice* made = [] {
        KZRuntimeInit(1);
        QYSetReportCallback(ignoreReport);
        return QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    QYGraphicsDevice* graphics = device();
    KZPushAutoreleasePool();
    auto* shader =
        reinterpret_cast<QYVulkanShader*>(QYShaderInit(KZAlloc(QYVulkanShaderClass(), 0), graphics));
    if (shader == nullptr) std::abort();
    QYVulkanShaderReflect(shader, bytes, size, QYVulkanShaderFunctionVertex);
    QYVulkanShaderReflect(shader, bytes, size, QYVulkanShaderFunctionFragment);
    const QYVulkanShaderLayout& layout = shader->layout;
    if (layout.vertexBlockCount > QYVulkanMaxUniformBlocks ||
        layout.fragmentBlockCount > QYVulkanMaxUniformBlocks ||
        layout.imageCount > QYVulkanMaxShaderResources || layout.samplerCount > QYVulkanMaxShaderResources)
        std::abort();
    for (uint32_t i = 0; i < layout.vertexBlockCount; i++)
        if (layout.vertexBlocks[i].paddedSize % QYVulkanUniformBlockAlignment != 0 ||
            layout.vertexBlocks[i].paddedSize < layout.vertexBlocks[i].size)
            std::abort();
    KZRelease(shader);
    QYTestGraphicsDeviceClearTrace(graphics);
    KZPopAutoreleasePool();
    return 0;
}

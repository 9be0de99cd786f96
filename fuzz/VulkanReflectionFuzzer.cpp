// Feeds arbitrary bytes to the Vulkan back end's SPIR-V reflection as a vertex and as a fragment
// program. A damaged module must end in the E4951 report, never a crash or a read outside the
// bytes, and a reflection that succeeded must hold readable records throughout.
#include "platform/QYReport.h"
#include "platform/graphics/vulkan/QYVulkanReflection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The E4951 reports are the expected answer to damaged modules; they must not end the run.
void ignoreReport(uint32_t, uint32_t, uintptr_t, const char*) {}

// Reads every byte of a text so that a dangling name shows under the sanitizer.
void touch(const char* text) {
    if (text == nullptr) std::abort();
    volatile size_t length = std::strlen(text);
    (void)length;
}

void touchType(const QYVulkanReflectedType& type) {
    touch(type.name);
}

void touchMembers(const QYVulkanReflectedMember* members, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        touch(members[i].name);
        touchType(members[i].type);
        touchMembers(members[i].members, members[i].memberCount);
    }
}

void reflect(const uint8_t* bytes, size_t size, uint32_t stage) {
    QYVulkanReflection* reflection = QYVulkanReflectionCreate(bytes, size, stage);
    if (reflection == nullptr) return;
    for (uint32_t i = 0; i < QYVulkanReflectionGetInputCount(reflection); i++) {
        const QYVulkanReflectedInput* input = QYVulkanReflectionGetInput(reflection, i);
        touch(input->name);
        touchType(input->type);
    }
    for (uint32_t i = 0; i < QYVulkanReflectionGetBlockCount(reflection); i++) {
        const QYVulkanReflectedBlock* block = QYVulkanReflectionGetBlock(reflection, i);
        touch(block->name);
        touchType(block->type);
        touchMembers(block->members, block->memberCount);
    }
    for (uint32_t i = 0; i < QYVulkanReflectionGetImageCount(reflection); i++)
        touch(QYVulkanReflectionGetImage(reflection, i)->name);
    for (uint32_t i = 0; i < QYVulkanReflectionGetSamplerCount(reflection); i++)
        touch(QYVulkanReflectionGetSampler(reflection, i)->name);
    QYVulkanReflectionDestroy(reflection);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool quiet = [] {
        QYSetReportCallback(ignoreReport);
        return true;
    }();
    (void)quiet;
    reflect(bytes, size, 1);
    reflect(bytes, size, 2);
    return 0;
}

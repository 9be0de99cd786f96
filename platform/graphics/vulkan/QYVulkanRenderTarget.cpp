// The Vulkan render target: class, init and the calls the renderer and the window controller make.
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"

#include "platform/QYGraphicsServices.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "runtime/KZClass.h"

namespace {

KZLazyClass targetClass;

} // namespace

KZClass* QYVulkanRenderTargetClass() {
    static const KZClassDefinition definition{"QYVulkanRenderTarget",
                                              QYRenderTargetClass,
                                              sizeof(QYVulkanRenderTarget),
                                              0,
                                              nullptr,
                                              nullptr,
                                              nullptr};
    return KZGetLazyClass(&targetClass, definition);
}

QYVulkanRenderTarget* QYVulkanRenderTargetInit(void* object, QYGraphicsDevice* device) {
    return reinterpret_cast<QYVulkanRenderTarget*>(QYRenderTargetInit(object, device));
}

void* QYVulkanGraphicsDeviceNewRenderTarget(QYGraphicsDevice* device) {
    return QYVulkanRenderTargetInit(KZAlloc(QYVulkanRenderTargetClass(), 0), device);
}

void QYVulkanRenderTargetSetWindow(void*, const QYVulkanWindowRecord*) {}
bool QYVulkanRenderTargetIsFullscreen(void*) {
    return false;
}
void QYVulkanRenderTargetSetFullscreen(void*, bool, bool) {}
void QYVulkanInstallRenderTargetServices() {}
bool QYVulkanRenderTargetAcquire(QYVulkanRenderTarget*, const QYVulkanRenderTargetFrame*, QYVkSwapchain**) {
    return false;
}
QYVkRenderPass* QYVulkanRenderTargetBeginPass(QYVulkanRenderTarget*, const QYVulkanRenderTargetFrame*,
                                              uint32_t, uint32_t) {
    return nullptr;
}
uint32_t QYVulkanRenderTargetGetClearValues(const QYVkRenderPass*, const QYRenderPassDescriptor*,
                                            VkClearValue*) {
    return 0;
}
void QYVulkanRenderTargetRecordPresentBarrier(QYVulkanRenderTarget*, const QYVulkanRenderTargetFrame*,
                                              QYVkSwapchain*) {}
void QYVulkanRenderTargetResolveDepth(QYVulkanRenderTarget*, const QYVulkanRenderTargetFrame*,
                                      QYVkRenderPass*) {}
bool QYVulkanRenderTargetGetSwapchainExtent(QYVulkanRenderTarget*, VkExtent2D*) {
    return false;
}
VkPresentModeKHR QYVulkanChoosePresentMode(uint32_t, const VkPresentModeKHR*, uint32_t) {
    return VK_PRESENT_MODE_FIFO_KHR;
}
uint32_t QYVulkanChooseSampleCount(uint32_t, bool, uint32_t, uint32_t, uint32_t, bool, bool, bool) {
    return 1;
}

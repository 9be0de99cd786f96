// The Vulkan texture's class and its resource slots.
#include "platform/graphics/vulkan/QYVulkanTexture.h"

#include "platform/graphics/vulkan/QYVkObjects.h"
#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"

namespace {

KZLazyClass textureClass;

QYVulkanTexture* asVulkan(QYGraphicsResource* resource) {
    return reinterpret_cast<QYVulkanTexture*>(resource);
}

void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->isResident = QYVulkanTextureIsResident;
    slots->commit = QYVulkanTextureCommit;
    slots->discardGPUData = QYVulkanTextureEvict;
    slots->evict = QYVulkanTextureEvict;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

KZClass* QYVulkanTextureClass() {
    static const KZClassDefinition definition{"QYVulkanTexture", QYTextureClass, sizeof(QYVulkanTexture), 0,
                                              nullptr,           nullptr,        installInterfaces};
    return KZGetLazyClass(&textureClass, definition);
}

QYVulkanTexture* QYVulkanTextureInit(void* object, QYGraphicsDevice* device, uint32_t flags) {
    return reinterpret_cast<QYVulkanTexture*>(QYTextureInit(object, device, flags));
}

uint64_t QYVulkanTextureCommit(QYGraphicsResource* texture) {
    return texture->commitStamp;
}

bool QYVulkanTextureIsResident(QYGraphicsResource* texture) {
    return asVulkan(texture)->imageA != nullptr || asVulkan(texture)->imageB != nullptr;
}

void QYVulkanTextureEvict(QYGraphicsResource*) {}
void QYVulkanTextureCreateImage(QYVulkanTexture*) {}
void QYVulkanTextureCreateView(QYVulkanTexture*, uint32_t) {}
void QYVulkanTextureChooseSampler(QYVulkanTexture*) {}
void QYVulkanTextureUpload(QYVulkanTexture*) {}
void QYVulkanTextureCopyLevels(QYVulkanTexture*, QYVulkanMemoryAllocation*, uint32_t) {}

uint32_t QYVulkanTextureSamplerKey(QYVulkanTexture* texture) {
    return QYTextureGetSamplerMode(&texture->base);
}

void QYVulkanTextureAdoptImage(QYVulkanTexture*, QYVulkanCommandEncoder*, QYVkImage*, uint32_t) {}

QYVkImage* QYVulkanTextureGetImage(QYVulkanTexture* texture) {
    return texture != nullptr ? texture->imageA : nullptr;
}

QYVkImageView* QYVulkanTextureGetImageView(QYVulkanTexture* texture) {
    return texture != nullptr ? texture->viewA : nullptr;
}

QYVkSampler* QYVulkanTextureGetSampler(QYVulkanTexture* texture) {
    return texture != nullptr ? texture->sampler : nullptr;
}

VkImageLayout QYVulkanTextureGetImageLayout(QYVulkanTexture* texture) {
    if (texture == nullptr || texture->imageA == nullptr) return VK_IMAGE_LAYOUT_UNDEFINED;
    return static_cast<VkImageLayout>(texture->imageA->currentLayout);
}

bool QYVulkanTextureReadback(QYTexture*, VkQueue) {
    return false;
}

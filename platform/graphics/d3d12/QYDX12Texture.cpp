// The Direct3D 12 texture: commit under the lock word (slot swap, creation, sampler, upload now or
// as a device task), the GPU texture for the usable levels, the upload through footprints and the
// blit encoder with mipmap generation, outside resources, the sampler cache and read-back.
#include "platform/graphics/d3d12/QYDX12Texture.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12PipelineState.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/win32/base/Win32Events.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// The class object, built on the first call of QYDX12TextureClass.
KZLazyClass textureClass;

// The most subresources one upload writes, and the size of its data array; more is a failed
// requirement.
constexpr uint32_t maxSubresources = 16;
// D3D12 requires the row pitch of a placed footprint to be a multiple of 256. Example: 100 RGBA8
// pixels make a 400-byte row, which is padded to a pitch of 512.
constexpr uint32_t readbackPitchAlignment = 256;

QYDX12Texture* dx12Texture(QYGraphicsResource* resource) {
    return reinterpret_cast<QYDX12Texture*>(resource);
}

QYGraphicsResource* resourceOf(QYDX12Texture* texture) {
    return &texture->base.base;
}

QYDX12GraphicsDevice* deviceOf(QYDX12Texture* texture) {
    return reinterpret_cast<QYDX12GraphicsDevice*>(texture->base.base.device);
}

// Passes the HRESULT's 32 bits as the long that the %lX reports print.
long errorCode(HRESULT result) {
    return static_cast<long>(static_cast<uint32_t>(result));
}

template <typename Interface>
void releaseInterface(Interface*& pointer) {
    // Nulling the pointer after the release makes a second cleanup of the same member do nothing.
    if (pointer != nullptr) pointer->Release();
    pointer = nullptr;
}

// The record of a level without allocating storage: none when the level is not stored.
const QYImageRecord* imageAt(QYTexture* texture, uint32_t level) {
    // Level 0 is the base image, and stored levels 1 to storedMipCount map to mipRecords[level -
    // 1]. Example: level 3 reads mipRecords[2].
    if (level == 0) return &texture->baseImage;
    if (texture->mipRecords == nullptr || level > texture->storedMipCount) return nullptr;
    return &texture->mipRecords[level - 1];
}

void releaseSlot(QYDX12TextureSlot& slot) {
    // The slot is emptied so that isResident, the keep test in CreateGPUTexture and
    // WriteGPUTexture all see it as having no resource.
    QYDX12ReleaseResource(slot.resource);
    slot.resource = nullptr;
}

// A texture whose levels the mipmap generator writes takes unordered access, which sRGB formats
// lack: its resource is the family's typeless format, seen as sRGB by its view and without it by
// the generator.
DXGI_FORMAT resourceFormat(DXGI_FORMAT format, bool generatedMips) {
    // Without generated mips, every format, sRGB included, is used as it is.
    if (!generatedMips) return format;
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return DXGI_FORMAT_R8G8B8A8_TYPELESS;
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8A8_TYPELESS;
    default:
        return format;
    }
}

D3D12_SHADER_RESOURCE_VIEW_DESC viewDescription(DXGI_FORMAT format, int32_t type, uint32_t mipLevels) {
    D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = format;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // A base type of 2 takes a cube view and every other type a 2D view. Both start at mip 0 and
    // cover mipLevels levels.
    if (type == 2) {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
        view.TextureCube.MostDetailedMip = 0;
        view.TextureCube.MipLevels = mipLevels;
    } else {
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        view.Texture2D.MostDetailedMip = 0;
        view.Texture2D.MipLevels = mipLevels;
    }
    return view;
}

// Runs on a device task thread: a later commit or an eviction may have done the work meanwhile.
void uploadTask(void* argument) {
    auto* texture = static_cast<QYDX12Texture*>(argument);
    QYGraphicsResource* resource = resourceOf(texture);
    QYGraphicsResourceLockForGPU(resource);
    // The check is made again under the lock. A newer update makes commitStamp lower than
    // updateStamp, and an eviction resets commitStamp to 0; in either case the next commit does
    // the work instead. pixelsChanged false means the upload already happened.
    if (resource->commitStamp >= resource->updateStamp && texture->base.pixelsChanged) {
        QYDX12TextureWriteGPUTexture(texture);
        texture->base.pixelsChanged = false;
        // A double-buffered texture's next commit flips to the other slot, so the slot just filled
        // is drawn while the other is refilled.
        texture->swapPending = (resource->flags & QYGraphicsResourceDoubleBuffered) != 0;
    }
    QYGraphicsResourceUnlockGPU(resource);
}

uint64_t commitSlot(QYGraphicsResource* resource) {
    return QYDX12TextureCommit(dx12Texture(resource));
}

bool isResidentSlot(QYGraphicsResource* resource) {
    QYDX12Texture* texture = dx12Texture(resource);
    // The texture counts as resident while either of its two slots holds a resource.
    return texture->slots[0].resource != nullptr || texture->slots[1].resource != nullptr;
}

void discardSlot(QYGraphicsResource* resource) {
    QYDX12Texture* texture = dx12Texture(resource);
    // Shared by discard and evict. Both slots and the upload buffer are released under the lock.
    // All change flags are set and the commit stamp is zeroed, so the next commit with any nonzero
    // updateStamp creates, samples and uploads again.
    QYGraphicsResourceLockForGPU(resource);
    releaseSlot(texture->slots[0]);
    releaseSlot(texture->slots[1]);
    QYDX12ReleaseResource(texture->uploadBuffer);
    texture->uploadBuffer = nullptr;
    texture->base.layoutChanged = true;
    texture->base.pixelsChanged = true;
    texture->base.samplerChanged = true;
    resource->commitStamp = 0;
    QYGraphicsResourceUnlockGPU(resource);
}

void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    // The base texture's size and did-upload methods are inherited.
    slots->isResident = isResidentSlot;
    slots->commit = commitSlot;
    slots->discardGPUData = discardSlot;
    // Eviction and discarding run the same routine, so an evicted texture is rebuilt entirely by
    // its next commit.
    slots->evict = discardSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table before the slots go, so that no eviction pass reaches them after.
void finalizeTexture(void* object) {
    auto* texture = static_cast<QYDX12Texture*>(object);
    QYGraphicsResource* resource = resourceOf(texture);
    // An upload task still queued holds a pointer to this texture, so the finalizer waits for it
    // before releasing anything.
    QYGraphicsResourceWaitForAsyncTask(resource);
    if (resource->device != nullptr) QYGraphicsDeviceUntrackResource(resource->device, resource);
    discardSlot(resource);
}

// The objects a read-back makes for itself, released on every path, and the source it holds while
// the copy runs without the lock word (an eviction meanwhile cannot free it under the copy).
struct Readback {
    // The source is given its own reference before the copy and released by the destructor.
    ID3D12Resource* source = nullptr;
    ID3D12Resource* buffer = nullptr;
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    ID3D12Fence* fence = nullptr;
    HANDLE event = nullptr;

    Readback() = default;
    Readback(const Readback&) = delete;
    Readback& operator=(const Readback&) = delete;
    ~Readback() {
        // Each member that was never created is still null and is skipped or released harmlessly.
        if (event != nullptr) CloseHandle(event);
        releaseInterface(fence);
        releaseInterface(list);
        releaseInterface(allocator);
        releaseInterface(buffer);
        // The last holder of a placed resource gives its memory back.
        QYDX12ReleaseResource(source);
    }
};

D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                  D3D12_RESOURCE_STATES after) {
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    // Only subresource 0 is transitioned, the one subresource that the read-back copies.
    barrier.Transition = {resource, 0, before, after};
    return barrier;
}

// Copies subresource 0 into the read-back buffer and waits for it; false after the report of the
// step that failed. The lock word is free on return.
bool copyToReadback(QYDX12Texture* texture, ID3D12Resource* source, const D3D12_RESOURCE_DESC& desc,
                    UINT rows, uint32_t pitch, Readback& work) {
    // Precondition: the caller holds the GPU lock word. Every return path, success or failure,
    // releases it exactly once.
    QYGraphicsResource* resource = resourceOf(texture);
    QYDX12GraphicsDevice* device = deviceOf(texture);
    ID3D12Device* d3dDevice = device->d3dDevice;

    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    D3D12_RESOURCE_DESC bufferDesc{};
    bufferDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    // Example: a pitch of 512 and 64 rows give a buffer of 32768 bytes.
    bufferDesc.Width = uint64_t{pitch} * rows;
    bufferDesc.Height = 1;
    bufferDesc.DepthOrArraySize = 1;
    bufferDesc.MipLevels = 1;
    bufferDesc.SampleDesc = {1, 0};
    bufferDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    HRESULT result = d3dDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                        D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                        IID_PPV_ARGS(&work.buffer));
    const char* failure = nullptr;
    uint32_t code = 0;
    // The creations form a chain, so only the first failure is reported and later steps are
    // skipped. Readback's destructor frees whatever was created before the failure.
    if (FAILED(result)) {
        work.buffer = nullptr;
        failure = "Failed to create a D3D buffer for texture readback. (error %lX)";
        code = 4525;
    } else if (FAILED(result = d3dDevice->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                                 IID_PPV_ARGS(&work.allocator)))) {
        work.allocator = nullptr;
        failure = "Failed to create a command allocator for texture readback. (error %lX)";
        code = 4526;
    } else if (FAILED(result = d3dDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, work.allocator,
                                                            nullptr, IID_PPV_ARGS(&work.list)))) {
        work.list = nullptr;
        failure = "Failed to create a command list for texture readback. (error %lX)";
        code = 4527;
    } else if (FAILED(result = d3dDevice->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&work.fence)))) {
        work.fence = nullptr;
        failure = "Failed to create a fence for texture readback. (error %lX)";
        code = 4528;
    }
    if (failure != nullptr) {
        QYGraphicsResourceUnlockGPU(resource);
        QYReport(QYReportLevelError, code, 0, failure, errorCode(result));
        return false;
    }
    // An unnamed auto-reset event that the fence signals when the copy completes.
    work.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (work.event == nullptr) {
        QYGraphicsResourceUnlockGPU(resource);
        QYReport(QYReportLevelError, 4529, 0, "Failed to create a fence event for texture readback.");
        return false;
    }

    // The source is assumed to be in the pixel-shader-resource state that CreateGPUTexture and
    // WriteGPUTexture leave it in, and it is returned to that state after the copy.
    const D3D12_RESOURCE_BARRIER toSource =
        transition(source, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_COPY_SOURCE);
    work.list->ResourceBarrier(1, &toSource);
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = work.buffer;
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint.Offset = 0;
    // The footprint has depth 1 and the padded pitch, so row r of the image starts at byte r ×
    // pitch of the buffer.
    to.PlacedFootprint.Footprint = {desc.Format, static_cast<UINT>(desc.Width), desc.Height, 1, pitch};
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = source;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    from.SubresourceIndex = 0;
    work.list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    const D3D12_RESOURCE_BARRIER back =
        transition(source, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    work.list->ResourceBarrier(1, &back);
    // The lock is released after recording but before submission and the wait, so commits and
    // binds can proceed while the GPU copies. The source stays alive through Readback's reference.
    QYGraphicsResourceUnlockGPU(resource);

    work.list->Close();
    ID3D12CommandList* lists[] = {work.list};
    device->commandQueue->ExecuteCommandLists(1, lists);
    // The fence starts at 0, so signaling 1 after the copy marks its completion.
    result = device->commandQueue->Signal(work.fence, 1);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4530, 0, "Failed to set the GPU fence for texture readback. (error %lX)",
                 errorCode(result));
        return false;
    }
    result = work.fence->SetEventOnCompletion(1, work.event);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4531, 0,
                 "Failed to set the GPU fence event for texture readback. (error %lX)", errorCode(result));
        return false;
    }
    WaitForSingleObject(work.event, INFINITE);
    return true;
}

} // namespace

KZClass* QYDX12TextureClass() {
    // The definition is sealed, finalized by finalizeTexture, and given the graphics-resource
    // interface.
    static const KZClassDefinition definition{"QYDX12Texture",     QYTextureClass, sizeof(QYDX12Texture),
                                              KZClassNoSubclasses, nullptr,        finalizeTexture,
                                              installInterfaces};
    return KZGetLazyClass(&textureClass, definition);
}

QYDX12Texture* QYDX12TextureInit(void* object, QYDX12GraphicsDevice* device, uint32_t resourceFlags) {
    auto* texture = reinterpret_cast<QYDX12Texture*>(QYTextureInit(object, &device->base, resourceFlags));
    if (texture == nullptr) return nullptr;
    QYGraphicsResourceLockForWriting(resourceOf(texture));
    QYGraphicsResourceUnlock(resourceOf(texture));
    return texture;
}

uint64_t QYDX12TextureCommit(QYDX12Texture* texture) {
    KZ_REQUIRE(texture != NULL);
    QYGraphicsResource* resource = resourceOf(texture);
    QYTexture* base = &texture->base;
    QYGraphicsResourceLockForGPU(resource);
    // With nothing updated since the last commit, only the stamp is returned.
    if (resource->commitStamp < resource->updateStamp) {
        // The swap comes first. It flips to the other slot and forces a layout check, because that
        // slot may still hold a resource of an older shape.
        if (texture->swapPending) {
            texture->swapPending = false;
            base->layoutChanged = true;
            texture->currentSlot ^= 1;
        }
        if (base->layoutChanged) {
            // An outside resource is never replaced, so the creation is skipped while the layout
            // flag is still cleared.
            if (!texture->external) QYDX12TextureCreateGPUTexture(texture);
            base->layoutChanged = false;
        }
        if (base->samplerChanged) {
            QYDX12TextureUpdateSampler(texture);
            base->samplerChanged = false;
        }
        if (base->pixelsChanged && !texture->external) {
            if ((resource->flags & QYGraphicsResourceAsyncUpload) != 0) {
                // The stamp is set before unlocking, so a commit on another thread sees nothing
                // pending and does not queue a second task. pixelsChanged stays true for the task
                // to check.
                resource->commitStamp = resource->updateStamp;
                const uint64_t committed = resource->commitStamp;
                QYGraphicsResourceUnlockGPU(resource);
                // After the unlock: the task takes the lock word itself, and runs at once on a
                // device without a task pool.
                QYGraphicsResourceSubmitAsyncDeviceTask(resource, uploadTask, texture);
                return committed;
            }
            // The synchronous path uploads while still holding the lock word.
            QYDX12TextureWriteGPUTexture(texture);
            texture->swapPending = (resource->flags & QYGraphicsResourceDoubleBuffered) != 0;
        }
        base->pixelsChanged = false;
    }
    // Reached when nothing was pending and after the synchronous path. It records the update as
    // committed.
    resource->commitStamp = resource->updateStamp;
    const uint64_t committed = resource->commitStamp;
    QYGraphicsResourceUnlockGPU(resource);
    return committed;
}

void QYDX12TextureCreateGPUTexture(QYDX12Texture* texture) {
    KZ_REQUIRE(texture != NULL);
    if (texture->external) return;
    QYTexture* base = &texture->base;
    const DXGI_FORMAT format = QYDX12GetPixelFormat(base->pixelFormat);
    uint32_t firstLevel = 0;
    uint32_t levelCount = 0;
    // The usable levels may start above level 0. The resource's size and level count then come
    // from the first usable image, not the base.
    QYTextureGetUsableMipLevels(base, &firstLevel, &levelCount);
    const QYImageRecord* image = firstLevel == 0 ? &base->baseImage : QYTextureGetImage(base, firstLevel);
    QYDX12TextureSlot& slot = texture->slots[texture->currentSlot];
    // A resource of the same shape is kept only for CPU-writable or CPU-readable textures. Any
    // other texture releases its slot and gets a new resource on every layout change.
    const bool keep =
        slot.resource != nullptr &&
        (resourceOf(texture)->flags & (QYGraphicsResourceCPUWritable | QYGraphicsResourceCPUReadable)) != 0 &&
        image != nullptr && slot.dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D && slot.format == format &&
        slot.width == image->width && slot.height == image->height && slot.layerCount == base->layerCount &&
        slot.mipLevels == levelCount;
    if (!keep) releaseSlot(slot);
    // With no image or an empty one, the slot stays empty. A kept resource needs nothing more.
    if (image == nullptr || image->byteSize == 0 || slot.resource != nullptr) return;

    // The slot records the logical format, possibly sRGB, while desc.Format may be the typeless
    // form chosen below.
    slot.dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    slot.format = format;
    slot.width = image->width;
    slot.height = image->height;
    slot.layerCount = static_cast<uint16_t>(base->layerCount);
    slot.mipLevels = static_cast<uint16_t>(levelCount);
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = image->width;
    desc.Height = image->height;
    desc.DepthOrArraySize = static_cast<UINT16>(base->layerCount);
    desc.MipLevels = static_cast<UINT16>(levelCount);
    const bool generatedMips = (base->flags & QYTextureStorageGenerateMips) != 0;
    desc.Format = resourceFormat(format, generatedMips);
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    // Unordered access lets the mipmap generator write the lower levels.
    desc.Flags = generatedMips ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : D3D12_RESOURCE_FLAG_NONE;
    // The resource starts in the pixel-shader-resource state, which the upload's first barrier
    // expects.
    const HRESULT result = QYDX12GraphicsDeviceCreateTextureResource(
        deviceOf(texture), D3D12_HEAP_TYPE_DEFAULT, &desc, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
        nullptr, IID_PPV_ARGS(&slot.resource));
    // After a failure the slot stays empty, so WriteGPUTexture returns early and binds find no
    // resource.
    if (FAILED(result)) {
        slot.resource = nullptr;
        QYReport(QYReportLevelError, 4520, 0, "Failed to create a D3D texture. (error %lX)",
                 errorCode(result));
        return;
    }
    slot.viewDesc = viewDescription(format, base->type, slot.mipLevels);
}

void QYDX12TextureWriteGPUTexture(QYDX12Texture* texture) {
    KZ_REQUIRE(texture != NULL);
    if (texture->external) return;
    QYTexture* base = &texture->base;
    QYDX12TextureSlot& slot = texture->slots[texture->currentSlot];
    if (slot.resource == nullptr) return;
    uint32_t firstLevel = 0;
    uint32_t levelCount = 0;
    QYTextureGetUsableMipLevels(base, &firstLevel, &levelCount);
    // imageAt reads only stored records and never allocates storage.
    const QYImageRecord* image = imageAt(base, firstLevel);
    if (base->storage == nullptr || image == nullptr || image->data == nullptr || image->byteSize == 0)
        return;
    // This is the same shape test as CreateGPUTexture's keep test, so pixels are never uploaded
    // into a resource of another layout, as when creation failed.
    if (slot.dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D ||
        slot.format != QYDX12GetPixelFormat(base->pixelFormat) || slot.width != image->width ||
        slot.height != image->height || slot.layerCount != base->layerCount || slot.mipLevels != levelCount)
        return;

    // Example: storedMipCount 5 and firstLevel 0 give 6 subresources, levels 0 to 5.
    const uint32_t subresourceCount = base->storedMipCount - firstLevel + 1;
    if (subresourceCount > maxSubresources) {
        KZFailedRequirement("QYDX12TextureWriteGPUTexture", "subresourceCount <= 16");
    }
    QYDX12GraphicsDevice* device = deviceOf(texture);
    const D3D12_RESOURCE_DESC desc = slot.resource->GetDesc();
    UINT64 total = 0;
    // total is the size in bytes of all those subresources' footprints, and it sizes the upload
    // buffer.
    device->d3dDevice->GetCopyableFootprints(&desc, 0, subresourceCount, 0, nullptr, nullptr, nullptr,
                                             &total);

    // An existing upload buffer is reused only at exactly the size needed.
    if (texture->uploadBuffer != nullptr && texture->uploadBuffer->GetDesc().Width != total) {
        QYDX12ReleaseResource(texture->uploadBuffer);
        texture->uploadBuffer = nullptr;
    }
    if (texture->uploadBuffer == nullptr) {
        D3D12_RESOURCE_DESC bufferDesc{};
        bufferDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        bufferDesc.Width = total;
        bufferDesc.Height = 1;
        bufferDesc.DepthOrArraySize = 1;
        bufferDesc.MipLevels = 1;
        bufferDesc.SampleDesc = {1, 0};
        bufferDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        D3D12_RESOURCE_ALLOCATION_INFO info{};
        const HRESULT result = QYDX12GraphicsDeviceCreateBufferResource(
            device, D3D12_HEAP_TYPE_UPLOAD, &bufferDesc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, &info,
            IID_PPV_ARGS(&texture->uploadBuffer));
        if (FAILED(result)) {
            texture->uploadBuffer = nullptr;
            QYReport(QYReportLevelError, 4521, 0, "Failed to create a D3D texture upload buffer. (error %lX)",
                     errorCode(result));
            return;
        }
    }

    // The resource moves from shading to copy destination for the blit.
    QYDX12GraphicsDeviceSetTransitionBarrier(
        device, slot.resource, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_SUBRESOURCE_DATA data[maxSubresources]{};
    for (uint32_t i = 0; i < subresourceCount; i++) {
        const QYImageRecord* level = imageAt(base, firstLevel + i);
        // Each level's byteSize serves as its slice pitch.
        data[i] = {level->data, level->rowPitch, level->byteSize};
    }
    QYDX12GraphicsDeviceBlitTexture(device, slot.resource, texture->uploadBuffer, data, subresourceCount);
    // With generated mips, the generator continues from the copy-destination state. Otherwise a
    // barrier returns the resource to shading.
    if ((base->flags & QYTextureStorageGenerateMips) != 0) {
        QYDX12GraphicsDeviceGenerateMipmaps(device, texture);
    } else {
        QYDX12GraphicsDeviceSetTransitionBarrier(device, slot.resource, D3D12_RESOURCE_STATE_COPY_DEST,
                                                 D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    }
    // The blit encoder holds the buffer until its copy is done.
    if ((resourceOf(texture)->flags & QYGraphicsResourceCPUWritable) == 0) {
        // Only CPU-writable textures keep their upload buffer for the next upload.
        QYDX12ReleaseResource(texture->uploadBuffer);
        texture->uploadBuffer = nullptr;
    }
    // The footprint total, not the image bytes, is what counts toward the upload statistics.
    QYGraphicsResourceAddUploadBytes(resourceOf(texture), total);
    QYGraphicsResourceDidUpload(resourceOf(texture));
}

void QYDX12TextureSetResource(QYDX12Texture* texture, DXGI_FORMAT viewFormat, ID3D12Resource* outside) {
    KZ_REQUIRE(texture != NULL);
    QYGraphicsResource* resource = resourceOf(texture);
    // The texture is marked used at the highest serial before the lock is taken.
    QYGraphicsResourceMarkUsed(resource, UINT64_MAX);
    QYGraphicsResourceLockForGPU(resource);
    // external makes Commit, CreateGPUTexture and WriteGPUTexture leave the slot alone from now
    // on.
    texture->external = true;
    // The reference is taken before the slots are released, so passing the resource already in
    // slot 0 does not drop its last reference.
    if (outside != nullptr) outside->AddRef();
    releaseSlot(texture->slots[0]);
    releaseSlot(texture->slots[1]);
    texture->currentSlot = 0;
    QYDX12TextureSlot& slot = texture->slots[0];
    slot.resource = outside;
    slot.dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    // An outside resource is always viewed as one level, shown in viewFormat at the texture's own
    // width, height and layer count.
    slot.mipLevels = 1;
    slot.format = viewFormat;
    slot.width = texture->base.width;
    slot.height = texture->base.height;
    slot.layerCount = static_cast<uint16_t>(texture->base.layerCount);
    texture->base.layoutChanged = false;
    texture->base.pixelsChanged = false;
    QYDX12TextureUpdateSampler(texture);
    slot.viewDesc = viewDescription(viewFormat, texture->base.type, 1);
    // Stamping the texture as committed keeps the next commit from redoing any of this.
    resource->commitStamp = resource->updateStamp;
    QYGraphicsResourceUnlockGPU(resource);
}

void QYDX12TextureUpdateSampler(QYDX12Texture* texture) {
    KZ_REQUIRE(texture != NULL);
    QYTexture* base = &texture->base;
    // The sampler key is the low 16 bits of the texture flags.
    uint32_t key = base->flags & 0xFFFF;
    // With no usable mips or a base-only flag, the key is normalized to base-only without linear
    // mip, so such textures share one sampler.
    if (base->usableMipCount == 0 || (key & QYTextureBaseLevelOnly) != 0) {
        key &= ~QYTextureLinearMip;
        key |= QYTextureBaseLevelOnly;
    }
    if (texture->sampler != nullptr && texture->sampler->key == key) return;

    QYDX12GraphicsDevice* device = deviceOf(texture);
    QYDX12SamplerHeap* cache = QYDX12GraphicsDeviceLockSamplerCache(device);
    // Entries are searched and added under the cache lock. The shown code never removes an entry,
    // so the stored entry pointer stays valid.
    for (uint32_t i = 0; i < cache->count; i++) {
        if (cache->cache[i].key == key) {
            texture->sampler = &cache->cache[i];
            QYDX12GraphicsDeviceUnlockSamplerCache(device);
            return;
        }
    }
    // With the cache full, a fatal report is raised and the texture keeps its previous sampler.
    if (cache->count >= QYDX12SamplerCacheSize) {
        QYDX12GraphicsDeviceUnlockSamplerCache(device);
        QYReport(QYReportLevelFatal, 4419, 0,
                 "QYDX12Texture: Out of texture samplers (max %d). Increase QYDX12SamplerCacheSize.",
                 static_cast<int>(QYDX12SamplerCacheSize));
        return;
    }
    QYDX12SamplerCacheEntry& entry = cache->cache[cache->count];
    // Each entry's descriptor sits at its index times the heap's increment, on both the CPU and
    // GPU handles.
    entry.cpuHandle = cache->heap->GetCPUDescriptorHandleForHeapStart();
    entry.cpuHandle.ptr += SIZE_T{cache->count} * cache->increment;
    entry.gpuHandle = cache->heap->GetGPUDescriptorHandleForHeapStart();
    entry.gpuHandle.ptr += UINT64{cache->count} * cache->increment;

    const bool baseOnly = (key & QYTextureBaseLevelOnly) != 0;
    const bool compare = (key & QYTextureCompare) != 0;
    D3D12_SAMPLER_DESC desc{};
    desc.MaxAnisotropy = 1;
    // Anisotropy needs linear mip, mips in use and nonzero anisotropy bits. Example: masked bits
    // 0x300 give MaxAnisotropy (0x300 >> 8) + 1 = 4.
    if ((key & QYTextureLinearMip) != 0 && !baseOnly && (key & QYTextureAnisotropyMask) != 0) {
        desc.Filter = compare ? D3D12_FILTER_COMPARISON_ANISOTROPIC : D3D12_FILTER_ANISOTROPIC;
        desc.MaxAnisotropy = ((key & QYTextureAnisotropyMask) >> 8) + 1;
    } else {
        // The filter value is built from one bit per flag. Example: linear min and linear mag with
        // no mip give 0x14.
        uint32_t filter = 0;
        if ((key & QYTextureLinearMin) != 0) filter |= 0x10;
        if ((key & QYTextureLinearMag) != 0) filter |= 0x4;
        if ((key & QYTextureLinearMip) != 0 && !baseOnly) filter |= 0x1;
        if (compare) filter |= 0x80;
        desc.Filter = static_cast<D3D12_FILTER>(filter);
    }
    desc.AddressU =
        (key & QYTextureRepeatU) != 0 ? D3D12_TEXTURE_ADDRESS_MODE_WRAP : D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    desc.AddressV =
        (key & QYTextureRepeatV) != 0 ? D3D12_TEXTURE_ADDRESS_MODE_WRAP : D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    desc.AddressW =
        (key & QYTextureRepeatW) != 0 ? D3D12_TEXTURE_ADDRESS_MODE_WRAP : D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    // A base-only sampler leaves MinLOD, MaxLOD and the bias at zero, so only level 0 is sampled.
    if (!baseOnly) {
        desc.MinLOD = base->minLOD;
        desc.MaxLOD = base->maxLOD;
        desc.MipLODBias = base->lodBias;
    }
    desc.ComparisonFunc = QYDX12GetComparisonFunc(base->compareFunction);
    device->d3dDevice->CreateSampler(&desc, entry.cpuHandle);
    entry.key = key;
    // The count grows only after the descriptor is written, and all of it happens under the lock.
    cache->count++;
    texture->sampler = &entry;
    QYDX12GraphicsDeviceUnlockSamplerCache(device);
}

void QYDX12TextureReadback(QYDX12Texture* texture, void*) {
    KZ_REQUIRE(texture != NULL);
    QYGraphicsResource* resource = resourceOf(texture);
    QYTexture* base = &texture->base;
    QYGraphicsResourceLockForGPU(resource);
    // Reads back the current slot only. A texture with no resource returns silently.
    ID3D12Resource* source = texture->slots[texture->currentSlot].resource;
    if (source == nullptr) {
        QYGraphicsResourceUnlockGPU(resource);
        return;
    }
    const D3D12_RESOURCE_DESC desc = source->GetDesc();
    UINT rows = 0;
    UINT64 rowSize = 0;
    // Gives the row count and the unpadded size of one row of subresource 0.
    deviceOf(texture)->d3dDevice->GetCopyableFootprints(&desc, 0, 1, 0, nullptr, &rows, &rowSize, nullptr);
    // Only R8G8B8A8_UNORM is read back. Other formats are warned about and left alone.
    if (desc.Format != DXGI_FORMAT_R8G8B8A8_UNORM) {
        QYGraphicsResourceUnlockGPU(resource);
        QYReport(QYReportLevelWarning, 4533, 0, "GPU pixel format not supported for copy to CPU texture.");
        return;
    }
    if (rows != desc.Height) {
        QYGraphicsResourceUnlockGPU(resource);
        QYReport(QYReportLevelWarning, 4534, 0, "GPU texture height does not match its row count.");
        return;
    }
    // The row size is rounded up to the 256-byte alignment, so 400 becomes 512.
    const auto pitch = static_cast<uint32_t>((rowSize + readbackPitchAlignment - 1) / readbackPitchAlignment *
                                             readbackPitchAlignment);
    Readback work;
    source->AddRef();
    work.source = source;
    // On false, the step that failed has already been reported and the lock released. Readback
    // frees the rest.
    if (!copyToReadback(texture, source, desc, rows, pitch, work)) return;

    void* mapped = nullptr;
    const D3D12_RANGE everything{0, static_cast<SIZE_T>(uint64_t{pitch} * rows)};
    const HRESULT result = work.buffer->Map(0, &everything, &mapped);
    // On a failed map the buffer is not unmapped, and Readback's destructor releases it.
    if (FAILED(result) || mapped == nullptr) {
        QYReport(QYReportLevelError, 4532, 0, "Failed to map the texture readback buffer. (error %lX)",
                 errorCode(result));
        return;
    }
    // The lock is taken again to reshape the CPU storage as unpadded RGBA8 at the GPU size.
    QYGraphicsResourceLockForGPU(resource);
    QYTextureSetFormatAndSize(base, QYPixelFormatRGBA8, static_cast<uint32_t>(desc.Width), desc.Height,
                              base->flags | QYTextureStorageNoPadding);
    if (QYTextureAllocateStorage(base) == 0 && base->baseImage.data != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(mapped);
        // Each row copies the smaller of the GPU row and the storage row. The padding beyond it in
        // the buffer is skipped.
        const size_t copied = std::min<size_t>(rowSize, base->baseImage.rowPitch);
        for (UINT row = 0; row < rows && row < base->baseImage.height; row++)
            std::memcpy(base->baseImage.data + size_t{row} * base->baseImage.rowPitch,
                        bytes + size_t{row} * pitch, copied);
        // The mip levels are zeroed, each for every layer, because only level 0 was read back.
        for (uint32_t level = 0; level < base->storedMipCount; level++)
            std::memset(base->mipRecords[level].data, 0,
                        size_t{base->mipRecords[level].byteSize} * base->layerCount);
    }
    QYGraphicsResourceUnlockGPU(resource);
    // An empty written range tells D3D12 that the CPU wrote nothing into the buffer.
    const D3D12_RANGE nothingWritten{0, 0};
    work.buffer->Unmap(0, &nothingWritten);
}

void QYDX12TextureLockForCPU(QYDX12Texture* texture) {
    KZ_REQUIRE(texture != NULL);
    // Despite its name, this takes the GPU lock word. Callers release it with
    // QYGraphicsResourceUnlockGPU, as BindTexture does.
    QYGraphicsResourceLockForGPU(resourceOf(texture));
}

ID3D12Resource* QYDX12TextureGetResource(QYDX12Texture* texture) {
    // An outside resource is always in slot 0, which SetResource makes current.
    return texture != nullptr ? texture->slots[texture->currentSlot].resource : nullptr;
}

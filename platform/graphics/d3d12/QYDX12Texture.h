// The Direct3D 12 texture: a platform texture kept in a 2D or cube Direct3D texture (two slots for
// double-buffered uploads), its shader-resource view description and a sampler from the device's
// cache. Commit creates and uploads; render targets make it show a resource of their own.
#pragma once

#include "platform/graphics/QYTexture.h"
#include "sys/d3d12/D3D12.h"

#include <cstdint>

struct KZClass;
struct QYDX12GraphicsDevice;
struct QYDX12SamplerCacheEntry;

// One GPU copy: the resource with the values it was created with and the view it is shown through.
struct QYDX12TextureSlot {
    ID3D12Resource* resource;
    D3D12_SHADER_RESOURCE_VIEW_DESC viewDesc;
    uint32_t dimension; // D3D12_RESOURCE_DIMENSION_TEXTURE2D once created
    uint32_t format;    // DXGI_FORMAT
    uint32_t width;
    uint32_t height;
    uint16_t layerCount;
    uint16_t mipLevels;
};

struct QYDX12Texture {
    QYTexture base;
    QYDX12TextureSlot slots[2];
    uint32_t currentSlot;
    ID3D12Resource* uploadBuffer;     // kept between uploads for textures with resource flag 0x1
    QYDX12SamplerCacheEntry* sampler; // the device's cache entry in use, or none yet
    bool swapPending;                 // the next commit switches slots
    bool external;                    // shows a render target's resource: never created nor uploaded
};

// "QYDX12Texture": sealed, on QYTexture; finalize discards the GPU copies.
KZClass* QYDX12TextureClass();
// The base texture init, then an empty write so that the first use commits.
QYDX12Texture* QYDX12TextureInit(void* texture, QYDX12GraphicsDevice* device, uint32_t resourceFlags);

// The resource interface's commit: answers the commit stamp.
uint64_t QYDX12TextureCommit(QYDX12Texture* texture);
// Makes the texture show an outside resource (a render target's buffer) in the view format.
void QYDX12TextureSetResource(QYDX12Texture* texture, DXGI_FORMAT viewFormat, ID3D12Resource* resource);
void QYDX12TextureCreateGPUTexture(QYDX12Texture* texture);
void QYDX12TextureWriteGPUTexture(QYDX12Texture* texture);
void QYDX12TextureUpdateSampler(QYDX12Texture* texture);
// Copies the GPU copy of an RGBA8 texture back into its storage; W4533 for other formats.
void QYDX12TextureReadback(QYDX12Texture* texture, void* renderer);
// Spins the lock word from 0 to 4.
void QYDX12TextureLockForCPU(QYDX12Texture* texture);

// The current slot's resource, or none.
ID3D12Resource* QYDX12TextureGetResource(QYDX12Texture* texture);

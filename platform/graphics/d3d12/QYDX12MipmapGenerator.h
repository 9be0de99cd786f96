// The Direct3D 12 mipmap generator: four compute variants of a box filter built once by the
// device from the built-in program, and the recording that fills every level below a texture's
// base from the level above into the device's current blit encoder.
#pragma once

#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12.h"

#include <cstdint>

struct KZClass;
struct QYDX12BlitCommandEncoder;
struct QYDX12GraphicsDevice;
class ID3D12RootSignature;

constexpr uint32_t QYDX12MipmapVariantCount = 4;

// In order "BoxFilterEven", "BoxFilterOddX", "BoxFilterOddY", "BoxFilterOddXY".
enum : uint32_t {
    QYDX12MipmapBoxFilterEven = 0,
    QYDX12MipmapBoxFilterOddX = 1,
    QYDX12MipmapBoxFilterOddY = 2,
    QYDX12MipmapBoxFilterOddXY = 3,
};

// A variant whose build failed keeps none of its objects.
struct QYDX12MipmapVariant {
    IUnknown* program; // the compiler's blob, holding programBytes
    const void* programBytes;
    SIZE_T programSize;
    ID3D12RootSignature* rootSignature;
    ID3D12PipelineState* pipelineState;
};

// A descriptor heap kept until the blit submission that reads it has signalled its value.
struct QYDX12PendingDescriptorHeap {
    ID3D12DescriptorHeap* heap;
    QYDX12BlitCommandEncoder* encoder; // not retained: the device's, which outlives the generator
    uint64_t fenceValue;
};

struct QYDX12MipmapGenerator {
    KZObject header;
    QYDX12MipmapVariant variants[QYDX12MipmapVariantCount];
    QYDX12PendingDescriptorHeap* pendingHeaps; // kz_malloc'd
    uint32_t pendingCount;
    uint32_t pendingCapacity;
};

// The built-in compute program: the four entry points and their root signature.
extern const char QYDX12MipmapProgramText[];
extern const char* const QYDX12MipmapEntryPoints[QYDX12MipmapVariantCount];

KZClass* QYDX12MipmapGeneratorClass();
// Builds the four variants (E4590-E4592 for one that fails) and answers the generator even when
// some failed; none only when the object itself is missing.
QYDX12MipmapGenerator* QYDX12MipmapGeneratorInit(void* generator, QYDX12GraphicsDevice* device);
// The variant by the base image's allocated size: both powers of two even, only the height odd-X,
// only the width odd-Y, neither odd-XY.
uint32_t QYDX12MipmapGeneratorChooseVariant(uint32_t width, uint32_t height);
// The format of the generator's views of a texture in the format: the non-sRGB twin of an sRGB
// format, which unordered access requires.
DXGI_FORMAT QYDX12MipmapViewFormat(DXGI_FORMAT format);
// Records the generation of the levels below the base of the texture (a QYDX12Texture: its current
// slot's resource, format, size and levels, at most its usable mip count below the first) into the
// encoder; the caller holds the device's blit lock.
void QYDX12MipmapGeneratorGenerate(QYDX12MipmapGenerator* generator, QYDX12BlitCommandEncoder* encoder,
                                   void* texture);
// The same for a resource whose subresources are all in the copy-destination state: the first
// layer's levels are generated, and every subresource of every layer ends in the
// pixel-shader-resource state. Without levels below the base, or with a variant that failed to
// build, nothing is generated and the subresources are only moved there; so too after E4593,
// when the descriptor heap cannot be made.
void QYDX12MipmapGeneratorGenerateResource(QYDX12MipmapGenerator* generator,
                                           QYDX12BlitCommandEncoder* encoder, ID3D12Resource* resource,
                                           DXGI_FORMAT format, uint32_t width, uint32_t height,
                                           uint32_t levelsBelowBase);

// The Direct3D 12 mipmap generator: the built-in box-filter program, the build of its four
// variants with the compiler of the device's shader model, and the recording of one dispatch per
// level with the barriers that leave every level readable by pixel shaders.
#include "platform/graphics/d3d12/QYDX12MipmapGenerator.h"

#include "platform/QYReport.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "runtime/KZAllocator.h"
#include "runtime/KZClass.h"
#include "runtime/KZString.h"
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/DXC.h"

#include <algorithm>

// The built-in compute program, compiled once per entry point. RootSig declares, in order, two
// root constants at b0, an SRV table, a UAV table and a clamping linear static sampler. The root
// parameter indexes 0, 1 and 2 used in GenerateResource follow that order. Each entry point runs
// 8×8 threads per group, and each thread writes one destination texel.
const char QYDX12MipmapProgramText[] = R"hlsl(
#define RootSig "RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT), " \
                "RootConstants(num32BitConstants=2, b0), " \
                "DescriptorTable(SRV(t0)), " \
                "DescriptorTable(UAV(u0)), " \
                "StaticSampler(s0, " \
                "    filter=FILTER_MIN_MAG_LINEAR_MIP_POINT, " \
                "    addressU=TEXTURE_ADDRESS_CLAMP, " \
                "    addressV=TEXTURE_ADDRESS_CLAMP, " \
                "    addressW=TEXTURE_ADDRESS_CLAMP, " \
                "    mipLODBias=0.0f, " \
                "    maxAnisotropy=0, " \
                "    comparisonFunc=COMPARISON_NEVER, " \
                "    borderColor=STATIC_BORDER_COLOR_OPAQUE_BLACK, " \
                "    minLOD=0.0f, " \
                "    maxLOD=3.402823466e+38f, " \
                "    space=0, " \
                "    visibility=SHADER_VISIBILITY_ALL)"

Texture2D<float4> srcTexture : register(t0);
RWTexture2D<float4> dstTexture : register(u0);
SamplerState bilinearClamp : register(s0);

cbuffer CB : register(b0)
{
    float2 texelSize; // 1 / destination width, 1 / destination height
}

[RootSignature(RootSig)]
[numthreads(8, 8, 1)]
void BoxFilterEven(uint3 id : SV_DispatchThreadID)
{
    float2 uv = texelSize * (id.xy + 0.5);
    dstTexture[id.xy] = srcTexture.SampleLevel(bilinearClamp, uv, 0);
}

[RootSignature(RootSig)]
[numthreads(8, 8, 1)]
void BoxFilterOddX(uint3 id : SV_DispatchThreadID)
{
    float2 uv = texelSize * (id.xy + float2(0.25, 0.5));
    float2 offset = texelSize * float2(0.5, 0.0);
    dstTexture[id.xy] = 0.5 * (srcTexture.SampleLevel(bilinearClamp, uv, 0) +
                               srcTexture.SampleLevel(bilinearClamp, uv + offset, 0));
}

[RootSignature(RootSig)]
[numthreads(8, 8, 1)]
void BoxFilterOddY(uint3 id : SV_DispatchThreadID)
{
    float2 uv = texelSize * (id.xy + float2(0.5, 0.25));
    float2 offset = texelSize * float2(0.0, 0.5);
    dstTexture[id.xy] = 0.5 * (srcTexture.SampleLevel(bilinearClamp, uv, 0) +
                               srcTexture.SampleLevel(bilinearClamp, uv + offset, 0));
}

[RootSignature(RootSig)]
[numthreads(8, 8, 1)]
void BoxFilterOddXY(uint3 id : SV_DispatchThreadID)
{
    float2 uv = texelSize * (id.xy + 0.25);
    float2 offset = texelSize * 0.5;
    dstTexture[id.xy] = 0.25 * (srcTexture.SampleLevel(bilinearClamp, uv, 0) +
                                srcTexture.SampleLevel(bilinearClamp, uv + float2(offset.x, 0.0), 0) +
                                srcTexture.SampleLevel(bilinearClamp, uv + float2(0.0, offset.y), 0) +
                                srcTexture.SampleLevel(bilinearClamp, uv + offset, 0));
}
)hlsl";

// The build loop compiles entry i into variants[i], and ChooseVariant's result indexes the same
// array, so this order must match the variant constants.
const char* const QYDX12MipmapEntryPoints[QYDX12MipmapVariantCount] = {"BoxFilterEven", "BoxFilterOddX",
                                                                       "BoxFilterOddY", "BoxFilterOddXY"};

namespace {

// Backing storage for the lazily created class that QYDX12MipmapGeneratorClass answers.
KZLazyClass generatorClass;

// Reinterprets the HRESULT as unsigned 32 bits, so that %lX prints E_OUTOFMEMORY as 8007000E
// rather than as a sign-extended value.
long errorCode(HRESULT result) {
    return static_cast<long>(static_cast<uint32_t>(result));
}

// Releases the interface and nulls the pointer, so a second call on the same field does nothing;
// releaseVariant depends on this after a partial build.
template <typename Interface>
void releaseInterface(Interface*& pointer) {
    if (pointer != nullptr) pointer->Release();
    pointer = nullptr;
}

// Clearing the lowest set bit leaves zero only for a single bit: 8 & 7 is 0, so 8 passes; 6 & 5 is
// 4, so 6 fails; 0 is excluded explicitly.
bool isPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// programBytes points into the program blob's buffer, so it is cleared together with the blob.
void releaseVariant(QYDX12MipmapVariant& variant) {
    releaseInterface(variant.pipelineState);
    releaseInterface(variant.rootSignature);
    releaseInterface(variant.program);
    variant.programBytes = nullptr;
    variant.programSize = 0;
}

// Compiles the entry, creates the root signature from the blob the compiler extracts, then creates
// the compute pipeline. Any failure reports an error and leaves every field of the variant null,
// and GenerateResource then takes its barrier-only path.
void buildVariant(QYDX12MipmapVariant& variant, ID3D12Device* d3dDevice, const QYDX12ShaderModel* model,
                  KZString* source, const char* entry) {
    IDxcBlob* program = nullptr;
    IDxcBlob* rootSignature = nullptr;
    // The root signature comes only from the program's RootSignature attribute, so a compile that
    // yields no root signature blob counts as a failure.
    if (!QYDX12ShaderCompileProgram(source, entry, model->computeProfile, model->compilerKind, &program,
                                    &rootSignature) ||
        rootSignature == nullptr) {
        releaseInterface(program);
        releaseInterface(rootSignature);
        QYReport(QYReportLevelError, 4590, 0, "Failed to compile the compute shader for generating mipmaps.");
        return;
    }
    // The variant keeps the program blob, because the pipeline description below reads its bytes.
    variant.program = program;
    variant.programBytes = program->GetBufferPointer();
    variant.programSize = program->GetBufferSize();

    HRESULT result =
        d3dDevice->CreateRootSignature(0, rootSignature->GetBufferPointer(), rootSignature->GetBufferSize(),
                                       IID_PPV_ARGS(&variant.rootSignature));
    // The root signature blob is released whether or not the root signature object was created.
    releaseInterface(rootSignature);
    if (FAILED(result)) {
        // Forced to null so that releaseVariant does not release whatever the failed call left in
        // the field.
        variant.rootSignature = nullptr;
        QYReport(QYReportLevelError, 4591, 0,
                 "Failed to create a root signature for generating mipmaps. (error %lX)", errorCode(result));
        releaseVariant(variant);
        return;
    }
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = variant.rootSignature;
    desc.CS = {variant.programBytes, variant.programSize};
    desc.NodeMask = 0;
    result = d3dDevice->CreateComputePipelineState(&desc, IID_PPV_ARGS(&variant.pipelineState));
    if (FAILED(result)) {
        // Nulled for the same reason as the root signature above, before releaseVariant runs.
        variant.pipelineState = nullptr;
        QYReport(QYReportLevelError, 4592, 0,
                 "Failed to create a pipeline state for generating mipmaps. (error %lX)", errorCode(result));
        releaseVariant(variant);
    }
}

// Heaps whose submission has signalled are no longer read by the GPU.
void releaseFinishedHeaps(QYDX12MipmapGenerator* generator) {
    // Compacts the list in place: entries still in flight slide down in their original order, and
    // finished ones are released and dropped.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < generator->pendingCount; i++) {
        QYDX12PendingDescriptorHeap& pending = generator->pendingHeaps[i];
        ID3D12Fence* fence = pending.encoder->base.fence;
        // A heap is finished once its encoder's fence has reached the value that encoder held when
        // the heap was kept.
        if (fence->GetCompletedValue() >= pending.fenceValue) {
            pending.heap->Release();
            continue;
        }
        generator->pendingHeaps[kept++] = pending;
    }
    generator->pendingCount = kept;
}

// Records a heap together with the encoder that uses it; returns false only when growing the list
// fails, in which case the generator's fields are left as they were.
bool keepHeap(QYDX12MipmapGenerator* generator, ID3D12DescriptorHeap* heap,
              QYDX12BlitCommandEncoder* encoder) {
    if (generator->pendingCount == generator->pendingCapacity) {
        // Capacity grows 0 → 8 → 16 → 32, doubling from 8 onward.
        const uint32_t capacity = std::max<uint32_t>(8, generator->pendingCapacity * 2);
        void* grown = kz_realloc(generator->pendingHeaps, capacity * sizeof(QYDX12PendingDescriptorHeap));
        if (grown == nullptr) return false;
        generator->pendingHeaps = static_cast<QYDX12PendingDescriptorHeap*>(grown);
        generator->pendingCapacity = capacity;
    }
    // The heap's reference moves into the list, and releaseFinishedHeaps or finalize releases it
    // later.
    generator->pendingHeaps[generator->pendingCount++] = {heap, encoder, encoder->base.fenceValue};
    return true;
}

// Releases every pending heap without checking any fence, then frees the list and zeroes its count
// and capacity.
void finalizeGenerator(void* object) {
    auto* generator = static_cast<QYDX12MipmapGenerator*>(object);
    for (QYDX12MipmapVariant& variant : generator->variants)
        releaseVariant(variant);
    for (uint32_t i = 0; i < generator->pendingCount; i++)
        generator->pendingHeaps[i].heap->Release();
    kz_free(generator->pendingHeaps);
    generator->pendingHeaps = nullptr;
    generator->pendingCount = generator->pendingCapacity = 0;
}

D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, UINT subresource, D3D12_RESOURCE_STATES before,
                                  D3D12_RESOURCE_STATES after) {
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition = {resource, subresource, before, after};
    return barrier;
}

// The generation only reaches the first layer's levels 0 .. levelsBelowBase; every other
// subresource the upload left as a copy destination becomes readable too.
void releaseOtherSubresources(QYDX12CommandEncoder* encoder, ID3D12Resource* resource,
                              uint32_t levelsBelowBase) {
    // Subresource indexes run level-first within each layer, so indexes below levels belong to the
    // first layer. With 4 levels, 6 layers and levelsBelowBase 2: subresources 0 to 2 are skipped,
    // and 3 and 4 to 23 are transitioned.
    const D3D12_RESOURCE_DESC desc = resource->GetDesc();
    const uint32_t levels = std::max<uint32_t>(desc.MipLevels, 1);
    const uint32_t subresources = levels * std::max<uint32_t>(desc.DepthOrArraySize, 1);
    for (uint32_t subresource = 0; subresource < subresources; subresource++) {
        if (subresource < levels && subresource <= levelsBelowBase) continue;
        const D3D12_RESOURCE_BARRIER barrier =
            transition(resource, subresource, D3D12_RESOURCE_STATE_COPY_DEST,
                       D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        QYDX12CommandEncoderResourceBarrier(encoder, 1, &barrier);
    }
}

} // namespace

// A subclassable class on KZObjectClass, with no interfaces; finalize releases the variants and
// the pending heaps.
KZClass* QYDX12MipmapGeneratorClass() {
    static const KZClassDefinition definition{
        "QYDX12MipmapGenerator", KZObjectClass, sizeof(QYDX12MipmapGenerator), 0, nullptr,
        finalizeGenerator,       nullptr};
    return KZGetLazyClass(&generatorClass, definition);
}

// With no shader model or no Direct3D device, the generator comes back with empty variants, and
// every generation then only makes the texture readable.
QYDX12MipmapGenerator* QYDX12MipmapGeneratorInit(void* object, QYDX12GraphicsDevice* device) {
    auto* generator = static_cast<QYDX12MipmapGenerator*>(KZSuperInit(object, KZObjectClass()));
    if (generator == nullptr) return nullptr;
    const QYDX12ShaderModel* model = QYDX12GraphicsDeviceGetShaderModel(device);
    ID3D12Device* d3dDevice = QYDX12GraphicsDeviceGetD3DDevice(device);
    if (model == nullptr || d3dDevice == nullptr) return generator;
    // One source string serves all four compiles and is released after them.
    auto* source = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), QYDX12MipmapProgramText);
    for (uint32_t i = 0; i < QYDX12MipmapVariantCount; i++)
        buildVariant(generator->variants[i], d3dDevice, model, source, QYDX12MipmapEntryPoints[i]);
    KZRelease(source);
    return generator;
}

// Powers of two count as even. For 256×100 the width is even and the height is not, so the answer
// is BoxFilterOddY; for 100×256 it is BoxFilterOddX.
uint32_t QYDX12MipmapGeneratorChooseVariant(uint32_t width, uint32_t height) {
    const bool evenWidth = isPowerOfTwo(width);
    const bool evenHeight = isPowerOfTwo(height);
    if (evenWidth && evenHeight) return QYDX12MipmapBoxFilterEven;
    if (evenHeight) return QYDX12MipmapBoxFilterOddX;
    if (evenWidth) return QYDX12MipmapBoxFilterOddY;
    return QYDX12MipmapBoxFilterOddXY;
}

// The texture's GPU copy starts at its first usable level: the sizes and level count are the
// slot's, which are the base image's and usable mip count whenever no level was skipped, and never
// name a level the resource lacks when one was.
void QYDX12MipmapGeneratorGenerate(QYDX12MipmapGenerator* generator, QYDX12BlitCommandEncoder* encoder,
                                   void* object) {
    // Generation covers the texture's current slot only; a slot without a resource or without
    // levels records nothing.
    auto* texture = static_cast<QYDX12Texture*>(object);
    const QYDX12TextureSlot& slot = texture->slots[texture->currentSlot];
    if (slot.resource == nullptr || slot.mipLevels == 0) return;
    // Clamped so that it never names a level the resource lacks: usableMipCount 10 with 6 slot
    // levels gives 5.
    const uint32_t levelsBelowBase = std::min<uint32_t>(texture->base.usableMipCount, slot.mipLevels - 1u);
    QYDX12MipmapGeneratorGenerateResource(generator, encoder, slot.resource,
                                          static_cast<DXGI_FORMAT>(slot.format), slot.width, slot.height,
                                          levelsBelowBase);
}

// Without levels below the base there is nothing to generate, and a variant without its objects
// cannot run: in both cases the levels only go where a finished generation leaves them, rather
// than naming a level the texture lacks or dispatching without a pipeline state.
DXGI_FORMAT QYDX12MipmapViewFormat(DXGI_FORMAT format) {
    // Maps the two sRGB formats to their UNORM forms and leaves every other format unchanged.
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    default:
        return format;
    }
}

void QYDX12MipmapGeneratorGenerateResource(QYDX12MipmapGenerator* generator,
                                           QYDX12BlitCommandEncoder* encoder, ID3D12Resource* resource,
                                           DXGI_FORMAT format, uint32_t width, uint32_t height,
                                           uint32_t levelsBelowBase) {
    // The encoder retains the resource before any barrier is recorded, on every path below.
    QYDX12CommandEncoder* base = &encoder->base;
    QYDX12CommandEncoderRetainResource(base, resource);
    const QYDX12MipmapVariant& variant =
        generator->variants[QYDX12MipmapGeneratorChooseVariant(width, height)];
    // The fallback barrier moves all subresources at once from copy destination to pixel-shader
    // resource.
    const D3D12_RESOURCE_BARRIER readable =
        transition(resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COPY_DEST,
                   D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    if (levelsBelowBase == 0 || variant.rootSignature == nullptr || variant.pipelineState == nullptr) {
        QYDX12CommandEncoderResourceBarrier(base, 1, &readable);
        return;
    }

    // Finished heaps are reclaimed before another one is created, so the pending list only holds
    // heaps still in flight.
    releaseFinishedHeaps(generator);
    ID3D12Device* d3dDevice = base->device->d3dDevice;
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc{};
    heapDesc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
    // Two descriptors per generated level, the SRV of the source level then the UAV of the next
    // one; levelsBelowBase 3 needs 6.
    heapDesc.NumDescriptors = 2 * levelsBelowBase;
    heapDesc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    ID3D12DescriptorHeap* heap = nullptr;
    const HRESULT result = d3dDevice->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap));
    // Without its heap the generation stops, and the texture is still left readable: every later
    // use expects the pixel-shader-resource state.
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4593, 0, "Failed to create a descriptor heap. (error %lX)",
                 errorCode(result));
        QYDX12CommandEncoderResourceBarrier(base, 1, &readable);
        return;
    }
    // A heap that cannot be tracked is released at once, and the texture is still left readable.
    if (!keepHeap(generator, heap, encoder)) {
        heap->Release();
        QYReport(QYReportLevelError, 4593, 0, "Failed to create a descriptor heap. (error %lX)",
                 errorCode(E_OUTOFMEMORY));
        QYDX12CommandEncoderResourceBarrier(base, 1, &readable);
        return;
    }

    ID3D12GraphicsCommandList* list = QYDX12CommandEncoderGetCommandList(base);
    list->SetComputeRootSignature(variant.rootSignature);
    // The heap is bound before any root descriptor table below points into it.
    list->SetDescriptorHeaps(1, &heap);
    list->SetPipelineState(variant.pipelineState);

    // Level 0 becomes the first source and level 1 the first destination; the other levels stay
    // copy destinations until their turn.
    const D3D12_RESOURCE_BARRIER first[2] = {
        transition(resource, 0, D3D12_RESOURCE_STATE_COPY_DEST,
                   D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE),
        transition(resource, 1, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS),
    };
    QYDX12CommandEncoderResourceBarrier(base, 2, first);
    // sRGB has no unordered access, and the source is read in the same encoding as the
    // destination is written, so the average is taken over the stored values.
    const DXGI_FORMAT viewFormat = QYDX12MipmapViewFormat(format);

    const UINT increment =
        d3dDevice->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_CPU_DESCRIPTOR_HANDLE cpu = heap->GetCPUDescriptorHandleForHeapStart();
    D3D12_GPU_DESCRIPTOR_HANDLE gpu = heap->GetGPUDescriptorHandleForHeapStart();
    uint32_t w = width;
    uint32_t h = height;
    // Each pass reads level and writes level + 1, with w and h halved to the destination size
    // first. For 100×60, pass 0 writes 50×30 and dispatches 7×4 groups.
    for (uint32_t level = 0; level < levelsBelowBase; level++) {
        w = std::max<uint32_t>(w / 2, 1);
        h = std::max<uint32_t>(h / 2, 1);

        D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
        srv.Format = viewFormat;
        srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        srv.Texture2D.MostDetailedMip = level;
        srv.Texture2D.MipLevels = 1;
        d3dDevice->CreateShaderResourceView(resource, &srv, cpu);
        const D3D12_GPU_DESCRIPTOR_HANDLE srvHandle = gpu;
        cpu.ptr += increment;
        gpu.ptr += increment;

        D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
        uav.Format = viewFormat;
        uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        uav.Texture2D.MipSlice = level + 1;
        d3dDevice->CreateUnorderedAccessView(resource, nullptr, &uav, cpu);
        const D3D12_GPU_DESCRIPTOR_HANDLE uavHandle = gpu;
        cpu.ptr += increment;
        gpu.ptr += increment;

        // One over the destination size, as the program's cbuffer expects, so that its uv points
        // at destination texel centres.
        const float texelSize[2] = {1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h)};
        list->SetComputeRoot32BitConstants(0, 2, texelSize, 0);
        list->SetComputeRootDescriptorTable(1, srvHandle);
        list->SetComputeRootDescriptorTable(2, uavHandle);
        list->Dispatch(std::max<uint32_t>((w + 7) / 8, 1), std::max<uint32_t>((h + 7) / 8, 1), 1);

        // The UAV barrier finishes this pass's writes. The source level becomes pixel-readable,
        // the destination turns into the next source (or pixel-readable on the last pass), and the
        // level after it becomes the next destination. After the last pass, levels 0 to
        // levelsBelowBase are all pixel-shader resources.
        const bool more = level + 1 < levelsBelowBase;
        D3D12_RESOURCE_BARRIER barriers[4]{};
        uint32_t count = 0;
        barriers[count].Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        barriers[count++].UAV.pResource = resource;
        barriers[count++] = transition(resource, level, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE,
                                       D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        barriers[count++] = transition(resource, level + 1, D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                                       more ? D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE
                                            : D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        if (more) {
            barriers[count++] = transition(resource, level + 2, D3D12_RESOURCE_STATE_COPY_DEST,
                                           D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        }
        QYDX12CommandEncoderResourceBarrier(base, count, barriers);
    }
    // Every subresource the passes did not touch, including all other layers, goes from copy
    // destination to pixel-shader resource.
    releaseOtherSubresources(base, resource, levelsBelowBase);
}

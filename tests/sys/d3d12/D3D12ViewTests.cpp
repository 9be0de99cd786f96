// Shader-resource, unordered-access and sampler descriptors of the stand-in, the compute root a
// dispatch records, the states a dispatch requires of the levels its views name, and texture
// copies that check only the subresource they name.
#include "D3D12TestDevice.h"

#include "sys/d3d12/D3D12Pipeline.h"

#include <functional>
#include <string>

namespace {

// Adds a shader-visible CBV/SRV/UAV heap of four slots. viewLevels writes the shader-resource view
// to slot 0 and the unordered-access view to slot 1, and dispatchWithViews binds those same slots
// through their GPU handles.
class D3D12Views : public D3D12TestDevice {
protected:
    void SetUp() override {
        D3D12TestDevice::SetUp();
        D3D12_DESCRIPTOR_HEAP_DESC desc{};
        desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
        desc.NumDescriptors = 4;
        desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
        ASSERT_EQ(device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap)), S_OK);
        // The step between slots is asked of the device rather than assumed, and cpu and gpu both
        // scale by it.
        increment = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    }

    void TearDown() override {
        // The heap is released before the base TearDown, so it no longer holds the device when the
        // device's final count is checked.
        if (heap) heap->Release();
        D3D12TestDevice::TearDown();
    }

    // Slot address is the heap start plus index times increment. For example, if the increment
    // were 32, slot 1 would lie 32 bytes past the start; gpu does the same on the GPU handle.
    D3D12_CPU_DESCRIPTOR_HANDLE cpu(UINT index) const {
        return {heap->GetCPUDescriptorHandleForHeapStart().ptr + SIZE_T{index} * increment};
    }
    D3D12_GPU_DESCRIPTOR_HANDLE gpu(UINT index) const {
        return {heap->GetGPUDescriptorHandleForHeapStart().ptr + UINT64{index} * increment};
    }

    // Views exactly one level each: the shader-resource view reads sourceLevel, and the
    // unordered-access view writes targetLevel without a counter resource. Both use
    // R8G8B8A8_UNORM.
    void viewLevels(ID3D12Resource* texture, UINT sourceLevel, UINT targetLevel) {
        D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
        srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        srv.Texture2D.MostDetailedMip = sourceLevel;
        srv.Texture2D.MipLevels = 1;
        device->CreateShaderResourceView(texture, &srv, cpu(0));
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
        uav.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        uav.Texture2D.MipSlice = targetLevel;
        device->CreateUnorderedAccessView(texture, nullptr, &uav, cpu(1));
    }

    // Root parameter 0 takes two 32-bit constants, 1 the shader-resource table at slot 0 and 2 the
    // unordered-access table at slot 1. The root signature is null, yet the first test below
    // expects no violation from it. The 3 by 2 by 1 grid gives 6 groups.
    void dispatchWithViews() {
        const float constants[2] = {0.5f, 0.25f};
        list->SetComputeRootSignature(nullptr);
        list->SetComputeRoot32BitConstants(0, 2, constants, 0);
        list->SetComputeRootDescriptorTable(1, gpu(0));
        list->SetComputeRootDescriptorTable(2, gpu(1));
        list->Dispatch(3, 2, 1);
    }

    ID3D12DescriptorHeap* heap = nullptr;
    UINT increment = 0;
};

// The states match what the views name. All levels first go to NON_PIXEL_SHADER_RESOURCE for the
// shader-resource view of level 0, then level 1 alone goes to UNORDERED_ACCESS for the
// unordered-access view.
TEST_F(D3D12Views, ADispatchRecordsItsGroupsAndComputeRoot) {
    ID3D12Resource* texture = makeTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8, 2, D3D12_RESOURCE_STATE_COMMON,
                                          D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    barrier(texture, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    D3D12_RESOURCE_BARRIER toUnordered{};
    toUnordered.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    // Subresource 1 is mip level 1 of the texture's only array slice.
    toUnordered.Transition = {texture, 1, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE,
                              D3D12_RESOURCE_STATE_UNORDERED_ACCESS};
    list->ResourceBarrier(1, &toUnordered);
    viewLevels(texture, 0, 1);
    dispatchWithViews();
    runList();

    ASSERT_EQ(D3D12StandInDraws().size(), 1u);
    const D3D12StandInDraw draw = D3D12StandInDraws()[0];
    EXPECT_TRUE(draw.dispatch);
    // The count is the product of the groups, 3 × 2 × 1 = 6.
    EXPECT_EQ(draw.count, 6u);
    EXPECT_EQ(draw.groups[0], 3u);
    EXPECT_EQ(draw.groups[1], 2u);
    EXPECT_EQ(draw.groups[2], 1u);
    ASSERT_EQ(draw.rootConstants.size(), 1u);
    ASSERT_EQ(draw.rootConstants[0].size(), 2u);
    // Three entries, indexed by root parameter. Index 0, the constants, has no table of its own,
    // while 1 and 2 hold the handles bound above.
    ASSERT_EQ(draw.descriptorTables.size(), 3u);
    EXPECT_EQ(draw.descriptorTables[1].ptr, gpu(0).ptr);
    EXPECT_EQ(draw.descriptorTables[2].ptr, gpu(1).ptr);
    EXPECT_TRUE(D3D12StandInViolations().empty());
}

// Both levels stay in COPY_DEST (0x400), so each view yields one violation: level 0 against
// NON_PIXEL_SHADER_RESOURCE (0x40) for the shader-resource view, then level 1 against
// UNORDERED_ACCESS (0x8) for the unordered-access view, in that order.
TEST_F(D3D12Views, ADispatchChecksTheStatesOfTheLevelsItsViewsName) {
    ID3D12Resource* texture = makeTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8, 2, D3D12_RESOURCE_STATE_COPY_DEST,
                                          D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    viewLevels(texture, 0, 1);
    dispatchWithViews();
    runList();
    const std::vector<std::string> violations = D3D12StandInViolations();
    ASSERT_EQ(violations.size(), 2u);
    EXPECT_NE(violations[0].find("Dispatch with"), std::string::npos);
    EXPECT_NE(violations[0].find("subresource 0 in state 0x400, not 0x40"), std::string::npos)
        << violations[0];
    EXPECT_NE(violations[1].find("subresource 1 in state 0x400, not 0x8"), std::string::npos)
        << violations[1];
}

// One level and no unordered-access flag: the shader-resource view names level 1, which is absent,
// and the unordered-access view names level 0, which exists but lacks access. Both are judged at
// view creation, with no list run.
TEST_F(D3D12Views, ViewsOfLevelsOrAccessTheResourceLacksAreViolations) {
    ID3D12Resource* plain = makeTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, D3D12_RESOURCE_STATE_COMMON);
    viewLevels(plain, 1, 0);
    const std::vector<std::string> violations = D3D12StandInViolations();
    ASSERT_EQ(violations.size(), 2u);
    EXPECT_EQ(violations[0], "a shader-resource view of mip levels the resource does not have");
    EXPECT_EQ(violations[1],
              "an unordered-access view of a level the resource does not have or without unordered access");
}

// A view sees its resource through a typed member of the resource's format family, as the
// platform allows: depth-stencil views take the depth format, shader views the readable part,
// unordered access no sRGB format, and no view a typeless or another family's format.
TEST_F(D3D12Views, ViewFormatsFollowTheResourcesFamily) {
    // A depth-stencil texture in the D24S8 family. The depth view, the depth or stencil read views
    // and the wrong-family cases below are all taken of it.
    ID3D12Resource* depth =
        makeTexture(DXGI_FORMAT_D24_UNORM_S8_UINT, 4, 4, 1, D3D12_RESOURCE_STATE_DEPTH_WRITE,
                    D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    // Typeless colour texture with unordered access, so typed views of the R8G8B8A8 family are
    // allowed on it.
    ID3D12Resource* colour = makeTexture(DXGI_FORMAT_R8G8B8A8_TYPELESS, 4, 4, 1, D3D12_RESOURCE_STATE_COMMON,
                                         D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    D3D12_DESCRIPTOR_HEAP_DESC dsvDesc{D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap* dsvHeap = nullptr;
    ASSERT_EQ(device->CreateDescriptorHeap(&dsvDesc, IID_PPV_ARGS(&dsvHeap)), S_OK);
    D3D12_DEPTH_STENCIL_VIEW_DESC dsv{};
    dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2D.MipLevels = 1;
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;

    // A null violation means the case expects no violation at all. Otherwise it expects exactly
    // that one message.
    struct Case {
        const char* what;
        std::function<void()> create;
        const char* violation; // none when the view is taken
    };
    // Each factory captures the format by value but the shared view descriptions, device and heaps
    // by reference. Each case writes its format into the shared description just before creating
    // the view, so those descriptions must outlive the cases array.
    const auto depthView = [&](DXGI_FORMAT format) {
        return [&, format] {
            dsv.Format = format;
            device->CreateDepthStencilView(depth, &dsv, dsvHeap->GetCPUDescriptorHandleForHeapStart());
        };
    };
    const auto shaderView = [&](ID3D12Resource* resource, DXGI_FORMAT format) {
        return [&, resource, format] {
            srv.Format = format;
            device->CreateShaderResourceView(resource, &srv, cpu(0));
        };
    };
    const auto accessView = [&](DXGI_FORMAT format) {
        return [&, format] {
            uav.Format = format;
            device->CreateUnorderedAccessView(colour, nullptr, &uav, cpu(1));
        };
    };
    const Case cases[] = {
        {"typed DSV", depthView(DXGI_FORMAT_D24_UNORM_S8_UINT), nullptr},
        {"own-format DSV", depthView(DXGI_FORMAT_UNKNOWN), nullptr},
        {"DSV in a colour format", depthView(DXGI_FORMAT_R24_UNORM_X8_TYPELESS),
         "a depth-stencil view in a format that is not a depth format"},
        {"depth SRV", shaderView(depth, DXGI_FORMAT_R24_UNORM_X8_TYPELESS), nullptr},
        {"stencil SRV", shaderView(depth, DXGI_FORMAT_X24_TYPELESS_G8_UINT), nullptr},
        {"typeless SRV", shaderView(depth, DXGI_FORMAT_R24G8_TYPELESS), "a view in a typeless format"},
        {"SRV in the depth format", shaderView(depth, DXGI_FORMAT_D24_UNORM_S8_UINT),
         "a shader, unordered-access or render-target view in a depth format"},
        {"SRV of another family", shaderView(depth, DXGI_FORMAT_R32_FLOAT),
         "a view in a format outside its resource's format family"},
        {"sRGB SRV", shaderView(colour, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB), nullptr},
        {"own-format SRV of a typeless resource", shaderView(colour, DXGI_FORMAT_UNKNOWN),
         "a view in a typeless format"},
        {"UNORM UAV", accessView(DXGI_FORMAT_R8G8B8A8_UNORM), nullptr},
        {"sRGB UAV", accessView(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB),
         "an unordered-access view in an sRGB format"},
    };
    for (const Case& test : cases) {
        // Reset before each case, so each one is judged only on its own violations.
        D3D12StandInReset();
        test.create();
        const std::vector<std::string> violations = D3D12StandInViolations();
        if (test.violation == nullptr) {
            // gtest streams the message only when the expectation fails, so front() runs only when
            // violations is non-empty.
            EXPECT_TRUE(violations.empty()) << test.what << ": " << violations.front();
        } else {
            // ASSERT here stops the whole test on a wrong count, because reading violations[0]
            // would be out of range on an empty list.
            ASSERT_EQ(violations.size(), 1u) << test.what;
            EXPECT_EQ(violations[0], test.violation) << test.what;
        }
    }
    dsvHeap->Release();

    // Unordered access is refused to sRGB and depth textures at creation, as the platform does.
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                     D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    // Both the sRGB and the depth format must answer E_INVALIDARG and leave the out pointer null.
    for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_D32_FLOAT}) {
        const D3D12_RESOURCE_DESC desc =
            textureDescription(format, 4, 4, 1, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
        ID3D12Resource* refused = nullptr;
        EXPECT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                  D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                  IID_PPV_ARGS(&refused)),
                  E_INVALIDARG)
            << format;
        EXPECT_EQ(refused, nullptr);
    }
}

// A sampler heap of two slots. Only slot 0 receives a sampler, and the description read back from
// it must match field by field.
TEST_F(D3D12Views, ASamplerDescriptorKeepsItsDescription) {
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    desc.NumDescriptors = 2;
    desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    ID3D12DescriptorHeap* samplers = nullptr;
    ASSERT_EQ(device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&samplers)), S_OK);
    D3D12_SAMPLER_DESC sampler{};
    sampler.Filter = D3D12_FILTER_ANISOTROPIC;
    sampler.AddressU = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    sampler.MaxAnisotropy = 8;
    sampler.MipLODBias = 1.5f;
    device->CreateSampler(&sampler, samplers->GetCPUDescriptorHandleForHeapStart());

    D3D12_SAMPLER_DESC read{};
    ASSERT_TRUE(D3D12StandInSamplerAt(samplers->GetCPUDescriptorHandleForHeapStart(), &read));
    EXPECT_EQ(read.Filter, D3D12_FILTER_ANISOTROPIC);
    EXPECT_EQ(read.AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    EXPECT_EQ(read.MaxAnisotropy, 8u);
    EXPECT_EQ(read.MipLODBias, 1.5f);
    // The slot past the first holds no sampler. A null out pointer is passed, since only the
    // boolean answer is checked.
    const D3D12_CPU_DESCRIPTOR_HANDLE empty{samplers->GetCPUDescriptorHandleForHeapStart().ptr + increment};
    EXPECT_FALSE(D3D12StandInSamplerAt(empty, nullptr));
    ID3D12Resource* texture = makeTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, D3D12_RESOURCE_STATE_COMMON);
    // A slot of the CBV/SRV/UAV heap that holds a shader-resource view also answers false. A null
    // view description takes the texture's own format, which adds no violation.
    device->CreateShaderResourceView(texture, nullptr, cpu(0));
    EXPECT_FALSE(D3D12StandInSamplerAt(cpu(0), nullptr));
    EXPECT_TRUE(D3D12StandInViolations().empty());
    samplers->Release();
}

// Only level 0 moves to COPY_SOURCE, while level 1 stays in PIXEL_SHADER_RESOURCE (0x80). The
// first copy passes, and the second yields the single violation against COPY_SOURCE (0x800).
TEST_F(D3D12Views, ACopyChecksOnlyTheSubresourceItNames) {
    ID3D12Resource* texture =
        makeTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 2, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    ID3D12Resource* readback = makeBuffer(D3D12_HEAP_TYPE_READBACK, 256 * 4, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_RESOURCE_BARRIER toSource{};
    toSource.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    toSource.Transition = {texture, 0, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                           D3D12_RESOURCE_STATE_COPY_SOURCE};
    list->ResourceBarrier(1, &toSource);
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = readback;
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    // The row pitch is 256, the D3D12 pitch alignment. Four rows of 256 bytes fill the 1024-byte
    // readback buffer exactly.
    to.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 256};
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = texture;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    from.SubresourceIndex = 0;
    list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    from.SubresourceIndex = 1;
    // Level 1 of a 4 by 4 texture is 2 by 2, so the footprint shrinks while the pitch stays
    // aligned.
    to.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, 2, 2, 1, 256};
    list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    runList();
    const std::vector<std::string> violations = D3D12StandInViolations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find("subresource 1 in state 0x80, not 0x800"), std::string::npos)
        << violations[0];
}

} // namespace

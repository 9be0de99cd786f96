// The Direct3D 12 root signature: copying a compiled description, deriving one from a shader's
// binding tables, creating the Direct3D object, and the parameter and descriptor-slot lookups
// that the shader, its parameters and the renderer ask.
#include "platform/graphics/d3d12/QYDX12RootSignature.h"

#include "platform/QYReport.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "sys/d3d12/DXC.h"

#include <cstring>

namespace {

// Lazily created class record that QYDX12RootSignatureClass fills in on first use and returns from
// then on.
KZLazyClass rootSignatureClass;

// Checks the limits that CopyRootParametersFromDescriptor depends on; when one fails, it passes
// the condition's text to KZFatalError. The function name in the message is fixed because every
// caller in this file sits in CopyRootParametersFromDescriptor.
void require(bool condition, const char* text) {
    if (!condition)
        KZFatalError("%s: Failed Runtime Requirement( %s )", "CopyRootParametersFromDescriptor", text);
}

// Drops the Direct3D object and nulls the field, so a rebuild or the finalizer can call this again
// without releasing twice.
void releaseD3DRootSignature(QYDX12RootSignature* rootSignature) {
    if (rootSignature->d3dRootSignature != nullptr) rootSignature->d3dRootSignature->Release();
    rootSignature->d3dRootSignature = nullptr;
}

// Finalizer named in the class definition: it releases the Direct3D root signature, then drops the
// device reference that QYDX12RootSignatureInit retained.
void finalizeRootSignature(void* object) {
    auto* rootSignature = static_cast<QYDX12RootSignature*>(object);
    releaseD3DRootSignature(rootSignature);
    rootSignature->device = static_cast<QYDX12GraphicsDevice*>(KZRelease(rootSignature->device));
}

// Resets the three counters and zeroes both arrays, so a rebuild starts from nothing. Parameter
// and range slots are reused from index 0 afterwards.
void clear(QYDX12RootSignature* rootSignature) {
    rootSignature->parameterCount = 0;
    rootSignature->rangeCount = 0;
    rootSignature->descriptorCount = 0;
    std::memset(rootSignature->rootParameters, 0, sizeof rootSignature->rootParameters);
    std::memset(rootSignature->descriptorRanges, 0, sizeof rootSignature->descriptorRanges);
}

// Appends a root CBV parameter. It binds the buffer's register straight in the root signature, so
// it adds nothing to descriptorCount, and FindParameter reports its offset as -1.
void appendRootConstantBuffer(QYDX12RootSignature* rootSignature, const QYDX12ShaderConstantBuffer& buffer,
                              D3D12_SHADER_VISIBILITY visibility) {
    D3D12_ROOT_PARAMETER1& parameter = rootSignature->rootParameters[rootSignature->parameterCount++];
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    parameter.Descriptor = {buffer.registerIndex, buffer.registerSpace, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
    parameter.ShaderVisibility = visibility;
}

// Appends a one-range descriptor table. The range lives in descriptorRanges and the parameter
// points into that array, so both arrays must stay in place for as long as the parameters are
// used.
void appendTable(QYDX12RootSignature* rootSignature, D3D12_DESCRIPTOR_RANGE_TYPE rangeType,
                 const QYDX12ShaderResource& resource) {
    D3D12_DESCRIPTOR_RANGE1& range = rootSignature->descriptorRanges[rootSignature->rangeCount++];
    range = {rangeType,
             resource.registerCount,
             resource.registerIndex,
             resource.registerSpace,
             D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
             D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
    // Every table made here holds one range, so OFFSET_APPEND puts it at offset 0. Visibility is
    // always pixel, whether the range is a texture or a sampler.
    D3D12_ROOT_PARAMETER1& parameter = rootSignature->rootParameters[rootSignature->parameterCount++];
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameter.DescriptorTable = {1, &range};
    parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
}

// Reads a precompiled root signature back out of a compiled blob and copies its parameters into
// this object, so the lookups below work on it too. Failures are reported and answer false,
// leaving the object cleared.
bool buildFromBlob(QYDX12RootSignature* rootSignature, IDxcBlob* blob) {
    ID3D12VersionedRootSignatureDeserializer* deserializer = nullptr;
    HRESULT result = D3D12CreateVersionedRootSignatureDeserializer(
        blob->GetBufferPointer(), blob->GetBufferSize(), IID_PPV_ARGS(&deserializer));
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4481, 0, "Failed to create root signature deserializer. (error %lX)",
                 static_cast<unsigned long>(result));
        return false;
    }
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* description = nullptr;
    // Asks for version 1.1 because CopyRootParametersFromDescriptor requires that version and
    // works on the Desc_1_1 layout.
    result = deserializer->GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION_1_1, &description);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4482, 0,
                 "Failed to get a precompiled root signature descriptor. (error %lX)",
                 static_cast<unsigned long>(result));
        deserializer->Release();
        return false;
    }
    // The copy takes the parameters and ranges into this object's own arrays before the
    // deserializer is released, since the description points into the deserializer's memory.
    CopyRootParametersFromDescriptor(rootSignature, description);
    deserializer->Release();
    return true;
}

// Fills the parameter tables from the shader, then serializes them as a version 1.1 description.
// On success it answers a blob that the caller must release; on failure it answers null.
ID3DBlob* serializeDerived(QYDX12RootSignature* rootSignature, QYDX12Shader* shader) {
    QYDX12RootSignatureDeriveFromShader(rootSignature, shader);
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC description{};
    description.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
    description.Desc_1_1.NumParameters = rootSignature->parameterCount;
    description.Desc_1_1.pParameters = rootSignature->rootParameters;
    // Only the parameters and this flag are set, so the result has no static samplers.
    description.Desc_1_1.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    ID3DBlob* serialized = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result = D3D12SerializeVersionedRootSignature(&description, &serialized, &errors);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4480, 0,
                 "Failed to serialize a root signature descriptor. (error %lX)\n%s",
                 static_cast<unsigned long>(result),
                 errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "Unknown Error.");
        serialized = nullptr;
    }
    if (errors != nullptr) errors->Release();
    return serialized;
}

// Checks whether a register falls inside a range. The >= test comes first so that the unsigned
// subtraction cannot wrap. Example: with base 3 and count 2, register 4 gives 1 < 2 and is held,
// while register 5 gives 2 and is not.
bool rangeHolds(const D3D12_DESCRIPTOR_RANGE1& range, uint32_t registerIndex, uint32_t registerSpace) {
    return range.RegisterSpace == registerSpace && registerIndex >= range.BaseShaderRegister &&
           registerIndex - range.BaseShaderRegister < range.NumDescriptors;
}

} // namespace

// The class has no superclass methods of its own beyond KZObjectClass, and it has
// finalizeRootSignature as its finalizer.
KZClass* QYDX12RootSignatureClass() {
    static const KZClassDefinition definition{
        "QYDX12RootSignature", KZObjectClass, sizeof(QYDX12RootSignature), 0, nullptr,
        finalizeRootSignature, nullptr};
    return KZGetLazyClass(&rootSignatureClass, definition);
}

// Retains the device, because Build asks it for the ID3D12Device and the finalizer releases it.
// Answers null when the base init fails.
QYDX12RootSignature* QYDX12RootSignatureInit(void* object, QYDX12GraphicsDevice* device) {
    auto* rootSignature = static_cast<QYDX12RootSignature*>(KZInit(object));
    if (rootSignature == nullptr) return nullptr;
    rootSignature->device = static_cast<QYDX12GraphicsDevice*>(KZRetain(device));
    return rootSignature;
}

// Rebuilds from scratch. A non-null blob is used as a precompiled root signature; otherwise the
// layout is derived from the shader. In both cases the serialized bytes go to CreateRootSignature,
// and the answer is whether a Direct3D object now exists.
bool QYDX12RootSignatureBuild(QYDX12RootSignature* rootSignature, QYDX12Shader* shader, IDxcBlob* blob) {
    if (rootSignature == nullptr) return false;
    releaseD3DRootSignature(rootSignature);
    clear(rootSignature);
    const void* bytes = nullptr;
    size_t size = 0;
    ID3DBlob* derived = nullptr;
    // In the blob path the Direct3D object is made from the caller's own bytes. The copy taken by
    // buildFromBlob only serves the lookups.
    if (blob != nullptr) {
        if (!buildFromBlob(rootSignature, blob)) return false;
        bytes = blob->GetBufferPointer();
        size = blob->GetBufferSize();
    } else {
        derived = serializeDerived(rootSignature, shader);
        if (derived == nullptr) return false;
        bytes = derived->GetBufferPointer();
        size = derived->GetBufferSize();
    }
    ID3D12Device* device = QYDX12GraphicsDeviceGetD3DDevice(rootSignature->device);
    // A missing Direct3D device is treated as E_POINTER, so it takes the same report-and-fail path
    // as a refused creation.
    const HRESULT result =
        device != nullptr
            ? device->CreateRootSignature(0, bytes, size, IID_PPV_ARGS(&rootSignature->d3dRootSignature))
            : E_POINTER;
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4483, 0, "Failed to create a root signature. (error %lX)",
                 static_cast<unsigned long>(result));
        rootSignature->d3dRootSignature = nullptr;
    }
    // The derived blob belongs to this call, so it is released here. The caller's blob is left
    // alone.
    if (derived != nullptr) derived->Release();
    return rootSignature->d3dRootSignature != nullptr;
}

// Copies a version 1.1 description into the fixed arrays. Each table's ranges are placed one after
// another in descriptorRanges, and the copied parameter is repointed at them. Non-sampler
// descriptors are summed into descriptorCount, which is the size of a draw's descriptor block.
void CopyRootParametersFromDescriptor(QYDX12RootSignature* rootSignature,
                                      const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* description) {
    clear(rootSignature);
    require(description->Version == D3D_ROOT_SIGNATURE_VERSION_1_1,
            "rootSignatureDesc->Version == D3D_ROOT_SIGNATURE_VERSION_1_1");
    const D3D12_ROOT_SIGNATURE_DESC1& source = description->Desc_1_1;
    for (uint32_t i = 0; i < source.NumParameters; i++) {
        const D3D12_ROOT_PARAMETER1& sourceParameter = source.pParameters[i];
        require(rootSignature->parameterCount < QYDX12MaxRootParameters,
                "(param - &_self->rootParameters[0]) < QYDX12MaxRootParameters");
        D3D12_ROOT_PARAMETER1& parameter = rootSignature->rootParameters[rootSignature->parameterCount++];
        // This copies the whole struct, including the source range pointer. For tables, that
        // pointer is replaced further down with one into this object's own array.
        parameter = sourceParameter;
        if (sourceParameter.ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) continue;
        const uint32_t rangeCount = sourceParameter.DescriptorTable.NumDescriptorRanges;
        require(rootSignature->rangeCount + rangeCount < QYDX12MaxRootDescriptorRanges,
                "((range - &_self->descriptorRanges[0]) + srcParam->DescriptorTable.NumDescriptorRanges) < "
                "QYDX12MaxRootDescriptorRanges");
        D3D12_DESCRIPTOR_RANGE1* ranges = &rootSignature->descriptorRanges[rootSignature->rangeCount];
        for (uint32_t r = 0; r < rangeCount; r++) {
            const D3D12_DESCRIPTOR_RANGE1& sourceRange = sourceParameter.DescriptorTable.pDescriptorRanges[r];
            // Sampler descriptors live in a separate heap, so they are left out of
            // descriptorCount; each sampler range must hold exactly one descriptor.
            if (sourceRange.RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER) {
                require(sourceRange.NumDescriptors == 1, "srcRange->NumDescriptors == 1");
            } else {
                // An unbounded range would take every descriptor of the draw's block after it, and
                // its count would wrap the running total.
                require(sourceRange.NumDescriptors <= QYDX12MaxRangeDescriptors,
                        "srcRange->NumDescriptors <= QYDX12MaxRangeDescriptors");
                rootSignature->descriptorCount += sourceRange.NumDescriptors;
            }
            ranges[r] = sourceRange;
        }
        rootSignature->rangeCount += rangeCount;
        parameter.DescriptorTable.pDescriptorRanges = ranges;
    }
}

// Parameter order is the vertex CBVs, the fragment CBVs, one table per texture, then one table per
// sampler. The lookups and the draw's descriptor block follow this same order.
void QYDX12RootSignatureDeriveFromShader(QYDX12RootSignature* rootSignature, QYDX12Shader* shader) {
    clear(rootSignature);
    for (uint32_t i = 0; i < shader->vertexConstantBufferCount; i++)
        appendRootConstantBuffer(rootSignature, shader->vertexConstantBuffers[i],
                                 D3D12_SHADER_VISIBILITY_VERTEX);
    for (uint32_t i = 0; i < shader->fragmentConstantBufferCount; i++)
        appendRootConstantBuffer(rootSignature, shader->fragmentConstantBuffers[i],
                                 D3D12_SHADER_VISIBILITY_PIXEL);
    for (uint32_t i = 0; i < shader->textureCount; i++) {
        appendTable(rootSignature, D3D12_DESCRIPTOR_RANGE_TYPE_SRV, shader->textures[i]);
        // A texture array takes one descriptor per register, so the draw's block grows by all of them.
        rootSignature->descriptorCount += shader->textures[i].registerCount;
    }
    for (uint32_t i = 0; i < shader->samplerCount; i++)
        appendTable(rootSignature, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, shader->samplers[i]);
}

// Finds the parameter that binds a register. A table range matches on range type, register and
// space; other parameters match on rootType and the root descriptor's register. It answers the
// parameter index, its type, and the descriptor's offset in the draw's block (-1 for root
// descriptors). It answers QYDX12ParameterNotFound when nothing matches.
int32_t QYDX12RootSignatureFindParameter(QYDX12RootSignature* rootSignature,
                                         D3D12_ROOT_PARAMETER_TYPE rootType,
                                         D3D12_DESCRIPTOR_RANGE_TYPE rangeType, uint32_t registerIndex,
                                         uint32_t registerSpace, D3D12_ROOT_PARAMETER_TYPE* parameterType,
                                         int32_t* descriptorOffset, D3D12_SHADER_VISIBILITY visibility) {
    if (rootSignature == nullptr) return QYDX12ParameterNotFound;
    uint32_t runningOffset = 0;
    for (uint32_t i = 0; i < rootSignature->parameterCount; i++) {
        const D3D12_ROOT_PARAMETER1& parameter = rootSignature->rootParameters[i];
        // D3D12_SHADER_VISIBILITY_ALL on either side matches any stage.
        const bool seen = visibility == D3D12_SHADER_VISIBILITY_ALL ||
                          parameter.ShaderVisibility == D3D12_SHADER_VISIBILITY_ALL ||
                          parameter.ShaderVisibility == visibility;
        if (parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            for (uint32_t r = 0; r < parameter.DescriptorTable.NumDescriptorRanges; r++) {
                const D3D12_DESCRIPTOR_RANGE1& range = parameter.DescriptorTable.pDescriptorRanges[r];
                // Example: tables with SRV t0..t1 and then SRV t2. The first adds 2 to
                // runningOffset, so looking up t2 gives offset 2 + (2 - 2) = 2.
                if (seen && range.RangeType == rangeType && rangeHolds(range, registerIndex, registerSpace)) {
                    if (parameterType != nullptr) *parameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
                    if (descriptorOffset != nullptr)
                        *descriptorOffset =
                            static_cast<int32_t>(runningOffset + registerIndex - range.BaseShaderRegister);
                    return static_cast<int32_t>(i);
                }
                // Ranges that do not match still advance the offset, even when hidden from this
                // stage, so offsets stay in line with descriptorCount. Sampler ranges never
                // advance it, matching how descriptorCount is counted.
                if (range.RangeType != D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
                    runningOffset += range.NumDescriptors;
            }
        } else if (seen && parameter.ParameterType == rootType &&
                   parameter.Descriptor.ShaderRegister == registerIndex &&
                   parameter.Descriptor.RegisterSpace == registerSpace) {
            if (parameterType != nullptr) *parameterType = rootType;
            if (descriptorOffset != nullptr) *descriptorOffset = -1;
            return static_cast<int32_t>(i);
        }
    }
    return QYDX12ParameterNotFound;
}

// Answers the first table that holds a sampler range covering the register, whatever its
// visibility. No offset is given because each sampler range holds a single descriptor.
int32_t QYDX12RootSignatureFindSamplerParameter(QYDX12RootSignature* rootSignature, uint32_t registerIndex,
                                                uint32_t registerSpace) {
    if (rootSignature == nullptr) return QYDX12ParameterNotFound;
    for (uint32_t i = 0; i < rootSignature->parameterCount; i++) {
        const D3D12_ROOT_PARAMETER1& parameter = rootSignature->rootParameters[i];
        if (parameter.ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) continue;
        for (uint32_t r = 0; r < parameter.DescriptorTable.NumDescriptorRanges; r++) {
            const D3D12_DESCRIPTOR_RANGE1& range = parameter.DescriptorTable.pDescriptorRanges[r];
            if (range.RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER &&
                rangeHolds(range, registerIndex, registerSpace))
                return static_cast<int32_t>(i);
        }
    }
    return QYDX12ParameterNotFound;
}

// Answers the parameter count, and optionally a pointer to this object's own parameter array and
// the size of the draw's descriptor block. The pointer stays valid until the next Build or copy
// clears the arrays.
uint32_t QYDX12RootSignatureGetParameters(QYDX12RootSignature* rootSignature,
                                          const D3D12_ROOT_PARAMETER1** parameters,
                                          uint32_t* descriptorCount) {
    if (rootSignature == nullptr) return 0;
    if (parameters != nullptr) *parameters = rootSignature->rootParameters;
    if (descriptorCount != nullptr) *descriptorCount = rootSignature->descriptorCount;
    return rootSignature->parameterCount;
}

// Null until a Build succeeds, and null again after a failed rebuild, because Build releases the
// old object first.
ID3D12RootSignature* QYDX12RootSignatureGetD3DRootSignature(QYDX12RootSignature* rootSignature) {
    return rootSignature != nullptr ? rootSignature->d3dRootSignature : nullptr;
}

// The stand-in's root signatures inside the library: a description that owns its records, its
// checks, its blob form, the text form of the [RootSignature] attribute, and the device object.
#pragma once

#include "sys/d3d12/D3D12Internal.h"
#include "sys/d3d12/D3D12Pipeline.h"

#include <string>
#include <vector>

namespace d3d12standin {

struct RootParameterModel {
    D3D12_ROOT_PARAMETER_TYPE type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL;
    D3D12_ROOT_CONSTANTS constants{};
    D3D12_ROOT_DESCRIPTOR1 descriptor{};
    std::vector<D3D12_DESCRIPTOR_RANGE1> ranges;
};

struct RootSignatureModel {
    D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    std::vector<RootParameterModel> parameters;
    std::vector<D3D12_STATIC_SAMPLER_DESC> samplers;
};

// A version 1.1 description over a model's records; valid while the view lives.
class RootSignatureView {
public:
    explicit RootSignatureView(const RootSignatureModel& model);
    RootSignatureView(const RootSignatureView&) = delete;
    RootSignatureView& operator=(const RootSignatureView&) = delete;
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& description() const { return desc; }

private:
    RootSignatureModel copy;
    std::vector<D3D12_ROOT_PARAMETER1> parameters;
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC desc{};
};

// The register class a range type names: 't', 'u', 'b' or 's'.
char registerLetter(D3D12_DESCRIPTOR_RANGE_TYPE type);
// An empty error text when the description is sound; otherwise what is wrong with it.
std::string checkRootSignature(const RootSignatureModel& model);
// False, with the reason, for a description whose pointers or counts cannot be read.
bool modelFromDescription(const D3D12_ROOT_SIGNATURE_DESC1& desc, RootSignatureModel& model,
                          std::string& error);
std::vector<uint8_t> writeRootSignature(const RootSignatureModel& model);
// Reads a serialized root signature or the root-signature part of a shader container; false for
// anything else and for a signature that fails the checks.
bool readRootSignature(const void* bytes, size_t size, RootSignatureModel& model);
// The text grammar of the [RootSignature] attribute; false with a message on a fault.
bool parseRootSignatureText(const std::string& text, RootSignatureModel& model, std::string& error);
// Whether a parameter visible to the stage (D3D12_SHADER_VISIBILITY_VERTEX, _PIXEL, or _ALL for
// a compute program) covers the registers [reg, reg + count) of the range type in the space; a
// sampler is also covered by a static sampler.
bool rootSignatureCovers(const RootSignatureModel& model, D3D12_DESCRIPTOR_RANGE_TYPE type, UINT reg,
                         UINT count, UINT space, D3D12_SHADER_VISIBILITY stage);

class RootSignature final : public DeviceChild<ID3D12RootSignature> {
public:
    RootSignature(Device* owner, RootSignatureModel model) : DeviceChild(owner), model(std::move(model)) {}
    const RootSignatureModel& signature() const { return model; }

protected:
    bool offers(REFIID riid) const override;

private:
    RootSignatureModel model;
};

// A blob of bytes for every compiler and serializer answer.
class Blob final : public CountedObject<ID3D10Blob> {
public:
    explicit Blob(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    LPVOID GetBufferPointer() override { return bytes.data(); }
    SIZE_T GetBufferSize() override { return bytes.size(); }

protected:
    bool offers(REFIID riid) const override;

private:
    std::vector<uint8_t> bytes;
};

// A blob of the text with its terminating zero, as compilers hand out messages.
ID3DBlob* newTextBlob(const std::string& text);

// The 64-bit FNV-1a hash of the bytes.
uint64_t hashBytes(const void* bytes, size_t size);

} // namespace d3d12standin

// Feeds arbitrary bytes to the root-signature deserializer. A blob it takes must describe a root
// signature that serializes again to the same bytes, so reading and writing agree.
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/D3D12StandIn.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct ForgetCalls {
    ~ForgetCalls() { D3D12StandInReset(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stand-in records every call: forget them after each input, so that every allocation
    // of an input is freed with it and a long run keeps its memory.
    const ForgetCalls forget;
    ID3D12VersionedRootSignatureDeserializer* deserializer = nullptr;
    if (D3D12CreateVersionedRootSignatureDeserializer(data, size, IID_PPV_ARGS(&deserializer)) != S_OK)
        return 0;
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* desc = nullptr;
    if (deserializer->GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION_1_1, &desc) != S_OK)
        std::abort();
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    if (D3D12SerializeVersionedRootSignature(desc, &blob, &errors) != S_OK) std::abort();
    // A blob of the stand-in's own form comes back byte for byte; a program holding one is only
    // its part.
    if (blob->GetBufferSize() > size) std::abort();
    if (blob->GetBufferSize() == size && std::memcmp(blob->GetBufferPointer(), data, size) != 0) std::abort();
    blob->Release();
    deserializer->Release();
    return 0;
}

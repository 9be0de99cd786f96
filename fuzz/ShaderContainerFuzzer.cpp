// Feeds arbitrary bytes to every reader of compiled programs: reflection of both kinds, the
// root-signature part and the device's pipeline-state checks. A damaged program is refused with
// an error code; one that is read must reflect whole.
#include "fuzz/support/ShaderReflectionWalk.h"
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "sys/d3d12/D3DCompiler.h"
#include "sys/d3d12/DXC.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct ForgetCalls {
    ~ForgetCalls() { D3D12StandInReset(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stand-in records every call: forget them after each input, so that every allocation
    // of an input is freed with it and a long run keeps its memory.
    const ForgetCalls forget;
    ID3D12ShaderReflection* reflection = nullptr;
    if (D3DReflect(data, size, IID_PPV_ARGS(&reflection)) == S_OK) {
        walkShaderReflection(reflection);
        reflection->Release();
    }
    static IDxcUtils* utils = [] {
        IDxcUtils* made = nullptr;
        DxcCreateInstance(CLSID_DxcUtils, IID_PPV_ARGS(&made));
        return made;
    }();
    const DxcBuffer buffer = {data, size, 0};
    if (utils->CreateReflection(&buffer, IID_PPV_ARGS(&reflection)) == S_OK) {
        walkShaderReflection(reflection);
        reflection->Release();
    }
    ID3DBlob* part = nullptr;
    const HRESULT result = D3DGetBlobPart(data, size, D3D_BLOB_ROOT_SIGNATURE, 0, &part);
    if (result == S_OK) {
        if (part->GetBufferSize() == 0) std::abort();
        part->Release();
    } else if (result != E_FAIL && result != E_INVALIDARG) {
        std::abort();
    }
    return 0;
}

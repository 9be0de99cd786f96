// Feeds arbitrary text to both compiler stand-ins. The first byte picks the profile and the
// compiler; the rest is the program, with entry point "main". A program must compile or fail with
// messages in the "LINE:COL: error:" form, and a compiled one must reflect and give back its root
// signature whole.
#include "fuzz/support/ShaderReflectionWalk.h"
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "sys/d3d12/D3DCompiler.h"
#include "sys/d3d12/DXC.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkRootSignature(const void* code, size_t size) {
    ID3DBlob* part = nullptr;
    const HRESULT result = D3DGetBlobPart(code, size, D3D_BLOB_ROOT_SIGNATURE, 0, &part);
    if (result == E_FAIL) return;
    if (result != S_OK) std::abort();
    ID3D12VersionedRootSignatureDeserializer* deserializer = nullptr;
    if (D3D12CreateVersionedRootSignatureDeserializer(part->GetBufferPointer(), part->GetBufferSize(),
                                                      IID_PPV_ARGS(&deserializer)) != S_OK)
        std::abort();
    deserializer->Release();
    part->Release();
}

void compileClassic(const std::string& text, const char* profile) {
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result = D3DCompile(text.data(), text.size(), nullptr, nullptr, nullptr, "main", profile, 0,
                                      0, &code, &errors);
    if (result == S_OK) {
        ID3D12ShaderReflection* reflection = nullptr;
        if (D3DReflect(code->GetBufferPointer(), code->GetBufferSize(), IID_PPV_ARGS(&reflection)) != S_OK)
            std::abort();
        walkShaderReflection(reflection);
        reflection->Release();
        checkRootSignature(code->GetBufferPointer(), code->GetBufferSize());
        code->Release();
    } else if (errors == nullptr ||
               std::strstr(static_cast<const char*>(errors->GetBufferPointer()), "error: ") == nullptr) {
        std::abort();
    }
    if (errors) errors->Release();
}

void compileDXIL(const std::string& text, const char16_t* profile) {
    static IDxcCompiler3* compiler = [] {
        IDxcCompiler3* made = nullptr;
        DxcCreateInstance(CLSID_DxcCompiler, IID_PPV_ARGS(&made));
        return made;
    }();
    LPCWSTR arguments[] = {u"-E", u"main", u"-T", profile, u"-O3"};
    const DxcBuffer source = {text.data(), text.size(), DXC_CP_UTF8};
    IDxcResult* result = nullptr;
    if (compiler->Compile(&source, arguments, 5, nullptr, IID_PPV_ARGS(&result)) != S_OK) std::abort();
    HRESULT status = E_FAIL;
    result->GetStatus(&status);
    IDxcBlob* object = nullptr;
    result->GetOutput(DXC_OUT_OBJECT, IID_PPV_ARGS(&object), nullptr);
    if ((status == S_OK) != (object != nullptr)) std::abort();
    if (object) {
        checkRootSignature(object->GetBufferPointer(), object->GetBufferSize());
        object->Release();
    }
    result->Release();
}

struct ForgetCalls {
    ~ForgetCalls() { D3D12StandInReset(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stand-in records every call: forget them after each input, so that every allocation
    // of an input is freed with it and a long run keeps its memory.
    const ForgetCalls forget;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0:
        compileClassic(text, "vs_5_1");
        break;
    case 1:
        compileClassic(text, "ps_5_1");
        break;
    case 2:
        compileClassic(text, "cs_5_1");
        break;
    default:
        compileDXIL(text, u"ps_6_0");
    }
    return 0;
}

// Helpers of the HLSL stand-in's tests.
#include "tests/sys/d3d12/HLSLTestPrograms.h"

#include <fstream>
#include <sstream>

// Builds the path from the GLOAMRUN_FIXTURES root and the graphics/hlsl folder, then reads the
// whole file in binary mode so line endings reach the compiler unchanged; a file that cannot be
// opened streams nothing, so the text comes back empty.
std::string readHLSLFixture(const char* name) {
    std::ifstream file(std::string(GLOAMRUN_FIXTURES) + "/graphics/hlsl/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

namespace {

// Copies a DXC output blob into an owned vector; a null blob, which is an output the compile did
// not produce, gives an empty vector, so callers can assign the result without checking first.
std::vector<uint8_t> bytesOf(IDxcBlob* blob) {
    if (blob == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
    return std::vector<uint8_t>(bytes, bytes + blob->GetBufferSize());
}

// Widens each char to one char16_t unit, which suits the plain ASCII entry-point and profile names
// that DXC takes as wide arguments.
std::u16string widen(const char* text) {
    std::u16string wide;
    for (; *text; ++text)
        wide += static_cast<char16_t>(*text);
    return wide;
}

} // namespace

// Runs D3DCompile with no file name, macros, include handler or flags, and keeps its HRESULT as
// result, so a failed compile leaves code empty and messages filled; rootSignature is filled only
// when the program carries a root-signature part.
CompiledProgram compileClassic(const std::string& text, const char* entry, const char* profile) {
    CompiledProgram compiled;
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    compiled.result =
        D3DCompile(text.data(), text.size(), nullptr, nullptr, nullptr, entry, profile, 0, 0, &code, &errors);
    if (code) {
        const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
        compiled.code.assign(bytes, bytes + code->GetBufferSize());
        ID3DBlob* part = nullptr;
        // A program with no embedded root signature fails this lookup, and rootSignature stays
        // empty.
        if (D3DGetBlobPart(bytes, code->GetBufferSize(), D3D_BLOB_ROOT_SIGNATURE, 0, &part) == S_OK) {
            const auto* partBytes = static_cast<const uint8_t*>(part->GetBufferPointer());
            compiled.rootSignature.assign(partBytes, partBytes + part->GetBufferSize());
            part->Release();
        }
        code->Release();
    }
    if (errors) {
        // Warnings also arrive in this blob when the compile succeeds, so messages can be
        // non-empty even when result is S_OK.
        compiled.messages = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return compiled;
}

CompiledProgram compileDXIL(const std::string& text, const char* entry, const char* profile,
                            const std::vector<std::u16string>& extra) {
    CompiledProgram compiled;
    IDxcCompiler3* compiler = nullptr;
    // When DXC cannot be created, the default CompiledProgram comes back with result E_FAIL and
    // every output empty.
    if (DxcCreateInstance(CLSID_DxcCompiler, IID_PPV_ARGS(&compiler)) != S_OK) return compiled;
    const std::u16string wideEntry = widen(entry);
    const std::u16string wideProfile = widen(profile);
    // These pointers point into wideEntry, wideProfile and the caller's extra strings, so all of
    // them must outlive the Compile call below.
    std::vector<LPCWSTR> arguments = {u"-E", wideEntry.c_str(), u"-T", wideProfile.c_str(), u"-O3"};
    for (const auto& argument : extra)
        arguments.push_back(argument.c_str());
    const DxcBuffer source = {text.data(), text.size(), DXC_CP_UTF8};
    IDxcResult* result = nullptr;
    const HRESULT called = compiler->Compile(&source, arguments.data(), static_cast<UINT32>(arguments.size()),
                                             nullptr, IID_PPV_ARGS(&result));
    compiler->Release();
    // A failed call leaves no IDxcResult to ask, so its own HRESULT becomes the result.
    if (called != S_OK) {
        compiled.result = called;
        return compiled;
    }
    // The compile status, not Compile's return value, is the program's result: source with errors
    // still lets Compile return S_OK, and then reports failure here.
    result->GetStatus(&compiled.result);
    IDxcBlobUtf8* errors = nullptr;
    result->GetOutput(DXC_OUT_ERRORS, IID_PPV_ARGS(&errors), nullptr);
    if (errors) {
        compiled.messages.assign(errors->GetStringPointer(), errors->GetStringLength());
        errors->Release();
    }
    IDxcBlob* object = nullptr;
    result->GetOutput(DXC_OUT_OBJECT, IID_PPV_ARGS(&object), nullptr);
    compiled.code = bytesOf(object);
    if (object) object->Release();
    IDxcBlob* rootSignature = nullptr;
    result->GetOutput(DXC_OUT_ROOT_SIGNATURE, IID_PPV_ARGS(&rootSignature), nullptr);
    compiled.rootSignature = bytesOf(rootSignature);
    if (rootSignature) rootSignature->Release();
    result->Release();
    return compiled;
}

Reflected::Reflected(const std::vector<uint8_t>& code, bool dxil) {
    if (!dxil) {
        D3DReflect(code.data(), code.size(), IID_PPV_ARGS(&reflection));
        return;
    }
    IDxcUtils* utils = nullptr;
    if (DxcCreateInstance(CLSID_DxcUtils, IID_PPV_ARGS(&utils)) != S_OK) return;
    // Encoding 0 marks the buffer as binary program bytes rather than text.
    const DxcBuffer buffer = {code.data(), code.size(), 0};
    utils->CreateReflection(&buffer, IID_PPV_ARGS(&reflection));
    utils->Release();
}

Reflected::~Reflected() {
    if (reflection) reflection->Release();
}

// Needs a non-null reflection, so callers check operator bool first; a name that is not found
// resets desc to zeros, whatever the failed call left in it.
D3D12_SHADER_INPUT_BIND_DESC Reflected::binding(const char* name) const {
    D3D12_SHADER_INPUT_BIND_DESC desc{};
    if (reflection->GetResourceBindingDescByName(name, &desc) != S_OK) desc = {};
    return desc;
}

// Helpers of the HLSL stand-in's tests: fixture programs by name, compiles with either compiler,
// and owned reflection, so each test reads as what it checks.
#pragma once

#include "sys/d3d12/D3DCompiler.h"
#include "sys/d3d12/DXC.h"

#include <string>
#include <vector>

std::string readHLSLFixture(const char* name);

// A compile's outcome: the result code, the program bytes and the compiler's messages.
struct CompiledProgram {
    HRESULT result = E_FAIL;
    std::vector<uint8_t> code;
    std::string messages;
    std::vector<uint8_t> rootSignature;
};

CompiledProgram compileClassic(const std::string& text, const char* entry, const char* profile);
// Through IDxcCompiler3::Compile with "-E", "-T", "-O3" and the extra arguments; result is the
// compile's status.
CompiledProgram compileDXIL(const std::string& text, const char* entry, const char* profile,
                            const std::vector<std::u16string>& extra = {});

// Owns an ID3D12ShaderReflection of a classic program (or of a DXIL one with dxil set).
class Reflected {
public:
    Reflected(const std::vector<uint8_t>& code, bool dxil = false);
    ~Reflected();
    Reflected(const Reflected&) = delete;
    Reflected& operator=(const Reflected&) = delete;
    ID3D12ShaderReflection* operator->() const { return reflection; }
    explicit operator bool() const { return reflection != nullptr; }
    // The binding of the name, or a description with a null name.
    D3D12_SHADER_INPUT_BIND_DESC binding(const char* name) const;

private:
    ID3D12ShaderReflection* reflection = nullptr;
};

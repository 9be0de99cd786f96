// The declaration reader behind both compiler stand-ins: it preprocesses HLSL text (#define,
// #ifdef, #pragma), reads its structures, constant buffers, resources, functions and attributes
// with function bodies skipped by balanced braces, and builds the program for one entry point.
#pragma once

#include "sys/d3d12/ShaderContainer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace d3d12standin {

struct HLSLCompileResult {
    bool succeeded = false;
    // Warnings and errors, one per line: "LINE:COL: warning: ..." and "LINE:COL: error: ...".
    std::string messages;
    std::vector<uint8_t> container;
    std::vector<uint8_t> rootSignature;
};

// Reads the text for the entry point and profile ("vs_5_1", "ps_6_0", "cs_5_1", ...). The classic
// kind takes shader models 4 and 5, the DXIL kind 6.
HLSLCompileResult compileHLSL(const char* text, size_t size, const std::string& entry,
                              const std::string& profile, ContainerKind kind);

} // namespace d3d12standin

// The first stage of the HLSL declaration reader: the preprocessed tokens of a program text, and
// the fault that every stage of the reader throws inside this library (compileHLSL, in
// HLSLDeclarations.cpp, turns it into the "LINE:COL: error: ..." message).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace d3d12standin {

struct HLSLReadFault {
    int line;
    int column;
    std::string text;
};

[[noreturn]] void hlslFault(int line, int column, const std::string& text);

// Message texts quote the program's own bytes; control bytes would cut or split the lines that
// callers print, so they show as '?'.
std::string printableMessage(std::string text);

struct HLSLToken {
    enum Kind { end, identifier, number, string, punctuation } kind = end;
    std::string text;
    int line = 0;
    int column = 0;
};

// The tokens of the text after its directives and macros; throws HLSLReadFault. Warnings
// ("LINE:COL: warning: ...") and the #pragma pack_matrix choice are set as they are met, so that
// they survive a later fault.
std::vector<HLSLToken> preprocessHLSL(const char* text, size_t size, std::vector<std::string>& warnings,
                                      bool& rowMajorByDefault);

} // namespace d3d12standin

// The HLSL declaration reader. The preprocessed tokens (HLSLPreprocessor.h) are read at the top
// level: structures, constant buffers, resources, global constants and functions, whose
// bodies are only scanned for the names they use. The entry point's closure of used names decides
// which declarations the program binds, as a compiler strips what the code never names. Every
// fault ends the read with "LINE:COL: error: ...".
#include "sys/d3d12/HLSLDeclarations.h"

#include "sys/d3d12/HLSLPreprocessor.h"
#include "sys/d3d12/RootSignature.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace d3d12standin {

namespace {

using Token = HLSLToken;
using ReadFault = HLSLReadFault;

// Every parse and build fault passes through here with a token's line and column. compileHLSL
// catches the resulting HLSLReadFault, so a fault anywhere abandons the whole compile.
[[noreturn]] void fault(int line, int column, const std::string& text) {
    hlslFault(line, column, text);
}

// The largest constant buffer in bytes, which is 4096 registers of 16 bytes. Packer::pack faults
// as soon as a member's end passes it.
constexpr UINT maximumConstantBufferBytes = 65536;

// What a declared type is.
struct TypeRef {
    // Which fields apply depends on kind: scalar, rows, columns, vector and matrix for numeric
    // types; structIndex for structures; dimension, returnType and returnComponents for textures;
    // comparison for samplers.
    enum Kind { numeric, structure, texture, rwTexture, sampler, voidType } kind = voidType;
    D3D_SHADER_VARIABLE_TYPE scalar = D3D_SVT_FLOAT;
    UINT rows = 1;
    UINT columns = 1;
    bool vector = false;
    bool matrix = false;
    // An index into Parser::structs, set only for structure types. A structure can only name one
    // defined before it, so the index always points to an earlier definition.
    int structIndex = -1;
    D3D_SRV_DIMENSION dimension = D3D_SRV_DIMENSION_UNKNOWN;
    D3D_RESOURCE_RETURN_TYPE returnType = D3D_RETURN_TYPE_FLOAT;
    // The number of components in the texture element, 4 when no template argument is given.
    // bindResources turns it into the component flags.
    UINT returnComponents = 4;
    bool comparison = false;
    std::string name;
};

struct Declarator {
    std::string name;
    TypeRef type;
    // 0 when the name has no [N]; otherwise a value from 1 to 65536.
    UINT arrayCount = 0;
    bool rowMajor = false;
    bool hasSemantic = false;
    std::string semantic;
    bool hasRegister = false;
    // The lowercase b, t, s or u from register(...). It is checked against the resource's class
    // when the resource is bound.
    char registerClass = 0;
    UINT registerIndex = 0;
    UINT space = 0;
    // A parameter with neither in nor out is an input only; inout sets both.
    bool isIn = true;
    bool isOut = false;
    // Uniform entry parameters are left out of the signatures.
    bool uniform = false;
    int line = 0;
    int column = 0;
};

struct StructDef {
    std::string name;
    std::vector<Declarator> members;
    // 1 for a structure of plain members, one more for each level of structures inside.
    unsigned depth = 1;
};

struct BufferDef {
    std::string name;
    // Carries the buffer's name and optional register, so the buffer can be placed like any other
    // binding.
    Declarator binding;
    std::vector<Declarator> members;
};

struct FunctionDef {
    std::string name;
    Declarator result;
    std::vector<Declarator> parameters;
    // Every identifier inside the body, in no order. ProgramBuilder follows these to decide what
    // the entry point uses.
    std::set<std::string> names;
    // False for a prototype ending in ';'. Only a function with a body can be the entry point or a
    // callee that gets followed.
    bool hasBody = false;
    bool hasRootSignature = false;
    std::string rootSignature;
    int rootSignatureLine = 0;
    int rootSignatureColumn = 0;
    bool hasThreads = false;
    // The group size from numthreads, 1 by 1 by 1 until the attribute is read.
    UINT threads[3] = {1, 1, 1};
    int line = 0;
    int column = 0;
};

struct Attribute {
    std::string name;
    // The tokens between the outer parentheses, without those two; nested parentheses stay in.
    std::vector<Token> arguments;
    int line = 0;
    int column = 0;
};

// A linear search over the scalar words. half and the minimum-precision words count as their
// full-precision kinds.
bool scalarNamed(const std::string& base, D3D_SHADER_VARIABLE_TYPE& type) {
    static const std::vector<std::pair<const char*, D3D_SHADER_VARIABLE_TYPE>> names = {
        {"bool", D3D_SVT_BOOL},     {"int", D3D_SVT_INT},          {"uint", D3D_SVT_UINT},
        {"dword", D3D_SVT_UINT},    {"half", D3D_SVT_FLOAT},       {"float", D3D_SVT_FLOAT},
        {"double", D3D_SVT_DOUBLE}, {"min16float", D3D_SVT_FLOAT}, {"min10float", D3D_SVT_FLOAT},
        {"min16int", D3D_SVT_INT},  {"min12int", D3D_SVT_INT},     {"min16uint", D3D_SVT_UINT}};
    for (const auto& entry : names) {
        if (base == entry.first) {
            type = entry.second;
            return true;
        }
    }
    return false;
}

// "float", "float3", "float4x4" and the other scalar bases.
bool numericNamed(const std::string& name, TypeRef& type) {
    // Trailing digits and x are stripped to find the base, so float4x4 splits into float and 4x4,
    // and float3 into float and 3.
    size_t end = name.size();
    while (end > 0 && (std::isdigit(static_cast<unsigned char>(name[end - 1])) || name[end - 1] == 'x'))
        --end;
    // Bases ending in digits ("min16float" does not, "min16int" does not) stay whole.
    D3D_SHADER_VARIABLE_TYPE scalar;
    std::string base = name.substr(0, end);
    std::string suffix = name.substr(end);
    // When the stripped base is not a scalar, the whole name is tried as one, with no suffix.
    if (!scalarNamed(base, scalar)) {
        if (!scalarNamed(name, scalar)) return false;
        base = name;
        suffix.clear();
    }
    type = TypeRef{};
    type.kind = TypeRef::numeric;
    type.scalar = scalar;
    type.name = name;
    if (suffix.empty()) return true;
    const auto digit = [](char c) { return c >= '1' && c <= '4'; };
    // A suffix is either one size from 1 to 4, making a vector with that many columns, or NxM,
    // making a matrix of N rows and M columns. Names such as float5 or float12 are not numeric.
    if (suffix.size() == 1 && digit(suffix[0])) {
        type.vector = true;
        type.columns = static_cast<UINT>(suffix[0] - '0');
        return true;
    }
    if (suffix.size() == 3 && digit(suffix[0]) && suffix[1] == 'x' && digit(suffix[2])) {
        type.matrix = true;
        type.rows = static_cast<UINT>(suffix[0] - '0');
        type.columns = static_cast<UINT>(suffix[2] - '0');
        return true;
    }
    return false;
}

// Rounds up to the next 16-byte register: 20 becomes 32, and 32 stays 32.
UINT alignTo16(UINT value) {
    return (value + 15u) & ~15u;
}

class Parser {
public:
    // endToken stands just after the last token, so a fault at the end points past it. A last
    // token '}' at 12:5 puts the end at 12:6; with no tokens the end is at 1:1.
    Parser(std::vector<Token> tokens, bool rowMajorByDefault)
        : tokens(std::move(tokens)), rowMajorByDefault(rowMajorByDefault) {
        endToken.kind = Token::end;
        if (!this->tokens.empty()) {
            endToken.line = this->tokens.back().line;
            endToken.column = this->tokens.back().column + static_cast<int>(this->tokens.back().text.size());
        } else {
            endToken.line = 1;
            endToken.column = 1;
        }
    }

    // Reads top-level items until the tokens run out. Attribute groups in [ ] gather without being
    // cleared, so several groups apply together to the next declaration. Any other item, including
    // a stray ';', clears them.
    void parse() {
        std::vector<Attribute> attributes;
        while (peek().kind != Token::end) {
            const Token& token = peek();
            if (isPunct(";")) {
                next();
            } else if (isPunct("[")) {
                readAttributes(attributes);
                continue;
            } else if (token.kind == Token::identifier && token.text == "struct") {
                readStruct();
            } else if (token.kind == Token::identifier &&
                       (token.text == "cbuffer" || token.text == "tbuffer")) {
                readBuffer();
            } else if (token.kind == Token::identifier && token.text == "typedef") {
                fault(token.line, token.column, "typedef is not supported by this compiler");
            } else {
                readDeclaration(attributes);
            }
            attributes.clear();
        }
    }

    // Holds the declarations in source order; parse fills them and ProgramBuilder reads them
    // afterwards. globals holds numeric and structure variables, and resources holds textures and
    // samplers.
    std::vector<StructDef> structs;
    std::vector<BufferDef> buffers;
    std::vector<Declarator> resources;
    std::vector<Declarator> globals;
    std::vector<FunctionDef> functions;
    // ProgramBuilder also uses this to place the fault for a missing entry point.
    Token endToken;

private:
    // Looking past the last token gives endToken, so lookahead never reads outside the vector.
    const Token& peek(size_t ahead = 0) const {
        return position + ahead < tokens.size() ? tokens[position + ahead] : endToken;
    }
    // At the end the position stays put and endToken keeps coming back.
    const Token& next() {
        const Token& token = peek();
        if (position < tokens.size()) ++position;
        return token;
    }
    bool isPunct(const char* text, size_t ahead = 0) const {
        const Token& token = peek(ahead);
        return token.kind == Token::punctuation && token.text == text;
    }
    bool isWord(const char* text) const { return peek().kind == Token::identifier && peek().text == text; }
    [[noreturn]] void unexpected(const std::string& wanted) const {
        const Token& token = peek();
        if (token.kind == Token::end)
            fault(token.line, token.column, "expected " + wanted + " at the end of the text");
        fault(token.line, token.column, "expected " + wanted + " before '" + token.text + "'");
    }
    void expect(const char* punct) {
        if (!isPunct(punct)) unexpected(std::string("'") + punct + "'");
        next();
    }
    const Token& identifier(const char* what) {
        if (peek().kind != Token::identifier) unexpected(what);
        return next();
    }
    UINT unsignedNumber(const char* what) {
        const Token& token = peek();
        if (token.kind != Token::number) unexpected(what);
        char* end = nullptr;
        // Base 0 lets strtoull read hex and octal too, so 0x10 and 16u both give 16. 1.5 leaves .5
        // behind and is refused, as is any value above 32 bits.
        const unsigned long long value = std::strtoull(token.text.c_str(), &end, 0);
        std::string rest(end);
        if (!(rest.empty() || rest == "u" || rest == "U") || value > 0xffffffffull)
            fault(token.line, token.column, "'" + token.text + "' is not a whole number");
        next();
        return static_cast<UINT>(value);
    }

    void readAttributes(std::vector<Attribute>& attributes) {
        expect("[");
        const Token& name = identifier("an attribute name");
        Attribute attribute;
        attribute.name = name.text;
        attribute.line = name.line;
        attribute.column = name.column;
        if (isPunct("(")) {
            next();
            // depth counts nested parentheses, and the closing one at depth 0 ends the arguments
            // without being stored. [numthreads(8, 8, 1)] stores 8 , 8 , 1.
            int depth = 1;
            while (true) {
                const Token& token = peek();
                if (token.kind == Token::end) unexpected("')'");
                next();
                if (token.kind == Token::punctuation && token.text == "(") ++depth;
                if (token.kind == Token::punctuation && token.text == ")" && --depth == 0) break;
                attribute.arguments.push_back(token);
            }
        }
        expect("]");
        attributes.push_back(std::move(attribute));
    }

    // Words taken as modifiers. Those not matched in readModifiers, such as const or linear, are
    // consumed and otherwise ignored.
    bool isModifier(const std::string& word) const {
        static const std::set<std::string> modifiers = {
            "static",    "const",           "uniform",       "extern", "volatile", "precise", "inline",
            "row_major", "column_major",    "groupshared",   "in",     "out",      "inout",   "linear",
            "centroid",  "nointerpolation", "noperspective", "sample", "snorm",    "unorm",   "shared"};
        return modifiers.count(word) != 0;
    }

    struct Modifiers {
        bool isStatic = false;
        bool groupShared = false;
        bool rowMajor = false;
        bool columnMajor = false;
        bool in = false;
        bool out = false;
        bool uniform = false;
    };

    // Reads any run of modifier words in any order; repeating a word has no further effect.
    Modifiers readModifiers() {
        Modifiers modifiers;
        while (peek().kind == Token::identifier && isModifier(peek().text)) {
            const std::string& word = next().text;
            if (word == "static")
                modifiers.isStatic = true;
            else if (word == "groupshared")
                modifiers.groupShared = true;
            else if (word == "row_major")
                modifiers.rowMajor = true;
            else if (word == "column_major")
                modifiers.columnMajor = true;
            else if (word == "in")
                modifiers.in = true;
            else if (word == "out")
                modifiers.out = true;
            else if (word == "inout")
                modifiers.in = modifiers.out = true;
            else if (word == "uniform")
                modifiers.uniform = true;
        }
        return modifiers;
    }

    // The return type of a resource template: Texture2D<float4>, RWTexture2D<uint>.
    void readReturnType(TypeRef& type) {
        // Without a template argument the defaults stay: a float return type with 4 components.
        if (!isPunct("<")) return;
        next();
        const Token& name = identifier("a type");
        TypeRef element;
        if (!numericNamed(name.text, element) || element.matrix)
            fault(name.line, name.column, "'" + name.text + "' is no element type for a texture");
        // Signed and unsigned integer elements keep their kind, and every other scalar, bool and
        // double included, reads as float. Texture2D<uint2> gives UINT with 2 components.
        type.returnType = element.scalar == D3D_SVT_INT    ? D3D_RETURN_TYPE_SINT
                          : element.scalar == D3D_SVT_UINT ? D3D_RETURN_TYPE_UINT
                                                           : D3D_RETURN_TYPE_FLOAT;
        type.returnComponents = element.columns;
        expect(">");
    }

    // Tries void, numeric names, the structures read so far, textures, then samplers, so a
    // structure must be defined before it is named.
    TypeRef readType() {
        const Token& name = identifier("a type");
        TypeRef type;
        type.name = name.text;
        if (name.text == "void") return type;
        if (numericNamed(name.text, type)) return type;
        for (size_t index = 0; index < structs.size(); ++index) {
            if (structs[index].name == name.text) {
                type.kind = TypeRef::structure;
                type.structIndex = static_cast<int>(index);
                return type;
            }
        }
        static const std::vector<std::pair<const char*, D3D_SRV_DIMENSION>> textures = {
            {"Texture1D", D3D_SRV_DIMENSION_TEXTURE1D},
            {"Texture1DArray", D3D_SRV_DIMENSION_TEXTURE1DARRAY},
            {"Texture2D", D3D_SRV_DIMENSION_TEXTURE2D},
            {"Texture2DArray", D3D_SRV_DIMENSION_TEXTURE2DARRAY},
            {"Texture2DMS", D3D_SRV_DIMENSION_TEXTURE2DMS},
            {"Texture3D", D3D_SRV_DIMENSION_TEXTURE3D},
            {"TextureCube", D3D_SRV_DIMENSION_TEXTURECUBE}};
        for (const auto& entry : textures) {
            if (name.text == entry.first) {
                type.kind = TypeRef::texture;
                type.dimension = entry.second;
                readReturnType(type);
                return type;
            }
            // RW forms exist for every texture dimension except cubes and multisampled 2D.
            if (name.text == std::string("RW") + entry.first &&
                entry.second != D3D_SRV_DIMENSION_TEXTURECUBE &&
                entry.second != D3D_SRV_DIMENSION_TEXTURE2DMS) {
                type.kind = TypeRef::rwTexture;
                type.dimension = entry.second;
                readReturnType(type);
                return type;
            }
        }
        if (name.text == "SamplerState" || name.text == "sampler") {
            type.kind = TypeRef::sampler;
            return type;
        }
        if (name.text == "SamplerComparisonState") {
            type.kind = TypeRef::sampler;
            type.comparison = true;
            return type;
        }
        fault(name.line, name.column, "unknown type '" + name.text + "'");
    }

    // register(b0), register(t1, space2).
    void readRegister(Declarator& declarator) {
        // Entered with the register word still current; it is skipped here.
        next();
        expect("(");
        const Token& reg = identifier("a register");
        // The class letter is case-insensitive and must be followed by 1 to 9 digits, so the index
        // always fits in 32 bits. T3 reads as class t, index 3.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(reg.text[0])));
        if (std::string("btsu").find(letter) == std::string::npos || reg.text.size() < 2 ||
            !std::all_of(reg.text.begin() + 1, reg.text.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            reg.text.size() > 10)
            fault(reg.line, reg.column, "'" + reg.text + "' is no register");
        declarator.hasRegister = true;
        declarator.registerClass = letter;
        declarator.registerIndex = static_cast<UINT>(std::strtoul(reg.text.c_str() + 1, nullptr, 10));
        if (isPunct(",")) {
            next();
            const Token& space = identifier("a register space");
            // A space is the word space followed by 1 to 9 digits, so space2 gives 2. Without one
            // the space stays 0.
            if (space.text.rfind("space", 0) != 0 || space.text.size() < 6 || space.text.size() > 14 ||
                !std::all_of(space.text.begin() + 5, space.text.end(),
                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                fault(space.line, space.column, "'" + space.text + "' is no register space");
            declarator.space = static_cast<UINT>(std::strtoul(space.text.c_str() + 5, nullptr, 10));
        }
        expect(")");
    }

    // Name, array size, semantic or register, and a skipped initialiser.
    Declarator readDeclarator(const TypeRef& type, const Modifiers& modifiers) {
        Declarator declarator;
        const Token& name = identifier("a name");
        declarator.name = name.text;
        declarator.line = name.line;
        declarator.column = name.column;
        declarator.type = type;
        // Row-major when asked for, or when the preprocessor chose row-major by default and
        // column_major is not given.
        declarator.rowMajor = modifiers.rowMajor || (rowMajorByDefault && !modifiers.columnMajor);
        // out alone makes an output only; in, inout or neither make an input.
        declarator.isIn = modifiers.in || !modifiers.out;
        declarator.isOut = modifiers.out;
        declarator.uniform = modifiers.uniform;
        if (isPunct("[")) {
            next();
            const Token& size = peek();
            // The size token is kept before it is consumed, so the range fault points at it. 0 and
            // anything above 65536 are refused.
            declarator.arrayCount = unsignedNumber("an array size");
            if (declarator.arrayCount == 0 || declarator.arrayCount > 65536)
                fault(size.line, size.column, "array size out of range");
            expect("]");
            if (isPunct("[")) fault(peek().line, peek().column, "arrays of arrays are not supported");
        }
        // Several annotations may follow, as in : TEXCOORD0 : register(t0).
        while (isPunct(":")) {
            next();
            const Token& word = identifier("a semantic or register");
            if (word.text == "register") {
                // Steps back onto the register word, which readRegister skips itself.
                --position;
                readRegister(declarator);
            } else if (word.text == "packoffset") {
                fault(word.line, word.column, "packoffset is not supported by this compiler");
            } else {
                declarator.hasSemantic = true;
                declarator.semantic = word.text;
            }
        }
        if (isPunct("=")) skipInitializer();
        return declarator;
    }

    // Consumes the '=' and everything up to a ';' or ',' at bracket depth 0, which is left for the
    // caller. In = {1, 2}, b; the comma inside the braces is skipped and reading stops before b. A
    // closer with no opener is refused.
    void skipInitializer() {
        next();
        int depth = 0;
        while (true) {
            const Token& token = peek();
            if (token.kind == Token::end) unexpected("';'");
            if (token.kind == Token::punctuation) {
                if (token.text == "{" || token.text == "(") ++depth;
                if (token.text == "}" || token.text == ")") --depth;
                if (depth == 0 && (token.text == ";" || token.text == ",")) return;
                if (depth < 0) unexpected("';'");
            }
            next();
        }
    }

    // Structures may only nest so deep, so that layouts and containers stay shallow.
    void checkStructNesting(const TypeRef& type, int line, int column) const {
        // A structure member of depth d makes its container d + 1 deep, and that may not exceed
        // maximumTypeDepth.
        if (type.kind == TypeRef::structure &&
            structs[static_cast<size_t>(type.structIndex)].depth + 1 > maximumTypeDepth)
            fault(line, column, "structures nest too deeply");
    }

    // Reads a braced list of member declarations, each of which may name several members separated
    // by commas. A name repeated within the same list is refused. Both callers pass false, so only
    // numeric and structure members are allowed.
    std::vector<Declarator> readMembers(bool allowResources) {
        expect("{");
        std::vector<Declarator> members;
        while (!isPunct("}")) {
            if (peek().kind == Token::end) unexpected("'}'");
            const Modifiers modifiers = readModifiers();
            const Token& start = peek();
            const TypeRef type = readType();
            if (type.kind == TypeRef::voidType) fault(start.line, start.column, "a member cannot be void");
            if (!allowResources && type.kind != TypeRef::numeric && type.kind != TypeRef::structure)
                fault(start.line, start.column, "resources cannot be members here");
            checkStructNesting(type, start.line, start.column);
            while (true) {
                members.push_back(readDeclarator(type, modifiers));
                for (size_t index = 0; index + 1 < members.size(); ++index) {
                    if (members[index].name == members.back().name)
                        fault(members.back().line, members.back().column,
                              "redefinition of '" + members.back().name + "'");
                }
                if (!isPunct(",")) break;
                next();
            }
            expect(";");
        }
        expect("}");
        return members;
    }

    // The definition is pushed only after its members are read, so a structure cannot contain
    // itself.
    void readStruct() {
        next();
        const Token& name = identifier("a structure name");
        for (const auto& existing : structs) {
            if (existing.name == name.text)
                fault(name.line, name.column, "redefinition of '" + name.text + "'");
        }
        StructDef definition;
        definition.name = name.text;
        definition.members = readMembers(false);
        // depth is one more than the deepest structure member, so a structure holding one of depth
        // 1 has depth 2.
        for (const Declarator& member : definition.members) {
            if (member.type.kind == TypeRef::structure)
                definition.depth = std::max(definition.depth,
                                            structs[static_cast<size_t>(member.type.structIndex)].depth + 1);
        }
        structs.push_back(std::move(definition));
        if (!isPunct(";")) unexpected("';' after the structure");
        next();
    }

    // A cbuffer needs no ';' after its closing brace; parse skips one if it is there.
    void readBuffer() {
        const Token& keyword = next();
        if (keyword.text == "tbuffer")
            fault(keyword.line, keyword.column, "tbuffer is not supported by this compiler");
        const Token& name = identifier("a constant buffer name");
        BufferDef buffer;
        buffer.name = name.text;
        buffer.binding.name = name.text;
        buffer.binding.line = name.line;
        buffer.binding.column = name.column;
        if (isPunct(":")) {
            next();
            if (!isWord("register")) unexpected("register");
            readRegister(buffer.binding);
        }
        for (const auto& existing : buffers) {
            if (existing.name == name.text)
                fault(name.line, name.column, "redefinition of '" + name.text + "'");
        }
        buffer.members = readMembers(false);
        for (const Declarator& member : buffer.members) {
            if (member.hasRegister || member.hasSemantic)
                fault(member.line, member.column, "a constant buffer member takes no semantic or register");
        }
        buffers.push_back(std::move(buffer));
    }

    // A function or global declaration at the top level.
    void readDeclaration(const std::vector<Attribute>& attributes) {
        const Modifiers modifiers = readModifiers();
        const Token& start = peek();
        const TypeRef type = readType();
        checkStructNesting(type, start.line, start.column);
        // An identifier followed by '(' after the type makes a function; anything else is one or
        // more variables.
        if (peek().kind == Token::identifier && isPunct("(", 1)) {
            readFunction(type, modifiers, attributes);
            return;
        }
        if (type.kind == TypeRef::voidType) fault(start.line, start.column, "a variable cannot be void");
        while (true) {
            Declarator declarator = readDeclarator(type, modifiers);
            // static and groupshared variables are never bound. Numeric and structure globals go
            // to the implicit $Globals buffer, and all other types become resources.
            if (!modifiers.isStatic && !modifiers.groupShared) {
                if (type.kind == TypeRef::numeric || type.kind == TypeRef::structure)
                    globals.push_back(std::move(declarator));
                else
                    resources.push_back(std::move(declarator));
            }
            if (!isPunct(",")) break;
            next();
        }
        expect(";");
    }

    void readFunction(const TypeRef& type, const Modifiers& modifiers,
                      const std::vector<Attribute>& attributes) {
        FunctionDef function;
        const Token& name = next();
        function.name = name.text;
        function.line = name.line;
        function.column = name.column;
        function.result.type = type;
        function.result.name = name.text;
        function.result.line = name.line;
        function.result.column = name.column;
        function.result.rowMajor = modifiers.rowMajor || (rowMajorByDefault && !modifiers.columnMajor);
        expect("(");
        // (void) reads as an empty parameter list.
        if (isWord("void") && isPunct(")", 1)) next();
        while (!isPunct(")")) {
            const Modifiers parameterModifiers = readModifiers();
            const TypeRef parameterType = readType();
            function.parameters.push_back(readDeclarator(parameterType, parameterModifiers));
            if (isPunct(",")) {
                next();
                continue;
            }
            if (!isPunct(")")) unexpected("',' or ')'");
        }
        next();
        if (isPunct(":")) {
            next();
            function.result.hasSemantic = true;
            function.result.semantic = identifier("a semantic").text;
        }
        // Attributes are applied to prototypes as well as to definitions.
        for (const Attribute& attribute : attributes)
            applyAttribute(function, attribute);
        if (isPunct(";")) {
            next();
            functions.push_back(std::move(function));
            return;
        }
        if (!isPunct("{")) unexpected("'{' or ';'");
        const Token& open = next();
        function.hasBody = true;
        // Only braces are counted. Every identifier met, keywords and type names included, goes
        // into names.
        int depth = 1;
        while (depth > 0) {
            const Token& token = peek();
            // A body left open reports the position of its opening brace.
            if (token.kind == Token::end) fault(open.line, open.column, "this '{' is never closed");
            next();
            if (token.kind == Token::punctuation && token.text == "{") ++depth;
            if (token.kind == Token::punctuation && token.text == "}") --depth;
            if (token.kind == Token::identifier) function.names.insert(token.text);
        }
        functions.push_back(std::move(function));
    }

    void applyAttribute(FunctionDef& function, const Attribute& attribute) {
        // Adjacent string tokens are joined, so RootSignature("A" "B") gives AB. Any other token,
        // a comma included, or no argument at all, is a fault.
        if (attribute.name == "RootSignature") {
            std::string text;
            for (const Token& token : attribute.arguments) {
                if (token.kind != Token::string)
                    fault(token.line, token.column, "RootSignature takes a string");
                text += token.text;
            }
            if (attribute.arguments.empty())
                fault(attribute.line, attribute.column, "RootSignature takes a string");
            function.hasRootSignature = true;
            function.rootSignature = text;
            function.rootSignatureLine = attribute.line;
            function.rootSignatureColumn = attribute.column;
        } else if (attribute.name == "numthreads") {
            std::vector<UINT> sizes;
            // Arguments alternate between number and comma: numbers sit at even positions and
            // commas at odd ones.
            for (size_t index = 0; index < attribute.arguments.size(); ++index) {
                const Token& token = attribute.arguments[index];
                if (index % 2 == 1) {
                    if (token.kind != Token::punctuation || token.text != ",")
                        fault(token.line, token.column, "numthreads takes three numbers");
                    continue;
                }
                char* end = nullptr;
                const unsigned long value = std::strtoul(token.text.c_str(), &end, 0);
                if (token.kind != Token::number || *end != '\0' || value == 0 || value > 1024)
                    fault(token.line, token.column, "numthreads takes three numbers from 1 to 1024");
                sizes.push_back(static_cast<UINT>(value));
            }
            // There must be exactly three sizes whose product is at most 1024: 32, 32, 1 passes,
            // while 32, 32, 2 makes 2048 and fails. Other attribute names are ignored.
            if (sizes.size() != 3 || uint64_t{sizes[0]} * sizes[1] * sizes[2] > 1024)
                fault(attribute.line, attribute.column,
                      "numthreads takes three sizes of at most 1024 threads");
            function.hasThreads = true;
            std::copy(sizes.begin(), sizes.end(), function.threads);
        }
    }

    std::vector<Token> tokens;
    size_t position = 0;
    bool rowMajorByDefault;
};

struct Layout {
    // The bytes from the first to the last byte used, without padding after the end.
    uint64_t size = 0;
    ShaderType type;
};

// HLSL constant packing: 16-byte registers, no value straddling one, arrays, structures and
// matrices starting on a register, array elements 16 bytes apart.
class Packer {
public:
    explicit Packer(const std::vector<StructDef>& structs) : structs(structs) {}

    Layout layoutOf(const Declarator& declarator) {
        return layoutOf(declarator.type, declarator.arrayCount, declarator.rowMajor);
    }

    // Offsets of the members from 0, and the end of the last.
    uint64_t pack(const std::vector<Declarator>& members, std::vector<Layout>& layouts,
                  std::vector<uint64_t>& offsets) {
        uint64_t offset = 0;
        for (const Declarator& member : members) {
            Layout layout = layoutOf(member);
            // Arrays, structures and matrices always start a new register; any other value moves
            // to the next register only if it would cross one. After a float3 at 0, a float goes
            // to 12 (12 + 4 = 16 fits), but a float2 moves to 16 (12 + 8 = 20 crosses).
            const bool newRegister =
                member.arrayCount > 0 || member.type.kind == TypeRef::structure || member.type.matrix;
            if (newRegister || (offset % 16) + layout.size > 16) offset = (offset + 15) / 16 * 16;
            offsets.push_back(offset);
            offset += layout.size;
            // Checked after each member, so the first member ending past 65536 bytes is the one
            // named.
            if (offset > maximumConstantBufferBytes)
                fault(member.line, member.column, "'" + member.name + "' does not fit in a constant buffer");
            layouts.push_back(std::move(layout));
        }
        return offset;
    }

private:
    // Describes one type for reflection and gives its size. Structures recurse through pack,
    // bounded by the nesting depth checked when they were read.
    Layout layoutOf(const TypeRef& type, UINT arrayCount, bool rowMajor) {
        Layout element;
        ShaderType& described = element.type;
        described.name =
            type.kind == TypeRef::structure ? structs[static_cast<size_t>(type.structIndex)].name : type.name;
        if (type.kind == TypeRef::structure) {
            const StructDef& definition = structs[static_cast<size_t>(type.structIndex)];
            std::vector<Layout> layouts;
            std::vector<uint64_t> offsets;
            element.size = pack(definition.members, layouts, offsets);
            described.typeClass = D3D_SVC_STRUCT;
            described.type = D3D_SVT_VOID;
            described.rows = 1;
            UINT components = 0;
            for (size_t index = 0; index < layouts.size(); ++index) {
                layouts[index].type.offset = static_cast<UINT>(offsets[index]);
                // A structure's columns count all its scalar components: a float3 and a float give
                // 4, and a float4 array of 2 gives 8.
                components += layouts[index].type.rows * layouts[index].type.columns *
                              std::max<UINT>(layouts[index].type.elements, 1);
                described.memberNames.push_back(definition.members[index].name);
                described.members.push_back(std::move(layouts[index].type));
            }
            described.columns = components;
        } else {
            // double takes 8 bytes and every other scalar 4.
            const UINT scalarBytes = type.scalar == D3D_SVT_DOUBLE ? 8 : 4;
            described.type = type.scalar;
            if (type.matrix) {
                // For example, float4x3 takes (3 - 1) * 16 + 4 * 4 = 48 bytes as column-major and
                // (4 - 1) * 16 + 3 * 4 = 60 as row-major.
                described.typeClass = rowMajor ? D3D_SVC_MATRIX_ROWS : D3D_SVC_MATRIX_COLUMNS;
                described.rows = type.rows;
                described.columns = type.columns;
                // Column-major matrices store one column per register, row-major one row.
                element.size = rowMajor ? (type.rows - 1) * 16 + type.columns * scalarBytes
                                        : (type.columns - 1) * 16 + type.rows * scalarBytes;
            } else {
                described.typeClass = type.vector ? D3D_SVC_VECTOR : D3D_SVC_SCALAR;
                described.rows = 1;
                described.columns = type.columns;
                element.size = type.columns * scalarBytes;
            }
        }
        if (arrayCount == 0) return element;
        Layout array = std::move(element);
        array.type.elements = arrayCount;
        // Elements are placed one 16-byte-aligned stride apart, but the last one is not padded:
        // float[3] has stride 16 and size 16 * 2 + 4 = 36.
        const uint64_t stride = (array.size + 15) / 16 * 16;
        array.size = stride * (arrayCount - 1) + array.size;
        return array;
    }

    const std::vector<StructDef>& structs;
};

struct Profile {
    D3D12_SHADER_VERSION_TYPE stage;
    UINT major;
    UINT minor;
};

// A profile reads as two stage letters, an underscore, a digit, an underscore and a digit, as in
// vs_5_0. Classic containers accept 4.0, 4.1, 5.0 and 5.1; any other kind accepts 6.0 to 6.8.
bool readProfile(const std::string& text, ContainerKind kind, Profile& profile) {
    if (text.size() != 6 || text[2] != '_' || text[4] != '_' ||
        !std::isdigit(static_cast<unsigned char>(text[3])) ||
        !std::isdigit(static_cast<unsigned char>(text[5])))
        return false;
    const std::string stage = text.substr(0, 2);
    if (stage == "vs")
        profile.stage = D3D12_SHVER_VERTEX_SHADER;
    else if (stage == "ps")
        profile.stage = D3D12_SHVER_PIXEL_SHADER;
    else if (stage == "cs")
        profile.stage = D3D12_SHVER_COMPUTE_SHADER;
    else
        return false;
    profile.major = static_cast<UINT>(text[3] - '0');
    profile.minor = static_cast<UINT>(text[5] - '0');
    if (kind == ContainerKind::classic)
        return (profile.major == 4 && profile.minor <= 1) || (profile.major == 5 && profile.minor <= 1);
    return profile.major == 6 && profile.minor <= 8;
}

// bool counts as a 32-bit unsigned component; float, double and every other scalar count as 32-bit
// float.
D3D_REGISTER_COMPONENT_TYPE componentType(D3D_SHADER_VARIABLE_TYPE scalar) {
    switch (scalar) {
    case D3D_SVT_INT:
        return D3D_REGISTER_COMPONENT_SINT32;
    case D3D_SVT_UINT:
    case D3D_SVT_BOOL:
        return D3D_REGISTER_COMPONENT_UINT32;
    default:
        return D3D_REGISTER_COMPONENT_FLOAT32;
    }
}

// Compares whole strings for equality, ignoring case.
bool sameText(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t index = 0; index < length; ++index) {
        if (std::tolower(static_cast<unsigned char>(a[index])) !=
            std::tolower(static_cast<unsigned char>(b[index])))
            return false;
    }
    return true;
}

// Matched without case, so sv_target gives the target value; any other semantic is an ordinary
// one.
D3D_NAME systemValue(const std::string& name) {
    static const std::vector<std::pair<const char*, D3D_NAME>> values = {
        {"SV_Position", D3D_NAME_POSITION},
        {"SV_VertexID", D3D_NAME_VERTEX_ID},
        {"SV_PrimitiveID", D3D_NAME_PRIMITIVE_ID},
        {"SV_InstanceID", D3D_NAME_INSTANCE_ID},
        {"SV_IsFrontFace", D3D_NAME_IS_FRONT_FACE},
        {"SV_SampleIndex", D3D_NAME_SAMPLE_INDEX},
        {"SV_Target", D3D_NAME_TARGET},
        {"SV_Depth", D3D_NAME_DEPTH}};
    for (const auto& entry : values) {
        if (sameText(name, entry.first)) return entry.second;
    }
    return D3D_NAME_UNDEFINED;
}

// The signature elements of an entry parameter or result.
class SignatureBuilder {
public:
    explicit SignatureBuilder(const std::vector<StructDef>& structs) : structs(structs) {}

    // Structures are flattened member by member in declaration order, and each member needs its
    // own semantic.
    void add(const Declarator& declarator, std::vector<ShaderSignatureElement>& elements,
             unsigned depth = 0) {
        if (depth > maximumTypeDepth) fault(declarator.line, declarator.column, "structures nest too deeply");
        const TypeRef& type = declarator.type;
        if (type.kind == TypeRef::structure) {
            for (const Declarator& member : structs[static_cast<size_t>(type.structIndex)].members)
                add(member, elements, depth + 1);
            return;
        }
        if (type.kind != TypeRef::numeric)
            fault(declarator.line, declarator.column,
                  "'" + declarator.name + "' cannot be passed to an entry point");
        if (!declarator.hasSemantic)
            fault(declarator.line, declarator.column,
                  "'" + declarator.name + "' of the entry point has no semantic");
        std::string name = declarator.semantic;
        size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
            --digits;
        // Up to 6 trailing digits become the semantic index and are cut off, so TEXCOORD12 gives
        // TEXCOORD with index 12. With more digits the name stays whole and the index is 0.
        const UINT index = digits < name.size() && name.size() - digits <= 6
                               ? static_cast<UINT>(std::strtoul(name.c_str() + digits, nullptr, 10))
                               : 0;
        if (digits < name.size() && name.size() - digits <= 6) name.resize(digits);
        const UINT rows = type.matrix ? type.rows : 1;
        // A matrix takes one register per row, and an array repeats that. A float4x4 at TEXCOORD0
        // becomes TEXCOORD0 to TEXCOORD3 in four registers.
        const UINT count = std::max<UINT>(declarator.arrayCount, 1) * rows;
        if (count > 32)
            fault(declarator.line, declarator.column, "'" + declarator.name + "' takes too many registers");
        // The signature, shared by all the parameters and the result that add to it, holds at most
        // 32 registers. Register indexes follow the order in which elements are added.
        if (elements.size() + count > 32)
            fault(declarator.line, declarator.column,
                  "the entry point's signature takes more than 32 registers");
        for (UINT row = 0; row < count; ++row) {
            ShaderSignatureElement element;
            element.semanticName = name;
            element.semanticIndex = index + row;
            element.registerIndex = static_cast<UINT>(elements.size());
            element.systemValue = systemValue(name);
            element.componentType = componentType(type.scalar);
            // One mask bit per column, so three columns give 0b111, which is 7.
            element.mask = static_cast<BYTE>((1u << type.columns) - 1);
            elements.push_back(std::move(element));
        }
    }

private:
    const std::vector<StructDef>& structs;
};

// Everything from the parsed declarations to the program of one entry point.
class ProgramBuilder {
public:
    ProgramBuilder(Parser& parser, const Profile& profile) : parser(parser), profile(profile) {}

    // Prototypes are skipped, and the first definition with the name is the entry. Used names must
    // be collected before bindResources, which binds only what they name.
    void build(const std::string& entry, ShaderProgram& program) {
        const FunctionDef* function = nullptr;
        for (const FunctionDef& candidate : parser.functions) {
            if (candidate.name == entry && candidate.hasBody) {
                function = &candidate;
                break;
            }
        }
        if (function == nullptr)
            fault(parser.endToken.line, parser.endToken.column,
                  "missing entry point definition '" + entry + "'");
        collectUsedNames(*function);
        program.entry = entry;
        // The stage goes in the high 16 bits, and major and minor in the low byte, so 5.1 gives
        // 0x51 below the stage.
        program.version = (static_cast<UINT>(profile.stage) << 16) | (profile.major << 4) | profile.minor;
        if (profile.stage == D3D12_SHVER_COMPUTE_SHADER) {
            if (!function->hasThreads)
                fault(function->line, function->column, "a compute entry point needs a numthreads attribute");
            std::copy(function->threads, function->threads + 3, program.threadGroup);
        } else {
            SignatureBuilder signature(parser.structs);
            // An inout parameter lands in both signatures; a uniform one lands in neither.
            for (const Declarator& parameter : function->parameters) {
                if (parameter.uniform) continue;
                if (parameter.isIn) signature.add(parameter, program.inputs);
                if (parameter.isOut) signature.add(parameter, program.outputs);
            }
            if (function->result.type.kind != TypeRef::voidType)
                signature.add(function->result, program.outputs);
        }
        bindResources(program);
        if (function->hasRootSignature) {
            RootSignatureModel model;
            std::string error;
            // The root signature text is checked and serialised here, and a fault points at the
            // attribute.
            if (!parseRootSignatureText(function->rootSignature, model, error))
                fault(function->rootSignatureLine, function->rootSignatureColumn, "root signature: " + error);
            program.rootSignature = writeRootSignature(model);
        }
    }

private:
    // Walks the call graph from the entry. Every identifier in a visited body counts as used, and
    // each defined function of that name is visited once, so recursion and repeated calls end.
    // Identifiers that appear only in prototypes or unreached bodies stay unused.
    void collectUsedNames(const FunctionDef& entry) {
        std::vector<const FunctionDef*> pending = {&entry};
        std::set<std::string> visited = {entry.name};
        while (!pending.empty()) {
            const FunctionDef* function = pending.back();
            pending.pop_back();
            for (const std::string& name : function->names) {
                used.insert(name);
                if (visited.count(name) != 0) continue;
                for (const FunctionDef& callee : parser.functions) {
                    if (callee.name == name && callee.hasBody) {
                        visited.insert(name);
                        pending.push_back(&callee);
                    }
                }
            }
        }
    }

    // A taken range, from first to first + count - 1, of one register class in one space.
    struct Placed {
        char letter;
        UINT first;
        UINT count;
        UINT space;
        std::string name;
    };

    // Checks an explicit register or finds the lowest free one of the class in space 0.
    void place(Declarator& declarator, char letter, UINT count) {
        // An explicit register is checked for class, 32-bit range and overlap with ranges already
        // taken in the same class and space. An array of 4 at t0 takes t0 to t3, so a later t2
        // clashes.
        if (declarator.hasRegister) {
            if (declarator.registerClass != letter)
                fault(declarator.line, declarator.column,
                      std::string("'") + declarator.name + "' needs a register of class '" + letter + "'");
            if (uint64_t{declarator.registerIndex} + count > 0xffffffffull)
                fault(declarator.line, declarator.column, "register out of range");
            for (const Placed& other : placed) {
                if (other.letter == letter && other.space == declarator.space &&
                    declarator.registerIndex < other.first + other.count &&
                    other.first < declarator.registerIndex + count)
                    fault(declarator.line, declarator.column,
                          std::string("register ") + letter + std::to_string(declarator.registerIndex) +
                              " is already taken by '" + other.name + "'");
            }
        } else {
            // An implicit register goes to space 0 at the lowest start whose range overlaps
            // nothing, rescanning after each move. With b0 and b2 taken, a count of 1 lands at b1,
            // and a count of 2 moves from 0 to 1 to 3.
            UINT candidate = 0;
            bool moved = true;
            while (moved) {
                moved = false;
                for (const Placed& other : placed) {
                    if (other.letter == letter && other.space == 0 && candidate < other.first + other.count &&
                        other.first < candidate + count) {
                        candidate = other.first + other.count;
                        moved = true;
                    }
                }
            }
            declarator.registerIndex = candidate;
            declarator.space = 0;
        }
        placed.push_back({letter, declarator.registerIndex, count, declarator.space, declarator.name});
    }

    // Packs members from offset 0 and rounds the end up to 16, so members ending at 36 make a
    // 48-byte buffer. Each variable is flagged as used when its name appears in the collected
    // names.
    ShaderConstantBuffer constantBuffer(const std::string& name, const std::vector<Declarator>& members) {
        Packer packer(parser.structs);
        std::vector<Layout> layouts;
        std::vector<uint64_t> offsets;
        const uint64_t end = packer.pack(members, layouts, offsets);
        ShaderConstantBuffer buffer;
        buffer.name = name;
        buffer.size = alignTo16(static_cast<UINT>(end));
        for (size_t index = 0; index < members.size(); ++index) {
            ShaderVariable variable;
            variable.name = members[index].name;
            variable.offset = static_cast<UINT>(offsets[index]);
            variable.size = static_cast<UINT>(layouts[index].size);
            variable.flags = used.count(variable.name) != 0 ? UINT{D3D_SVF_USED} : 0u;
            variable.type = std::move(layouts[index].type);
            buffer.variables.push_back(std::move(variable));
        }
        return buffer;
    }

    // A constant buffer is bound only when at least one of its member names is used.
    bool anyUsed(const std::vector<Declarator>& members) const {
        return std::any_of(members.begin(), members.end(),
                           [&](const Declarator& member) { return used.count(member.name) != 0; });
    }

    void bindResources(ShaderProgram& program) {
        // Explicit registers first, so that the ones left to the compiler go around them.
        std::vector<Declarator*> samplers, textures, views;
        std::vector<std::pair<Declarator*, const std::vector<Declarator>*>> buffers;
        // Unused resources are dropped, and rwTexture ones go to views.
        for (Declarator& resource : parser.resources) {
            if (used.count(resource.name) == 0) continue;
            (resource.type.kind == TypeRef::sampler   ? samplers
             : resource.type.kind == TypeRef::texture ? textures
                                                      : views)
                .push_back(&resource);
        }
        // Named buffers are kept in declaration order, with $Globals, made from the top-level
        // variables, last.
        for (BufferDef& buffer : parser.buffers) {
            if (anyUsed(buffer.members)) buffers.emplace_back(&buffer.binding, &buffer.members);
        }
        if (anyUsed(parser.globals)) {
            globalsBinding.name = "$Globals";
            buffers.emplace_back(&globalsBinding, &parser.globals);
        }
        const auto letterOf = [](const Declarator& declarator) {
            switch (declarator.type.kind) {
            case TypeRef::sampler:
                return 's';
            case TypeRef::texture:
                return 't';
            case TypeRef::rwTexture:
                return 'u';
            default:
                return 'b';
            }
        };
        // Each pass handles samplers, textures, views, then buffers, so every explicit register is
        // recorded before any implicit one is chosen.
        for (bool explicitPass : {true, false}) {
            for (auto* list : {&samplers, &textures, &views}) {
                for (Declarator* resource : *list) {
                    if (resource->hasRegister == explicitPass)
                        place(*resource, letterOf(*resource), std::max<UINT>(resource->arrayCount, 1));
                }
            }
            for (auto& buffer : buffers) {
                if (buffer.first->hasRegister == explicitPass) place(*buffer.first, 'b', 1);
            }
        }
        for (auto* list : {&samplers, &textures, &views}) {
            for (Declarator* resource : *list) {
                ShaderBinding binding;
                binding.name = resource->name;
                binding.bindPoint = resource->registerIndex;
                binding.bindCount = std::max<UINT>(resource->arrayCount, 1);
                binding.space = resource->space;
                if (resource->type.kind == TypeRef::sampler) {
                    binding.type = D3D_SIT_SAMPLER;
                    binding.flags = resource->type.comparison ? UINT{D3D_SIF_COMPARISON_SAMPLER} : 0u;
                } else {
                    binding.type =
                        resource->type.kind == TypeRef::texture ? D3D_SIT_TEXTURE : D3D_SIT_UAV_RWTYPED;
                    binding.returnType = resource->type.returnType;
                    binding.dimension = resource->type.dimension;
                    // returnComponents - 1 times the first component flag encodes 1 to 4
                    // components. For 4 that is 3 times D3D_SIF_TEXTURE_COMPONENT_0, which sets
                    // both component bits.
                    binding.flags = (resource->type.returnComponents - 1) * D3D_SIF_TEXTURE_COMPONENT_0;
                }
                program.bindings.push_back(std::move(binding));
            }
        }
        // Constant buffer bindings follow all the other bindings, each paired with its packed
        // layout in constantBuffers.
        for (auto& buffer : buffers) {
            ShaderBinding binding;
            binding.name = buffer.first->name;
            binding.type = D3D_SIT_CBUFFER;
            binding.bindPoint = buffer.first->registerIndex;
            binding.space = buffer.first->space;
            program.bindings.push_back(std::move(binding));
            program.constantBuffers.push_back(constantBuffer(buffer.first->name, *buffer.second));
        }
    }

    Parser& parser;
    Profile profile;
    // The names collected from the entry's call graph.
    std::set<std::string> used;
    // Every range placed so far, explicit and implicit.
    std::vector<Placed> placed;
    // The $Globals binding has no register of its own, so it is always placed implicitly.
    Declarator globalsBinding;
};

} // namespace

HLSLCompileResult compileHLSL(const char* text, size_t size, const std::string& entry,
                              const std::string& profileName, ContainerKind kind) {
    HLSLCompileResult result;
    Profile profile{};
    // A bad profile fails before preprocessing, so its message carries no warnings and no
    // position.
    if (!readProfile(profileName, kind, profile)) {
        result.messages = "error: invalid or unsupported profile '" + profileName + "'";
        return result;
    }
    std::vector<std::string> warnings;
    bool rowMajorByDefault = false;
    try {
        // The preprocessor also collects warnings and can switch the default to row-major.
        std::vector<Token> tokens = preprocessHLSL(text, size, warnings, rowMajorByDefault);
        Parser parser(std::move(tokens), rowMajorByDefault);
        parser.parse();
        ShaderProgram program;
        program.kind = kind;
        program.profile = profileName;
        // textHash is taken from the raw source bytes, before preprocessing.
        program.textHash = hashBytes(text, size);
        ProgramBuilder(parser, profile).build(entry, program);
        result.container = writeShaderContainer(program);
        result.rootSignature = program.rootSignature;
        result.succeeded = true;
    } catch (const ReadFault& read) {
        // On a fault each warning ends in a newline ahead of the single error line. On success the
        // warnings are joined by newlines with none at the end.
        for (const std::string& warning : warnings)
            result.messages += warning + "\n";
        result.messages += std::to_string(read.line) + ":" + std::to_string(read.column) +
                           ": error: " + printableMessage(read.text);
        return result;
    }
    for (const std::string& warning : warnings)
        result.messages += (result.messages.empty() ? "" : "\n") + warning;
    return result;
}

} // namespace d3d12standin

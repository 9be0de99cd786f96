// The text grammar of the [RootSignature] attribute: RootFlags, RootConstants, root CBV, SRV and
// UAV descriptors, DescriptorTable of CBV/SRV/UAV/Sampler ranges and StaticSampler, with the
// version 1.1 defaults of each, read into a root-signature model and checked like a description.
#include "sys/d3d12/RootSignature.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace d3d12standin {

namespace {

// The text grammar of root signatures: items separated by commas, each a keyword with a
// parenthesised list of registers, "name = value" pairs and nested ranges.
class RootSignatureText {
public:
    explicit RootSignatureText(const std::string& text) : text(text) {}

    // Reads comma-separated items until the end of the text, then runs the same checks as a binary
    // description. A comma just before the end is accepted, because after it the loop sees
    // Kind::end and stops. Empty text produces an empty model, which still goes through
    // checkRootSignature. The error text is written in every case, and is empty on success.
    bool parse(RootSignatureModel& model, std::string& error) {
        // Loads the first token, since item() and every reader expect the current token in kind
        // and token rather than reading ahead themselves.
        advance();
        while (!failed && kind != Kind::end) {
            item(model);
            // Stop here so a fault inside an item is not replaced by a "expected ','" complaint
            // about whatever token the item left behind.
            if (failed) break;
            if (kind == Kind::comma) {
                advance();
                continue;
            }
            // After this fail the loop condition ends the walk, so "A(..) B(..)" reports the
            // missing comma and goes no further.
            if (kind != Kind::end) fail("expected ',' between items");
        }
        // The semantic check runs only on text that parsed, so its message never hides a syntax
        // fault.
        if (!failed) {
            const std::string fault = checkRootSignature(model);
            if (!fault.empty()) fail(fault);
        }
        error = message;
        return !failed;
    }

private:
    // Token classes: bad marks any single character outside the grammar, so whatever reader sees
    // it next fails and quotes that character.
    enum class Kind { end, word, number, open, close, comma, equals, bar, bad };

    // Skips white space and reads one token into kind and token, leaving position just past it.
    // For example "b0, space = 1" gives word "b0", comma, word "space", equals and number "1".
    void advance() {
        while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
            ++position;
        token.clear();
        if (position >= text.size()) {
            kind = Kind::end;
            return;
        }
        const char c = text[position];
        const auto isWord = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
        // A word starts with a letter or underscore and runs over letters, digits and underscores,
        // so registers such as "b0" and names such as SHADER_VISIBILITY_ALL are both words.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (position < text.size() && isWord(text[position]))
                token += text[position++];
            kind = Kind::word;
            return;
        }
        // A number may begin with a sign or a point and takes later signs only right after e or E.
        // So "-1.5e-3" is one token, while "1-2" splits into "1" and "-2". Letters are taken too,
        // so "1.0f" and "0x10" stay whole and their readers decide on them.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            while (position < text.size() &&
                   (isWord(text[position]) || text[position] == '.' ||
                    ((text[position] == '-' || text[position] == '+') &&
                     (token.empty() || token.back() == 'e' || token.back() == 'E')))) {
                token += text[position++];
            }
            kind = Kind::number;
            return;
        }
        // Any other character is a one-character token, and the character is kept in token so
        // error messages can quote it.
        ++position;
        token = std::string(1, c);
        switch (c) {
        case '(':
            kind = Kind::open;
            break;
        case ')':
            kind = Kind::close;
            break;
        case ',':
            kind = Kind::comma;
            break;
        case '=':
            kind = Kind::equals;
            break;
        case '|':
            kind = Kind::bar;
            break;
        default:
            kind = Kind::bad;
        }
    }

    // Only the first fault is kept. Readers go on calling fail while unwinding, and those later
    // messages must not overwrite the cause.
    void fail(const std::string& text) {
        if (failed) return;
        failed = true;
        message = text;
    }

    // Compares a whole token with a keyword, ignoring ASCII case, so "rootflags" and "ROOTFLAGS"
    // both match "RootFlags". A prefix never matches, because the lengths must be equal.
    static bool same(const std::string& a, const char* b) {
        const size_t length = std::strlen(b);
        if (a.size() != length) return false;
        for (size_t index = 0; index < length; ++index) {
            if (std::tolower(static_cast<unsigned char>(a[index])) !=
                std::tolower(static_cast<unsigned char>(b[index])))
                return false;
        }
        return true;
    }

    // Consumes the wanted token or records a fault. On a fault the current token stays put, and
    // the failed flag makes the loops above stop.
    void expect(Kind wanted, const char* what) {
        if (kind != wanted) {
            fail(std::string("expected ") + what +
                 (kind == Kind::end ? " at the end" : " near '" + token + "'"));
            return;
        }
        advance();
    }

    // Reads a base-10 UINT and advances even on a fault, returning the truncated value, which is
    // harmless because failed is then set.
    UINT unsignedValue() {
        if (kind != Kind::number) {
            fail("expected a number near '" + token + "'");
            return 0;
        }
        char* end = nullptr;
        const unsigned long long value = std::strtoull(token.c_str(), &end, 10);
        // strtoull accepts a leading minus and wraps the value, so a token starting with '-' is
        // refused explicitly. "+5" is still accepted as 5, while "1.5", "0x10" and 4294967296
        // fail.
        if (*end != '\0' || value > 0xffffffffull || token[0] == '-')
            fail("'" + token + "' is no unsigned number");
        advance();
        return static_cast<UINT>(value);
    }

    // Reads a float such as "0.5", "-2" or "1.0f". The f suffix is dropped before strtof, because
    // strtof would stop at it and the whole-token check would then fail.
    FLOAT floatValue() {
        if (kind != Kind::number) {
            fail("expected a number near '" + token + "'");
            return 0;
        }
        std::string digits = token;
        if (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F')) digits.pop_back();
        char* end = nullptr;
        const float value = std::strtof(digits.c_str(), &end);
        // A lone "-" or "." converts nothing, so end stays at its first character and the check
        // rejects it.
        if (digits.empty() || *end != '\0') fail("'" + token + "' is no number");
        advance();
        return value;
    }

    // A register such as "b0": its letter must be the expected one.
    UINT registerValue(char letter) {
        // The letter is compared case-insensitively, so "B3" is taken for 'b'. A bare letter is
        // rejected because the token needs at least two characters.
        if (kind != Kind::word || token.size() < 2 ||
            std::tolower(static_cast<unsigned char>(token[0])) != letter) {
            fail(std::string("expected a register '") + letter + "N' near '" + token + "'");
            return 0;
        }
        char* end = nullptr;
        const unsigned long long value = std::strtoull(token.c_str() + 1, &end, 10);
        // The digit test on the second character rejects forms strtoull would skip or accept, such
        // as "b-1", while the end test rejects "b3x". For example "t12" gives 12.
        if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(token[1])) || value > 0xffffffffull)
            fail("'" + token + "' is no register");
        advance();
        return static_cast<UINT>(value);
    }

    // Maps a case-insensitive word to its value by linear search. A number or an unlisted word
    // fails and yields a value-initialised Value.
    template <typename Value>
    Value named(const std::vector<std::pair<const char*, Value>>& names, const char* what) {
        if (kind == Kind::word) {
            for (const auto& entry : names) {
                if (same(token, entry.first)) {
                    advance();
                    return entry.second;
                }
            }
        }
        fail(std::string("unknown ") + what + " '" + token + "'");
        return Value{};
    }

    // FLAG | FLAG ... or 0.
    template <typename Value>
    Value flags(const std::vector<std::pair<const char*, uint32_t>>& names, const char* what) {
        // Bits are ORed in uint32_t and only cast at the end, because the flag enums have no |
        // operator of their own. "DATA_VOLATILE | DATA_STATIC" gives 0x2 | 0x8 = 0xA, and "0" adds
        // nothing.
        uint32_t value = 0;
        while (!failed) {
            // Only the token "0" stands for no flag. "00" or "1" fall to named() and fail as
            // unknown names.
            if (kind == Kind::number && token == "0") {
                advance();
            } else {
                value |= named<uint32_t>(names, what);
            }
            // A missing bar ends the list, leaving the following ',' or ')' for arguments().
            if (kind != Kind::bar) break;
            advance();
        }
        return static_cast<Value>(value);
    }

    // Only the names listed here are accepted, in any case. Anything else, including a number,
    // fails as an unknown visibility.
    D3D12_SHADER_VISIBILITY visibility() {
        return named<D3D12_SHADER_VISIBILITY>(
            {{"SHADER_VISIBILITY_ALL", D3D12_SHADER_VISIBILITY_ALL},
             {"SHADER_VISIBILITY_VERTEX", D3D12_SHADER_VISIBILITY_VERTEX},
             {"SHADER_VISIBILITY_HULL", D3D12_SHADER_VISIBILITY_HULL},
             {"SHADER_VISIBILITY_DOMAIN", D3D12_SHADER_VISIBILITY_DOMAIN},
             {"SHADER_VISIBILITY_GEOMETRY", D3D12_SHADER_VISIBILITY_GEOMETRY},
             {"SHADER_VISIBILITY_PIXEL", D3D12_SHADER_VISIBILITY_PIXEL}},
            "visibility");
    }

    // Reads "name =" and answers the name in lower case, or an empty name when the next
    // argument is no pair.
    std::string pairName() {
        // Registers and bare words arrive here too. Only a word followed by '=' counts as a pair,
        // so the token after the word must be inspected.
        if (kind != Kind::word) return {};
        const size_t saved = position;
        const std::string name = token;
        advance();
        if (kind != Kind::equals) {
            // Rewinds to the start of the word, because position sits just after the word when
            // pairName is entered, and re-reads it so the caller sees the same token as before.
            // This relies on a word never containing spaces.
            position = saved - name.size();
            advance();
            return {};
        }
        advance();
        std::string lower;
        for (char c : name)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }

    // Each item is a keyword and a parenthesised body. The keyword reader consumes the body's
    // arguments but leaves the closing parenthesis, which is consumed here.
    void item(RootSignatureModel& model) {
        if (kind != Kind::word) {
            fail("expected a root signature item near '" + token + "'");
            return;
        }
        const std::string keyword = token;
        advance();
        expect(Kind::open, "'('");
        if (same(keyword, "RootFlags")) {
            // ORed into the flags already held, so two RootFlags items combine rather than the
            // second replacing the first.
            model.flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(
                model.flags | flags<uint32_t>({{"ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT", 0x1},
                                               {"DENY_VERTEX_SHADER_ROOT_ACCESS", 0x2},
                                               {"DENY_HULL_SHADER_ROOT_ACCESS", 0x4},
                                               {"DENY_DOMAIN_SHADER_ROOT_ACCESS", 0x8},
                                               {"DENY_GEOMETRY_SHADER_ROOT_ACCESS", 0x10},
                                               {"DENY_PIXEL_SHADER_ROOT_ACCESS", 0x20},
                                               {"ALLOW_STREAM_OUTPUT", 0x40}},
                                              "root flag"));
        } else if (same(keyword, "RootConstants")) {
            rootConstants(model);
        } else if (same(keyword, "CBV") || same(keyword, "SRV") || same(keyword, "UAV")) {
            rootDescriptor(model, keyword);
        } else if (same(keyword, "DescriptorTable")) {
            descriptorTable(model);
        } else if (same(keyword, "StaticSampler")) {
            staticSampler(model);
        } else {
            // The body of an unknown item is not read. The fault already set makes the following
            // expect a no-op.
            fail("unknown root signature item '" + keyword + "'");
        }
        expect(Kind::close, "')'");
    }

    // Both a b register and num32BitConstants are required. Space defaults to 0 and visibility to
    // all through the model's initialisers.
    void rootConstants(RootSignatureModel& model) {
        RootParameterModel parameter;
        parameter.type = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        bool sawRegister = false;
        bool sawCount = false;
        arguments([&](const std::string& name) {
            if (name.empty()) {
                parameter.constants.ShaderRegister = registerValue('b');
                sawRegister = true;
            } else if (name == "num32bitconstants") {
                parameter.constants.Num32BitValues = unsignedValue();
                sawCount = true;
            } else if (name == "space") {
                parameter.constants.RegisterSpace = unsignedValue();
            } else if (name == "visibility") {
                parameter.visibility = visibility();
            } else {
                fail("RootConstants takes no '" + name + "'");
            }
        });
        // The parameter is still appended on a fault. This does no harm, since parse then returns
        // false.
        if (!sawRegister || !sawCount) fail("RootConstants needs num32BitConstants and a register");
        model.parameters.push_back(parameter);
    }

    // Any keyword other than CBV, SRV or UAV maps to sampler. Callers check the keyword
    // beforehand, so only "Sampler" reaches that case.
    static D3D12_DESCRIPTOR_RANGE_TYPE rangeType(const std::string& keyword) {
        if (same(keyword, "CBV")) return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
        if (same(keyword, "SRV")) return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
        if (same(keyword, "UAV")) return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
        return D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
    }

    // The keyword picks both the root parameter type and the register letter, so "SRV(t2)" makes
    // an SRV parameter on register 2. "SRV(b2)" fails in registerValue.
    void rootDescriptor(RootSignatureModel& model, const std::string& keyword) {
        const D3D12_DESCRIPTOR_RANGE_TYPE type = rangeType(keyword);
        RootParameterModel parameter;
        parameter.type = type == D3D12_DESCRIPTOR_RANGE_TYPE_CBV   ? D3D12_ROOT_PARAMETER_TYPE_CBV
                         : type == D3D12_DESCRIPTOR_RANGE_TYPE_SRV ? D3D12_ROOT_PARAMETER_TYPE_SRV
                                                                   : D3D12_ROOT_PARAMETER_TYPE_UAV;
        // Version 1.1 defaults: views keep their data while set, unordered-access views are volatile.
        parameter.descriptor.Flags = type == D3D12_DESCRIPTOR_RANGE_TYPE_UAV
                                         ? D3D12_ROOT_DESCRIPTOR_FLAG_DATA_VOLATILE
                                         : D3D12_ROOT_DESCRIPTOR_FLAG_DATA_STATIC_WHILE_SET_AT_EXECUTE;
        bool sawRegister = false;
        arguments([&](const std::string& name) {
            if (name.empty()) {
                parameter.descriptor.ShaderRegister = registerValue(registerLetter(type));
                sawRegister = true;
            } else if (name == "space") {
                parameter.descriptor.RegisterSpace = unsignedValue();
            } else if (name == "visibility") {
                parameter.visibility = visibility();
            } else if (name == "flags") {
                parameter.descriptor.Flags = flags<D3D12_ROOT_DESCRIPTOR_FLAGS>(
                    {{"DATA_VOLATILE", 0x2}, {"DATA_STATIC_WHILE_SET_AT_EXECUTE", 0x4}, {"DATA_STATIC", 0x8}},
                    "descriptor flag");
            } else {
                fail(keyword + " takes no '" + name + "'");
            }
        });
        // Flags given explicitly replace the type's default wholesale rather than adding to it.
        if (!sawRegister) fail(keyword + " needs a register");
        model.parameters.push_back(parameter);
    }

    // The table body mixes an optional visibility pair with ranges in any order. Each range is
    // appended to the one parameter, and a table with no ranges is left for checkRootSignature to
    // judge.
    void descriptorTable(RootSignatureModel& model) {
        RootParameterModel parameter;
        parameter.type = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        // This loop cannot use arguments(), because a range is not a pair and needs its own nested
        // parenthesis handling inside range().
        while (!failed && kind != Kind::close) {
            const std::string name = pairName();
            if (name == "visibility") {
                parameter.visibility = visibility();
            } else if (!name.empty()) {
                fail("DescriptorTable takes no '" + name + "'");
            } else {
                range(parameter);
            }
            if (kind == Kind::comma)
                advance();
            else if (kind != Kind::close)
                fail("expected ',' or ')' near '" + token + "'");
        }
        model.parameters.push_back(parameter);
    }

    // Reads one nested range such as "SRV(t0, numDescriptors = 4)" and consumes its own closing
    // parenthesis, so the table's loop then sees ',' or ')'.
    void range(RootParameterModel& parameter) {
        if (kind != Kind::word ||
            !(same(token, "CBV") || same(token, "SRV") || same(token, "UAV") || same(token, "Sampler"))) {
            fail("expected a descriptor range near '" + token + "'");
            return;
        }
        const std::string keyword = token;
        const D3D12_DESCRIPTOR_RANGE_TYPE type = rangeType(keyword);
        advance();
        expect(Kind::open, "'('");
        D3D12_DESCRIPTOR_RANGE1 range{};
        range.RangeType = type;
        // Defaults: one descriptor, appended after the previous range, with data flags chosen by
        // type. A UAV range gets DATA_VOLATILE and a sampler range gets no flags.
        range.NumDescriptors = 1;
        range.OffsetInDescriptorsFromTableStart = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND;
        range.Flags = type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER ? D3D12_DESCRIPTOR_RANGE_FLAG_NONE
                      : type == D3D12_DESCRIPTOR_RANGE_TYPE_UAV
                          ? D3D12_DESCRIPTOR_RANGE_FLAG_DATA_VOLATILE
                          : D3D12_DESCRIPTOR_RANGE_FLAG_DATA_STATIC_WHILE_SET_AT_EXECUTE;
        bool sawRegister = false;
        arguments([&](const std::string& name) {
            if (name.empty()) {
                range.BaseShaderRegister = registerValue(registerLetter(type));
                sawRegister = true;
            } else if (name == "numdescriptors") {
                // "unbounded" is stored as 0xffffffff, the largest UINT, instead of as a count.
                if (kind == Kind::word && same(token, "unbounded")) {
                    range.NumDescriptors = 0xffffffffu;
                    advance();
                } else {
                    range.NumDescriptors = unsignedValue();
                }
            } else if (name == "space") {
                range.RegisterSpace = unsignedValue();
            } else if (name == "offset") {
                // The append keyword keeps the default already set, so only an explicit number
                // changes the offset.
                if (kind == Kind::word && same(token, "DESCRIPTOR_RANGE_OFFSET_APPEND")) {
                    advance();
                } else {
                    range.OffsetInDescriptorsFromTableStart = unsignedValue();
                }
            } else if (name == "flags") {
                range.Flags = flags<D3D12_DESCRIPTOR_RANGE_FLAGS>({{"DESCRIPTORS_VOLATILE", 0x1},
                                                                   {"DATA_VOLATILE", 0x2},
                                                                   {"DATA_STATIC_WHILE_SET_AT_EXECUTE", 0x4},
                                                                   {"DATA_STATIC", 0x8}},
                                                                  "range flag");
            } else {
                fail(keyword + " takes no '" + name + "'");
            }
        });
        if (!sawRegister) fail(keyword + " needs a register");
        // Closes the range's own parenthesis. Without this the table's loop would meet ')' early
        // and stop before the rest of the table.
        expect(Kind::close, "')'");
        parameter.ranges.push_back(range);
    }

    // The sampler starts from defaults that are overwritten by any named pairs: anisotropic
    // filtering at 16, wrapping on all three axes, a less-or-equal comparison, opaque white border
    // and an unlimited MaxLOD.
    void staticSampler(RootSignatureModel& model) {
        D3D12_STATIC_SAMPLER_DESC sampler{};
        sampler.Filter = D3D12_FILTER_ANISOTROPIC;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
        sampler.MaxAnisotropy = 16;
        sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
        sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE;
        sampler.MaxLOD = D3D12_FLOAT32_MAX;
        sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        const std::vector<std::pair<const char*, D3D12_TEXTURE_ADDRESS_MODE>> addresses = {
            {"TEXTURE_ADDRESS_WRAP", D3D12_TEXTURE_ADDRESS_MODE_WRAP},
            {"TEXTURE_ADDRESS_MIRROR", D3D12_TEXTURE_ADDRESS_MODE_MIRROR},
            {"TEXTURE_ADDRESS_CLAMP", D3D12_TEXTURE_ADDRESS_MODE_CLAMP},
            {"TEXTURE_ADDRESS_BORDER", D3D12_TEXTURE_ADDRESS_MODE_BORDER},
            {"TEXTURE_ADDRESS_MIRROR_ONCE", D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE}};
        bool sawRegister = false;
        arguments([&](const std::string& name) {
            if (name.empty()) {
                sampler.ShaderRegister = registerValue('s');
                sawRegister = true;
            } else if (name == "filter") {
                sampler.Filter = named<D3D12_FILTER>(
                    {{"FILTER_MIN_MAG_MIP_POINT", D3D12_FILTER_MIN_MAG_MIP_POINT},
                     {"FILTER_MIN_MAG_POINT_MIP_LINEAR", D3D12_FILTER_MIN_MAG_POINT_MIP_LINEAR},
                     {"FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT", D3D12_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT},
                     {"FILTER_MIN_POINT_MAG_MIP_LINEAR", D3D12_FILTER_MIN_POINT_MAG_MIP_LINEAR},
                     {"FILTER_MIN_LINEAR_MAG_MIP_POINT", D3D12_FILTER_MIN_LINEAR_MAG_MIP_POINT},
                     {"FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR", D3D12_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR},
                     {"FILTER_MIN_MAG_LINEAR_MIP_POINT", D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT},
                     {"FILTER_MIN_MAG_MIP_LINEAR", D3D12_FILTER_MIN_MAG_MIP_LINEAR},
                     {"FILTER_ANISOTROPIC", D3D12_FILTER_ANISOTROPIC},
                     {"FILTER_COMPARISON_MIN_MAG_MIP_POINT", D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT},
                     {"FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT",
                      D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT},
                     {"FILTER_COMPARISON_MIN_MAG_MIP_LINEAR", D3D12_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR},
                     {"FILTER_COMPARISON_ANISOTROPIC", D3D12_FILTER_COMPARISON_ANISOTROPIC}},
                    "filter");
            } else if (name == "addressu") {
                // The deduced Value is D3D12_TEXTURE_ADDRESS_MODE, taken from the shared table
                // built above.
                sampler.AddressU = named(addresses, "address mode");
            } else if (name == "addressv") {
                sampler.AddressV = named(addresses, "address mode");
            } else if (name == "addressw") {
                sampler.AddressW = named(addresses, "address mode");
            } else if (name == "miplodbias") {
                sampler.MipLODBias = floatValue();
            } else if (name == "maxanisotropy") {
                sampler.MaxAnisotropy = unsignedValue();
            } else if (name == "comparisonfunc") {
                sampler.ComparisonFunc = named<D3D12_COMPARISON_FUNC>(
                    {{"COMPARISON_NEVER", D3D12_COMPARISON_FUNC_NEVER},
                     {"COMPARISON_LESS", D3D12_COMPARISON_FUNC_LESS},
                     {"COMPARISON_EQUAL", D3D12_COMPARISON_FUNC_EQUAL},
                     {"COMPARISON_LESS_EQUAL", D3D12_COMPARISON_FUNC_LESS_EQUAL},
                     {"COMPARISON_GREATER", D3D12_COMPARISON_FUNC_GREATER},
                     {"COMPARISON_NOT_EQUAL", D3D12_COMPARISON_FUNC_NOT_EQUAL},
                     {"COMPARISON_GREATER_EQUAL", D3D12_COMPARISON_FUNC_GREATER_EQUAL},
                     {"COMPARISON_ALWAYS", D3D12_COMPARISON_FUNC_ALWAYS}},
                    "comparison");
            } else if (name == "bordercolor") {
                sampler.BorderColor = named<D3D12_STATIC_BORDER_COLOR>(
                    {{"STATIC_BORDER_COLOR_TRANSPARENT_BLACK", D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK},
                     {"STATIC_BORDER_COLOR_OPAQUE_BLACK", D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK},
                     {"STATIC_BORDER_COLOR_OPAQUE_WHITE", D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE}},
                    "border colour");
            } else if (name == "minlod") {
                sampler.MinLOD = floatValue();
            } else if (name == "maxlod") {
                sampler.MaxLOD = floatValue();
            } else if (name == "space") {
                sampler.RegisterSpace = unsignedValue();
            } else if (name == "visibility") {
                sampler.ShaderVisibility = visibility();
            } else {
                fail("StaticSampler takes no '" + name + "'");
            }
        });
        // The sampler is appended even on a fault, but parse then returns false.
        if (!sawRegister) fail("StaticSampler needs a register");
        model.samplers.push_back(sampler);
    }

    // Reads comma-separated arguments up to the closing parenthesis, handing each one's pair
    // name (empty for a register) to the reader.
    template <typename Reader>
    void arguments(Reader read) {
        // Stops at ')' without consuming it, because the caller owns the closing parenthesis. A
        // fault stops the loop at once.
        while (!failed && kind != Kind::close) {
            // Pair names arrive in lower case, which is why the readers compare against names such
            // as "num32bitconstants".
            read(pairName());
            if (kind == Kind::comma)
                advance();
            else if (kind != Kind::close)
                fail("expected ',' or ')' near '" + token + "'");
        }
    }

    // A reference to the caller's string, so the parser must not outlive the text.
    // parseRootSignatureText keeps both alive for the whole parse.
    const std::string& text;
    size_t position = 0;
    // Together with token, the current lookahead set by advance(). Every reader inspects it first
    // and consumes it only when it matches.
    Kind kind = Kind::end;
    std::string token;
    // Once set, the loops and readers stop, and parse reports message.
    bool failed = false;
    std::string message;
};

} // namespace

bool parseRootSignatureText(const std::string& text, RootSignatureModel& model, std::string& error) {
    // The model is cleared first, so items from a previous use cannot mix with the new text, since
    // RootFlags ORs into the flags already held.
    model = RootSignatureModel{};
    return RootSignatureText(text).parse(model, error);
}

} // namespace d3d12standin

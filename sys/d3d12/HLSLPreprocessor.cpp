// The first stage of the HLSL declaration reader: comments are blanked, continuation lines
// joined, directives obeyed (object-like #define, #undef, #ifdef/#ifndef/#else/#endif,
// #pragma message and pack_matrix) and macros expanded, giving tokens with their positions.
#include "sys/d3d12/HLSLPreprocessor.h"

#include <cctype>
#include <map>
#include <set>

namespace d3d12standin {

// Throws HLSLReadFault carrying the position and the text. Every fault in this file ends the whole
// pass at once, because nothing here catches it.
void hlslFault(int line, int column, const std::string& text) {
    throw HLSLReadFault{line, column, text};
}

std::string printableMessage(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
}

namespace {

using Token = HLSLToken;

// Wraps hlslFault as [[noreturn]], so code after a fault call in lexLine and Preprocessor is known
// never to run.
[[noreturn]] void fault(int line, int column, const std::string& text) {
    hlslFault(line, column, text);
}

// Bounds both the tokens produced and the macro expansions counted, at 131072 (1 << 17) each. This
// stops input that grows through macros before it exhausts memory or time.
constexpr size_t maximumTokens = 1 << 17;
// A chain of macros, each naming the next, faults once expansion reaches depth 64.
constexpr int maximumMacroDepth = 64;

bool isIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentifierPart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Tokens of one logical line (or a macro body), comments already removed by the caller.
void lexLine(const std::string& line, int lineNumber, int firstColumn, std::vector<Token>& out) {
    // at is a byte offset into line, and a token's column is firstColumn + at. A caller lexing a
    // substring therefore passes the column of that substring's first byte.
    size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        const int column = firstColumn + static_cast<int>(at);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
            continue;
        }
        Token token;
        token.line = lineNumber;
        token.column = column;
        if (isIdentifierStart(c)) {
            const size_t start = at;
            while (at < line.size() && isIdentifierPart(line[at]))
                ++at;
            token.kind = Token::identifier;
            token.text = line.substr(start, at - start);
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && at + 1 < line.size() &&
                    std::isdigit(static_cast<unsigned char>(line[at + 1])))) {
            // A number starts with a digit, or with '.' followed by a digit. It takes identifier
            // characters and dots, plus a sign right after e/E unless the literal starts with 0x.
            // So "1.5e-3f" is one token, while "0x1E+2" gives "0x1E", "+" and "2".
            const size_t start = at;
            while (at < line.size() &&
                   (isIdentifierPart(line[at]) || line[at] == '.' ||
                    ((line[at] == '+' || line[at] == '-') && (line[at - 1] == 'e' || line[at - 1] == 'E') &&
                     !(start + 1 < line.size() && (line[start + 1] == 'x' || line[start + 1] == 'X'))))) {
                ++at;
            }
            token.kind = Token::number;
            token.text = line.substr(start, at - start);
        } else if (c == '"') {
            // value keeps the unquoted text. \n and \t become control characters, and any other
            // escaped character stands for itself, so \" keeps a quote inside the string.
            ++at;
            std::string value;
            bool closed = false;
            while (at < line.size()) {
                if (line[at] == '\\' && at + 1 < line.size()) {
                    const char escaped = line[at + 1];
                    value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
                    at += 2;
                } else if (line[at] == '"') {
                    ++at;
                    closed = true;
                    break;
                } else {
                    value += line[at++];
                }
            }
            if (!closed) fault(lineNumber, column, "missing terminating '\"' character");
            token.kind = Token::string;
            token.text = value;
        } else if (c == '\'') {
            // A character literal is kept whole, quotes included, as a number token: 'a' gives the
            // text "'a'". It ends at the next quote, with no escapes recognised.
            const size_t close = line.find('\'', at + 1);
            if (close == std::string::npos) fault(lineNumber, column, "missing terminating ' character");
            token.kind = Token::number;
            token.text = line.substr(at, close + 1 - at);
            at = close + 1;
        } else if (std::string("{}[]()<>;:,.=+-*/%!&|^~?#").find(c) != std::string::npos) {
            // Only single characters are tokens here, so "==" lexes as two "=" tokens.
            token.kind = Token::punctuation;
            token.text = std::string(1, c);
            ++at;
        } else {
            fault(lineNumber, column, "unexpected character in the program text");
        }
        out.push_back(std::move(token));
        // The check runs after the push, so the fault fires on token number maximumTokens + 1.
        if (out.size() > maximumTokens) fault(lineNumber, column, "the program text is too long");
    }
}

// Holds the tokens after the name in an object-like #define. Their positions are replaced by the
// use site when the macro is expanded.
struct Macro {
    std::vector<Token> body;
};

// The preprocessor: comments, continuation lines, directives and macro expansion.
class Preprocessor {
public:
    Preprocessor(const char* text, size_t size, std::vector<std::string>& warnings, bool& rowMajorByDefault)
        : warnings(warnings), rowMajorByDefault(rowMajorByDefault), text(text, size) {}

    // Comments and continuations are resolved for the whole text before any directive is
    // recognised. Each logical line then becomes a directive, or is skipped, or is lexed and
    // expanded, all in source order.
    std::vector<Token> run() {
        std::vector<std::pair<int, std::string>> lines = logicalLines();
        for (auto& [number, line] : lines) {
            size_t first = line.find_first_not_of(" \t\r\f\v");
            if (first != std::string::npos && line[first] == '#') {
                directive(number, line, first);
                continue;
            }
            // Directives are handled before this test, so #ifdef/#else/#endif nesting is tracked
            // even in skipped regions. Ordinary lines there are never lexed, so stray characters
            // in them do not fault.
            if (!active()) continue;
            std::vector<Token> raw;
            lexLine(line, number, 1, raw);
            for (const Token& token : raw)
                expand(token, 0);
        }
        // An #ifdef left open at the end of the text faults at the line of the innermost unclosed
        // one.
        if (!conditions.empty()) fault(conditions.back().line, 1, "unterminated conditional directive");
        return std::move(tokens);
    }

private:
    // parentTaking records whether the enclosing region was active at the #ifdef, so #else inside
    // a skipped region stays skipped. sawElse rejects a second #else.
    struct Condition {
        bool taking;
        bool parentTaking;
        bool sawElse;
        int line;
    };

    bool active() const { return conditions.empty() || conditions.back().taking; }

    // Lines with comments blanked (keeping columns) and continuation lines joined; a joined line
    // keeps the number of its first line.
    std::vector<std::pair<int, std::string>> logicalLines() {
        std::vector<std::pair<int, std::string>> lines;
        std::string current;
        int number = 1;
        int startNumber = 1;
        bool inBlock = false;
        int blockLine = 0;
        int blockColumn = 0;
        bool inString = false;
        size_t lineStart = 0;
        // The loop runs one step past the end with a synthetic '\n', so a last line without a
        // newline is still emitted.
        for (size_t at = 0; at <= text.size(); ++at) {
            const char c = at < text.size() ? text[at] : '\n';
            if (c == '\n') {
                // A string never spans lines, so an unclosed quote cannot hide comment markers on
                // the lines after it.
                if (inString) inString = false;
                const bool continued = !inBlock && !current.empty() && current.back() == '\\';
                if (continued) {
                    current.back() = ' ';
                } else {
                    lines.emplace_back(startNumber, current);
                    current.clear();
                    startNumber = number + 1;
                }
                ++number;
                lineStart = at + 1;
                if (inBlock) {
                    lines.back().second.clear();
                    startNumber = number;
                }
                continue;
            }
            if (inBlock) {
                if (c == '*' && at + 1 < text.size() && text[at + 1] == '/') {
                    inBlock = false;
                    current += "  ";
                    ++at;
                } else {
                    current += ' ';
                }
                continue;
            }
            // The newline itself is left for the next step, so it ends the line normally. A
            // backslash inside a // comment is dropped with the comment, so it never joins lines.
            if (!inString && c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
                while (at + 1 < text.size() && text[at + 1] != '\n')
                    ++at;
                continue;
            }
            if (!inString && c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
                inBlock = true;
                blockLine = number;
                // Records where the comment opens, so an unterminated comment can be reported
                // there.
                blockColumn = static_cast<int>(at - lineStart) + 1;
                current += "  ";
                ++at;
                continue;
            }
            if (c == '"') inString = !inString;
            current += c;
        }
        if (inBlock) fault(blockLine, blockColumn, "unterminated comment");
        return lines;
    }

    void directive(int number, const std::string& line, size_t hash) {
        std::vector<Token> words;
        // Lexing starts after the '#' at column hash + 2, so word positions match the source.
        lexLine(line.substr(hash + 1), number, static_cast<int>(hash) + 2, words);
        const int column = static_cast<int>(hash) + 1;
        // A line holding only "#" is ignored.
        if (words.empty()) return;
        const std::string name = words[0].text;
        if (name == "ifdef" || name == "ifndef") {
            if (words.size() < 2 || words[1].kind != Token::identifier)
                fault(number, column, "#" + name + " needs a macro name");
            const bool defined = macros.count(words[1].text) != 0;
            // An #ifdef inside a skipped region never takes, whatever the macro.
            const bool taking = active() && (name == "ifdef" ? defined : !defined);
            conditions.push_back({taking, active(), false, number});
            return;
        }
        if (name == "else") {
            if (conditions.empty() || conditions.back().sawElse)
                fault(number, column, "#else without #ifdef");
            Condition& condition = conditions.back();
            condition.sawElse = true;
            // Take #ifdef A with A undefined in an active region: taking is false and parentTaking
            // is true, so #else turns taking on. In a skipped region parentTaking is false, which
            // keeps both branches off.
            condition.taking = condition.parentTaking && !condition.taking;
            return;
        }
        if (name == "endif") {
            if (conditions.empty()) fault(number, column, "#endif without #ifdef");
            conditions.pop_back();
            return;
        }
        // These fault even in skipped regions, because this test comes before the active() check.
        if (name == "if" || name == "elif")
            fault(number, column, "#" + name + " is not supported; use #ifdef");
        if (!active()) return;
        if (name == "define") {
            if (words.size() < 2 || words[1].kind != Token::identifier)
                fault(number, column, "#define needs a macro name");
            // A function-like macro is recognised by a '(' right after the name in the raw line.
            // "#define F (x)", with a space, is object-like with the body "(x)".
            const size_t nameEnd = line.find(words[1].text, hash) + words[1].text.size();
            if (nameEnd < line.size() && line[nameEnd] == '(')
                fault(words[1].line, words[1].column, "function-like macros are not supported");
            Macro macro;
            // A redefinition replaces the old body. An empty body makes the name expand to
            // nothing.
            macro.body.assign(words.begin() + 2, words.end());
            macros[words[1].text] = std::move(macro);
            return;
        }
        if (name == "undef") {
            if (words.size() < 2) fault(number, column, "#undef needs a macro name");
            // Erasing a name that is not defined does nothing.
            macros.erase(words[1].text);
            return;
        }
        if (name == "pragma") {
            if (words.size() >= 2 && words[1].text == "message") {
                std::string message;
                // Only string tokens are kept, joined with no separator. The warning takes the
                // position of the '#'.
                for (size_t index = 2; index < words.size(); ++index) {
                    if (words[index].kind == Token::string) message += words[index].text;
                }
                warnings.push_back(std::to_string(number) + ":" + std::to_string(column) +
                                   ": warning: " + printableMessage(message));
            } else if (words.size() >= 4 && words[1].text == "pack_matrix") {
                if (words[3].text == "row_major")
                    rowMajorByDefault = true;
                else if (words[3].text == "column_major")
                    rowMajorByDefault = false;
                else
                    fault(words[3].line, words[3].column, "unknown matrix packing '" + words[3].text + "'");
            }
            return;
        }
        // #line is accepted, but positions still follow the physical lines.
        if (name == "line") return;
        if (name == "include") fault(number, column, "#include is not supported by this compiler");
        if (name == "error") {
            std::string message;
            for (size_t index = 1; index < words.size(); ++index)
                message += (index > 1 ? " " : "") + words[index].text;
            fault(number, column, "#error " + message);
        }
        fault(number, column, "unknown directive '#" + name + "'");
    }

    void expand(const Token& token, int depth) {
        // A macro already being expanded is left as a plain token. So "#define X X + 1" gives "X +
        // 1" once, with every part at the position where the macro was used.
        if (token.kind == Token::identifier) {
            const auto macro = macros.find(token.text);
            if (macro != macros.end() && expanding.count(token.text) == 0) {
                if (depth >= maximumMacroDepth) fault(token.line, token.column, "macros nest too deeply");
                // Macros that expand to nothing write no token yet still cost a step each: the
                // steps are bounded as the tokens are, or nested doubling would run for ever.
                if (++expansions > maximumTokens)
                    fault(token.line, token.column, "macros expand too many times");
                expanding.insert(token.text);
                const std::vector<Token> body = macro->second.body;
                for (Token part : body) {
                    part.line = token.line;
                    part.column = token.column;
                    expand(part, depth + 1);
                }
                // The name is erased after its body, so the macro can expand again at a later use.
                // "#define B A A" therefore expands A twice.
                expanding.erase(token.text);
                return;
            }
        }
        // The limit is checked before the push, so at most maximumTokens tokens are ever stored.
        if (tokens.size() >= maximumTokens) fault(token.line, token.column, "the program text is too long");
        tokens.push_back(token);
    }

    std::vector<std::string>& warnings;
    bool& rowMajorByDefault;
    std::string text;
    std::map<std::string, Macro> macros;
    std::set<std::string> expanding;
    // Counts expansions over the whole run and is never reset per line.
    size_t expansions = 0;
    std::vector<Condition> conditions;
    std::vector<Token> tokens;
};

} // namespace

std::vector<HLSLToken> preprocessHLSL(const char* text, size_t size, std::vector<std::string>& warnings,
                                      bool& rowMajorByDefault) {
    // Each call builds a new Preprocessor, so no macros or conditions carry over between calls.
    // Faults propagate to the caller as HLSLReadFault.
    return Preprocessor(text, size, warnings, rowMajorByDefault).run();
}

} // namespace d3d12standin

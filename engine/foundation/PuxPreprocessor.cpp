// The preprocessor's macro table and one run over a source text: a line-by-line main pass that
// handles directives, skipped blocks, comments and strings, and the recursive expansion of macro
// names with argument reading, substitution and rescanning. Every text area has a fixed bound and
// nested expansions a depth limit, so any input ends in a result or a reported error.
#include "engine/foundation/PuxPreprocessor.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTempBuffer.h"

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An identifier, a number in a condition, a macro body, one argument, the joined arguments and
// the text of one expansion each hold at most one character less than their limit.
constexpr size_t IdentifierLimit = 1000;
constexpr size_t NumberLimit = 1000;
constexpr size_t BodyLimit = 10000;
constexpr size_t AreaLimit = 10000;
constexpr size_t ArgumentCountLimit = 25;
constexpr int32_t GrowthMargin = 512;
constexpr int32_t DefaultOutputSize = 2048;
// Macros expanding macros, arguments included. Deep enough for any sensible chain of
// definitions; a macro whose expansion leads back to itself reaches it at once.
constexpr int32_t ExpansionDepthLimit = 64;
// Expansions in one run. Far above what a source file uses, but it ends the runs that fan out,
// where each of a few nested macros names the next a thousand times over and the text stays short.
constexpr int32_t ExpansionCountLimit = 1000000;

// The numbers of the "Internal Preprocessor error" messages.
enum PreprocessorError : int32_t {
    LongIdentifier = 154,
    LongNumber = 167,
    BadConditionCharacter = 170, // a condition holds something other than names, digits, !, && and ||
    LongBody = 181,
    EndInsideArguments = 203,
    MissingArgument = 318,
    BadParameter = 327,
    ArgumentsNotClosed = 337,
    ArgumentsMissing = 341,
    ExpansionTooDeep = 345,  // expansions nested beyond the depth limit
    TooManyExpansions = 346, // more expansions in one run than the count limit
    MissingMacroName = 468,
    ElseOutsideBlock = 496,
    EndifOutsideBlock = 510,
};

using MacroTable = std::map<std::string, PuxMacro*, std::less<>>;

// Built on first use and never destroyed, so that it outlives every static object.
MacroTable& macroTable() {
    static MacroTable* const table = new MacroTable();
    return *table;
}

PuxMacro* findMacro(std::string_view name) {
    MacroTable& table = macroTable();
    auto found = table.find(name);
    return found != table.end() ? found->second : nullptr;
}

// Stores the macro (whose reference the table takes over) under its name, releasing a
// definition it replaces.
void storeMacro(std::string_view name, PuxMacro* macro) {
    MacroTable& table = macroTable();
    auto found = table.find(name);
    if (found != table.end()) {
        PuxMacro* old = found->second;
        table.erase(found);
        PuxRelease(old);
    }
    table.emplace(std::string(name), macro);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isIdentifierCharacter(char c) {
    return isLetter(c) || isDigit(c) || c == '_';
}

void skipBlanks(const char*& cursor) {
    while (isBlank(*cursor))
        cursor++;
}

// One call of PuxPreprocess. The cursor functions take the position in the text they read by
// reference and leave it after what they consumed; they return false once the run has failed.
class PreprocessorRun {
public:
    explicit PreprocessorRun(const char* path) : path(path != nullptr ? path : "file") {}

    char* run(const char* source, char* buffer, int32_t bufferSize);

private:
    // Output buffer.
    bool reserve(int32_t count);
    bool put(char c);
    bool putLineFeed();
    bool putLine(const std::string& text);

    // Failures.
    bool fail(int32_t number);
    bool tooSmall();
    bool outOfMemory(int64_t bytes);

    // Bounded areas.
    bool append(std::string& area, char c);
    bool appendLine(std::string& area, std::string_view text);

    // Main pass.
    bool copyLine(const char*& cursor);
    bool directive(const char*& cursor);
    void skipToLineEnd(const char*& cursor);
    bool readIdentifier(const char*& cursor, std::string& name);
    bool condition(const char*& cursor, bool& result);
    bool defineMacro(const char*& cursor);

    // Expansion.
    bool expandName(const char*& cursor, std::string& result);
    bool readArguments(const char*& cursor, PuxMacro* macro, std::vector<std::string>& arguments,
                       std::string& joined);
    bool readArgument(const char*& cursor, std::string& argument);
    bool substitute(PuxMacro* macro, const std::vector<std::string>& arguments, const std::string& joined,
                    std::string& expansion);
    bool insertArgument(std::string& expansion, const std::string& argument, bool insideString);
    bool rescan(const std::string& expansion, std::string& result);

    const char* path;
    int32_t line = 1;
    bool failed = false;
    int32_t depth = 0;     // open conditional blocks
    int32_t skipLevel = 0; // 0 while copying, else the depth at which skipping began
    int32_t expansionDepth = 0;
    int32_t expansionCount = 0;
    // Source line feeds read inside a macro call's arguments; written after the line feed that
    // ends the output line, so that the lines after the call keep their numbers.
    int32_t deferredLineFeeds = 0;

    char* output = nullptr;
    int32_t size = 0;
    int32_t used = 0;
};

bool PreprocessorRun::fail(int32_t number) {
    PuxLogError("Internal Preprocessor error: %d (%s:%d)", number, path, line);
    failed = true;
    return false;
}

bool PreprocessorRun::tooSmall() {
    PuxLogError("Output buffer is too small");
    failed = true;
    return false;
}

bool PreprocessorRun::outOfMemory(int64_t bytes) {
    PuxLogError("Out of memory: the preprocessed text of %s needs %lld bytes", path,
                static_cast<long long>(bytes));
    failed = true;
    return false;
}

// Room for count more characters and the terminating NUL, doubling the buffer through the ring.
bool PreprocessorRun::reserve(int32_t count) {
    const int64_t needed = int64_t(used) + count + 1;
    if (needed <= size) return true;
    int64_t grown = size > 0 ? size : 1;
    while (grown < needed)
        grown *= 2;
    if (grown > INT32_MAX) return tooSmall();
    char* moved = PuxTempBufferResize(output, int32_t(grown));
    if (moved == nullptr) return PuxTempBufferHolds(output) ? outOfMemory(grown) : tooSmall();
    output = moved;
    size = int32_t(grown);
    return true;
}

bool PreprocessorRun::put(char c) {
    if (!reserve(1)) return false;
    output[used++] = c;
    return true;
}

// A line feed, the deferred ones after it, and the buffer doubled when the margin runs low; a
// buffer that cannot grow here is reported only when it is actually full.
bool PreprocessorRun::putLineFeed() {
    for (int32_t count = 1 + deferredLineFeeds; count > 0; count--) {
        if (!put('\n')) return false;
        if (size - used <= GrowthMargin && size <= INT32_MAX / 2) {
            char* moved = PuxTempBufferResize(output, size * 2);
            if (moved != nullptr) {
                output = moved;
                size *= 2;
            }
        }
    }
    deferredLineFeeds = 0;
    return true;
}

// The text up to its first line feed, carriage returns dropped.
bool PreprocessorRun::putLine(const std::string& text) {
    for (char c : text) {
        if (c == '\n') break;
        if (c != '\r' && !put(c)) return false;
    }
    return true;
}

bool PreprocessorRun::append(std::string& area, char c) {
    if (area.size() >= AreaLimit - 1) return tooSmall();
    area.push_back(c);
    return true;
}

bool PreprocessorRun::appendLine(std::string& area, std::string_view text) {
    text = text.substr(0, text.find('\n'));
    while (!text.empty()) {
        const size_t piece = std::min(text.find('\r'), text.size());
        if (area.size() + piece > AreaLimit - 1) return tooSmall();
        area.append(text.substr(0, piece));
        text.remove_prefix(std::min(piece + 1, text.size()));
    }
    return true;
}

char* PreprocessorRun::run(const char* source, char* buffer, int32_t bufferSize) {
    if (buffer == nullptr) {
        bufferSize = DefaultOutputSize;
        buffer = PuxTempBuffer(bufferSize);
        if (buffer == nullptr) {
            outOfMemory(bufferSize);
            return nullptr;
        }
    }
    output = buffer;
    size = bufferSize > 0 ? bufferSize : 0;

    const char* cursor = source;
    while (*cursor != 0 && !failed) {
        // Leading blanks: the first space or tab gives one space, the rest and every CR go.
        bool spaced = false;
        for (; isBlank(*cursor); cursor++) {
            if (*cursor != '\r' && !spaced) {
                if (!put(' ')) break;
                spaced = true;
            }
        }
        if (failed) break;
        if (*cursor == '#') {
            if (!directive(cursor)) break;
        } else if (skipLevel != 0) {
            skipToLineEnd(cursor);
        } else if (!copyLine(cursor)) {
            break;
        }
        if (*cursor == '\n') {
            cursor++;
            line++;
            if (!putLineFeed()) break;
        }
    }
    if (failed) return nullptr;
    // A last line without a line feed still gives the lines its macro calls read.
    for (; deferredLineFeeds > 0; deferredLineFeeds--) {
        if (!put('\n')) return nullptr;
    }
    if (!reserve(0)) return nullptr;
    output[used] = 0;
    return output;
}

// Drops the rest of the line; a backslash takes the next character with it, so a backslash
// before the line feed joins the next line to this one.
void PreprocessorRun::skipToLineEnd(const char*& cursor) {
    while (*cursor != 0 && *cursor != '\n') {
        if (*cursor == '\\' && cursor[1] != 0) {
            if (cursor[1] == '\n') line++;
            cursor += 2;
        } else {
            cursor++;
        }
    }
}

// Copies one line of text up to its line feed, expanding names outside string literals.
bool PreprocessorRun::copyLine(const char*& cursor) {
    bool insideString = false;
    while (*cursor != 0 && *cursor != '\n') {
        const char c = *cursor;
        if (!insideString && c == '/' && cursor[1] == '/') {
            skipToLineEnd(cursor);
            return true;
        }
        if (!insideString && (isLetter(c) || c == '_')) {
            std::string expansion;
            if (!expandName(cursor, expansion) || !putLine(expansion)) return false;
            continue;
        }
        if (c == '\\' && cursor[1] != '\n' && cursor[1] != 0) {
            if (!put(c) || !put(cursor[1])) return false;
            cursor += 2;
            continue;
        }
        if (c == '"') insideString = !insideString;
        if (!put(c)) return false;
        cursor++;
    }
    return true;
}

bool PreprocessorRun::readIdentifier(const char*& cursor, std::string& name) {
    name.clear();
    while (isIdentifierCharacter(*cursor)) {
        if (name.size() >= IdentifierLimit - 1) return fail(LongIdentifier);
        name.push_back(*cursor++);
    }
    return true;
}

bool PreprocessorRun::directive(const char*& cursor) {
    cursor++; // '#'
    std::string name;
    if (!readIdentifier(cursor, name)) return false;
    if (name == "macro" || name == "define") {
        if (skipLevel != 0) {
            skipToLineEnd(cursor);
            return true;
        }
        return defineMacro(cursor);
    }
    if (name == "if" || name == "ifdef" || name == "ifndef") {
        depth++;
        if (skipLevel == 0) {
            bool value = false;
            if (!condition(cursor, value)) return false;
            if (value == (name == "ifndef")) skipLevel = depth;
        }
    } else if (name == "else") {
        if (depth == 0) return fail(ElseOutsideBlock);
        if (skipLevel == 0) {
            skipLevel = depth;
        } else if (skipLevel == depth) {
            skipLevel = 0;
        }
    } else if (name == "endif") {
        if (depth == 0) return fail(EndifOutsideBlock);
        if (skipLevel == depth) skipLevel = 0;
        depth--;
    } else {
        // Any other directive reaches the compiler as a bare '#', which it rejects; inside a
        // skipped block it is skipped like the rest of the block.
        while (*cursor != 0 && *cursor != '\n')
            cursor++;
        return skipLevel != 0 || put('#');
    }
    skipToLineEnd(cursor);
    return true;
}

// Terms joined left to right without precedence: a term without an operator before it replaces
// the result so far. `//` ends the condition like any comment.
bool PreprocessorRun::condition(const char*& cursor, bool& result) {
    enum { Replace, Or, And } pending = Replace;
    result = false;
    for (;;) {
        skipBlanks(cursor);
        const char c = *cursor;
        if (c == 0 || c == '\n' || (c == '/' && cursor[1] == '/')) return true;
        if (c == '|' && cursor[1] == '|') {
            pending = Or;
            cursor += 2;
            continue;
        }
        if (c == '&' && cursor[1] == '&') {
            pending = And;
            cursor += 2;
            continue;
        }
        bool negate = false;
        while (*cursor == '!') {
            negate = true;
            cursor++;
            skipBlanks(cursor);
        }
        // A '!' with no term after it leaves the result as it is.
        if (*cursor == 0 || *cursor == '\n' || (cursor[0] == '/' && cursor[1] == '/')) return true;
        bool value = false;
        if (isDigit(*cursor)) {
            size_t digits = 0;
            for (; isDigit(*cursor); cursor++) {
                if (++digits >= NumberLimit) return fail(LongNumber);
                if (*cursor != '0') value = true;
            }
        } else if (isLetter(*cursor) || *cursor == '_') {
            std::string name;
            if (!readIdentifier(cursor, name)) return false;
            PuxMacro* macro = findMacro(name);
            if (macro != nullptr) {
                const char* body = macro->body->cString();
                value = body[0] == '"' || macro->body->intValue() != 0;
            }
        } else {
            return fail(BadConditionCharacter);
        }
        if (negate) value = !value;
        if (pending == Or) {
            result = value || result;
        } else if (pending == And) {
            result = value && result;
        } else {
            result = value;
        }
        pending = Replace;
    }
}

bool PreprocessorRun::defineMacro(const char*& cursor) {
    skipBlanks(cursor);
    std::string name;
    if (!readIdentifier(cursor, name)) return false;
    if (name.empty()) return fail(MissingMacroName);

    int32_t kind = PuxMacroPlain;
    if (*cursor == '(') {
        cursor++;
        skipBlanks(cursor);
        kind = cursor[0] == '$' && cursor[1] == '_' ? PuxMacroVariadic : PuxMacroPositional;
        // The parameter names carry no meaning. A list left open on its line ends at the line
        // feed, which is stepped over, so the next line becomes the body.
        while (*cursor != 0 && *cursor != ')' && *cursor != '\n') {
            if (*cursor == '\\' && cursor[1] != 0) {
                if (cursor[1] == '\n') line++;
                cursor++;
            }
            cursor++;
        }
        if (*cursor == '\n') line++;
        if (*cursor != 0) cursor++;
    }

    skipBlanks(cursor);
    std::string body;
    while (*cursor != 0 && *cursor != '\n') {
        if (cursor[0] == '/' && cursor[1] == '/') {
            while (*cursor != 0 && *cursor != '\n')
                cursor++;
            break;
        }
        if (*cursor != '\r') {
            if (body.size() >= BodyLimit - 1) return fail(LongBody);
            body.push_back(*cursor);
        }
        cursor++;
    }

    PuxString* nameString = PuxNewKept<PuxString>(name.c_str());
    PuxString* bodyString =
        body.empty() ? PuxEmptyString() : PuxNewKept<PuxString>(body.data(), int32_t(body.size()));
    PuxMacro* macro = nullptr;
    if (nameString != nullptr && bodyString != nullptr)
        macro = PuxNewKept<PuxMacro>(nameString, bodyString, kind);
    PuxRelease(nameString);
    PuxRelease(bodyString);
    if (macro == nullptr) return outOfMemory(int64_t(sizeof(PuxMacro)));
    storeMacro(name, macro);
    return true;
}

// Expands the name at the cursor into result: the name itself when it is not a macro, else the
// macro's text with its arguments substituted and every macro in it expanded again.
bool PreprocessorRun::expandName(const char*& cursor, std::string& result) {
    std::string name;
    if (!readIdentifier(cursor, name)) return false;
    PuxMacro* macro = findMacro(name);
    if (macro == nullptr) {
        result = std::move(name);
        return true;
    }
    if (expansionDepth >= ExpansionDepthLimit) return fail(ExpansionTooDeep);
    if (++expansionCount > ExpansionCountLimit) return fail(TooManyExpansions);
    struct DepthGuard {
        int32_t& counter;
        explicit DepthGuard(int32_t& nested) : counter(nested) { counter++; }
        ~DepthGuard() { counter--; }
    } guard(expansionDepth);

    // Definitions change on directive lines only, never while a macro is expanded.
    std::string expansion;
    bool expanded = false;
    if (macro->parameterKind == PuxMacroPlain) {
        expanded = appendLine(expansion, macro->body->cString());
    } else {
        std::vector<std::string> arguments;
        std::string joined;
        expanded = readArguments(cursor, macro, arguments, joined) &&
                   substitute(macro, arguments, joined, expansion);
    }
    result.clear();
    return expanded && rescan(expansion, result);
}

bool PreprocessorRun::readArguments(const char*& cursor, PuxMacro* macro, std::vector<std::string>& arguments,
                                    std::string& joined) {
    skipBlanks(cursor);
    if (*cursor != '(') return fail(ArgumentsMissing);
    cursor++;
    skipBlanks(cursor);
    const bool variadic = macro->parameterKind == PuxMacroVariadic;
    while (*cursor != 0 && *cursor != ')') {
        std::string argument;
        if (!readArgument(cursor, argument)) return false;
        if (variadic && !appendLine(joined, argument)) return false;
        arguments.push_back(std::move(argument));
        if (*cursor == ',') {
            cursor++;
            if (variadic && !append(joined, ',')) return false;
        }
        if (arguments.size() == ArgumentCountLimit) break;
    }
    if (*cursor != ')') return fail(ArgumentsNotClosed);
    cursor++;
    return true;
}

// One argument up to a ',' or ')' outside parentheses; names in it are expanded at once. An
// argument may go on over following lines: each line feed counts as a blank.
bool PreprocessorRun::readArgument(const char*& cursor, std::string& argument) {
    for (; isBlank(*cursor) || *cursor == '\n'; cursor++) {
        if (*cursor == '\n') {
            line++;
            deferredLineFeeds++;
        }
    }
    int32_t nesting = 0;
    for (;;) {
        const char c = *cursor;
        if (c == 0) return fail(EndInsideArguments);
        if (nesting == 0 && (c == ',' || c == ')')) return true;
        if (c == '"') {
            if (!append(argument, c)) return false;
            cursor++;
            while (*cursor != 0 && *cursor != '"' && *cursor != '\n') {
                if (*cursor == '\r') {
                    cursor++;
                    continue;
                }
                if (*cursor == '\\' && cursor[1] != 0) {
                    if (!append(argument, '\\')) return false;
                    cursor++;
                    if (*cursor == '\n') continue;
                }
                if (!append(argument, *cursor)) return false;
                cursor++;
            }
            if (*cursor == '"') {
                if (!append(argument, '"')) return false;
                cursor++;
            }
            continue;
        }
        if (isIdentifierCharacter(c)) {
            std::string expansion;
            if (!expandName(cursor, expansion) || !appendLine(argument, expansion)) return false;
            continue;
        }
        if (c == '\n') {
            line++;
            deferredLineFeeds++;
            if (!append(argument, ' ')) return false;
            cursor++;
            continue;
        }
        if (c == '(') nesting++;
        if (c == ')') nesting--;
        if (!append(argument, c)) return false;
        cursor++;
    }
}

bool PreprocessorRun::insertArgument(std::string& expansion, const std::string& argument, bool insideString) {
    std::string text;
    for (char c : argument) {
        if (c == '\n') break;
        if (c != '\r') text.push_back(c);
    }
    // A quoted argument lands inside the body's string without its own quotes.
    if (insideString && !text.empty() && text.front() == '"') {
        text.erase(0, 1);
        if (!text.empty() && text.back() == '"') text.pop_back();
    }
    for (char c : text) {
        if (!append(expansion, c)) return false;
    }
    return true;
}

bool PreprocessorRun::substitute(PuxMacro* macro, const std::vector<std::string>& arguments,
                                 const std::string& joined, std::string& expansion) {
    const char* body = macro->body->cString();
    bool insideString = false;
    while (*body != 0 && *body != '\n') {
        const char c = *body;
        if (c == '\r') {
            body++;
            continue;
        }
        if (c != '$') {
            if (c == '"') insideString = !insideString;
            if (!append(expansion, c)) return false;
            body++;
            continue;
        }
        const char next = body[1];
        if (next == '$') {
            if (!append(expansion, '$')) return false;
            body++;
        } else if (next >= 'a' && next <= 'z') {
            const size_t position = size_t(next - 'a');
            if (position < arguments.size()) {
                if (!insertArgument(expansion, arguments[position], insideString)) return false;
            } else {
                fail(MissingArgument);
            }
            body += 2;
        } else if (next == '_') {
            if (macro->parameterKind == PuxMacroVariadic) {
                if (!insertArgument(expansion, joined, insideString)) return false;
            } else {
                fail(MissingArgument);
            }
            body += 2;
        } else {
            fail(BadParameter);
            if (!append(expansion, '$')) return false;
            body++;
            if (next != 0 && next != '\n') {
                if (!append(expansion, next)) return false;
                body++;
            }
        }
    }
    return !failed;
}

bool PreprocessorRun::rescan(const std::string& expansion, std::string& result) {
    const char* cursor = expansion.c_str();
    bool insideString = false;
    while (*cursor != 0) {
        const char c = *cursor;
        if (c == '\\' && cursor[1] == '"') {
            if (!append(result, c) || !append(result, '"')) return false;
            cursor += 2;
            continue;
        }
        if (c == '"') insideString = !insideString;
        if (!insideString && isIdentifierCharacter(c)) {
            std::string inner;
            if (!expandName(cursor, inner) || !appendLine(result, inner)) return false;
            continue;
        }
        if (!append(result, c)) return false;
        cursor++;
    }
    return true;
}

} // namespace

PuxMacro::PuxMacro(PuxString* name, PuxString* body, int32_t parameterKind)
    : name(PuxRetain(name)), body(PuxRetain(body != nullptr ? body : PuxEmptyString())),
      parameterKind(parameterKind) {}

PuxMacro::~PuxMacro() {
    PuxRelease(name);
    PuxRelease(body);
}

char* PuxPreprocess(const char* source, char* output, int32_t size, const char* path) {
    if (source == nullptr) return nullptr;
    PreprocessorRun run(path);
    try {
        return run.run(source, output, size);
    } catch (const std::bad_alloc&) {
        // A text area or the macro table could not grow.
        PuxLogError("Out of memory while preprocessing %s", path != nullptr ? path : "file");
        return nullptr;
    }
}

void PuxDefineMacro(PuxString* name, PuxString* body) {
    if (name == nullptr) return;
    std::string_view key(name->cString(), size_t(name->length));
    if (findMacro(key) != nullptr) return;
    PuxMacro* macro = PuxNewKept<PuxMacro>(name, body, PuxMacroPlain);
    if (macro != nullptr) storeMacro(key, macro);
}

PuxMacro* PuxFindMacro(const char* name) {
    return name != nullptr ? findMacro(name) : nullptr;
}

bool PuxIsMacroDefined(const char* name) {
    return PuxFindMacro(name) != nullptr;
}

int32_t PuxMacroCount() {
    return int32_t(macroTable().size());
}

void PuxRemoveAllMacros() {
    MacroTable removed;
    removed.swap(macroTable());
    for (auto& entry : removed)
        PuxRelease(entry.second);
}

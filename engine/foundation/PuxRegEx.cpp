// Regular expressions over the POSIX-style interface of the regex library (its own onig_posix_*
// names, so this unit never meets the C library's <regex.h>): the engine's PuxRegEx, the script
// natives' PuxRegex, the trace line, and the string members that match a compiled expression or
// a pattern.
#include "engine/foundation/PuxRegEx.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxString.h"

#include <dlfcn.h>
#include <onigposix.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

struct PuxRegExPattern {
    onig_posix_regex_t expression;
};

namespace {

// Extended syntax with line-aware anchors: the value 18.
constexpr int CompileFlags = REG_EXTENDED | REG_NEWLINE;
// The library's messages are fetched into this many bytes, so they are cut at one byte less.
constexpr size_t MessageBufferSize = 200;
constexpr size_t MatchRecordCount = PuxRegExMaxGroups + 1;

char traceBuffer[256];

// The regex library also exports the plain POSIX names (regcomp, regexec, ...). Linked into the
// process, it would take them over from the C library for every other user, and under the
// sanitizers, whose regexec interceptor still reaches the C library, a pattern compiled by one
// engine would be executed by the other. Loading it privately keeps its names out of the
// process's global scope; the entry points are resolved by name once and kept for the process.
struct RegExLibrary {
    decltype(&onig_posix_regcomp) compile;
    decltype(&onig_posix_regexec) execute;
    decltype(&onig_posix_regerror) describe;
    decltype(&onig_posix_regfree) release;
};

template <class Function>
bool resolve(void* handle, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(handle, name));
    return *function != nullptr;
}

const RegExLibrary* loadRegExLibrary() {
    static RegExLibrary library;
    for (const char* file : {"libonig.so.5", GLOAMRUN_ONIG_LIBRARY}) {
        void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) continue;
        if (resolve(handle, "onig_posix_regcomp", &library.compile) &&
            resolve(handle, "onig_posix_regexec", &library.execute) &&
            resolve(handle, "onig_posix_regerror", &library.describe) &&
            resolve(handle, "onig_posix_regfree", &library.release))
            return &library;
        dlclose(handle);
    }
    return nullptr;
}

// Null when the library cannot be loaded.
const RegExLibrary* regExLibrary() {
    static const RegExLibrary* const library = loadRegExLibrary();
    return library;
}

} // namespace

PuxRegEx::PuxRegEx() : errorText(nullptr), compiled(nullptr) {
    type = PuxTypeRegex;
}

PuxRegEx::PuxRegEx(const char* pattern) : PuxRegEx() {
    compile(pattern);
}

PuxRegEx::PuxRegEx(PuxString* pattern) : PuxRegEx() {
    compile(pattern != nullptr ? pattern->cString() : nullptr);
}

PuxRegEx::~PuxRegEx() {
    releasePattern();
    errorText = PuxRelease(errorText);
}

void PuxRegEx::releasePattern() {
    if (compiled == nullptr) return;
    regExLibrary()->release(&compiled->expression);
    delete compiled;
    compiled = nullptr;
}

void PuxRegEx::setErrorText(const char* message) {
    errorText = PuxRelease(errorText);
    errorText = (message == nullptr || message[0] == 0) ? PuxEmptyString() : PuxNewKept<PuxString>(message);
}

int32_t PuxRegEx::compile(const char* pattern) {
    releasePattern();
    if (pattern == nullptr) {
        setErrorText("no pattern");
        return 1;
    }
    const RegExLibrary* library = regExLibrary();
    if (library == nullptr) {
        setErrorText("regular expression library not available");
        return 1;
    }
    std::unique_ptr<PuxRegExPattern> holder(new (std::nothrow) PuxRegExPattern{});
    if (holder == nullptr) {
        setErrorText("out of memory");
        return 1;
    }
    int status = library->compile(&holder->expression, pattern, CompileFlags);
    if (status != 0) {
        // A failed compilation leaves nothing to free in the record.
        char message[MessageBufferSize];
        library->describe(status, &holder->expression, message, sizeof message);
        setErrorText(message);
        return 1;
    }
    if (holder->expression.re_nsub > size_t(PuxRegExMaxGroups)) {
        library->release(&holder->expression);
        char message[MessageBufferSize];
        std::snprintf(message, sizeof message, "too many capture groups (at most %d)", PuxRegExMaxGroups);
        setErrorText(message);
        return 1;
    }
    compiled = holder.release();
    errorText = PuxRelease(errorText);
    return 0;
}

PuxArray<PuxString*>* PuxRegEx::match(PuxString* subject) {
    return subject != nullptr ? matchCString(subject->cString()) : nullptr;
}

PuxArray<PuxString*>* PuxRegEx::matchCString(const char* subject) {
    if (errorText != nullptr || compiled == nullptr || subject == nullptr) return nullptr;
    const size_t groupCount = compiled->expression.re_nsub;
    onig_posix_regmatch_t records[MatchRecordCount];
    // A compiled pattern means the library was loaded.
    const RegExLibrary* library = regExLibrary();
    int status = library->execute(&compiled->expression, subject, groupCount + 1, records, 0);
    if (status == REG_NOMATCH) return nullptr;
    if (status != 0) {
        // The records were never filled: there are no groups to collect.
        char message[MessageBufferSize];
        library->describe(status, &compiled->expression, message, sizeof message);
        setErrorText(message);
        return nullptr;
    }
    PuxArray<PuxString*>* groups = PuxStringArrayNew();
    for (size_t group = 1; group <= groupCount; group++) {
        const onig_posix_regmatch_t& record = records[group];
        if (record.rm_so < 0 || record.rm_eo < record.rm_so) continue;
        const int32_t count = record.rm_eo - record.rm_so;
        if (count == 0) {
            groups->addObject(PuxEmptyString());
            continue;
        }
        // The array holds the only reference.
        PuxString* text = PuxNewKept<PuxString>(subject + record.rm_so, count);
        groups->addObject(text);
        PuxRelease(text);
    }
    return groups;
}

PuxRegex::PuxRegex() : compiled(nullptr) {
    type = PuxTypeRegex;
}

PuxRegex::~PuxRegex() {
    if (compiled == nullptr) return;
    regExLibrary()->release(&compiled->expression);
    delete compiled;
}

int32_t PuxRegex::compile(const char* pattern, char* message, size_t messageSize) {
    if (compiled != nullptr) {
        regExLibrary()->release(&compiled->expression);
        delete compiled;
        compiled = nullptr;
    }
    auto fail = [&](int32_t code, const char* text) {
        if (message != nullptr && messageSize > 0) std::snprintf(message, messageSize, "%s", text);
        return code;
    };
    // REG_BADPAT is the library's code for a pattern it cannot use.
    if (pattern == nullptr) return fail(REG_BADPAT, "no pattern");
    const RegExLibrary* library = regExLibrary();
    if (library == nullptr) return fail(REG_BADPAT, "regular expression library not available");
    std::unique_ptr<PuxRegExPattern> holder(new (std::nothrow) PuxRegExPattern{});
    if (holder == nullptr) return fail(REG_ESPACE, "out of memory");
    int status = library->compile(&holder->expression, pattern, CompileFlags);
    if (status != 0) {
        if (message != nullptr && messageSize > 0)
            library->describe(status, &holder->expression, message, messageSize);
        return status;
    }
    compiled = holder.release();
    return 0;
}

int32_t PuxRegex::groupCount() const {
    return compiled != nullptr ? int32_t(compiled->expression.re_nsub) : 0;
}

int32_t PuxRegex::execute(const char* subject, PuxRegexMatch* records, char* message, size_t messageSize) {
    if (compiled == nullptr || subject == nullptr || records == nullptr) return PuxRegexNoMatch;
    const size_t recordCount = compiled->expression.re_nsub + 1;
    std::vector<onig_posix_regmatch_t> found(recordCount);
    const RegExLibrary* library = regExLibrary();
    int status = library->execute(&compiled->expression, subject, recordCount, found.data(), 0);
    if (status != 0) {
        if (status != REG_NOMATCH && message != nullptr && messageSize > 0)
            library->describe(status, &compiled->expression, message, messageSize);
        return status;
    }
    for (size_t group = 0; group < recordCount; group++) {
        const bool tookPart = found[group].rm_so >= 0 && found[group].rm_eo >= found[group].rm_so;
        records[group] =
            tookPart ? PuxRegexMatch{found[group].rm_so, found[group].rm_eo} : PuxRegexMatch{-1, -1};
    }
    return 0;
}

void PuxRegExTraceLine(const char* text) {
    std::snprintf(traceBuffer, sizeof traceBuffer, "re: %s\n", text != nullptr ? text : "");
}

const char* PuxRegExTraceText() {
    return traceBuffer;
}

PuxArray<PuxString*>* PuxString::matchRegEx(PuxRegEx* expression) {
    if (text == nullptr || expression == nullptr) return nullptr;
    return expression->matchCString(text);
}

PuxArray<PuxString*>* PuxString::matchPattern(PuxString* pattern) {
    if (text == nullptr || pattern == nullptr) return nullptr;
    PuxRegEx* expression = PuxNewKept<PuxRegEx>(pattern);
    if (expression == nullptr) return nullptr;
    PuxArray<PuxString*>* groups = expression->matchCString(text);
    PuxRelease(expression);
    return groups;
}

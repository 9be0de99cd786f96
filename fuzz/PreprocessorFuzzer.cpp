// Fuzzes the source preprocessor with arbitrary text: every input ends in a result or a reported
// error without passing any buffer, and a text without backslashes keeps its line count except
// for the parameter lists that definitions leave open on their line.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxTempBuffer.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

size_t countLineFeeds(const char* text) {
    size_t count = 0;
    for (; *text != 0; text++)
        count += *text == '\n';
    return count;
}

// Lines of the form "#define NAME(..." or "#macro NAME(..." without a ')' after the '('.
size_t countOpenParameterLists(const std::string& text) {
    size_t count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        std::string line = text.substr(start, end - start);
        size_t hash = line.find('#');
        size_t open = line.find('(');
        if (hash != std::string::npos && open != std::string::npos && open > hash &&
            line.find(')', open) == std::string::npos)
            count++;
        start = end + 1;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Every input starts from an empty table, so that no run depends on the inputs before it.
    PuxRemoveAllMacros();
    PuxAutoreleaseScope scope;
    // The text ends at the first NUL, as a C string does.
    const std::string source(reinterpret_cast<const char*>(bytes),
                             strnlen(reinterpret_cast<const char*>(bytes), size));

    // Odd sizes start from a tiny scratch buffer that has to grow.
    char* given = (size & 1) != 0 ? PuxTempBuffer(8) : nullptr;
    char* result = PuxPreprocess(source.c_str(), given, given != nullptr ? 8 : 0, "fuzz");
    if (result == nullptr) return 0;

    const size_t outputLines = countLineFeeds(result);
    const size_t sourceLines = countLineFeeds(source.c_str());
    if (outputLines > sourceLines) std::abort();
    if (source.find('\\') == std::string::npos && outputLines + countOpenParameterLists(source) < sourceLines)
        std::abort();
    PuxTempBufferFree(result);
    return 0;
}

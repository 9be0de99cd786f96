// Fuzzes regular expressions with the patterns and subjects that scripts and data files supply:
// the input's first line is the pattern, the rest the subject. Every group text must be a piece
// of the subject, and matching through a string member must agree with the compiled object.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxRegEx.h"
#include "engine/foundation/PuxString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Long enough for every real pattern and line; longer inputs only slow the search down.
constexpr size_t MaxPatternSize = 512;
constexpr size_t MaxSubjectSize = 4096;

void checkGroups(PuxArray<PuxString*>* groups, const std::string& subject) {
    if (groups == nullptr) return;
    if (groups->count() > PuxRegExMaxGroups) std::abort();
    for (PuxString* group : *groups) {
        if (group == nullptr || !group->isString()) std::abort();
        if (size_t(group->length) > subject.size()) std::abort();
        if (group->length > 0 && subject.find(group->cString()) == std::string::npos) std::abort();
    }
}

bool sameGroups(PuxArray<PuxString*>* first, PuxArray<PuxString*>* second) {
    if (first == nullptr || second == nullptr) return first == second;
    if (first->count() != second->count()) return false;
    for (int32_t index = 0; index < first->count(); index++)
        if (!first->objectAtIndex(index)->isEqualToString(second->objectAtIndex(index))) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* lineEnd = static_cast<const char*>(std::memchr(bytes, '\n', size));
    const size_t patternSize = lineEnd != nullptr ? size_t(lineEnd - bytes) : size;
    if (patternSize > MaxPatternSize) return 0;
    // Both are C strings: each ends at its first NUL.
    const std::string pattern(std::string(bytes, patternSize).c_str());
    const size_t subjectStart = lineEnd != nullptr ? patternSize + 1 : 0;
    if (size - subjectStart > MaxSubjectSize) return 0;
    const std::string subject(std::string(bytes + subjectStart, size - subjectStart).c_str());

    PuxAutoreleaseScope scope;
    PuxRegEx* expression = PuxNew<PuxRegEx>(pattern.c_str());
    PuxRegExTraceLine(pattern.c_str());
    if (std::strncmp(PuxRegExTraceText(), "re: ", 4) != 0) std::abort();

    const bool compiled = expression->errorText == nullptr;
    PuxArray<PuxString*>* groups = expression->matchCString(subject.c_str());
    if (!compiled && groups != nullptr) std::abort();
    checkGroups(groups, subject);
    // A failure other than "no match" sets the error text and nothing matches afterwards.
    if (expression->errorText != nullptr && expression->matchCString(subject.c_str()) != nullptr)
        std::abort();

    PuxString* subjectString = PuxNew<PuxString>(subject.c_str());
    PuxArray<PuxString*>* viaPattern = subjectString->matchPattern(PuxNew<PuxString>(pattern.c_str()));
    checkGroups(viaPattern, subject);
    if (compiled && !sameGroups(groups, viaPattern)) std::abort();
    return 0;
}

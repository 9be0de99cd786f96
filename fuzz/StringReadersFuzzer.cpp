// Fuzzes the string readers that take the caller's arguments along with outside text: numbers,
// substrings, trims and splits by a chosen set, the extension insert and pattern matching. The
// first four bytes are the arguments (start, end, separator, how much of the set line to use),
// the next line the set (also the pattern and the inserted text), the rest the subject. Each
// result must be a piece of the subject that the reader's rule describes.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Long enough for every real name, line and pattern; longer ones only slow the search down.
constexpr size_t MaxSubjectSize = 4096;
constexpr size_t MaxSetSize = 512;

void check(bool condition) {
    if (!condition) std::abort();
}

std::string_view view(PuxString* string) {
    return std::string_view(string->cString(), size_t(string->length));
}

bool inSet(char character, std::string_view set) {
    return set.find(character) != std::string_view::npos;
}

void checkNumber(PuxString* subject) {
    PuxNumber* number = subject->toNumber();
    if (number == nullptr) return;
    // Only digits, dots and a leading minus make a number.
    std::string_view text = view(subject);
    for (size_t i = 0; i < text.size(); i++)
        check((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || (text[i] == '-' && i == 0));
}

void checkPieces(PuxString* subject, int32_t start, int32_t end) {
    std::string_view text = view(subject);
    const int32_t length = subject->length;
    PuxString* piece = subject->substring(start, end);
    check(piece != nullptr && piece->length <= length);
    // Both ends included; a negative end counts from the end, an end past it stops at the end.
    int64_t last = end < 0 ? int64_t(end) + length - 1 : end;
    if (last >= length) last = int64_t(length) - 1;
    const int64_t first = start < 0 ? 0 : start;
    if (int64_t(start) <= (end < 0 ? int64_t(end) + length - 1 : end) && first <= last && first < length)
        check(view(piece) == text.substr(size_t(first), size_t(last - first + 1)));
    else
        check(piece->length == 0);
    check(view(subject->substringFrom(start)) == view(subject->substring(start, length - 1)));
    check(view(subject->substringTo(end)) == view(subject->substring(0, end)));
}

void checkTrims(PuxString* subject, const char* set) {
    std::string_view text = view(subject);
    std::string_view trimSet = set != nullptr ? std::string_view(set) : std::string_view(" \t\r\n");
    PuxString* left = subject->trimLeft(set);
    PuxString* right = subject->trimRight(set);
    PuxString* both = subject->trim(set);
    check(text.size() >= size_t(left->length) && text.ends_with(view(left)));
    check(text.size() >= size_t(right->length) && text.starts_with(view(right)));
    check(text.find(view(both)) != std::string_view::npos);
    for (PuxString* trimmed : {left, right, both}) {
        if (trimmed->length == 0) continue;
        if (trimmed != right) check(!inSet(trimmed->text[0], trimSet));
        if (trimmed != left) check(!inSet(trimmed->text[trimmed->length - 1], trimSet));
    }
    check(view(both) == view(left->trimRight(set)));
}

void checkSplits(PuxString* subject, char separator, const char* set) {
    std::string_view text = view(subject);
    // Every occurrence ends a piece: the pieces joined by the separator give the text again.
    PuxArray<PuxString*>* pieces = subject->splitByChar(separator);
    std::string joined;
    for (int32_t i = 0; i < pieces->count(); i++) {
        if (i > 0) joined += separator;
        joined += view(pieces->objectAtIndex(i));
    }
    check(joined == text);
    // Runs between separators: no piece holds one, and only the first may be empty.
    std::string_view separators = set != nullptr ? std::string_view(set) : std::string_view();
    PuxArray<PuxString*>* runs = subject->splitByChars(set != nullptr ? set : "");
    for (int32_t i = 0; i < runs->count(); i++) {
        PuxString* run = runs->objectAtIndex(i);
        check(i == 0 || run->length > 0);
        for (char character : view(run))
            check(!inSet(character, separators));
    }
    PuxArray<PuxString*>* collapsed = subject->splitByCharCollapsing(separator);
    for (int32_t i = 1; i < collapsed->count(); i++)
        check(collapsed->objectAtIndex(i)->length > 0);
    auto [before, after] = subject->splitAtFirst(separator);
    if (before != nullptr) {
        check(after != nullptr);
        check(std::string(view(before)) + separator + std::string(view(after)) == text);
    } else {
        check(after == nullptr && text.find(separator) == std::string_view::npos);
    }
}

void checkInsert(PuxString* subject, const char* inserted) {
    PuxString* longer = subject->stringByInsertingBeforeExtension(inserted);
    const size_t insertedLength = std::strlen(inserted);
    check(size_t(longer->length) == size_t(subject->length) + insertedLength);
    // Taking the inserted text out again gives the subject.
    std::string_view result = view(longer);
    bool found = insertedLength == 0 && result == view(subject);
    for (size_t at = 0; !found && at + insertedLength <= result.size(); at++) {
        if (result.substr(at, insertedLength) != inserted) continue;
        found = std::string(result.substr(0, at)) + std::string(result.substr(at + insertedLength)) ==
                view(subject);
    }
    check(found);
}

void checkMatch(PuxString* subject, const char* pattern) {
    PuxArray<PuxString*>* groups = subject->matchPattern(PuxNew<PuxString>(pattern));
    if (groups == nullptr) return;
    for (PuxString* group : *groups)
        check(group->length == 0 || view(subject).find(view(group)) != std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 4) return 0;
    const int32_t start = int8_t(bytes[0]);
    const int32_t end = int8_t(bytes[1]);
    const char separator = char(bytes[2]);
    const uint8_t setChoice = bytes[3];
    const uint8_t* rest = bytes + 4;
    const size_t restSize = size - 4;
    const uint8_t* lineEnd = static_cast<const uint8_t*>(std::memchr(rest, '\n', restSize));
    const size_t setSize = lineEnd != nullptr ? size_t(lineEnd - rest) : 0;
    const size_t subjectStart = lineEnd != nullptr ? setSize + 1 : 0;
    if (setSize > MaxSetSize || restSize - subjectStart > MaxSubjectSize) return 0;

    const FuzzSupport::ExactText setLine(rest, setSize);
    const FuzzSupport::ExactText subjectText(rest + subjectStart, restSize - subjectStart);
    if (setLine.text() == nullptr || subjectText.text() == nullptr) return 0;
    // Choice 0 leaves the set out (the readers' default); otherwise up to that many bytes of it.
    const std::string set(setLine.text(), std::min<size_t>(setLine.length(), setChoice % 8));
    const char* setArgument = setChoice % 8 == 0 ? nullptr : set.c_str();

    PuxAutoreleaseScope scope;
    PuxString* subject = PuxNew<PuxString>(subjectText.text());
    checkNumber(subject);
    checkPieces(subject, start, end);
    checkTrims(subject, setArgument);
    checkSplits(subject, separator == 0 ? ',' : separator, setArgument);
    checkInsert(subject, setLine.text());
    checkMatch(subject, setLine.text());
    return 0;
}

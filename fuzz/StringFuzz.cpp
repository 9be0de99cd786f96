// Fuzzes the readers of outside text in strings and UTF-8: decoding, counting and validating
// code points, the UTF-16 round trip, value reading, searching, splitting, trimming and editing.
// The input is copied into a block that ends exactly at its NUL, so any overread is reported.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUTF8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void exerciseUTF8(const char* text) {
    for (const char* cursor = text; *cursor != 0;) {
        const char* before = cursor;
        PuxUTF8DecodeNext(&cursor);
        if (cursor == before) std::abort(); // decoding must always move forward before the NUL
        if (PuxUTF8SkipCharacter(before) != cursor) std::abort();
    }
    PuxUTF8Length(text);
    PuxUTF8IsValid(text);
    PuxUTF8SequenceLength(text);
    std::vector<uint16_t> units(std::strlen(text) + 1);
    const int32_t count = PuxUTF8ToUTF16(text, units.data(), int32_t(units.size()));
    if (units[size_t(count)] != 0) std::abort();
    std::vector<char> bytes(units.size() * 3 + 1);
    PuxUTF16ToUTF8(units.data(), bytes.data(), int32_t(bytes.size()));
    PuxUTF16ToUTF8(units.data(), bytes.data(), int32_t(units.size() / 2 + 1));
}

void exerciseString(const char* text) {
    PuxAutoreleaseScope scope;
    PuxString* string = PuxNew<PuxString>(text);
    string->intValue();
    string->floatValue();
    string->unsignedValue();
    string->pointValue();
    string->hash();
    string->crc32();
    string->caseInsensitiveHash(7);
    string->jsonString(0);
    string->splitByChar(',');
    string->splitByChars(",; ");
    string->splitWhitespace();
    string->splitLines();
    string->splitAtFirst('=');
    string->trim();
    const int32_t length = string->length;
    const int32_t start = length > 0 ? int32_t(uint8_t(text[0])) % (length + 2) - 1 : 0;
    const int32_t end = length > 1 ? int32_t(uint8_t(text[1])) % (length + 4) - 2 : -1;
    string->substring(start, end);
    // The first few bytes serve as a pattern to search and replace in the rest.
    const size_t patternSize = length > 0 ? size_t(uint8_t(text[0])) % 4 : 0;
    std::vector<char> pattern(text, text + std::min(patternSize, size_t(length)));
    pattern.push_back(0);
    string->find(pattern.data(), false);
    string->find(pattern.data(), true);
    PuxMutableString* editable = string->mutableCopy();
    editable->replaceAll(pattern.data(), "<>");
    editable->removeEnclosingCharacter('"');
    editable->removeFirstCharacter();
    editable->appendString(editable);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzSupport::ExactText text(data, size);
    if (text.text() == nullptr) return 0;
    exerciseUTF8(text.text());
    exerciseString(text.text());
    return 0;
}

// Fuzzes the runtime's UTF-8 text functions with arbitrary bytes: the input up to its first NUL is
// the text, what follows up to the next NUL the pattern. Forward and backward walks must cut the
// text into the same characters, and searches, comparison and copies must match plain reference
// answers. Text and pattern sit in blocks that end exactly at their NUL, so any overread is reported.
#include "runtime/KZUTF8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The characters walkForward found, in order; starts[i] and codePoints[i] describe the same
// character, and a code point of -1 marks a malformed byte sequence.
struct Walk {
    std::vector<int64_t> starts; // byte offset of every character
    std::vector<int32_t> codePoints;
};

// The caller owns the block and frees it with std::free; a size of 0 gives a one-byte empty
// string.
char* copyText(const uint8_t* bytes, size_t size) {
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr) std::abort();
    std::memcpy(text, bytes, size);
    text[size] = 0;
    return text;
}

void check(bool condition) {
    if (!condition) std::abort();
}

// Decodes until KZUTF8DecodeCharacter returns 0, taken as the end of the text; each step must
// consume 1 to 4 bytes without passing strlen.
Walk walkForward(const char* text) {
    Walk walk;
    const size_t size = std::strlen(text);
    size_t offset = 0;
    for (;;) {
        int32_t codePoint = 0;
        const int32_t bytes = KZUTF8DecodeCharacter(text + offset, &codePoint);
        if (bytes == 0) break;
        check(bytes >= 1 && bytes <= 4 && offset + static_cast<size_t>(bytes) <= size);
        // Only well-formed characters are checked for range, for being nonzero and for not being a
        // surrogate.
        if (codePoint != -1) {
            check(codePoint > 0 && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF));
            // A well-formed character is exactly its own shortest encoding.
            char encoded[5];
            check(KZUTF8EncodeCharacter(codePoint, encoded, static_cast<size_t>(bytes) + 1) == bytes);
            check(std::memcmp(encoded, text + offset, static_cast<size_t>(bytes)) == 0);
            // With room for exactly its bytes, a multibyte character must make the encoder return
            // 0; for example é (U+00E9) encodes as 2 bytes into room for 3 and gives 0 into room
            // for 2.
            if (bytes > 1) check(KZUTF8EncodeCharacter(codePoint, encoded, static_cast<size_t>(bytes)) == 0);
        }
        walk.starts.push_back(static_cast<int64_t>(offset));
        walk.codePoints.push_back(codePoint);
        offset += static_cast<size_t>(bytes);
    }
    // Stopping before the NUL would leave offset below size, so this proves no byte went
    // unvisited.
    check(offset == size);
    return walk;
}

// Index length is one past the last character and must point at the NUL; from the end, index i is
// character length-1-i, so index length has no character there.
void checkIndexing(const char* text, const Walk& walk) {
    const int64_t length = static_cast<int64_t>(walk.starts.size());
    const int64_t size = static_cast<int64_t>(std::strlen(text));
    check(KZUTF8GetLength(text) == length);
    check(KZUTF8GetPointerAtIndex(text, length) == text + size);
    check(KZUTF8GetPointerAtIndex(text, length + 1) == nullptr);
    check(KZUTF8GetPointerAtIndexFromEnd(text, length) == nullptr);
    // Every index from the start; from the end each call walks back, so long texts are sampled.
    const int64_t stride = length <= 256 ? 1 : length / 64;
    for (int64_t i = 0; i < length; ++i) {
        check(KZUTF8GetPointerAtIndex(text, i) == text + walk.starts[i]);
        if (i % stride == 0 || i == length - 1) {
            check(KZUTF8GetPointerAtIndexFromEnd(text, i) == text + walk.starts[length - 1 - i]);
        }
    }
    // A character counts when it starts before the limit, even if the limit cuts it; for "aé" (3
    // bytes, starts 0 and 1) a limit of 2 expects 2.
    for (int64_t limit : {int64_t{0}, int64_t{1}, size / 2, size - 1, size, size + 1}) {
        const int64_t expected = std::count_if(walk.starts.begin(), walk.starts.end(),
                                               [limit](int64_t start) { return start < limit; });
        check(KZUTF8GetLengthOfBytes(text, limit) == expected);
    }
}

// Reference answers come from std::find forward and backward; at most 33 code points are searched,
// and 0x10FFFF+1 lies outside Unicode so it is never expected to be found.
void checkCharacterSearch(const char* text, const Walk& walk) {
    std::vector<int32_t> distinct = walk.codePoints;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() > 32) distinct.resize(32);
    distinct.push_back(0x10FFFF + 1);
    for (int32_t codePoint : distinct) {
        const auto first = std::find(walk.codePoints.begin(), walk.codePoints.end(), codePoint);
        // A reverse position converts to a forward index: with 5 characters and the match at
        // rbegin+1, the index is 5-1-1 = 3.
        const auto last = std::find(walk.codePoints.rbegin(), walk.codePoints.rend(), codePoint);
        const char* expectedFirst =
            first == walk.codePoints.end() ? nullptr : text + walk.starts[first - walk.codePoints.begin()];
        const char* expectedLast =
            last == walk.codePoints.rend()
                ? nullptr
                : text + walk.starts[walk.codePoints.size() - 1 - (last - walk.codePoints.rbegin())];
        check(KZUTF8FindCharacter(text, codePoint) == expectedFirst);
        check(KZUTF8FindLastCharacter(text, codePoint) == expectedLast);
    }
    // Searching for 0 must not report the terminating NUL.
    check(KZUTF8FindCharacter(text, 0) == nullptr);
    check(KZUTF8FindLastCharacter(text, 0) == nullptr);
}

// The reference is std::search over code points, so the range is in characters while the pointer
// uses the byte offset of that character; an empty text or pattern must give no match and the
// range (-1, 0).
void checkStringSearch(const char* text, const Walk& walk, const char* pattern, const Walk& patternWalk) {
    const std::vector<int32_t>& haystack = walk.codePoints;
    const std::vector<int32_t>& needle = patternWalk.codePoints;
    int64_t expected = -1;
    if (!haystack.empty() && !needle.empty()) {
        const auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
        if (found != haystack.end()) expected = found - haystack.begin();
    }
    const char* match = KZUTF8FindString(text, pattern);
    const KZRange range = KZUTF8GetRangeOfString(text, pattern);
    if (expected < 0) {
        check(match == nullptr && range.location == -1 && range.length == 0);
    } else {
        check(match == text + walk.starts[expected]);
        check(range.location == expected && range.length == static_cast<int64_t>(needle.size()));
    }
}

// Missing characters read as 0, so the expected value is the difference at the first mismatch:
// "ab" against "abc" gives 0 - 'c' = -99.
void checkCompare(const char* a, const Walk& walkA, const char* b, const Walk& walkB) {
    int32_t expected = 0;
    for (size_t i = 0;; ++i) {
        const int32_t codeA = i < walkA.codePoints.size() ? walkA.codePoints[i] : 0;
        const int32_t codeB = i < walkB.codePoints.size() ? walkB.codePoints[i] : 0;
        if (codeA != codeB || codeA == 0) {
            expected = codeA - codeB;
            break;
        }
    }
    check(KZUTF8Compare(a, b) == expected);
    check(KZUTF8Compare(b, a) == -expected);
    check(KZUTF8Compare(a, a) == 0);
}

// The copy holds at most bufferSize-1 bytes and the returned end must be its NUL; only ASCII
// letters change case, and bytes of 0x80 and above must pass through unchanged.
void checkCopies(const char* text, size_t bufferSize) {
    const size_t copied = std::min(std::strlen(text), bufferSize - 1);
    char* buffer = static_cast<char*>(std::malloc(bufferSize));
    if (buffer == nullptr) std::abort();
    for (bool upper : {false, true}) {
        char* end = upper ? KZUTF8CopyUppercase(buffer, bufferSize, text)
                          : KZUTF8CopyLowercase(buffer, bufferSize, text);
        check(end == buffer + copied && *end == 0);
        for (size_t i = 0; i < copied; ++i) {
            const unsigned char source = static_cast<unsigned char>(text[i]);
            const unsigned char result = static_cast<unsigned char>(buffer[i]);
            if (source >= 0x80) {
                check(result == source);
            } else if (upper) {
                check(result == ((source >= 'a' && source <= 'z') ? source - 'a' + 'A' : source));
            } else {
                check(result == ((source >= 'A' && source <= 'Z') ? source - 'A' + 'a' : source));
            }
        }
    }
    std::free(buffer);
}

} // namespace

// Bytes "ab\0c\0d" give the text "ab" and the pattern "c"; with no NUL the whole input is the text
// and the pattern is empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    const uint8_t* rest = nul != nullptr ? nul + 1 : data + size;
    const size_t restSize = static_cast<size_t>(data + size - rest);
    const uint8_t* patternEnd = static_cast<const uint8_t*>(std::memchr(rest, 0, restSize));
    const size_t patternSize = patternEnd != nullptr ? static_cast<size_t>(patternEnd - rest) : restSize;

    char* text = copyText(data, textSize);
    char* pattern = copyText(rest, patternSize);
    const Walk walk = walkForward(text);
    const Walk patternWalk = walkForward(pattern);
    checkIndexing(text, walk);
    checkCharacterSearch(text, walk);
    checkStringSearch(text, walk, pattern, patternWalk);
    checkCompare(text, walk, pattern, patternWalk);
    // The buffer size follows the pattern length, so the input also chooses where copies are cut;
    // it is at least 1.
    checkCopies(text, patternSize + 1);
    std::free(pattern);
    std::free(text);
    return 0;
}

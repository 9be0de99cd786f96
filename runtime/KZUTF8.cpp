// UTF-8 text functions. Forward decoding is our own strict decoder; backward steps ask ICU, which
// finds the start of the character ending before a position with the same notion of well-formed
// sequences, so both directions split a text into the same characters.
#include "runtime/KZUTF8.h"

#include <unicode/utf8.h>

#include <cctype>
#include <cstring>

namespace {

// Three-byte leads, by the lead's low four bits: bit n is set when a first trail byte whose top
// three bits are n may follow (4: 80..9F, 5: A0..BF). E0 excludes overlong forms, ED surrogates.
constexpr uint8_t kLead3FirstTrails[16] = {0x20, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30,
                                           0x30, 0x30, 0x30, 0x30, 0x30, 0x10, 0x30, 0x30};
// Four-byte leads, by the first trail byte's top four bits: bit n is set when lead F0 + n accepts
// it. F0 excludes overlong forms, F4 everything above U+10FFFF.
constexpr uint8_t kLead4FirstTrails[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x1E, 0x0F, 0x0F, 0x0F, 0x00, 0x00, 0x00, 0x00};

inline bool isTrail(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// An ill-formed sequence is consumed as its longest well-formed prefix, at least one byte. A byte
// after the lead is read only when the one before it was accepted, so the NUL stops every read.
inline int32_t decode(const uint8_t* s, int32_t* codePoint) {
    const uint8_t lead = s[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return lead == 0 ? 0 : 1;
    }
    *codePoint = -1;
    if (lead < 0xC2 || lead > 0xF4) return 1;
    const uint8_t t1 = s[1];
    if (lead < 0xE0) {
        if (!isTrail(t1)) return 1;
        *codePoint = ((lead & 0x1F) << 6) | (t1 & 0x3F);
        return 2;
    }
    if (lead < 0xF0) {
        if ((kLead3FirstTrails[lead & 0x0F] & (1 << (t1 >> 5))) == 0) return 1;
        const uint8_t t2 = s[2];
        if (!isTrail(t2)) return 2;
        *codePoint = ((lead & 0x0F) << 12) | ((t1 & 0x3F) << 6) | (t2 & 0x3F);
        return 3;
    }
    if ((kLead4FirstTrails[t1 >> 4] & (1 << (lead & 0x07))) == 0) return 1;
    const uint8_t t2 = s[2];
    if (!isTrail(t2)) return 2;
    const uint8_t t3 = s[3];
    if (!isTrail(t3)) return 3;
    *codePoint = ((lead & 0x07) << 18) | ((t1 & 0x3F) << 12) | ((t2 & 0x3F) << 6) | (t3 & 0x3F);
    return 4;
}

inline const uint8_t* bytesOf(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

// The start of the character that ends just before position, which lies after start. ICU looks
// back at most three bytes, so it is handed a window of the last four: positions stay small
// whatever the length of the text.
const uint8_t* stepBack(const uint8_t* start, const uint8_t* position, int32_t* codePoint) {
    const uint8_t byte = position[-1];
    if (byte < 0x80) {
        *codePoint = byte;
        return position - 1;
    }
    const uint8_t* window = position - start > 4 ? position - 4 : start;
    int32_t index = static_cast<int32_t>(position - window) - 1;
    // The strict setting -1 makes ICU answer -1 for an ill-formed sequence.
    *codePoint = utf8_prevCharSafeBody(window, 0, &index, byte, -1);
    return window + index;
}

char* copyMapped(char* buffer, size_t bufferSize, const char* text, int (*map)(int)) {
    if (buffer == nullptr || bufferSize == 0) return nullptr;
    size_t count = 0;
    if (text != nullptr) {
        for (; count < bufferSize - 1 && text[count] != 0; ++count) {
            const unsigned char byte = static_cast<unsigned char>(text[count]);
            buffer[count] = byte < 0x80 ? static_cast<char>(map(byte)) : static_cast<char>(byte);
        }
    }
    buffer[count] = 0;
    return buffer + count;
}

// The text position where the pattern's characters follow one another, with its character index;
// NULL when there is none or either text is empty. patternLength receives the pattern's characters.
const uint8_t* findString(const uint8_t* text, const uint8_t* pattern, int64_t* indexOut,
                          int64_t* patternLengthOut) {
    if (text == nullptr || pattern == nullptr || text[0] == 0 || pattern[0] == 0) return nullptr;
    int64_t index = 0;
    for (const uint8_t* position = text;; ++index) {
        const uint8_t* t = position;
        const uint8_t* p = pattern;
        int64_t matched = 0;
        for (;; ++matched) {
            int32_t patternCode = 0;
            const int32_t patternBytes = decode(p, &patternCode);
            if (patternBytes == 0) {
                *indexOut = index;
                *patternLengthOut = matched;
                return position;
            }
            int32_t textCode = 0;
            const int32_t textBytes = decode(t, &textCode);
            // Every later position leaves fewer characters than this one.
            if (textBytes == 0) return nullptr;
            if (textCode != patternCode) break;
            t += textBytes;
            p += patternBytes;
        }
        int32_t code = 0;
        position += decode(position, &code);
    }
}

} // namespace

int32_t KZUTF8DecodeCharacter(const char* text, int32_t* codePointOut) {
    int32_t codePoint = 0;
    const int32_t bytes = text != nullptr ? decode(bytesOf(text), &codePoint) : 0;
    if (codePointOut != nullptr) *codePointOut = codePoint;
    return bytes;
}

int64_t KZUTF8GetLength(const char* text) {
    if (text == nullptr) return 0;
    int64_t length = 0;
    int32_t code = 0;
    for (const uint8_t* s = bytesOf(text); *s != 0; s += decode(s, &code))
        ++length;
    return length;
}

int64_t KZUTF8GetLengthOfBytes(const char* text, int64_t byteCount) {
    if (text == nullptr || byteCount <= 0) return 0;
    const uint8_t* start = bytesOf(text);
    int64_t length = 0;
    int32_t code = 0;
    for (const uint8_t* s = start; *s != 0 && s - start < byteCount; s += decode(s, &code))
        ++length;
    return length;
}

const char* KZUTF8GetPointerAtIndex(const char* text, int64_t index) {
    if (text == nullptr || index < 0) return nullptr;
    const uint8_t* s = bytesOf(text);
    int32_t code = 0;
    for (; index > 0; --index) {
        if (*s == 0) return nullptr;
        s += decode(s, &code);
    }
    return reinterpret_cast<const char*>(s);
}

const char* KZUTF8GetPointerAtIndexFromEnd(const char* text, int64_t n) {
    if (text == nullptr || n < 0) return nullptr;
    const uint8_t* start = bytesOf(text);
    const uint8_t* s = start + std::strlen(text);
    int32_t code = 0;
    for (int64_t step = 0; step <= n; ++step) {
        if (s == start) return nullptr;
        s = stepBack(start, s, &code);
    }
    return reinterpret_cast<const char*>(s);
}

const char* KZUTF8FindCharacter(const char* text, int32_t codePoint) {
    if (text == nullptr || codePoint == 0) return nullptr;
    const uint8_t* s = bytesOf(text);
    for (int32_t code = 0, bytes = decode(s, &code); bytes != 0; s += bytes, bytes = decode(s, &code)) {
        if (code == codePoint) return reinterpret_cast<const char*>(s);
    }
    return nullptr;
}

const char* KZUTF8FindLastCharacter(const char* text, int32_t codePoint) {
    if (text == nullptr || codePoint == 0) return nullptr;
    const uint8_t* start = bytesOf(text);
    const uint8_t* s = start + std::strlen(text);
    while (s != start) {
        int32_t code = 0;
        s = stepBack(start, s, &code);
        if (code == codePoint) return reinterpret_cast<const char*>(s);
    }
    return nullptr;
}

const char* KZUTF8FindString(const char* text, const char* pattern) {
    int64_t index = 0;
    int64_t length = 0;
    return reinterpret_cast<const char*>(findString(bytesOf(text), bytesOf(pattern), &index, &length));
}

KZRange KZUTF8GetRangeOfString(const char* text, const char* pattern) {
    KZRange range = {-1, 0};
    if (findString(bytesOf(text), bytesOf(pattern), &range.location, &range.length) == nullptr) {
        return {-1, 0};
    }
    return range;
}

int32_t KZUTF8Compare(const char* a, const char* b) {
    const uint8_t* s = bytesOf(a != nullptr ? a : "");
    const uint8_t* t = bytesOf(b != nullptr ? b : "");
    for (;;) {
        int32_t codeA = 0;
        int32_t codeB = 0;
        s += decode(s, &codeA);
        t += decode(t, &codeB);
        if (codeA != codeB) return codeA - codeB;
        if (codeA == 0) return 0;
    }
}

char* KZUTF8CopyLowercase(char* buffer, size_t bufferSize, const char* text) {
    return copyMapped(buffer, bufferSize, text, [](int byte) { return std::tolower(byte); });
}

char* KZUTF8CopyUppercase(char* buffer, size_t bufferSize, const char* text) {
    return copyMapped(buffer, bufferSize, text, [](int byte) { return std::toupper(byte); });
}

int32_t KZUTF8EncodeCharacter(int32_t codePoint, char* buffer, size_t bufferSize) {
    if (buffer == nullptr || bufferSize == 0 || codePoint < 0) return 0;
    uint8_t bytes[4];
    int32_t count = 0;
    if (codePoint < 0x80) {
        bytes[count++] = static_cast<uint8_t>(codePoint);
    } else if (codePoint <= 0x7FF) {
        bytes[count++] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
        bytes[count++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0xFFFF) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
        bytes[count++] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
        bytes[count++] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[count++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0x10FFFF) {
        bytes[count++] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
        bytes[count++] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes[count++] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[count++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    } else {
        return 0;
    }
    if (count > 1 && bufferSize < static_cast<size_t>(count) + 1) return 0;
    std::memcpy(buffer, bytes, static_cast<size_t>(count));
    if (static_cast<size_t>(count) < bufferSize) buffer[count] = 0;
    return count;
}

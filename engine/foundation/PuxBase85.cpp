// Base85 text (five digits per little-endian 32-bit word, least significant first) and the
// base64 decoder. Decoders accept any text: unknown characters decode or are skipped silently.
#include "engine/foundation/PuxBase85.h"

#include "engine/foundation/PuxCompression.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

bool startsCompressed(const uint8_t* bytes, uint32_t length) {
    return length >= 4 && bytes[0] == 0x57 && bytes[1] == 0xBC && bytes[2] == 0 && bytes[3] == 0;
}

// A stream whose header states 0 bytes is left as decoded; any other stream must expand.
bool statesNothing(const uint8_t* bytes, uint32_t length) {
    return length >= 12 && (bytes[8] | bytes[9] | bytes[10] | bytes[11]) == 0;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

char PuxBase85EncodeChar(uint32_t v) {
    uint32_t digit = v % 85;
    return static_cast<char>(digit + 35 + (digit > 56 ? 1 : 0));
}

uint32_t PuxBase85DecodeChar(char c) {
    uint32_t code = static_cast<uint8_t>(c);
    return code < 92 ? code - 35 : code - 36;
}

PuxString* PuxData::encodeBase85(bool compress, bool escape) {
    if (bytes == nullptr || length == 0) return nullptr;
    const uint8_t* input = bytes;
    uint32_t n = length;
    if (compress) {
        PuxData* packed = compressed();
        if (packed == nullptr) return nullptr;
        input = packed->bytes;
        n = packed->length;
    }
    uint64_t groups = (static_cast<uint64_t>(n) + 3) / 4;
    uint64_t most = groups * 5 * (escape ? 2 : 1) + 1;
    if (most > PuxDataMaxLength) return nullptr;
    char* text = static_cast<char*>(std::malloc(most));
    if (text == nullptr) return nullptr;

    char* out = text;
    char previous = 0;
    for (uint64_t g = 0; g < groups; g++) {
        uint32_t word = 0;
        for (uint32_t k = 0; k < 4; k++) {
            uint64_t at = g * 4 + k;
            if (at < n) word |= static_cast<uint32_t>(input[at]) << (8 * k);
        }
        for (int k = 0; k < 5; k++) {
            char c = PuxBase85EncodeChar(word);
            word /= 85;
            // Two question marks in a row would read as a trigraph inside a source literal.
            if (escape && c == '?' && previous == '?') *out++ = '\\';
            *out++ = c;
            previous = c;
        }
    }
    *out = 0;
    PuxString* string = PuxNew<PuxString>(text);
    std::free(text);
    return string;
}

bool PuxData::decodeBase85(const char* text, bool decompress) {
    if (text == nullptr || text[0] == 0) return true;
    size_t textLength = std::strlen(text);
    uint64_t size = 4 * ((static_cast<uint64_t>(textLength) + 4) / 5);
    if (size > PuxDataMaxLength) {
        resetWithLength(0, 0);
        return false;
    }
    // The text may live in this buffer's own bytes, which the reset frees.
    const std::string source(text, textLength);
    text = source.c_str();
    resetWithLength(static_cast<uint32_t>(size), 0);
    if (length != size) return false;

    uint32_t out = 0;
    for (size_t g = 0; g < textLength; g += 5, out += 4) {
        // A short last group decodes as if its missing digits were zero.
        uint32_t value = 0;
        uint32_t scale = 1;
        for (size_t k = 0; k < 5 && g + k < textLength; k++) {
            value += PuxBase85DecodeChar(text[g + k]) * scale;
            scale *= 85;
        }
        for (int k = 0; k < 4; k++)
            bytes[out + k] = static_cast<uint8_t>(value >> (8 * k));
    }

    if (!decompress || !startsCompressed(bytes, length) || statesNothing(bytes, length)) return true;
    PuxData* expanded = decompressed();
    if (expanded == nullptr) {
        resetWithLength(0, 0);
        return false;
    }
    std::swap(bytes, expanded->bytes);
    std::swap(length, expanded->length);
    std::swap(capacity, expanded->capacity);
    return true;
}

bool PuxData::decodeBase85String(PuxString* string, bool decompress) {
    if (string == nullptr) return true;
    return decodeBase85(string->text, decompress);
}

void PuxData::decodeBase64(PuxString* string) {
    if (string == nullptr || string->text == nullptr || string->length <= 0) return;
    const uint32_t textLength = static_cast<uint32_t>(string->length);
    resetWithLength(textLength, 0);
    if (length != textLength) return;

    uint32_t out = 0;
    uint32_t values[4] = {0, 0, 0, 0};
    int pending = 0;
    for (uint32_t i = 0; i < textLength; i++) {
        char c = string->text[i];
        if (c == '=') {
            // Padding ends the text: the pending values give their whole bytes. A single
            // pending value (malformed) gives the one byte its six bits start.
            if (pending == 1) {
                bytes[out++] = static_cast<uint8_t>(values[0] << 2);
            } else if (pending >= 2) {
                bytes[out++] = static_cast<uint8_t>(values[0] << 2 | values[1] >> 4);
                if (pending == 3) bytes[out++] = static_cast<uint8_t>(values[1] << 4 | values[2] >> 2);
            }
            break;
        }
        int v = base64Value(c);
        if (v < 0) continue;
        values[pending++] = static_cast<uint32_t>(v);
        if (pending == 4) {
            bytes[out++] = static_cast<uint8_t>(values[0] << 2 | values[1] >> 4);
            bytes[out++] = static_cast<uint8_t>(values[1] << 4 | values[2] >> 2);
            bytes[out++] = static_cast<uint8_t>(values[2] << 6 | values[3]);
            pending = 0;
        }
    }
    length = out;
}

// UTF-8 encoding and decoding of 16-bit code points. Every loop stops at the NUL, also inside a
// sequence that its lead byte says is longer, so truncated text is never read past its end.
#include "engine/foundation/PuxUTF8.h"

namespace {

// Sequence length by lead byte: 1, 2, 3 or 4; -1 for a continuation byte.
int32_t sequenceLength(unsigned char lead) {
    // Bytes 0xF8 to 0xFF also count as four-byte leads, so the decoder steps four bytes over them
    // and answers '?'.
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return -1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// Continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 gives 0x80, while the lead 0xC3 gives
// 0xC0.
bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The start of the next character: `count` bytes on, or the NUL if it comes first.
const unsigned char* stepOver(const unsigned char* bytes, int32_t count) {
    // Starts at 1 because the lead byte is not checked; every caller steps only from a byte that
    // is not the NUL.
    for (int32_t i = 1; i < count; i++) {
        if (bytes[i] == 0) return bytes + i;
    }
    return bytes + count;
}

const unsigned char* asBytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
}

} // namespace

bool PuxUTF8Encode(uint16_t codePoint, char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return false;
    char* out = *cursor;
    // Splits the bits six at a time from the low end: 0xE9 gives 0xC3 0xA9, and 0x20AC gives 0xE2
    // 0x82 0xAC. A 16-bit code point needs at most three bytes, so three bytes of room always
    // suffice.
    if (codePoint <= 0x7F) {
        *out++ = char(codePoint);
    } else if (codePoint <= 0x7FF) {
        *out++ = char(0xC0 | (codePoint >> 6));
        *out++ = char(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = char(0xE0 | (codePoint >> 12));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = char(0x80 | (codePoint & 0x3F));
    }
    *cursor = out;
    return true;
}

uint16_t PuxUTF8DecodeNext(const char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    const unsigned char* bytes = asBytes(*cursor);
    const unsigned char lead = bytes[0];
    // Checked before the length so that the NUL gives 0 and the cursor stays on it, which is what
    // ends callers' loops.
    if (lead == 0) return 0;
    const int32_t count = sequenceLength(lead);
    if (count < 0) {
        *cursor += 1;
        return '?';
    }
    // Keeps the payload bits of the lead: all seven for one byte, five for two bytes, four for
    // three. A four-byte lead also keeps four, but that result is replaced by '?'.
    uint32_t codePoint = count == 1 ? lead : count == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (int32_t i = 1; i < count; i++) {
        // Stopping here with the cursor on the NUL makes the next call return 0 instead of reading
        // past the text.
        if (bytes[i] == 0) {
            *cursor += i;
            return '?';
        }
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    *cursor += count;
    return count == 4 ? uint16_t('?') : uint16_t(codePoint);
}

uint16_t PuxUTF8Decode(const char* text) {
    // Only the local copy of the pointer advances, so the caller's text pointer is unchanged.
    return PuxUTF8DecodeNext(&text);
}

int32_t PuxUTF8Length(const char* text) {
    if (text == nullptr) return 0;
    int32_t characters = 0;
    for (const unsigned char* bytes = asBytes(text); *bytes != 0; characters++) {
        const int32_t count = sequenceLength(*bytes);
        // Gives up at the first stray continuation byte instead of counting the rest, so non-empty
        // text can also report 0.
        if (count < 0) return 0;
        bytes = stepOver(bytes, count);
    }
    return characters;
}

int32_t PuxUTF8SequenceLength(const char* text) {
    if (text == nullptr) return 0;
    return sequenceLength(asBytes(text)[0]);
}

const char* PuxUTF8SkipCharacter(const char* text) {
    if (text == nullptr || text[0] == 0) return text;
    const int32_t count = sequenceLength(asBytes(text)[0]);
    // A stray continuation byte is stepped over as a single byte; the byte-pointer difference is
    // added back to the char pointer.
    return text + (stepOver(asBytes(text), count < 0 ? 1 : count) - asBytes(text));
}

int32_t PuxUTF8ToUTF16(const char* text, uint16_t* output, int32_t count) {
    if (output == nullptr || count <= 0) return 0;
    int32_t written = 0;
    const char* cursor = text;
    // Stops one unit early to keep room for the zero unit: with count 1 only the zero is written.
    // A null text decodes as 0 at once.
    while (written < count - 1) {
        const uint16_t unit = PuxUTF8DecodeNext(&cursor);
        if (unit == 0) break;
        output[written++] = unit;
    }
    output[written] = 0;
    return written;
}

bool PuxUTF16ToUTF8(const uint16_t* units, char* output, int32_t budget) {
    if (output == nullptr || budget <= 0) return false;
    int32_t used = 0;
    // A null units pointer writes only the NUL.
    for (const uint16_t* unit = units; unit != nullptr && *unit != 0; unit++) {
        char encoded[3];
        char* end = encoded;
        PuxUTF8Encode(*unit, &end);
        for (const char* byte = encoded; byte != end; byte++) {
            // Checked before every byte. With budget 2 and the units for 0xE9, both bytes 0xC3
            // 0xA9 fit but leave no room for the NUL. The check after the loop then overwrites
            // 0xA9 with the NUL and returns false.
            if (used == budget) {
                output[budget - 1] = 0;
                return false;
            }
            output[used++] = *byte;
        }
    }
    if (used == budget) {
        output[budget - 1] = 0;
        return false;
    }
    output[used] = 0;
    return true;
}

bool PuxUTF8IsValid(const char* text) {
    if (text == nullptr) return true;
    const unsigned char* bytes = asBytes(text);
    while (*bytes != 0) {
        const unsigned char lead = *bytes;
        if (lead >= 0xF0) {
            // Stepped over without looking, but a NUL among the three means the text ends mid-sequence.
            const unsigned char* next = stepOver(bytes, 4);
            if (next != bytes + 4) return false;
            bytes = next;
        } else if (lead >= 0xE0 && isContinuation(bytes[1]) && isContinuation(bytes[2])) {
            bytes += 3;
        } else if (lead >= 0xC0 && isContinuation(bytes[1])) {
            bytes += 2;
        } else if (lead < 0x80) {
            bytes += 1;
        } else {
            return false;
        }
    }
    return true;
}

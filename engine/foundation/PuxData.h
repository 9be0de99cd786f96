// PuxData: the engine's byte buffer object (owned or borrowed bytes, a growth step for the
// appending writers, a cursor for readers) and the codecs that work on it: base85, base64, the
// small LZ compressor (PuxCompression.h), gzip/zlib, and the cipher (PuxCipher.h).
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

struct PuxCipherKey;

// The longest buffer a data holds: lengths and results are 32-bit and -1 marks failure.
constexpr uint32_t PuxDataMaxLength = 0x7FFFFFFF;

class PuxData : public PuxObject {
public:
    PuxData();
    // Takes over a heap buffer (freed with std::free), or borrows it when borrowed is true.
    PuxData(uint8_t* bytes, uint32_t length, bool borrowed);
    ~PuxData() override;

    const char* className() override { return "PuxData"; }

    // Appends one byte; returns the new length, or -1 when the buffer is borrowed, has no
    // storage or cannot grow by its increment. One unused byte always stays after the data.
    int32_t appendByte(uint8_t byte);
    // Writes the value little-endian at position; returns position + 4 (the caller's new
    // length) or -1 when the buffer cannot grow to hold it.
    int32_t writeUInt32At(uint32_t position, uint32_t value);
    // The little-endian value at position, or 0 when it does not lie inside the data.
    uint32_t readUInt32At(uint32_t position) const;
    // Appends the value at the end; returns the new length, or -1 (length unchanged).
    int32_t appendUInt32(uint32_t value);
    // Appends the string's text up to its first NUL and one NUL (only the NUL for null);
    // returns the new length, or -1 with nothing appended.
    int32_t appendCString(PuxString* string);
    // Reallocates an owned buffer to n bytes, cutting the length when it was longer.
    void setCapacity(uint32_t n);
    // Replaces the bytes by n owned bytes all set to fill; length = capacity = n.
    void resetWithLength(uint32_t n, uint8_t fill);

    // Base85 text of the bytes (of their compressed form when compress is set); with escape, a
    // backslash precedes every '?' that follows another. Null when there are no bytes.
    PuxString* encodeBase85(bool compress, bool escape);
    // Replaces the bytes by the decoding of the text; nothing happens for null or empty text.
    // With decompress, compressed content is expanded; when that fails the data is left empty
    // and the result is false.
    bool decodeBase85(const char* text, bool decompress);
    bool decodeBase85String(PuxString* string, bool decompress);
    // Replaces the bytes by the base64 decoding of the text; nothing happens for null or empty.
    void decodeBase64(PuxString* string);

    // The compressed form (PuxCompression.h), or null for an empty data.
    PuxData* compressed();
    // The expanded form of compressed bytes, or null when they are not a sound stream.
    PuxData* decompressed();
    // A gzip stream of the bytes; null for an empty data or on failure.
    PuxData* gzip();
    // The inflated bytes of a zlib or gzip stream; null for an empty data or on failure.
    PuxData* gunzip();

    // The enciphered envelope of the bytes (PuxCipher.h), or null.
    PuxData* encrypt(const PuxCipherKey* key);
    // The plaintext of an enciphered envelope, or null when it does not decipher.
    PuxData* decrypt(const PuxCipherKey* key);

    uint8_t* bytes;
    uint32_t length;
    uint32_t capacity;
    uint32_t increment;
    uint32_t cursor;
    bool borrowed;

private:
    // Grows an owned buffer by the increment; false when nothing could be added.
    bool growByIncrement();
};

// n zero bytes; length = capacity = n. Autoreleased; null when the memory is not there.
PuxData* PuxDataWithLength(uint32_t n);
// Takes over a buffer from std::malloc (the data frees it); length = capacity = n. Autoreleased.
PuxData* PuxDataWithBytesNoCopy(void* buffer, uint32_t n);

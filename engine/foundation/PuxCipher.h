// The data cipher: an envelope (plaintext, checksum, stamp, padding) enciphered with XXTEA under
// a 16-byte key record, and a keyed byte scrambler that is its own inverse. The file layer picks
// the method by the record's mode byte and passes one of the built-in records, or its own.
#pragma once

#include <cstdint>

class PuxData;
class PuxString;

struct PuxCipherKey {
    uint8_t bytes[16];
};

// The record's ninth byte selects the method: PuxCipherModeScrambler, else the XXTEA envelope.
constexpr int PuxCipherKeyModeIndex = 8;
constexpr uint8_t PuxCipherModeScrambler = 1;

// Enciphers count 32-bit words in place when count > 1, deciphers -count words when count < -1;
// any other count does nothing. The key is read as four little-endian words.
void PuxXXTEA(uint32_t* words, int32_t count, const PuxCipherKey* key);

// Builds and enciphers the envelope of n bytes in a new std::malloc buffer that the caller
// owns. False when bytes or key is null (or the memory is not there).
bool PuxEncryptBuffer(const uint8_t* bytes, uint32_t n, uint8_t** outBuffer, uint32_t* outSize,
                      const PuxCipherKey* key);
// Deciphers a copy of an envelope and checks its padding and checksum. On success the caller
// owns the copy, whose first outLength bytes are the plaintext (at least one byte).
bool PuxDecryptBuffer(const uint8_t* bytes, uint32_t size, uint8_t** outBuffer, uint32_t* outLength,
                      const PuxCipherKey* key);

// New autoreleased data owning the enciphered envelope, or null.
PuxData* PuxEncryptBytes(const void* bytes, uint32_t n, const PuxCipherKey* key);
// The envelope of a string's text together with its terminating NUL, or null.
PuxData* PuxEncryptString(PuxString* string, const PuxCipherKey* key);
// New autoreleased data holding the plaintext (length = capacity = its length), or null.
PuxData* PuxDecryptBytes(const void* bytes, uint32_t size, const PuxCipherKey* key);
// The deciphered text as a new autoreleased string whose length counts the bytes before its
// first NUL; null when data or key is null or the data does not decipher.
PuxString* PuxDecryptString(PuxData* data, const PuxCipherKey* key);
// New autoreleased data of n bytes: each byte exclusive-or'd with a key-stream byte of a fixed
// table at an index derived from the key record, n and its position. Applying it twice gives
// the input back. Null for null bytes or key.
PuxData* PuxDescrambleBytes(const void* bytes, uint32_t n, const PuxCipherKey* key);

// The built-in key records that the preference and save-data layer passes (index 0 or 1).
// Files written with them are readable only with the same values; never log them.
constexpr int PuxBuiltInCipherKeyCount = 2;
// The record at index, or null for another index.
const PuxCipherKey* PuxBuiltInCipherKey(int index);
// Replaces the record at index (null restores the compiled-in value); false for another index.
bool PuxSetBuiltInCipherKey(int index, const PuxCipherKey* key);

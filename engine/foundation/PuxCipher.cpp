// The XXTEA envelope, the byte scrambler and the built-in key records. The checksum start,
// the scrambler's table generator and index function and the key values are part of every
// stored file's format: changing any of them makes existing files unreadable.
#include "engine/foundation/PuxCipher.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t Delta = 0x9E3779B9;
// The envelope checksum is a wrapping 32-bit sum that begins here, so an empty plaintext sums to
// exactly this value and bytes {1, 2} sum to it plus 3.
constexpr uint32_t ChecksumStart = 0xF670B510;
constexpr uint32_t ScramblerTableSize = 65536;
constexpr uint32_t ScramblerTableSeed = 0x600488DF;

// Defaults that PuxSetBuiltInCipherKey restores when it is given a null key.
constexpr PuxCipherKey CompiledBuiltInKeys[PuxBuiltInCipherKeyCount] = {
    {{0x12, 0x82, 0x87, 0x0B, 0x50, 0xAA, 0xC8, 0x2E, 0x59, 0x30, 0x7B, 0x01, 0xD0, 0x82, 0x0A, 0x70}},
    {{0x34, 0xC2, 0x6C, 0x95, 0x08, 0x0D, 0xAA, 0x69, 0x25, 0x1D, 0x59, 0x94, 0x1B, 0x99, 0x0A, 0xF9}},
};

// Working copies of the built-in keys. PuxBuiltInCipherKey hands out pointers into this array, so
// a later PuxSetBuiltInCipherKey changes what those earlier pointers read.
PuxCipherKey builtInKeys[PuxBuiltInCipherKeyCount] = {CompiledBuiltInKeys[0], CompiledBuiltInKeys[1]};

uint32_t loadLittleEndian(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void storeLittleEndian(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; i++)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Adds each byte to the start value with 32-bit wraparound; byte order does not affect the result.
uint32_t envelopeChecksum(const uint8_t* bytes, uint32_t n) {
    uint32_t sum = ChecksumStart;
    for (uint32_t i = 0; i < n; i++)
        sum += bytes[i];
    return sum;
}

// The stamp makes two envelopes of the same plaintext differ; it is never checked.
uint32_t nextStamp() {
    // Seeded from the clock on the first call. Each call returns the previous value plus one, so
    // the values repeat only after 2^32 calls. Relaxed ordering is enough because only distinct
    // values matter.
    static std::atomic<uint32_t> stamp{static_cast<uint32_t>(std::time(nullptr))};
    return stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Runs XXTEA over a block of little-endian words in a heap buffer (its storage is suitably
// aligned for words).
void cipherBlock(uint8_t* block, uint32_t size, const PuxCipherKey* key, bool encipher) {
    // On a little-endian host the bytes already are the words. On a big-endian host the loops
    // convert them in place before and after the cipher. Callers always pass a size that is a
    // multiple of 8.
    auto* words = reinterpret_cast<uint32_t*>(block);
    int32_t count = static_cast<int32_t>(size / 4);
    if constexpr (std::endian::native == std::endian::big) {
        for (int32_t i = 0; i < count; i++)
            words[i] = loadLittleEndian(block + 4 * i);
    }
    // The sign of the count selects the direction for PuxXXTEA: positive enciphers, negative
    // deciphers.
    PuxXXTEA(words, encipher ? count : -count, key);
    if constexpr (std::endian::native == std::endian::big) {
        for (int32_t i = 0; i < count; i++) {
            uint32_t word = words[i];
            storeLittleEndian(block + 4 * i, word);
        }
    }
}

// The scrambler's key-stream table: 65536 bytes from a fixed xorshift generator.
class ScramblerTable {
public:
    // Only the top byte of each generator state goes into the table. The same seed always yields
    // the same 65536 bytes.
    ScramblerTable() {
        uint32_t state = ScramblerTableSeed;
        for (uint32_t i = 0; i < ScramblerTableSize; i++) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes[i] = static_cast<uint8_t>(state >> 24);
        }
    }
    uint8_t bytes[ScramblerTableSize];
};

const uint8_t* scramblerTable() {
    // Built once, on the first call from any thread. C++ makes this initialisation thread-safe,
    // and the table lives until the program exits.
    static const ScramblerTable table;
    return table.bytes;
}

// Folds the whole key record and the length into the start of the index sequence.
uint32_t scramblerSeed(const PuxCipherKey* key, uint32_t n) {
    // Hashes each key byte, then the four length bytes from low to high. The same key gives a
    // different index sequence for inputs of different lengths, so descrambling needs the exact
    // original length.
    uint32_t h = 0x811C9DC5;
    for (uint8_t byte : key->bytes)
        h = (h ^ byte) * 0x01000193;
    for (int k = 0; k < 4; k++)
        h = (h ^ ((n >> (8 * k)) & 0xFF)) * 0x01000193;
    return h;
}

uint32_t scramblerIndex(uint32_t seed, uint32_t position) {
    uint32_t x = seed + position * 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    // The mask works because the table size is a power of two, and it keeps every index in
    // 0..65535.
    return x & (ScramblerTableSize - 1);
}

} // namespace

// A count above 1 enciphers that many words in place, and a count below -1 deciphers the negated
// count. For -1, 0 and 1 nothing changes. The key's 16 bytes are read as four little-endian words.
void PuxXXTEA(uint32_t* v, int32_t count, const PuxCipherKey* key) {
    if (v == nullptr || key == nullptr) return;
    uint32_t k[4];
    for (int i = 0; i < 4; i++)
        k[i] = loadLittleEndian(key->bytes + 4 * i);
    auto mix = [&k](uint32_t sum, uint32_t y, uint32_t z, uint32_t p, uint32_t e) {
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
    };
    if (count > 1) {
        uint32_t n = static_cast<uint32_t>(count);
        // For example, 2 words get 6 + 26 = 32 rounds, 4 words get 19, and 53 or more words get 6.
        uint32_t rounds = 6 + 52 / n;
        uint32_t sum = 0;
        uint32_t z = v[n - 1];
        uint32_t y;
        while (rounds-- > 0) {
            sum += Delta;
            uint32_t e = (sum >> 2) & 3;
            uint32_t p;
            for (p = 0; p < n - 1; p++) {
                y = v[p + 1];
                z = v[p] += mix(sum, y, z, p, e);
            }
            y = v[0];
            // The inner loop leaves p at n - 1, and the last word's mix uses that value.
            z = v[n - 1] += mix(sum, y, z, p, e);
        }
    } else if (count < -1) {
        // The negation is done in 64 bits so that INT32_MIN cannot overflow.
        uint32_t n = static_cast<uint32_t>(-static_cast<int64_t>(count));
        uint32_t rounds = 6 + 52 / n;
        // Deciphering starts from the wrapped sum that enciphering ended with and steps it back by
        // Delta each round.
        uint32_t sum = rounds * Delta;
        uint32_t y = v[0];
        uint32_t z;
        while (rounds-- > 0) {
            uint32_t e = (sum >> 2) & 3;
            uint32_t p;
            for (p = n - 1; p > 0; p--) {
                z = v[p - 1];
                y = v[p] -= mix(sum, y, z, p, e);
            }
            z = v[n - 1];
            // The inner loop leaves p at 0, and the first word's mix uses that value.
            y = v[0] -= mix(sum, y, z, p, e);
            sum -= Delta;
        }
    }
}

bool PuxEncryptBuffer(const uint8_t* bytes, uint32_t n, uint8_t** outBuffer, uint32_t* outSize,
                      const PuxCipherKey* key) {
    if (bytes == nullptr || key == nullptr || outBuffer == nullptr || outSize == nullptr) return false;
    uint32_t stamp = nextStamp();
    // Pads the plaintext plus its 9 trailing bytes up to a multiple of 8, so the padding is
    // between 1 and 8. For example, n = 7 gives padding 8 and size 24, and n = 0 gives padding 7
    // and size 16.
    uint32_t padding = 8 - static_cast<uint32_t>((static_cast<uint64_t>(n) + 9) % 8);
    uint64_t size = static_cast<uint64_t>(n) + 9 + padding;
    if (size > PuxDataMaxLength) return false;
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    if (block == nullptr) return false;
    std::memcpy(block, bytes, n);
    storeLittleEndian(block + n, envelopeChecksum(bytes, n));
    storeLittleEndian(block + n + 4, stamp);
    // Fills the ninth trailing byte and all padding bytes with the padding value, so the block's
    // last byte tells the decrypter how much to strip.
    std::memset(block + n + 8, static_cast<int>(padding), padding + 1);
    cipherBlock(block, static_cast<uint32_t>(size), key, true);
    *outBuffer = block;
    *outSize = static_cast<uint32_t>(size);
    return true;
}

bool PuxDecryptBuffer(const uint8_t* bytes, uint32_t size, uint8_t** outBuffer, uint32_t* outLength,
                      const PuxCipherKey* key) {
    if (bytes == nullptr || key == nullptr || outBuffer == nullptr || outLength == nullptr) return false;
    // A real envelope is a positive multiple of 8 bytes; any other size is refused before any
    // memory is allocated.
    if (size == 0 || size % 8 != 0) return false;
    auto* copy = static_cast<uint8_t*>(std::malloc(size));
    if (copy == nullptr) return false;
    std::memcpy(copy, bytes, size);
    cipherBlock(copy, size, key, false);
    uint32_t padding = copy[size - 1];
    int64_t plainLength = static_cast<int64_t>(size) - padding - 9;
    // A padding byte above 8, or a plaintext length of zero or less, fails. This means an envelope
    // of an empty plaintext is refused.
    if (padding > 8 || plainLength <= 0) {
        std::free(copy);
        return false;
    }
    uint32_t m = static_cast<uint32_t>(plainLength);
    // The checksum sits right after the plaintext. A mismatch, for instance from the wrong key,
    // frees the copy and fails.
    if (envelopeChecksum(copy, m) != loadLittleEndian(copy + m)) {
        std::free(copy);
        return false;
    }
    *outBuffer = copy;
    *outLength = m;
    return true;
}

PuxData* PuxEncryptBytes(const void* bytes, uint32_t n, const PuxCipherKey* key) {
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (!PuxEncryptBuffer(static_cast<const uint8_t*>(bytes), n, &block, &size, key)) return nullptr;
    // The malloc'd block is handed over without a copy.
    return PuxDataWithBytesNoCopy(block, size);
}

PuxData* PuxEncryptString(PuxString* string, const PuxCipherKey* key) {
    if (string == nullptr || string->text == nullptr) return nullptr;
    // Enciphers the terminating NUL as well, so the decrypted text arrives already terminated.
    return PuxEncryptBytes(string->text, static_cast<uint32_t>(string->length) + 1, key);
}

PuxData* PuxDecryptBytes(const void* bytes, uint32_t size, const PuxCipherKey* key) {
    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    if (!PuxDecryptBuffer(static_cast<const uint8_t*>(bytes), size, &plain, &plainLength, key))
        return nullptr;
    return PuxDataWithBytesNoCopy(plain, plainLength);
}

PuxString* PuxDecryptString(PuxData* data, const PuxCipherKey* key) {
    if (data == nullptr || key == nullptr) return nullptr;
    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    if (!PuxDecryptBuffer(data->bytes, data->length, &plain, &plainLength, key)) return nullptr;
    // The checksum after the plaintext is no longer needed: its first byte ends the text.
    plain[plainLength] = 0;
    PuxString* string = PuxNew<PuxString>(reinterpret_cast<const char*>(plain));
    std::free(plain);
    return string;
}

PuxData* PuxDescrambleBytes(const void* bytes, uint32_t n, const PuxCipherKey* key) {
    if (bytes == nullptr || key == nullptr) return nullptr;
    PuxData* out = PuxDataWithLength(n);
    if (out == nullptr) return nullptr;
    const uint8_t* table = scramblerTable();
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint32_t seed = scramblerSeed(key, n);
    // XORs each byte with the table byte at its index. Because the seed depends only on the key
    // and the length, running this on its own output restores the input.
    for (uint32_t i = 0; i < n; i++)
        out->bytes[i] = in[i] ^ table[scramblerIndex(seed, i)];
    return out;
}

PuxData* PuxData::encrypt(const PuxCipherKey* key) {
    return PuxEncryptBytes(bytes, length, key);
}

PuxData* PuxData::decrypt(const PuxCipherKey* key) {
    return PuxDecryptBytes(bytes, length, key);
}

const PuxCipherKey* PuxBuiltInCipherKey(int index) {
    if (index < 0 || index >= PuxBuiltInCipherKeyCount) return nullptr;
    return &builtInKeys[index];
}

bool PuxSetBuiltInCipherKey(int index, const PuxCipherKey* key) {
    if (index < 0 || index >= PuxBuiltInCipherKeyCount) return false;
    // A null key restores the compiled default for that slot.
    builtInKeys[index] = key != nullptr ? *key : CompiledBuiltInKeys[index];
    return true;
}

PuxData* PuxString::encrypt(const PuxCipherKey* key) {
    return PuxEncryptString(this, key);
}

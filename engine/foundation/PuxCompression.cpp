// The LZ compressor and decoder of PuxCompression.h and the PuxData operations over them.
// The compressor looks at four candidate positions per byte, one per hash of a growing span
// (3, 5, 9 and 13 bytes), so its output is fixed by the input and the two settings alone.
#include "engine/foundation/PuxCompression.h"

#include "engine/foundation/PuxData.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// First header word. The decoder and PuxDecompressedLength refuse any stream whose first four
// bytes differ from it or whose next four bytes are not zero.
constexpr uint32_t StreamMagic = 0x57BC0000;
constexpr uint32_t EndMarkSize = 6; // 05 FA and the checksum
// The most expanded bytes one input byte can stand for: a 5-byte match of 65536 bytes.
constexpr uint64_t MostExpansionPerByte = 13108;
// Cap on one match. PuxCompress never measures past it, and the two-byte length fields store the
// length minus one, so 65536 is the most they hold.
constexpr uint32_t LongestMatch = 65536;
// Cap on one literal run. The longest run header (07 and two bytes) also stores the count minus
// one.
constexpr uint32_t LongestLiteralRun = 65536;
// The Adler-32 modulus, the largest prime below 65536.
constexpr uint32_t AdlerModulus = 65521;
// Summing at most this many bytes between reductions keeps s2 inside 32 bits, so the modulo runs
// once per block instead of once per byte.
constexpr uint32_t AdlerBlock = 5552;

// Each PuxCompress call loads both settings once with relaxed loads, so a change made during a
// call only affects later calls.
std::atomic<uint32_t> compressWindow{0x40000};
// PuxCompressSetHashSize keeps this a power of two, so entries - 1 works as the slot mask.
std::atomic<uint32_t> compressHashEntries{32768};

// Callers check that the bytes are present before reading any of these big-endian fields.
uint32_t readBigEndian32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

uint32_t readBigEndian24(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 16 | static_cast<uint32_t>(at[1]) << 8 | at[2];
}

uint32_t readBigEndian16(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 8 | at[1];
}

// Appends big-endian numbers and literal runs to the caller's output buffer.
class StreamWriter {
public:
    // start stays fixed so that written() can measure the output. Nothing checks the end of out,
    // so the caller sizes it with PuxCompressBound.
    explicit StreamWriter(uint8_t* out) : start(out), at(out) {}

    void put1(uint32_t v) { *at++ = static_cast<uint8_t>(v); }
    void put2(uint32_t v) {
        put1(v >> 8);
        put1(v);
    }
    void put3(uint32_t v) {
        put1(v >> 16);
        put2(v);
    }
    void put4(uint32_t v) {
        put2(v >> 16);
        put2(v);
    }

    // Long runs are cut into 65536-byte pieces. Up to 32 bytes take the one-byte header 0x20 +
    // count - 1, so 5 gives 24. Up to 2048 take two bytes 0x0800 + count - 1, so 100 gives 08 63.
    // Longer runs take 07 and count - 1 in two bytes. An empty run writes nothing.
    void literals(const uint8_t* in, uint64_t count) {
        while (count > LongestLiteralRun) {
            literals(in, LongestLiteralRun);
            in += LongestLiteralRun;
            count -= LongestLiteralRun;
        }
        if (count == 0) return;
        if (count <= 32) {
            put1(0x20 + static_cast<uint32_t>(count) - 1);
        } else if (count <= 2048) {
            put2(0x0800 + static_cast<uint32_t>(count) - 1);
        } else {
            put3(0x070000 + static_cast<uint32_t>(count) - 1);
        }
        std::memcpy(at, in, count);
        at += count;
    }

    uint32_t written() const { return static_cast<uint32_t>(at - start); }

private:
    uint8_t* start;
    uint8_t* at;
};

// Counts equal leading bytes up to most. The earlier span may overlap the one being matched,
// because the decoder copies such matches byte by byte.
uint32_t matchLength(const uint8_t* a, const uint8_t* b, uint32_t most) {
    uint32_t i = 0;
    while (i < most && a[i] == b[i])
        i++;
    return i;
}

// Short matches only pay for themselves when their distance fits a short command.
bool worthCoding(uint32_t length, uint32_t distance) {
    // A length of 3 to 5 pays only within 256 bytes, 6 or 7 only within 16384, and 8 or 9 only
    // within 524288. PuxCompress accepts any length over 9 anywhere in the window.
    return (length > 2 && distance <= 0x100) || (length > 5 && distance <= 0x4000) ||
           (length > 7 && distance <= 0x80000);
}

// Rolls two more bytes into a running hash. The first hash covers bytes 0 to 2 and each later step
// adds two bytes, giving spans of 5, 9 and 13.
uint32_t hashStep(uint32_t h, uint8_t a, uint8_t b) {
    return (h << 14) + (h >> 18) + (static_cast<uint32_t>(a) << 7) + b;
}

// RAII owner of the compressor's table of earlier positions (stored plus one, 0 = empty).
class PositionTable {
public:
    // Zero-filled so that every slot starts empty. A failed calloc leaves slots null, and
    // PuxCompress then returns 0.
    explicit PositionTable(uint32_t entries)
        : slots(static_cast<uint32_t*>(std::calloc(entries, sizeof(uint32_t)))) {}
    ~PositionTable() { std::free(slots); }
    PositionTable(const PositionTable&) = delete;
    PositionTable& operator=(const PositionTable&) = delete;
    uint32_t* slots;
};

} // namespace

// Worked: 1000 input bytes need an output buffer of 1000 + 250 + 512 = 1762 bytes.
uint64_t PuxCompressBound(uint32_t n) {
    return static_cast<uint64_t>(n) + n / 4 + 512;
}

// s1 is the low half and s2 the high half of the running value. A null pointer returns the running
// value unchanged. Example: from 1, the byte 'a' (97) gives s1 = 98 and s2 = 98, so 0x00620062.
uint32_t PuxAdler32(uint32_t running, const uint8_t* bytes, uint32_t length) {
    uint32_t s1 = running & 0xFFFF;
    uint32_t s2 = running >> 16;
    if (bytes == nullptr) return running;
    while (length > 0) {
        uint32_t block = length < AdlerBlock ? length : AdlerBlock;
        for (uint32_t i = 0; i < block; i++) {
            s1 += bytes[i];
            s2 += s1;
        }
        s1 %= AdlerModulus;
        s2 %= AdlerModulus;
        bytes += block;
        length -= block;
    }
    return s2 << 16 | s1;
}

// Out-of-range values are pulled to the nearer end, so 100 becomes 256.
void PuxCompressSetWindow(int32_t n) {
    if (n < 256) n = 256;
    if (n > 16777216) n = 16777216;
    compressWindow.store(static_cast<uint32_t>(n), std::memory_order_relaxed);
}

// Doubles from 1024 until the size reaches the request or 2^30. Each entry is a 4-byte position,
// so 100000 bytes becomes 131072 and 32768 entries.
void PuxCompressSetHashSize(uint32_t bytes) {
    uint32_t size = 1024;
    while (size < bytes && size < (1u << 30))
        size <<= 1;
    compressHashEntries.store(size / 4, std::memory_order_relaxed);
}

uint32_t PuxCompress(uint8_t* out, const uint8_t* input, uint32_t n) {
    if (out == nullptr || (input == nullptr && n > 0)) return 0;
    const uint32_t window = compressWindow.load(std::memory_order_relaxed);
    const uint32_t entries = compressHashEntries.load(std::memory_order_relaxed);
    const uint32_t mask = entries - 1;
    PositionTable table(entries);
    if (table.slots == nullptr) return 0;
    // Folds the hash's high half into its low bits before masking, so bytes shifted high still
    // affect the slot.
    auto slotOf = [mask](uint32_t h) { return (h + (h >> 16)) & mask; };

    StreamWriter writer(out);
    // The header holds the magic, a zero word, the input length and the window in effect. The
    // decoder reads the length and never the window word.
    writer.put4(StreamMagic);
    writer.put4(0);
    writer.put4(n);
    writer.put4(window);

    // q is the scan position. Bytes from literalStart up to q are still unwritten; they go out as
    // one literal run when a match is chosen or the input ends.
    uint32_t q = 0;
    uint32_t literalStart = 0;
    // The last 12 bytes are never the start of a match: the longest hash reads 13 bytes.
    while (q < n && static_cast<uint64_t>(q) + 12 < n) {
        const uint8_t* at = input + q;
        // A match may run to the end of the input, even though its start must leave 13 bytes.
        const uint32_t most = n - q > LongestMatch ? LongestMatch : n - q;
        uint32_t h = (static_cast<uint32_t>(at[0]) << 14) + (static_cast<uint32_t>(at[1]) << 7) + at[2];
        const uint32_t h1 = slotOf(h);
        h = hashStep(h, at[3], at[4]);
        const uint32_t h2 = slotOf(h);
        h = hashStep(hashStep(h, at[5], at[6]), at[7], at[8]);
        const uint32_t h3 = slotOf(h);
        h = hashStep(hashStep(h, at[9], at[10]), at[11], at[12]);
        const uint32_t h4 = slotOf(h);

        // best starts at 2 so that only matches of 3 or more bytes are kept; a distance of 0 means
        // none was found.
        uint32_t best = 2;
        uint32_t distance = 0;
        // Each slot holds the last position that hashed there. skipSameDistance avoids measuring a
        // position that is already the current best again. A candidate wins only when it is
        // strictly longer, within the window and worth its command.
        auto tryCandidate = [&](uint32_t slot, bool skipSameDistance) {
            uint32_t stored = table.slots[slot];
            if (stored == 0) return;
            uint32_t candidate = stored - 1;
            uint32_t d = q - candidate;
            if (skipSameDistance && d == distance) return;
            uint32_t m = matchLength(input + candidate, at, most);
            if (m > best && d <= window && (m > 9 || worthCoding(m, d))) {
                best = m;
                distance = d;
            }
        };
        tryCandidate(h1, false);
        tryCandidate(h2, true);
        tryCandidate(h3, true);
        tryCandidate(h4, true);
        // All four hashes record q only after the lookups, so q never matches itself. Positions
        // covered by a chosen match are never recorded.
        table.slots[h1] = table.slots[h2] = table.slots[h3] = table.slots[h4] = q + 1;

        // Writes the pending literals, then steps past the match so that the next literal run
        // starts after it.
        auto startMatch = [&]() {
            writer.literals(input + literalStart, q - literalStart);
            q += best;
            literalStart = q;
        };
        // Commands are tried cheapest first. Example: length 4 at distance 200 gives 83 C7, and
        // length 20 at distance 1000 gives 43 E7 13.
        if (best < 3) {
            q++;
        } else if (best <= 0x80 && distance <= 0x100) {
            startMatch();
            writer.put1(0x80 + best - 1);
            writer.put1(distance - 1);
        } else if (best > 5 && best <= 0x100 && distance <= 0x4000) {
            startMatch();
            writer.put2(0x4000 + distance - 1);
            writer.put1(best - 1);
        } else if (best > 7 && best <= 0x100 && distance <= 0x80000) {
            startMatch();
            writer.put3(0x180000 + distance - 1);
            writer.put1(best - 1);
        } else if (best > 8 && best <= 0x10000 && distance <= 0x80000) {
            startMatch();
            writer.put3(0x100000 + distance - 1);
            writer.put2(best - 1);
        } else if (best > 9 && distance <= 0x1000000) {
            if (best > LongestMatch) best = LongestMatch;
            startMatch();
            if (best <= 0x100) {
                writer.put1(0x06);
                writer.put3(distance - 1);
                writer.put1(best - 1);
            } else {
                writer.put1(0x04);
                writer.put3(distance - 1);
                writer.put2(best - 1);
            }
        } else {
            // A match that no command can hold is dropped, and the scan moves on one byte.
            q++;
        }
    }

    // The remaining bytes, including the last 12 that were never tested for a match, go out as
    // literals.
    writer.literals(input + literalStart, n - literalStart);
    writer.put2(0x05FA);
    // The checksum of the uncompressed input, starting from 1; PuxDecompress recomputes it over
    // its own output.
    writer.put4(PuxAdler32(1, input, n));
    return writer.written();
}

// Worked: a 122-byte stream leaves 100 bytes of commands, so it can expand to at most 1310800
// bytes.
uint32_t PuxDecompressLimit(uint32_t inputLength) {
    if (inputLength <= PuxCompressHeaderSize + EndMarkSize) return 0;
    uint64_t most = (inputLength - PuxCompressHeaderSize - EndMarkSize) * MostExpansionPerByte;
    return most > PuxDataMaxLength ? PuxDataMaxLength : static_cast<uint32_t>(most);
}

uint32_t PuxDecompressedLength(const uint8_t* input, uint32_t inputLength) {
    // Only the header is checked, so a nonzero result does not mean the stream will expand.
    if (input == nullptr || inputLength < PuxCompressHeaderSize) return 0;
    if (readBigEndian32(input) != StreamMagic || readBigEndian32(input + 4) != 0) return 0;
    return readBigEndian32(input + 8);
}

uint32_t PuxDecompress(uint8_t* out, uint32_t outCapacity, const uint8_t* input, uint32_t inputLength) {
    if (input == nullptr || inputLength < PuxCompressHeaderSize + EndMarkSize) return 0;
    if (readBigEndian32(input) != StreamMagic || readBigEndian32(input + 4) != 0) return 0;
    const uint32_t total = readBigEndian32(input + 8);
    // Both limits are checked before any byte is written, so a false stated length cannot drive
    // writes past out.
    if (total > outCapacity || total > PuxDecompressLimit(inputLength)) return 0;
    if (out == nullptr && total > 0) return 0;

    // Commands start right after the header. produced counts the bytes written to out and is kept
    // at or below total.
    uint32_t in = PuxCompressHeaderSize;
    uint32_t produced = 0;
    for (;;) {
        if (in >= inputLength) return 0;
        const uint8_t* at = input + in;
        const uint8_t b0 = at[0];
        uint32_t size;
        // The first byte alone fixes the command's size: 80-FF and 08-0F take two bytes, 40-7F and
        // 07 three, 20-3F one, 18-1F four, 10-17 and 06 five, and 04 six.
        if (b0 >= 0x80) {
            size = 2;
        } else if (b0 >= 0x40) {
            size = 3;
        } else if (b0 >= 0x20) {
            size = 1;
        } else if (b0 >= 0x18) {
            size = 4;
        } else if (b0 >= 0x10) {
            size = 5;
        } else if (b0 >= 0x08) {
            size = 2;
        } else if (b0 == 0x07) {
            size = 3;
        } else if (b0 == 0x06) {
            size = 5;
        } else if (b0 == 0x04) {
            size = 6;
        } else {
            break; // no command starts with this byte: the end mark or garbage
        }
        // The whole command must be present before any of its fields are read.
        if (inputLength - in < size) return 0;

        bool literal = false;
        uint32_t count = 0;
        uint32_t distance = 0;
        // Each field stores a count or distance minus one, as PuxCompress writes it, so 83 C7
        // copies 4 bytes from 200 back.
        if (b0 >= 0x80) {
            count = b0 - 0x80 + 1;
            distance = at[1] + 1u;
        } else if (b0 >= 0x40) {
            distance = readBigEndian16(at) - 0x4000 + 1;
            count = at[2] + 1u;
        } else if (b0 >= 0x20) {
            literal = true;
            count = b0 - 0x20 + 1;
        } else if (b0 >= 0x18) {
            distance = readBigEndian24(at) - 0x180000 + 1;
            count = at[3] + 1u;
        } else if (b0 >= 0x10) {
            distance = readBigEndian24(at) - 0x100000 + 1;
            count = readBigEndian16(at + 3) + 1;
        } else if (b0 >= 0x08) {
            literal = true;
            count = readBigEndian16(at) - 0x0800 + 1;
        } else if (b0 == 0x07) {
            literal = true;
            count = readBigEndian16(at + 1) + 1;
        } else if (b0 == 0x06) {
            distance = readBigEndian24(at + 1) + 1;
            count = at[4] + 1u;
        } else {
            distance = readBigEndian24(at + 1) + 1;
            count = readBigEndian16(at + 4) + 1;
        }
        in += size;

        // Rejects any command that would write past the stated length.
        if (count > total - produced) return 0;
        if (literal) {
            if (count > inputLength - in) return 0;
            std::memcpy(out + produced, input + in, count);
            in += count;
        } else {
            // A match may not reach before the start of out.
            if (distance > produced) return 0;
            const uint8_t* from = out + produced - distance;
            uint8_t* to = out + produced;
            // Overlapping matches are copied byte by byte. For example, distance 1 with count 5
            // repeats the last byte five times, which one memcpy could not do.
            if (distance >= count) {
                std::memcpy(to, from, count);
            } else {
                // An overlapping match repeats the bytes it has just written.
                for (uint32_t i = 0; i < count; i++)
                    to[i] = from[i];
            }
        }
        produced += count;
    }

    // The byte that ended the loop must start the 05 FA mark, with four checksum bytes after it;
    // bytes 00 to 03 fail here.
    if (inputLength - in < EndMarkSize || input[in] != 0x05 || input[in + 1] != 0xFA) return 0;
    // A stream that ends early is refused even when its checksum would match.
    if (produced != total) return 0;
    if (PuxAdler32(1, out, total) != readBigEndian32(input + in + 2)) return 0;
    return total;
}

// An empty data gives null, and so does a bound beyond the data limit.
PuxData* PuxData::compressed() {
    if (bytes == nullptr || length == 0) return nullptr;
    uint64_t bound = PuxCompressBound(length);
    if (bound > PuxDataMaxLength) return nullptr;
    PuxData* result = PuxDataWithLength(static_cast<uint32_t>(bound));
    if (result == nullptr) return nullptr;
    uint32_t size = PuxCompress(result->bytes, bytes, length);
    if (size == 0) return nullptr;
    // Shrinks the result to the stream's size; setCapacity also cuts the length to it.
    result->setCapacity(size);
    return result;
}

PuxData* PuxData::decompressed() {
    // The header's total sizes the result. A stated 0, or a claim larger than the stream's size
    // can yield, gives null before anything is allocated.
    uint32_t total = PuxDecompressedLength(bytes, length);
    if (total == 0 || total > PuxDecompressLimit(length)) return nullptr;
    PuxData* result = PuxDataWithLength(total);
    if (result == nullptr) return nullptr;
    // Any short or failed decode gives null; the autoreleased result is left to be released.
    if (PuxDecompress(result->bytes, total, bytes, length) != total) return nullptr;
    return result;
}

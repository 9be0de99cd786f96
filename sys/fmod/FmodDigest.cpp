// SHA-256 as the standard defines it (FIPS 180-4), kept small: one block at a time, no tables
// beyond the round constants. Inputs are short (keys and paths), so speed does not matter.
#include "sys/fmod/FmodDigest.h"

#include <cstring>
#include <string>

namespace FmodStandIn {
namespace {

// The 64 round constants of SHA-256 as the standard gives them; round i adds entry i.
constexpr uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Counts here run from 2 to 25, so both shifts stay between 1 and 31 bits, never the undefined
// shift by 32.
uint32_t rotateRight(uint32_t value, int count) {
    return (value >> count) | (value << (32 - count));
}

// Folds one 64-byte block into the running state; sha256 calls it for each whole input block and
// for the padded tail.
void compressBlock(uint32_t (&state)[8], const uint8_t* block) {
    uint32_t schedule[64];
    // Schedule words 0 to 15 are the block read as big-endian 32-bit words, whatever the machine's
    // order.
    for (int i = 0; i < 16; ++i)
        schedule[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
                      uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 =
            rotateRight(schedule[i - 15], 7) ^ rotateRight(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
        const uint32_t s1 =
            rotateRight(schedule[i - 2], 17) ^ rotateRight(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25)) +
                            ((e & f) ^ (~e & g)) + RoundConstants[i] + schedule[i];
        const uint32_t t2 =
            (rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The words shift down one place per round; each assignment reads its source before the
        // next line overwrites it, so their order matters.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding the rounds' result to the starting state chains this block to the earlier ones.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// digest[0] becomes the lowest byte, so the identity is the same number on any machine.
uint64_t firstEightBytes(const Digest& digest) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(digest[i]) << (8 * i);
    return value;
}

// Each digest of the banks is taken over a prefix naming its use, so that a key's digest can
// never be mistaken for a path's.
uint64_t identityOf(std::string_view prefix, std::string_view text) {
    std::string input(prefix);
    input.append(text);
    return firstEightBytes(sha256(input.data(), input.size()));
}

} // namespace

// Hashes whole 64-byte blocks straight from the input, then pads the remainder into one or two
// more blocks.
Digest sha256(const void* bytes, size_t length) {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    size_t remaining = length;
    while (remaining >= 64) {
        compressBlock(state, input);
        input += 64;
        remaining -= 64;
    }
    // The tail, the 0x80 marker and the length in bits fill one or two final blocks.
    uint8_t tail[128] = {};
    if (remaining > 0) std::memcpy(tail, input, remaining);
    tail[remaining] = 0x80;
    // The marker and the 8-byte length need 9 bytes: a 55-byte remainder puts the marker at 55 and
    // the length at 56 to 63, one block; at 56 there is no room, so the length ends a second
    // block.
    const size_t tailLength = remaining < 56 ? 64 : 128;
    // The bit count goes big-endian into the last 8 bytes; for 3 input bytes only the final byte
    // is nonzero, holding 24.
    const uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 1 - i] = uint8_t(bits >> (8 * i));
    compressBlock(state, tail);
    if (tailLength == 128) compressBlock(state, tail + 64);

    Digest digest;
    for (int i = 0; i < 8; ++i) {
        // High byte first, so digest[0] is the top byte of state[0].
        digest[4 * i] = uint8_t(state[i] >> 24);
        digest[4 * i + 1] = uint8_t(state[i] >> 16);
        digest[4 * i + 2] = uint8_t(state[i] >> 8);
        digest[4 * i + 3] = uint8_t(state[i]);
    }
    return digest;
}

Digest keyDigest(std::string_view key) {
    // The prefix sets this digest apart from path and bank identities of the same text.
    std::string input("gloamrun sound bank key:");
    input.append(key);
    const Digest digest = sha256(input.data(), input.size());
    // The copy of the key is wiped before its memory goes back.
    volatile char* text = input.data();
    for (size_t i = 0; i < input.size(); ++i)
        text[i] = 0;
    return digest;
}

uint64_t pathIdentity(std::string_view path) {
    return identityOf("gloamrun sound path:", path);
}

uint64_t bankIdentity(std::string_view name) {
    return identityOf("gloamrun sound bank:", name);
}

} // namespace FmodStandIn

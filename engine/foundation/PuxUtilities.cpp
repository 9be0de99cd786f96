// The CRC-32 table, built at compile time, and the 16-byte block tests.
#include "engine/foundation/PuxUtilities.h"

#include <array>
#include <cstring>

namespace {

// Each entry is the register after the byte i, placed in the top eight bits, is shifted through
// eight rounds. PuxCrc32 can then handle a whole byte with one lookup.
constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CrcTable = makeCrcTable();

} // namespace

uint32_t PuxCrc32(const void* bytes, uint32_t length, uint32_t start) {
    if (bytes == nullptr || length == 0) return 0;
    const auto* at = static_cast<const uint8_t*>(bytes);
    uint32_t crc = start;
    for (uint32_t i = 0; i < length; i++)
        crc = (crc << 8) ^ CrcTable[(crc >> 24) ^ at[i]];
    return crc;
}

bool PuxBytes16Equal(const void* a, const void* b) {
    return std::memcmp(a, b, 16) == 0;
}

bool PuxBytes16IsZero(const void* a) {
    static const uint8_t zero[16] = {};
    return std::memcmp(a, zero, 16) == 0;
}

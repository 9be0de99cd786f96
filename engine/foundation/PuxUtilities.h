// Stateless helpers shared across the engine: the MSB-first CRC-32 and tests on 16-byte
// blocks (key records, guids). Safe from any thread.
#pragma once

#include <cstdint>

// CRC-32 of polynomial 0x04C11DB7 processed most significant bit first, continued from start,
// without reflection or final xor; 0 for null bytes or a length of 0.
uint32_t PuxCrc32(const void* bytes, uint32_t length, uint32_t start);
bool PuxBytes16Equal(const void* a, const void* b);
bool PuxBytes16IsZero(const void* a);

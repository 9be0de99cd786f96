// The engine's small LZ compressor and its decoder. A stream is a 16-byte big-endian header
// (57 BC 00 00, 0, the expanded length, the window), byte-aligned literal and match commands,
// the end mark 05 FA and the Adler-32 of the expanded bytes.
#pragma once

#include <cstdint>

constexpr uint32_t PuxCompressHeaderSize = 16;

// The bytes an output buffer must hold to compress n bytes: n + n/4 + 512.
uint64_t PuxCompressBound(uint32_t n);
// Compresses n bytes into out (PuxCompressBound(n) bytes); returns the stream length, or 0
// when the working table cannot be allocated.
uint32_t PuxCompress(uint8_t* out, const uint8_t* input, uint32_t n);
// Expands a stream into out, which holds outCapacity bytes; returns the expanded length, or 0
// when the stream is malformed, truncated, states more than outCapacity or than its size can
// hold (PuxDecompressLimit), or fails its checksum. Every read and write is bounds-checked.
uint32_t PuxDecompress(uint8_t* out, uint32_t outCapacity, const uint8_t* input, uint32_t inputLength);
// The expanded length stated by a stream's header, or 0 when the header is not sound.
uint32_t PuxDecompressedLength(const uint8_t* input, uint32_t inputLength);
// The largest expanded length a stream of inputLength bytes can produce; larger claims are
// refused before anything is allocated.
uint32_t PuxDecompressLimit(uint32_t inputLength);
// The Adler-32 of the bytes, continued from a running value (1 for a fresh checksum).
uint32_t PuxAdler32(uint32_t running, const uint8_t* bytes, uint32_t length);

// Process-wide compressor settings: the farthest match distance (clamped to 256..16777216,
// default 262144) and the hash table's size in bytes (rounded up to a power of two, at least
// 1024; a quarter of it is the number of entries, default 32768).
void PuxCompressSetWindow(int32_t n);
void PuxCompressSetHashSize(uint32_t bytes);

// The ring of 32 scratch buffers for short-lived texts: a buffer stays valid until the ring
// comes back to its slot, 32 requests later. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t PuxTempBufferSlotCount = 32;

// A scratch buffer of at least size bytes, or null for a size of 0 or below (or no memory).
char* PuxTempBuffer(int32_t size);
// Frees a buffer of the ring and clears its slot. Null frees the buffer handed out last and
// makes its slot the next one to use; any other pointer the ring does not hold is ignored.
void PuxTempBufferFree(char* buffer);
// Takes a buffer out of the ring without freeing it: the caller owns it from then on.
void PuxTempBufferDetach(char* buffer);
// Frees every buffer of the ring and starts it again at slot 0.
void PuxTempBufferFreeAll();
// Whether the buffer is one the ring holds (only those can be resized).
bool PuxTempBufferHolds(const char* buffer);
// Reallocates a buffer of the ring to exactly size bytes; the new pointer, or null when the
// buffer is not in the ring or the memory is not there (the old buffer then stays valid).
char* PuxTempBufferResize(char* buffer, int32_t size);

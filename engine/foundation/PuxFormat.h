// The engine's printf-style formatter: the C conversions plus "%@", which prints an engine
// object's cString. "%ld" takes a 32-bit argument; "%lld", "%zd" and "%I64d" take 64 bits.
// The decimal point is always '.', whatever the process locale.
#pragma once

#include <cstdarg>
#include <cstdint>

// None of these functions carries a printf format attribute on purpose: the compiler's checker
// would reject "%@" and would read "%ld" as the platform's 64-bit long.

constexpr int32_t PuxFormatChunkSize = 512;
constexpr int32_t PuxFormatStaticBufferSize = 1024;

// Receives each full chunk (and the last partial one) with its length; returns where the next
// chunk is to be written (room for PuxFormatChunkSize bytes), or null to stop formatting.
using PuxFormatCallback = char* (*)(const char* chunk, void* user, int32_t length);

// The core: formats into `chunk`, handing it to the callback as it fills. Returns the number of
// characters produced (those handed to the callback).
int32_t PuxVFormatWithCallback(PuxFormatCallback callback, void* user, char* chunk, const char* format,
                               va_list arguments);

// The text in one process-wide 1,024-byte buffer, cut at 1,023 bytes; main thread only, valid
// until the next call.
const char* PuxFormatStatic(const char* format, ...);
// Stores at most size - 1 bytes and a NUL; returns the bytes stored. A null buffer with size 0
// counts the full length instead; a buffer with size 0 stores nothing and returns 0.
int32_t PuxFormatBuffer(char* buffer, int32_t size, const char* format, ...);
int32_t PuxVFormatBuffer(char* buffer, int32_t size, const char* format, va_list arguments);
// A new heap buffer (free it with std::free) holding the text and a NUL; null when memory ran
// out. The length without the NUL goes to outLength when it is not null.
char* PuxFormatAlloc(const char* format, ...);
char* PuxVFormatAlloc(int32_t* outLength, const char* format, va_list arguments);

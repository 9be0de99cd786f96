// The engine's printf-style formatter: the C conversions plus "%@", which prints an engine
// object's cString. "%ld" takes a 32-bit argument; "%lld", "%zd" and "%I64d" take 64 bits.
#pragma once

#include <cstdarg>
#include <cstdint>

// The text in one process-wide 1,024-byte buffer; main thread only, valid until the next call.
const char* PuxFormatStatic(const char* format, ...);
// Stores at most size - 1 bytes and a NUL; returns the bytes stored. A null buffer with size 0
// counts the full length instead.
int32_t PuxFormatBuffer(char* buffer, int32_t size, const char* format, ...);
int32_t PuxVFormatBuffer(char* buffer, int32_t size, const char* format, va_list arguments);
// A new heap buffer (free it with std::free) holding the text and a NUL.
char* PuxFormatAlloc(const char* format, ...);
char* PuxVFormatAlloc(int32_t* outLength, const char* format, va_list arguments);

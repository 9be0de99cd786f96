// The Stream interface: a byte stream with a cursor, shaped after C stdio. Strings, data objects
// and files implement it; the formatter writes through it. Positions are bytes; getLength counts
// in the unit the class defines (characters for strings).
#pragma once

#include "runtime/KZInterface.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct KZStreamInterface {
    KZInterface base;
    // Origin 0 from the start, 1 from the cursor, 2 from the end; 0, or -1 on failure.
    int32_t (*seek)(void* stream, int32_t offset, int32_t origin);
    int32_t (*tell)(void* stream);
    // Whole elements read or written.
    size_t (*read)(void* stream, void* buffer, size_t size, size_t count);
    size_t (*write)(void* stream, const void* bytes, size_t size, size_t count);
    int32_t (*flush)(void* stream);
    int32_t (*getStatus)(void* stream);
    int64_t (*getLength)(void* stream);
};

struct KZString;

// Call wrappers of the Stream interface; a NULL stream answers without a call: -1 from seek,
// tell, getLength, KZGetc and KZPutc, 0 from the others.
int32_t KZSeek(void* stream, int32_t offset, int32_t origin);
int32_t KZTell(void* stream);
size_t KZRead(void* stream, void* buffer, size_t size, size_t count);
size_t KZWrite(void* stream, const void* bytes, size_t size, size_t count);
int32_t KZFlush(void* stream);
int32_t KZStreamGetStatus(void* stream);
int64_t KZStreamGetLength(void* stream);
// The next byte as 0-255, or -1 when no byte was read.
int32_t KZGetc(void* stream);
// Writes the character's low byte; the character given when it was written, else -1.
int32_t KZPutc(void* stream, int32_t character);
// Writes the string's bytes in one write (a NULL string writes nothing); 0 when all were written,
// else -1. The stream must not be NULL.
int32_t KZPuts(void* stream, KZString* string);
// An autoreleased KZMutableString with the next line, read one byte at a time: the newline is
// consumed and not stored, a NUL byte adds nothing; the empty string at the end of the stream.
// The stream must not be NULL.
KZString* KZGets(void* stream);

// printf-style formatting into the stream, with "%@" for an object's description. Literal text
// goes out in runs, one write each; numbers are formatted by the C library with the target's
// sizes: "l" reads a long and prints its low 32 bits, "ll", "j", "z", "t" and "%p" are 64 bits.
// "%p" is 16 upper-case hexadecimal digits, "%ls" takes UTF-16 text. Returns the number of bytes
// produced; a NULL stream gives 0. The format must not be NULL.
int32_t KZSPrintf(void* stream, const char* format, ...);
int32_t KZVSPrintf(void* stream, const char* format, va_list arguments);

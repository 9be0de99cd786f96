// UTF-8 code points for the code that needs characters rather than bytes (tokenizers, number
// reading, glyph lookup). Code points are 16-bit: a four-byte sequence decodes as '?'. Decoding
// uses only the low six bits of continuation bytes, and nothing reads past the terminating NUL.
#pragma once

#include <cstdint>

// Writes the one to three bytes of the code point at the cursor and advances it.
bool PuxUTF8Encode(uint16_t codePoint, char** cursor);
// Decodes the character at the cursor and advances past it. A four-byte sequence gives '?' and
// skips four bytes, a stray continuation byte '?' and one byte, a sequence cut short by the NUL
// '?' with the cursor left on the NUL. At the NUL it gives 0 and stays.
uint16_t PuxUTF8DecodeNext(const char** cursor);
// The same without advancing.
uint16_t PuxUTF8Decode(const char* text);
// The number of characters up to the NUL; 0 when a stray continuation byte stands where a
// character should start.
int32_t PuxUTF8Length(const char* text);
// 1 to 4 by the lead byte; -1 for a stray continuation byte.
int32_t PuxUTF8SequenceLength(const char* text);
// The position after the character at the text (four bytes at a four-byte lead, one at a stray
// continuation byte); the text itself at the NUL.
const char* PuxUTF8SkipCharacter(const char* text);
// Decodes into 16-bit units and ends them with a zero unit; `count` is the room of the output,
// the zero unit included. Returns the units written before the zero.
int32_t PuxUTF8ToUTF16(const char* text, uint16_t* output, int32_t count);
// Encodes the units up to a zero unit, then a NUL, in at most `budget` bytes, the NUL included.
// When they do not fit, the last byte that fits becomes the NUL (a character may be cut short)
// and the result is false.
bool PuxUTF16ToUTF8(const uint16_t* units, char* output, int32_t budget);
// True when the text is a run of well-formed steps: a lead 0xF0-0xFF and the three bytes after
// it; 0xE0-0xEF and two continuation bytes; 0xC0-0xEF and one; or a byte below 0x80.
bool PuxUTF8IsValid(const char* text);

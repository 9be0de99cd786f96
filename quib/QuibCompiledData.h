// The compiled form of a dialogue as packs carry it: command records, then a section of
// distinct strings that the records index, the whole scrambled with a key (the byte length of
// the dialogue's name). The process-wide string table is shared by the reader and the writer.
#pragma once

#include <cstdint>

class PuxString;
template <class T>
class PuxArray;

constexpr uint32_t QuibCompiledMagic = 0xDCE67800;
constexpr uint32_t QuibStringsMarker = 0x42C3B4E9;
constexpr uint32_t QuibNoString = 0xFFFFFFFF;
constexpr int32_t QuibScrambleTableSize = 1024;

// Program data: the bytes that the data is combined with (QuibScrambleTable.cpp).
extern const uint8_t QuibScrambleTable[QuibScrambleTableSize];

// The table of the last read or write; created on first use. Main thread only.
PuxArray<PuxString*>* QuibStringTable();
// Releases every string of the table.
void QuibClearStringTable();
// The index of the first entry with the string's bytes, else the string appended and its new
// index; -1 for null.
int32_t QuibInternString(PuxString* string);
// The entry at index; null for a negative index or one past the end.
PuxString* QuibStringAt(int32_t index);

// Combines byte i with table entry (i + key) mod 1024; a key of 0 or less changes nothing.
// Applying it twice restores the bytes.
void QuibScramble(uint8_t* bytes, uint32_t length, int32_t key);

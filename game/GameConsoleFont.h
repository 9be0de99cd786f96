// The program's embedded TrueType font, a monospace face compiled into the program from a source
// the build generates: the debug console's font and the game's debug texts' font.
#pragma once

#include <cstdint>

class PuxData;

// The font's bytes as a new autoreleased data object that borrows them (nothing is copied).
PuxData* GameConsoleFontData();
// The font's size in bytes.
uint32_t GameConsoleFontSize();

// The tile classes of map files: the class word that the editor's class text of a tile stands for,
// and what a class word does to the collision word of a cell it lies on. The map reader applies
// both; scripts read the class words back through the map's tile classes.
#pragma once

#include <cstdint>

// The OR of the bits of every class name found in the text as a substring, so that one text may
// carry several names and a name inside a longer one counts ("no_water" also holds "water").
// 0 for a null text or one without any name.
uint32_t TileClassWord(const char* text);

// The collision word after a tile of the class word has been laid on a cell of the word.
uint32_t TileClassCollision(uint32_t collision, uint32_t classWord);

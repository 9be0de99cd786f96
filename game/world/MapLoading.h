// What the map file reader and the world file reader share besides the Map operations: the size
// limit of maps, the per-cell arrays of a loaded map, the property lists of the editor's files,
// and the world reader that Map::load hands ".world" files to.
#pragma once

#include "engine/foundation/PuxPoint.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>

class Map;
class PuxDictionary;
class PuxObject;
class PuxString;
template <class T>
class PuxArray;

// The most cells a map or a world may have: a world of 16 × 16 chunks of 64 × 64 tiles. A larger
// size in a file is refused before anything is allocated.
constexpr int64_t MapMaxCells = int64_t(1024) * 1024;

// The map's collision words, all fog, and its tile words, all empty, for its size. False when
// memory runs out.
bool MapAllocateTileWords(Map* map);
// A new script table for a map, or the null value while no script machine runs.
Sprig::Value MapNewScriptTable();
// The map's grid cells for its size.
void MapAllocateGridCells(Map* map);

// The editor's property list as a dictionary: each entry's "value" under its "name", "true" and
// "false" as 1 and 0, "int" and "float" values converted, and with boolAsInt "bool" values as
// integers too; any other value unchanged.
PuxDictionary* MapPropertiesDictionary(PuxArray<PuxObject*>* properties, bool boolAsInt);

// Loads the world file of the name and its chunk maps; Map::load's result for a ".world" name.
PuxObject* MapLoadWorld(const Sprig::Value* table, PuxString* fileName);

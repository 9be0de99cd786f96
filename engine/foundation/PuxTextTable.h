// Readers of tab-separated tables, the form in which spreadsheets reach the engine: rows of
// cells, one dictionary per row keyed by the header line, or a dictionary of rows keyed by each
// row's first cell. Input is a file's text already split into lines.
#pragma once

#include "engine/foundation/PuxObject.h"

class PuxDictionary;
class PuxString;
template <class T>
class PuxArray;

// One row per line, its cells split at runs of TAB; an empty cell is the shared null object.
// Null for null lines.
PuxArray<PuxArray<PuxObject*>*>* PuxParseTSVArrays(PuxArray<PuxString*>* lines);

// Cells are read as values: empty or missing cells the null object, then the lookup dictionary's
// value for the text, a number, with percent a fraction for texts such as "25%", else the text.
// Header cells that are empty, blank or begin with '-' name no column. Both give null when there
// are no lines or the first holds no header cells.

// One dictionary per line after the header (split at runs of TAB), keyed by the header cells.
PuxArray<PuxDictionary*>* PuxParseTSVDictionaries(PuxArray<PuxString*>* lines, PuxDictionary* lookup,
                                                  bool percent);
// Rows keyed by their first cell; header and cells are trimmed at the end and unquoted, and rows
// whose key is empty or begins with '-' are left out.
PuxDictionary* PuxParseTSVTable(PuxArray<PuxString*>* lines, PuxDictionary* lookup, bool percent);

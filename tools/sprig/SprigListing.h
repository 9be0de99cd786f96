// The sprig tool's opcode listing of a compiled unit: for each function record, its name, guid,
// source, parameters, locals and constants, then one line per instruction word.
#pragma once

#include <cstdio>

class PuxData;

namespace SprigTool {

// Writes the listing of every record to the stream; false (with a message on standard error) when
// a record is damaged.
bool printListing(PuxData* unit, std::FILE* out);

} // namespace SprigTool

// Sprig::BreakpointMap: where each source line's code starts, filled by the unit reader when a
// caller asks for it. Source text, then line, to the first line record read for that line; the
// records belong to the prototypes, so the map is valid while they are.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Sprig {

struct LineRecord;

struct BreakpointMap {
    std::map<std::string, std::map<int32_t, const LineRecord*>, std::less<>> sources;

    // Enters the record under its source and line unless that line already has one.
    void add(const LineRecord* record);
    // The record of a line of a source, or null.
    const LineRecord* find(const char* source, int32_t line) const;
};

} // namespace Sprig

// The foundation's process-wide objects made at start-up, in one fixed order: the null object,
// the live-object table, the empty string, the shared numbers and status objects, the log
// categories, the profiler, the macro table and the string-key constants. They are made before
// main (from PuxString.cpp, which every program with engine objects links) and never freed.
#pragma once

#include <cstdint>

// One step of the start-up order: what it made, and that object (an engine object, or the
// profiler record), or null for a table that its own unit keeps private.
struct PuxStartupRecord {
    const char* name;
    const void* object;
};

// Makes every start-up object in order, once; later calls do nothing. Each object is also built
// on first use by its own accessor, so code that runs earlier still finds it.
void PuxStartupMakeObjects();

// The steps made so far, in order; count receives their number.
const PuxStartupRecord* PuxStartupRecords(int32_t* count);

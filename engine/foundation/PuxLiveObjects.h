// The live-object tracker: a debug record of every engine object from creation to final
// release, with its age, for finding leaks. Off until a developer control switches it on.
#pragma once

#include <cstdint>
#include <unordered_map>

class PuxObject;

struct PuxLiveObjectRecord {
    PuxObject* object;
    float creationTime; // PuxAppTotalTime at creation
    uint64_t tag;
    const char* sourceFile; // base name of the source path (points into it), or null
    int32_t line;
};

using PuxLiveObjectTable = std::unordered_map<const PuxObject*, PuxLiveObjectRecord>;

void PuxLiveObjectAdd(PuxObject* object, uint64_t tag, const char* sourcePath, int32_t line);
void PuxLiveObjectRemove(PuxObject* object);
void PuxLiveObjectsSetEnabled(bool on, bool clear);
void PuxLiveObjectsSetPaused(bool paused);

// A snapshot of the table taken under the tracker's mutex, for the debug view.
PuxLiveObjectTable PuxLiveObjectsTable();

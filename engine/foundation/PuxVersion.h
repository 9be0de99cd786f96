// The program-wide version string and build number. The entry code sets the version at
// start-up and the build number once the packs are open; both change on the main thread only.
#pragma once

#include <cstdint>

class PuxString;

// Remembers the build number and makes the version string "major.minor.build".
void PuxSetVersion(int32_t major, int32_t minor, int32_t build);
// The version string; "0.0.0" until set. The string stays valid until the next PuxSetVersion.
PuxString* PuxVersionString();
// The remembered build number, 0 until set.
int32_t PuxBuildNumber();
// Sets the build number alone; the version string keeps its text.
void PuxSetBuildNumber(int32_t build);

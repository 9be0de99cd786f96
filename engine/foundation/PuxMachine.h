// The run's identity and the machine's facts that the engine asks for: the install identifier,
// the processor count and installed memory, the operating system's name and version, the
// calendar clock, and two small requests to the application (frame clock, achievement log).
#pragma once

#include <cstdint>

class PuxString;

// The number of logical processors that the process can use; at least 1.
int32_t PuxProcessorCount();
// The physically installed memory in bytes; 0 when it cannot be read.
uint64_t PuxInstalledMemory();

// The run identifier: on first use 20 random capitals with the first one replaced by 'W', kept
// (one reference) for the rest of the run. Main thread only.
PuxString* PuxInstallId();
// Replaces the kept identifier, retaining the new and releasing the old. Main thread only.
void PuxSetInstallId(PuxString* identifier);

// A new string "Unknown OS".
PuxString* PuxOSName();
// The operating-system version: each part 0. Null outputs are skipped.
void PuxOSVersion(int32_t* major, int32_t* minor, int32_t* build);

// The calendar time in seconds since 1970.
int64_t PuxTimeNow();

// Asks the running application to restart its frame clock, so that the frame after a long load
// does not count the load.
void PuxResetFrameClock();
// Logs the warning "Achievement %@ unlocked %d out of %d.".
void PuxLogAchievementUnlocked(PuxString* name, int32_t count, int32_t total);

// The start of the object runtime and of the platform layer's report channel, once per process,
// and the report callback that writes graphics reports into the engine log.
#pragma once

#include <cstdint>

// Routes the runtime's channels into the engine log and the platform reports, turns abort on
// error off, installs PuxGraphicsMessageSink and the graphics calls of the platform layer's
// graphics seam, and starts the runtime with its small-object pools. Once per process.
void PuxInitPlatformLayer();

// The platform report callback: level 0 and 1 to the log file, 2 a warning, 3 an error, any
// other level the fatal path; flags are ignored.
void PuxGraphicsMessageSink(uint32_t level, uint32_t code, uintptr_t flags, const char* text);

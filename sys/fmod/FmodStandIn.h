// Controls of the sound stand-in that the real interface lacks: the choice of output, the time
// that the null output mixes, its capture to a WAV file, the thread that delivers callbacks, and
// where the stand-in's one-line reports go.
#pragma once

#include "sys/fmod/FmodCommon.h"

struct FMOD_STUDIO_SYSTEM;

enum FmodStandInOutput {
    // SDL audio when it opens, else the null output (the environment variable
    // GLOAMRUN_SOUND_OUTPUT, "sdl" or "null", picks one instead).
    FmodStandInOutputAutomatic = 0,
    FmodStandInOutputSDL = 1,
    // Mixes only the time the caller advances; nothing is heard.
    FmodStandInOutputNull = 2,
};

// Before Initialize: the output to open. Automatic by default. SDL falls back to the null output
// when it cannot open, so a missing device is never an error.
FMOD_RESULT FmodStandIn_SetOutput(FMOD_STUDIO_SYSTEM* system, FmodStandInOutput output);

struct FmodStandInOutputInfo {
    FmodStandInOutput output;       // the output opened, once initialised (never Automatic then)
    unsigned long long framesMixed; // stereo frames at 48 kHz mixed so far
};
FMOD_RESULT FmodStandIn_GetOutputInfo(FMOD_STUDIO_SYSTEM* system, FmodStandInOutputInfo* info);

// The null output's time per FMOD_Studio_System_Update: 1/60 s unless set; 0 makes updates mix
// nothing, so that only FmodStandIn_Advance moves time.
FMOD_RESULT FmodStandIn_SetUpdateStep(FMOD_STUDIO_SYSTEM* system, float seconds);
// Null output: mixes the frames of `seconds` now (from what the last update handed over). The
// frames mixed over many calls are the total time's, rounded once, however it was divided.
FMOD_RESULT FmodStandIn_Advance(FMOD_STUDIO_SYSTEM* system, float seconds);

// Null output: writes every frame mixed from now on to a WAV file (32-bit float, stereo, 48 kHz),
// replacing it; a null path ends the capture and completes the file, as does the release.
FMOD_RESULT FmodStandIn_CaptureToFile(FMOD_STUDIO_SYSTEM* system, const char* path);

// Off by default: callbacks come on the thread that calls FMOD_Studio_System_Update, inside it.
// On: a worker thread of the system delivers them after the update has handed them over, while
// the caller goes on, as the real library's own threads would.
FMOD_RESULT FmodStandIn_SetCallbackThread(FMOD_STUDIO_SYSTEM* system, FMOD_BOOL worker);
// Process-wide: the choice above for every system created from now on (off unless set), for
// callers that create their systems themselves.
void FmodStandIn_SetDefaultCallbackThread(FMOD_BOOL worker);

// Where the stand-in's reports go (the output chosen, a device that would not open): one line
// each, without its line end. Null (the default) writes them to standard error. Process-wide.
typedef void (*FmodStandInLogFunction)(const char* line);
void FmodStandIn_SetLogFunction(FmodStandInLogFunction function);

// Process-wide: while set to other than FMOD_OK, FMOD_Studio_System_Create answers that result and
// makes nothing, as the real library does when it cannot start; FMOD_OK (the default) ends it.
void FmodStandIn_SetCreateFailure(FMOD_RESULT result);

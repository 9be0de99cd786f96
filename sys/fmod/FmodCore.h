// The core half of the sound stand-in: the core system that belongs to a studio system (its
// version, file callbacks, sounds, figures and channels), sounds and channels. Every call checks
// its handles and answers FMOD_ERR_INVALID_HANDLE for one of a released object.
#pragma once

#include "sys/fmod/FmodCommon.h"

// The interface version in `version` and the stand-in's build number in `buildnumber`.
FMOD_RESULT FMOD_System_GetVersion(FMOD_SYSTEM* system, unsigned int* version, unsigned int* buildnumber);

// Installs the callbacks through which banks and file-named sounds are read from now on; null
// callbacks go back to the file system. Asynchronous reading is not offered: both asynchronous
// callbacks must be null. `blockalign` is the size of each read (0 or below: 2048 bytes).
FMOD_RESULT FMOD_System_SetFileSystem(FMOD_SYSTEM* system, FMOD_FILE_OPEN_CALLBACK useropen,
                                      FMOD_FILE_CLOSE_CALLBACK userclose, FMOD_FILE_READ_CALLBACK userread,
                                      FMOD_FILE_SEEK_CALLBACK userseek,
                                      FMOD_FILE_ASYNCREAD_CALLBACK userasyncread,
                                      FMOD_FILE_ASYNCCANCEL_CALLBACK userasynccancel, int blockalign);

// A sound from a sample block: in memory with FMOD_OPENMEMORY or FMOD_OPENMEMORY_POINT (the
// extra settings give its length), else read from the file of that name (at the extra settings'
// offset and length). The block a sound info names is shared with its bank, any other is copied,
// so the memory may go once the call returns. Sounds load at once; FMOD_NONBLOCKING changes
// nothing, nor does the loop mode: the event that plays a sound decides whether it loops.
FMOD_RESULT FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* name_or_data, FMOD_MODE mode,
                                    FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound);
// The same as FMOD_System_CreateSound with FMOD_CREATESTREAM.
FMOD_RESULT FMOD_System_CreateStream(FMOD_SYSTEM* system, const char* name_or_data, FMOD_MODE mode,
                                     FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound);

FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound);
// The sound's name (an audio table key or the file name), cut to namelen - 1 bytes.
FMOD_RESULT FMOD_Sound_GetName(FMOD_SOUND* sound, char* name, int namelen);

// dsp: the mixer's time against the time it mixed; update: the studio update's time against the
// time between updates; the other figures are 0 (the stand-in has no streams, geometry or
// convolution).
FMOD_RESULT FMOD_System_GetCPUUsage(FMOD_SYSTEM* system, FMOD_CPU_USAGE* usage);
// The bytes the stand-in holds (banks, samples, objects) now and at most so far, over all systems.
FMOD_RESULT FMOD_Memory_GetStats(int* currentalloced, int* maxalloced, FMOD_BOOL blocking);

// Channel `channelid`, from 0 below the channel count given to the studio system's Initialize.
// Each channel is one voice of the mixer.
FMOD_RESULT FMOD_System_GetChannel(FMOD_SYSTEM* system, int channelid, FMOD_CHANNEL** channel);
FMOD_RESULT FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, FMOD_BOOL* isplaying);
// The sound the channel plays, or null when it plays none.
FMOD_RESULT FMOD_Channel_GetCurrentSound(FMOD_CHANNEL* channel, FMOD_SOUND** sound);
// The channel's gain: instance, event, buses, VCAs and distance together (0 when idle).
FMOD_RESULT FMOD_Channel_GetVolume(FMOD_CHANNEL* channel, float* volume);
FMOD_RESULT FMOD_Channel_GetPaused(FMOD_CHANNEL* channel, FMOD_BOOL* paused);

// What the studio and core halves of the sound stand-in share: result codes, the vector and 3-D
// records, sound modes, the extra settings of sound creation, the file callbacks and the opaque
// handle types. Handles are tokens, never pointers to read through.
#pragma once

#include <cstdint>

// The interface version the callers are written for (2.03.07).
#define FMOD_VERSION 0x00020307u

typedef int FMOD_BOOL;
typedef unsigned int FMOD_MODE;

// The results the stand-in answers, at the values the interface publishes.
enum FMOD_RESULT {
    FMOD_OK = 0,
    FMOD_ERR_FILE_BAD = 13,
    FMOD_ERR_FILE_COULDNOTSEEK = 14,
    FMOD_ERR_FILE_ENDOFDATA = 17,
    FMOD_ERR_FILE_NOTFOUND = 18,
    FMOD_ERR_FORMAT = 19,
    FMOD_ERR_HEADER_MISMATCH = 20,
    FMOD_ERR_INITIALIZED = 27,
    FMOD_ERR_INVALID_FLOAT = 29,
    FMOD_ERR_INVALID_HANDLE = 30,
    FMOD_ERR_INVALID_PARAM = 31,
    FMOD_ERR_MEMORY = 38,
    FMOD_ERR_UNSUPPORTED = 68,
    FMOD_ERR_VERSION = 69,
    FMOD_ERR_EVENT_ALREADY_LOADED = 70,
    FMOD_ERR_EVENT_NOTFOUND = 74,
    FMOD_ERR_STUDIO_UNINITIALIZED = 75,
    FMOD_ERR_INVALID_STRING = 77,
};

// A short text for every result above; never null, never empty.
const char* FMOD_ErrorString(FMOD_RESULT result);

// Sound modes the stand-in reads; other bits are accepted and ignored.
#define FMOD_DEFAULT 0x00000000u
#define FMOD_LOOP_NORMAL 0x00000002u
#define FMOD_CREATESTREAM 0x00000080u
#define FMOD_CREATECOMPRESSEDSAMPLE 0x00000200u
#define FMOD_OPENMEMORY 0x00000800u
#define FMOD_NONBLOCKING 0x00010000u
#define FMOD_OPENMEMORY_POINT 0x10000000u

// Left-handed: x right, y up, z forward.
struct FMOD_VECTOR {
    float x;
    float y;
    float z;
};

struct FMOD_3D_ATTRIBUTES {
    FMOD_VECTOR position;
    FMOD_VECTOR velocity;
    FMOD_VECTOR forward;
    FMOD_VECTOR up;
};

// The extra settings of sound creation that the stand-in reads. cbsize must be the size of this
// record. For a sound made from a file name, fileoffset and length (0: to the end) pick the
// region of the file that holds it; for one made from memory, length is the size of the memory.
struct FMOD_CREATESOUNDEXINFO {
    int cbsize;
    unsigned int length;
    unsigned int fileoffset;
};

// The mixer's share of the time it had, per figure, in percent.
struct FMOD_CPU_USAGE {
    float dsp;
    float stream;
    float geometry;
    float update;
    float convolution1;
    float convolution2;
};

struct FMOD_SYSTEM;
struct FMOD_SOUND;
struct FMOD_CHANNEL;
struct FMOD_ASYNCREADINFO;

// File callbacks through which banks (and sounds made from file names) are read. A read that
// gives fewer bytes than asked ends the data; FMOD_ERR_FILE_ENDOFDATA with the bytes it gave does
// the same. Any other failure is the result of the load.
typedef FMOD_RESULT (*FMOD_FILE_OPEN_CALLBACK)(const char* name, unsigned int* filesize, void** handle,
                                               void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSE_CALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READ_CALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
                                               unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEK_CALLBACK)(void* handle, unsigned int pos, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCREAD_CALLBACK)(FMOD_ASYNCREADINFO* info, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCCANCEL_CALLBACK)(FMOD_ASYNCREADINFO* info, void* userdata);

// KZFile: a C library stream as a runtime object with the Stream interface, so that files are
// read, written and formatted into with the same calls as strings and data objects. Strings and
// data objects read whole files through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct KZClass;
struct KZFile;
struct KZString;

KZClass* KZFileClass();

// +1 file that owns the stream fopen gives for the path's text and the mode, or NULL when the
// stream cannot be opened. End it with KZFileClose or a release.
KZFile* KZFileOpen(KZString* path, const char* mode);
// Wraps a stream someone else opened (standard output, say); owns says whether finalizing the
// object closes it.
KZFile* KZFileInitWithStream(void* object, FILE* stream, bool owns);
// Closes the stream whether or not the object owns it, clears it and releases the object (the
// call consumes the caller's reference). fclose's result, or -1 without a stream or for NULL.
int32_t KZFileClose(KZFile* file);
// NULL for NULL and once closed.
FILE* KZFileGetStream(KZFile* file);
// True when the path names an existing entry that is not a directory.
bool KZFileExists(KZString* path);
// Closes an owned stream; clears the pointer either way.
void KZFileFinalize(void* object);

// The Stream slots. A NULL or closed file answers -1 from seek, tell and getStatus, 0 from the
// others. The offset and the position are 32-bit values; the length is the size of the
// underlying file, whatever the stream's position and buffering.
int32_t KZFileSeek(KZFile* file, int32_t offset, int32_t origin);
int32_t KZFileTell(KZFile* file);
size_t KZFileRead(KZFile* file, void* buffer, size_t size, size_t count);
size_t KZFileWrite(KZFile* file, const void* bytes, size_t size, size_t count);
int32_t KZFileFlush(KZFile* file);
int32_t KZFileGetStatus(KZFile* file);
int64_t KZFileGetLength(KZFile* file);

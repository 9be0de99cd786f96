// The platform layer's Win32 services: the current, resources and application-data directories,
// the processor count, the installed memory and directory creation. They reach the system through
// the Win32 calls (the stand-in under sys/win32 on this machine).
#pragma once

#include <cstdint>

struct KZString;

// Autoreleased: the process's current directory, or "./" when it cannot be read (or does not fit
// in MAX_PATH wide characters).
KZString* QYGetCurrentDirectory();
// A new mutable string owned by the caller: the current directory, then the component name with
// the extension "resources" ("<current>/<name>.resources"). NULL name gives NULL.
KZString* QYGetResourcesDirectory(KZString* name);
// Autoreleased: the per-user roaming application-data folder, created when missing. On failure it
// reports level 3, code 12001, "Failed to locate the app data directory." and answers NULL.
KZString* QYGetAppDataDirectory();
// The same folder, a second entry point with identical behaviour.
KZString* QYGetUserAppDataDirectory();
// The number of logical processors.
uint32_t QYGetProcessorCount();
// The installed physical memory in bytes; 0 when the system does not say.
uint64_t QYGetInstalledMemory();
// Creates every directory along the path ('/' or '\' separate them). True when the whole path is a
// directory afterwards, whether made now or already there; false when any part could not be made
// (a regular file on the way, for one) or for NULL. An empty path answers true at once.
bool QYCreateDirectory(KZString* path);

// The application's file services that the foundation calls: the user's save folder, which
// the application names at start-up, and appending bytes to a file. The log file lives here.
#pragma once

#include <cstdint>

class PuxString;

// The path of the user's save folder, or null while the application has not set it.
PuxString* PuxSaveFolder();
// Sets the save folder (retained; null clears it). Called on the main thread at start-up,
// before other threads log.
void PuxSetSaveFolder(PuxString* folder);

// Opens the file at the UTF-8 path for appending in binary mode (creating it when missing),
// writes the bytes and closes it. True when every byte was written; false for a null path,
// null bytes, a negative count, or a file that cannot be opened.
bool PuxAppendDataToFile(PuxString* path, const void* bytes, int32_t count);

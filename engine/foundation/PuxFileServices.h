// The application's file services that the foundation calls: the user's save folder, the
// executable's folder and its resources folder, the existence and absolute-path tests, and
// whole-file or part-file reading and writing with an optional cipher key record.
#pragma once

#include <cstdint>

class PuxString;
class PuxData;
struct PuxCipherKey;

// The path of the user's save folder, or null while the application has not set it.
PuxString* PuxSaveFolder();
// Sets the save folder (retained; null clears it). Called on the main thread at start-up,
// before other threads log.
void PuxSetSaveFolder(PuxString* folder);

// The folder of the running executable, ending with a separator; computed once. The empty
// text when the process cannot name its executable.
const char* PuxModuleFolder();
// Adds the executable's folder followed by "Resources/" as a resource search path.
void PuxAddResourcesFolder();
// The executable's folder followed by "Resources", without a closing separator; autoreleased.
PuxString* PuxResourcesFolder();

// True when a file or folder exists at the UTF-8 path; false for null. Logs nothing.
bool PuxFileExists(const char* path);
// True when the path is not relative: it starts with '/', with '\' (a root or a network path
// written on Windows) or with a drive letter and ':'. False for null and the empty text.
bool PuxIsAbsolutePath(const char* path);
bool PuxIsAbsolutePath(PuxString* path);

// Opens the file at the UTF-8 path for appending in binary mode (creating it when missing),
// writes the bytes and closes it. True when every byte was written; false for a null path,
// null bytes, a negative count, or a file that cannot be opened.
bool PuxAppendDataToFile(PuxString* path, const void* bytes, int32_t count);

// Replaces the file at the path with the bytes, enciphered first when a key record is given
// (mode byte PuxCipherModeScrambler: the byte scrambler, else the block cipher). The bytes go
// to a new file in the same folder, which is flushed to the disk and then renamed over the old
// one, so a failure at any point leaves the previous file whole. True when the new file is in
// place; false for a null path, null bytes, a negative count, a failed encipherment, or a file
// that cannot be written.
bool PuxSaveDataToFile(PuxString* path, const void* bytes, int32_t count, const PuxCipherKey* key);

// Reads the whole file (offset 0 and size -1) or size bytes from the offset into new
// zero-filled autoreleased data, deciphered when a key record is given. Null, with a warning,
// when the file cannot be opened or is a folder ("Can't open file '%@'"), queried ("Can't stat
// (%d) file '%@'"), positioned ("Can't seek (%d) file '%@'") or read in full
// ("PuxLoadDataFromFile(%s) wanted %d bytes, got %d bytes."); a file too large for a buffer
// counts as one that cannot be queried, and a negative size with a non-zero offset gives "Can't
// read %d bytes from file '%@'". Null without a message for a null path, and for data that does
// not decipher.
PuxData* PuxLoadDataFromFile(PuxString* path, const PuxCipherKey* key, int32_t offset, int32_t size);

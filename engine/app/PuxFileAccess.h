// The application's file and folder services beyond the foundation's whole-file ones: deleting,
// size and existence by string, part-file reading through handles, the application-data, save
// and desktop folders, the user's locale, environment variables and small text helpers.
#pragma once

#include <cstdint>
#include <cstdio>

class PuxString;

// The size of the fixed path buffers that PuxFormatPathBuffer fills.
constexpr int32_t PuxPathBufferSize = 260;

// Deletes the file. True when nothing is at the path afterwards (a missing file included); false
// for null and when the deletion failed (a folder, no permission).
bool PuxDeleteFile(PuxString* path);
// PuxFileExists of the string's text; false for null.
bool PuxFileExistsString(PuxString* path);
// The file's size in bytes; 0 when it cannot be queried.
int32_t PuxFileSize(PuxString* path);

// Opens the file at the UTF-8 path for reading in binary mode; null when it cannot be opened.
// With size, the file is also queried and its size stored; when that fails it is closed again
// and the result is null.
std::FILE* PuxFileOpenForReading(const char* path, int64_t* size);
// Status 0 with the count of bytes read; 1 for a null handle.
int32_t PuxFileRead(std::FILE* file, void* buffer, int32_t length, int32_t* count);
// Seeks from the start: status 0 on success, 1 on failure or for a null handle.
int32_t PuxFileSeek(std::FILE* file, int64_t offset);
// Status 0 after closing, 1 for a null handle.
int32_t PuxFileClose(std::FILE* file);

// The variable's value as a new autoreleased string, the shared empty string for an empty value;
// null for a null name or an unset variable.
PuxString* PuxGetEnvironmentVariable(PuxString* name);
// Formats (the engine formatter's conversions) into a buffer of PuxPathBufferSize bytes; -1 when
// the text does not fit or the arguments are null, else its length.
int32_t PuxFormatPathBuffer(char* buffer, const char* format, ...);

// Autoreleased texts of "%d", "%g" and "%d%%".
PuxString* PuxStringFromInt(int32_t value);
PuxString* PuxStringFromFloat(float value);
PuxString* PuxPercentString(int32_t value);
// Shortens the string's own text by its last byte and answers it; an empty text stays empty, null
// gives null.
PuxString* PuxStringDropLastCharacter(PuxString* string);
// Whether alert boxes are suppressed; never on this platform.
bool PuxAlertsSuppressed();

// The folder "<application data>/<organisation>/<application>", both folders created when
// missing, as a new autoreleased string with '/' separators. The application-data folder is the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share), made when missing. When it cannot be
// found or made, the warning "Failed to retrieve the AppData folder." is logged and the result is
// null, so that start-up goes on without a save folder.
PuxString* PuxCreateAppDataFolder(PuxString* organisation, PuxString* application);
// Sets the save folder to PuxCreateAppDataFolder (organisation, application) and answers it
// (null when there is none).
PuxString* PuxSetSaveFolder(PuxString* organisation, PuxString* application);
// The user's desktop folder ($XDG_DESKTOP_DIR, else ~/Desktop) as a new autoreleased string, at
// most PuxPathBufferSize bytes; the shared empty string when it cannot be named.
PuxString* PuxDesktopFolder();
// The user's locale name ("fr-FR"; the stand-in answers "en-US" for the "C" and "POSIX" locales
// and when no locale is set), or the shared empty string when it cannot be read.
PuxString* PuxUserLocaleName();

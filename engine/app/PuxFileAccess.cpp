// The file and folder services over the C library and the Win32 stand-in's folder and locale
// calls. On Linux the UTF-8 path goes to the POSIX calls as it is, so any Unicode name works.
#include "engine/app/PuxFileAccess.h"

#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "sys/steam/SteamLocal.h"
#include "sys/win32/base/Win32Files.h"
#include "sys/win32/base/Win32Locale.h"
#include "sys/win32/base/Win32Text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the shared empty string for an empty conversion, so only non-empty text gets a new string.
PuxString* stringFromWide(const WCHAR* wide) {
    const std::string text = Win32Utf16ToUtf8(wide);
    return text.empty() ? PuxEmptyString() : PuxNew<PuxString>(text.c_str());
}

} // namespace

// A missing file (ENOENT) counts as success, because nothing is left at the path; any other unlink
// failure gives false.
bool PuxDeleteFile(PuxString* path) {
    if (path == nullptr) return false;
    if (unlink(path->cString()) == 0) return true;
    return errno == ENOENT;
}

bool PuxFileExistsString(PuxString* path) {
    return path != nullptr && PuxFileExists(path->cString());
}

// Any stat failure, a null path included, reads as size 0, so an empty file and a missing one
// cannot be told apart here.
int32_t PuxFileSize(PuxString* path) {
    struct stat status {};
    if (path == nullptr || stat(path->cString(), &status) != 0) return 0;
    return int32_t(status.st_size);
}

// The size comes from fstat on the opened handle, so it describes the same file that was opened.
// If fstat fails, the handle is closed before null is returned, so the caller never gets a handle
// to close.
std::FILE* PuxFileOpenForReading(const char* path, int64_t* size) {
    if (path == nullptr) return nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr || size == nullptr) return file;
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        std::fclose(file);
        return nullptr;
    }
    *size = int64_t(status.st_size);
    return file;
}

// A null or zero-length read stores a count of 0 and still reports status 0. Only a null handle
// gives 1.
int32_t PuxFileRead(std::FILE* file, void* buffer, int32_t length, int32_t* count) {
    if (file == nullptr) return 1;
    const size_t read = buffer != nullptr && length > 0 ? std::fread(buffer, 1, size_t(length), file) : 0;
    if (count != nullptr) *count = int32_t(read);
    return 0;
}

// The offset is always taken from the start of the file (SEEK_SET) and is passed through off_t to
// fseeko.
int32_t PuxFileSeek(std::FILE* file, int64_t offset) {
    if (file == nullptr) return 1;
    return fseeko(file, off_t(offset), SEEK_SET) == 0 ? 0 : 1;
}

int32_t PuxFileClose(std::FILE* file) {
    if (file == nullptr) return 1;
    std::fclose(file);
    return 0;
}

// An unset variable gives null, while a set but empty one gives the shared empty string, so
// callers can tell the two apart.
PuxString* PuxGetEnvironmentVariable(PuxString* name) {
    if (name == nullptr) return nullptr;
    const char* value = std::getenv(name->cString());
    if (value == nullptr) return nullptr;
    return value[0] == 0 ? PuxEmptyString() : PuxNew<PuxString>(value);
}

// The length limit leaves room for the terminator. A 259-byte text plus its zero fills the
// 260-byte buffer exactly, and a 260-byte text gives -1 with the buffer untouched.
int32_t PuxFormatPathBuffer(char* buffer, const char* format, ...) {
    if (buffer == nullptr || format == nullptr) return -1;
    va_list arguments;
    va_start(arguments, format);
    PuxString* text = PuxStringWithFormatV(format, arguments);
    va_end(arguments);
    if (text == nullptr || text->length >= PuxPathBufferSize) return -1;
    std::memcpy(buffer, text->cString(), size_t(text->length) + 1);
    return text->length;
}

PuxString* PuxStringFromInt(int32_t value) {
    return PuxStringWithFormat("%d", value);
}

PuxString* PuxStringFromFloat(float value) {
    return PuxStringWithFormat("%g", double(value));
}

PuxString* PuxPercentString(int32_t value) {
    return PuxStringWithFormat("%d%%", value);
}

// The text is changed in place, so the cached hash is reset to 0 to make it be computed again from
// the new text.
PuxString* PuxStringDropLastCharacter(PuxString* string) {
    if (string == nullptr || string->text == nullptr) return nullptr;
    if (string->length > 0) {
        string->length -= 1;
        string->text[string->length] = 0;
        string->hashValue.store(0, std::memory_order_relaxed);
    }
    return string;
}

bool PuxAlertsSuppressed() {
    return false;
}

// CSIDL_FLAG_CREATE asks the folder call to make the base folder when it is missing.
PuxString* PuxCreateAppDataFolder(PuxString* organisation, PuxString* application) {
    WCHAR folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) !=
        S_OK) {
        // The entry point goes on without a save folder. A warning, because no application
        // exists yet and an error without one ends the process.
        PuxLogWarning("Failed to retrieve the AppData folder.");
        return nullptr;
    }
    std::string path = Win32Utf16ToUtf8(folder);
    // A null part is skipped, so a null organisation gives "<data>/<application>". Each level is
    // made before the next, so a nested folder always has its parent.
    for (PuxString* part : {organisation, application}) {
        if (part == nullptr) continue;
        path += '/';
        path += part->cString();
        // An existing folder is what a second run finds; other failures show when the folder is used.
        mkdir(path.c_str(), 0777);
    }
    return PuxNew<PuxString>(path.c_str());
}

// The folder goes to the one-argument PuxSetSaveFolder even when it is null.
PuxString* PuxSetSaveFolder(PuxString* organisation, PuxString* application) {
    PuxString* folder = PuxCreateAppDataFolder(organisation, application);
    PuxSetSaveFolder(folder);
    // The Steam stand-in keeps its local file beside the saves.
    SteamLocal_SetFolder(folder != nullptr ? folder->cString() : nullptr);
    return folder;
}

// The known-folder call allocates the wide buffer, so it is freed with CoTaskMemFree once
// converted.
PuxString* PuxDesktopFolder() {
    WCHAR* wide = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &wide) != S_OK) return PuxEmptyString();
    std::string text = Win32Utf16ToUtf8(wide);
    CoTaskMemFree(wide);
    // The text is cut to 259 bytes, so it and its terminator fit a path buffer.
    if (text.size() >= size_t(PuxPathBufferSize)) text.resize(size_t(PuxPathBufferSize) - 1);
    return text.empty() ? PuxEmptyString() : PuxNew<PuxString>(text.c_str());
}

PuxString* PuxUserLocaleName() {
    WCHAR name[LOCALE_NAME_MAX_LENGTH];
    // A result of 0 means the name could not be read.
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) return PuxEmptyString();
    return stringFromWide(name);
}

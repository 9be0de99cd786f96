// The file services over the C library and POSIX, which take UTF-8 paths on this platform: the
// save folder slot, the executable's folder (from /proc/self/exe), the path tests, appending,
// replacing a file through a flushed temporary file and a rename, and reading whole or part files.
#include "engine/foundation/PuxFileServices.h"

#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<PuxString*> saveFolder{nullptr};

// Closes a stdio file at every exit.
class FileCloser {
public:
    explicit FileCloser(std::FILE* file) : file(file) {}
    ~FileCloser() {
        if (file != nullptr) std::fclose(file);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    std::FILE* get() const { return file; }

private:
    std::FILE* file;
};

std::string readModuleFolder() {
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size()) return std::string();
    path.resize(size_t(length));
    size_t separator = path.rfind('/');
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

bool writeAll(int descriptor, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(descriptor, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be opened or flushed costs only that.
void flushFolderOf(const std::string& path) {
    size_t separator = path.rfind('/');
    std::string folder = separator == std::string::npos ? std::string(".")
                         : separator == 0               ? std::string("/")
                                                        : path.substr(0, separator);
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

// The file that writing to the path reaches: a symbolic link's destination, so that replacing
// the file keeps the link; the path itself otherwise, or when the link leads nowhere.
std::string resolvedTarget(const char* path) {
    struct stat status;
    if (lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// Writes the bytes to a new file beside the target, flushes it and renames it over the target.
// Until the rename the old file is untouched; after it the new one is complete.
bool replaceFile(const char* path, const uint8_t* bytes, size_t count) {
    static std::atomic<uint32_t> temporaryNumber{0};
    const std::string resolved = resolvedTarget(path);
    const char* target = resolved.c_str();
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = std::string(target) + ".tmp-" + std::to_string(getpid()) + "-" +
                    std::to_string(temporaryNumber.fetch_add(1, std::memory_order_relaxed));
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) return false;
    }
    if (descriptor < 0) return false;

    // A file replaced keeps its permissions; a new one gets the usual ones less the umask.
    struct stat previous;
    if (stat(target, &previous) == 0 && S_ISREG(previous.st_mode))
        fchmod(descriptor, previous.st_mode & 07777);

    bool written = writeAll(descriptor, bytes, count) && fsync(descriptor) == 0;
    written = close(descriptor) == 0 && written;
    if (!written || std::rename(temporary.c_str(), target) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    flushFolderOf(target);
    return true;
}

// A folder opens for reading on this platform, and on some file systems reports a size of 0,
// which would read as an empty file; the reader treats it as a file that cannot be opened.
bool isFolder(std::FILE* file) {
    struct stat status;
    return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}

bool usesScrambler(const PuxCipherKey* key) {
    return key->bytes[PuxCipherKeyModeIndex] == PuxCipherModeScrambler;
}

} // namespace

PuxString* PuxSaveFolder() {
    return saveFolder.load(std::memory_order_acquire);
}

void PuxSetSaveFolder(PuxString* folder) {
    PuxRetain(folder);
    PuxRelease(saveFolder.exchange(folder, std::memory_order_acq_rel));
}

const char* PuxModuleFolder() {
    static const std::string folder = readModuleFolder();
    return folder.c_str();
}

void PuxAddResourcesFolder() {
    PuxString* folder = PuxStringWithFormat("%sResources/", PuxModuleFolder());
    PuxAddSearchPath(folder);
}

PuxString* PuxResourcesFolder() {
    return PuxStringWithFormat("%sResources", PuxModuleFolder());
}

bool PuxFileExists(const char* path) {
    struct stat status;
    return path != nullptr && stat(path, &status) == 0;
}

bool PuxIsAbsolutePath(const char* path) {
    if (path == nullptr || path[0] == 0) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    bool driveLetter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return driveLetter && path[1] == ':';
}

bool PuxIsAbsolutePath(PuxString* path) {
    return path != nullptr && PuxIsAbsolutePath(path->text);
}

bool PuxAppendDataToFile(PuxString* path, const void* bytes, int32_t count) {
    if (path == nullptr || path->text == nullptr || bytes == nullptr || count < 0) return false;
    std::FILE* file = std::fopen(path->text, "ab");
    if (file == nullptr) return false;
    std::size_t written = std::fwrite(bytes, 1, static_cast<std::size_t>(count), file);
    bool closed = std::fclose(file) == 0;
    return written == static_cast<std::size_t>(count) && closed;
}

bool PuxSaveDataToFile(PuxString* path, const void* bytes, int32_t count, const PuxCipherKey* key) {
    if (path == nullptr || path->text == nullptr || bytes == nullptr || count < 0) return false;
    const uint8_t* output = static_cast<const uint8_t*>(bytes);
    size_t outputCount = size_t(count);
    if (key != nullptr) {
        PuxData* enciphered = usesScrambler(key) ? PuxDescrambleBytes(bytes, uint32_t(count), key)
                                                 : PuxEncryptBytes(bytes, uint32_t(count), key);
        if (enciphered == nullptr) return false;
        output = enciphered->bytes;
        outputCount = enciphered->length;
    }
    return replaceFile(path->text, output, outputCount);
}

PuxData* PuxLoadDataFromFile(PuxString* path, const PuxCipherKey* key, int32_t offset, int32_t size) {
    if (path == nullptr || path->text == nullptr) return nullptr;
    FileCloser file(std::fopen(path->text, "rb"));
    if (file.get() == nullptr || isFolder(file.get())) {
        PuxLogWarning("Can't open file '%@'", path);
        return nullptr;
    }
    if (size == -1 && offset == 0) {
        struct stat status;
        if (fstat(fileno(file.get()), &status) != 0) {
            PuxLogWarning("Can't stat (%d) file '%@'", errno, path);
            return nullptr;
        }
        if (status.st_size > off_t(PuxDataMaxLength)) {
            PuxLogWarning("Can't stat (%d) file '%@'", EFBIG, path);
            return nullptr;
        }
        size = int32_t(status.st_size);
    } else if (size < 0) {
        PuxLogWarning("Can't read %d bytes from file '%@'", size, path);
        return nullptr;
    } else if (std::fseek(file.get(), long(offset), SEEK_SET) != 0) {
        PuxLogWarning("Can't seek (%d) file '%@'", offset, path);
        return nullptr;
    }

    PuxData* data = PuxDataWithLength(uint32_t(size));
    size_t got = data != nullptr && size > 0 ? std::fread(data->bytes, 1, size_t(size), file.get()) : 0;
    if (data == nullptr || got < size_t(size)) {
        PuxLogWarning("PuxLoadDataFromFile(%s) wanted %d bytes, got %d bytes.", path->text, size,
                      int32_t(got));
        return nullptr;
    }
    if (key == nullptr) return data;
    return usesScrambler(key) ? PuxDescrambleBytes(data->bytes, data->length, key)
                              : PuxDecryptBytes(data->bytes, data->length, key);
}

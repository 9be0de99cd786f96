// The tools' file access on POSIX calls, so that each failure keeps the system's own reason
// (errno) for the message: a folder, a missing file and a refused permission read differently.
#include "tools/common/ToolFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Tools {

namespace {

const char* displayName(const std::string& path, const char* standardStream) {
    return path == "-" ? standardStream : path.c_str();
}

std::string failure(const char* action, const char* name, int reason) {
    return std::string(action) + " " + name + ": " + std::strerror(reason);
}

// Closes the descriptor when the scope ends, unless it is one of the standard streams.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor(descriptor) {}
    ~Descriptor() {
        if (descriptor > STDERR_FILENO) ::close(descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor; }
    // Closes now, for the result; false with errno set when the close reports an error.
    bool close() {
        const int closing = descriptor;
        descriptor = -1;
        return ::close(closing) == 0;
    }

private:
    int descriptor;
};

// Reads until the end; false with errno set on an error.
bool readAll(int descriptor, std::string& bytes) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(got));
    }
}

// Writes everything; false with errno set on an error.
bool writeAll(int descriptor, const void* bytes, size_t length) {
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t put = ::write(descriptor, next, length);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += put;
        length -= static_cast<size_t>(put);
    }
    return true;
}

// A new file takes the permissions that creating it directly would give it.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file a path leads to, so that writing through a symbolic link replaces the linked file.
std::string resolvedTarget(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool writeInPlace(const std::string& path, const void* bytes, size_t length, std::string& error) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (file.get() < 0 || !writeAll(file.get(), bytes, length) || !file.close()) {
        error = failure("cannot write", path.c_str(), errno);
        return false;
    }
    return true;
}

// Writes the bytes whole under a new temporary name beside the file the path leads to, with the
// permissions the target has (or a new file would get). Answers the errno of a failure, else 0;
// temporary names the written file, or is empty when none was made.
int writeTemporary(const std::string& path, const void* bytes, size_t length, std::string& target,
                   std::string& temporary) {
    target = resolvedTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    temporary = target + ".tmp-XXXXXX";
    Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        const int reason = errno;
        temporary.clear();
        return reason;
    }
    const mode_t mode = exists ? existing.st_mode & 07777 : newFileMode();
    if (::fchmod(file.get(), mode) != 0 || !writeAll(file.get(), bytes, length) || !file.close())
        return errno;
    return 0;
}

bool writeReplacing(const std::string& path, const void* bytes, size_t length, std::string& error) {
    std::string target, temporary;
    int reason = writeTemporary(path, bytes, length, target, temporary);
    if (reason == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) reason = errno;
    if (reason == 0) return true;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    error = failure("cannot write", path.c_str(), reason);
    return false;
}

} // namespace

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    const char* name = displayName(path, "standard input");
    Descriptor file(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error = failure("cannot read", name, errno);
        return false;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        error = failure("cannot read", name, errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        error = failure("cannot read", name, EISDIR);
        return false;
    }
    bytes.clear();
    try {
        if (S_ISREG(status.st_mode)) bytes.reserve(static_cast<size_t>(status.st_size));
        if (readAll(file.get(), bytes)) return true;
        error = failure("cannot read", name, errno);
    } catch (const std::bad_alloc&) {
        error = failure("cannot read", name, ENOMEM);
    } catch (const std::length_error&) {
        error = failure("cannot read", name, EFBIG);
    }
    bytes.clear();
    return false;
}

bool checkText(const std::string& path, const std::string& bytes, std::string& error) {
    const size_t offset = bytes.find('\0');
    if (offset == std::string::npos) return true;
    error = std::string(displayName(path, "standard input")) + ": NUL byte at offset " +
            std::to_string(offset) + ", not a text file";
    return false;
}

bool writeWholeFile(const std::string& path, const void* bytes, size_t length, std::string& error) {
    if (path == "-") {
        if ((length == 0 || std::fwrite(bytes, 1, length, stdout) == length) && std::fflush(stdout) == 0)
            return true;
        error = failure("cannot write", "standard output", errno);
        return false;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) {
            error = failure("cannot write", path.c_str(), EISDIR);
            return false;
        }
        return writeInPlace(path, bytes, length, error);
    }
    return writeReplacing(path, bytes, length, error);
}

bool writeFilesTogether(const std::vector<std::pair<std::string, std::string>>& files, std::string& error) {
    std::vector<std::pair<std::string, std::string>> written; // target, temporary
    auto removeWritten = [&written] {
        for (const auto& [target, temporary] : written)
            ::unlink(temporary.c_str());
    };
    for (const auto& [path, bytes] : files) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            removeWritten();
            error = failure("cannot write", path.c_str(), S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
            return false;
        }
        std::string target, temporary;
        const int reason = writeTemporary(path, bytes.data(), bytes.size(), target, temporary);
        if (!temporary.empty()) written.emplace_back(target, temporary);
        if (reason != 0) {
            removeWritten();
            error = failure("cannot write", path.c_str(), reason);
            return false;
        }
    }
    for (size_t index = 0; index < written.size(); ++index) {
        if (::rename(written[index].second.c_str(), written[index].first.c_str()) != 0) {
            const int reason = errno;
            for (size_t later = index; later < written.size(); ++later)
                ::unlink(written[later].second.c_str());
            error = failure("cannot write", files[index].first.c_str(), reason);
            return false;
        }
    }
    return true;
}

} // namespace Tools

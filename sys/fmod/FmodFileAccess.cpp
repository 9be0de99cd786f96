// File reading for banks and file-named sounds. Memory grows with the bytes that actually come,
// not with the size a callback claims, so a lying size costs nothing.
#include "sys/fmod/FmodFileAccess.h"

#include <algorithm>
#include <cstdio>

namespace FmodStandIn {
namespace {

// Caps the up-front reservation at 16 MiB; a larger region still arrives in full, the vector
// growing as bytes come.
constexpr size_t ReserveLimit = 16u << 20;

FMOD_RESULT readThroughCallbacks(const FileCallbacks& callbacks, const char* name, uint32_t offset,
                                 uint32_t length, std::vector<uint8_t>& bytes) {
    // readFile only checks open before coming here, so callbacks missing any of the other three
    // fail here without opening anything.
    if (callbacks.close == nullptr || callbacks.read == nullptr || callbacks.seek == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    unsigned int size = 0;
    void* handle = nullptr;
    FMOD_RESULT result = callbacks.open(name, &size, &handle, nullptr);
    if (result != FMOD_OK) return result;

    // The region ends at the reported size unless a shorter length is asked: with size 1000 and
    // offset 100, length 0 or 2000 ends at 1000 and length 300 at 400; offset 1200 ends at 1200,
    // so nothing is read.
    uint32_t end = size;
    if (offset > size)
        end = offset;
    else if (length != 0 && length < size - offset)
        end = offset + length;
    result = callbacks.seek(handle, offset, nullptr);
    if (result == FMOD_OK) {
        bytes.reserve(std::min<size_t>(end - offset, ReserveLimit));
        const unsigned int block =
            callbacks.blockAlign > 0 ? unsigned(callbacks.blockAlign) : DefaultReadSize;
        // A block larger than the file needs no more room than the file.
        std::vector<uint8_t> buffer(std::min<uint32_t>(block, end - offset));
        for (uint32_t position = offset; position < end;) {
            const unsigned int wanted = std::min<uint32_t>(block, end - position);
            unsigned int got = 0;
            result = callbacks.read(handle, buffer.data(), wanted, &got, nullptr);
            // Any other failure is kept as the result; the bytes read so far stay in `bytes` and
            // the handle is still closed.
            if (result != FMOD_OK && result != FMOD_ERR_FILE_ENDOFDATA) break;
            // A callback claiming more bytes than the buffer holds is rejected.
            if (got > wanted) {
                result = FMOD_ERR_FILE_BAD;
                break;
            }
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
            position += got;
            const bool endOfData = result == FMOD_ERR_FILE_ENDOFDATA || got < wanted;
            // FMOD_ERR_FILE_ENDOFDATA is a normal end here, so it is not passed on to the caller.
            result = FMOD_OK;
            if (endOfData) break;
        }
    }
    // Reached after every successful open, including when seeking failed.
    callbacks.close(handle, nullptr);
    return result;
}

FMOD_RESULT readFromFileSystem(const char* name, uint32_t offset, uint32_t length,
                               std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return FMOD_ERR_FILE_NOTFOUND;
    FMOD_RESULT result = FMOD_OK;
    if (std::fseek(file, long(offset), SEEK_SET) != 0) result = FMOD_ERR_FILE_COULDNOTSEEK;
    uint8_t buffer[64 * 1024];
    // Length 0 means the rest of the file, capped at UINT32_MAX bytes.
    uint64_t remaining = length != 0 ? length : UINT32_MAX;
    while (result == FMOD_OK && remaining > 0) {
        const size_t got = std::fread(buffer, 1, size_t(std::min<uint64_t>(sizeof buffer, remaining)), file);
        bytes.insert(bytes.end(), buffer, buffer + got);
        remaining -= got;
        // fread giving 0 means end of file or an error; ferror tells them apart.
        if (got == 0) {
            if (std::ferror(file)) result = FMOD_ERR_FILE_BAD;
            break;
        }
    }
    // Nothing beyond 32-bit sizes is a bank or a sound.
    if (result == FMOD_OK && length == 0 && remaining == 0 && std::fgetc(file) != EOF)
        result = FMOD_ERR_FILE_BAD;
    std::fclose(file);
    return result;
}

} // namespace

FMOD_RESULT readFile(const FileCallbacks& callbacks, const char* name, uint32_t offset, uint32_t length,
                     std::vector<uint8_t>& bytes) {
    // Cleared first, so after a failure `bytes` holds only what this call read, never a caller's
    // earlier contents.
    bytes.clear();
    if (name == nullptr) return FMOD_ERR_INVALID_PARAM;
    if (callbacks.installed()) return readThroughCallbacks(callbacks, name, offset, length, bytes);
    return readFromFileSystem(name, offset, length, bytes);
}

} // namespace FmodStandIn

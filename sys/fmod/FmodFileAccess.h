// How the stand-in reads files: through the file callbacks a caller installed, else from the
// file system. Both read a whole file or a region of it into memory.
#pragma once

#include "sys/fmod/FmodCommon.h"

#include <cstdint>
#include <vector>

namespace FmodStandIn {

struct FileCallbacks {
    FMOD_FILE_OPEN_CALLBACK open = nullptr;
    FMOD_FILE_CLOSE_CALLBACK close = nullptr;
    FMOD_FILE_READ_CALLBACK read = nullptr;
    FMOD_FILE_SEEK_CALLBACK seek = nullptr;
    int blockAlign = 0; // bytes asked of each read; 0 or below: DefaultReadSize

    bool installed() const { return open != nullptr; }
};

constexpr unsigned int DefaultReadSize = 2048;

// The file `name`, from `offset` for `length` bytes (0: to the end), into `bytes`. Callbacks are
// never asked for bytes past the size that opening reported; a read that gives fewer bytes than
// asked, or FMOD_ERR_FILE_ENDOFDATA, ends the data. The callbacks' other failures are the result.
// Without callbacks, a missing file is FMOD_ERR_FILE_NOTFOUND and a failed read FMOD_ERR_FILE_BAD.
FMOD_RESULT readFile(const FileCallbacks& callbacks, const char* name, uint32_t offset, uint32_t length,
                     std::vector<uint8_t>& bytes);

} // namespace FmodStandIn

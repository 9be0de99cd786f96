// The save folder slot and the append-to-file service, over the C library's stdio, which
// takes UTF-8 paths on this platform.
#include "engine/foundation/PuxFileServices.h"

#include "engine/foundation/PuxString.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<PuxString*> saveFolder{nullptr};

} // namespace

PuxString* PuxSaveFolder() {
    return saveFolder.load(std::memory_order_acquire);
}

void PuxSetSaveFolder(PuxString* folder) {
    PuxRetain(folder);
    PuxRelease(saveFolder.exchange(folder, std::memory_order_acq_rel));
}

bool PuxAppendDataToFile(PuxString* path, const void* bytes, int32_t count) {
    if (path == nullptr || path->text == nullptr || bytes == nullptr || count < 0) return false;
    std::FILE* file = std::fopen(path->text, "ab");
    if (file == nullptr) return false;
    std::size_t written = std::fwrite(bytes, 1, static_cast<std::size_t>(count), file);
    bool closed = std::fclose(file) == 0;
    return written == static_cast<std::size_t>(count) && closed;
}

// Streaming of pack entries and loose files for the sound system's file callbacks. A handle
// descrambles by position: it keeps the descrambler's running state, and a seek replays that
// state from the entry's start, so streamed bytes equal what PuxLoadResource gives.
#include "engine/app/PuxPackFiles.h"

#include "engine/app/PuxPackedFile.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>

// A cursor over one entry. Offset is where the entry starts in the file, position counts bytes
// from that start, and when scrambled the scrambler is kept in step with position.
struct PuxPackFileHandle {
    FILE* file;
    int64_t offset;
    int64_t size;
    int64_t position;
    bool scrambled;
    PuxPackScrambler scrambler;
};

int32_t PuxPackFileOpen(const char* name, uint32_t* size, PuxPackFileHandle** handle, void*) {
    if (name == nullptr || handle == nullptr) return 1;
    *handle = nullptr;
    PuxPackFileHandle opened{};
    // Once any pack is open, names resolve only through the pack directory, so a name missing
    // there fails even if a loose file exists.
    if (PuxPackFileCount() > 0) {
        PuxPackedFile* entry = PuxFindPackedFile(name);
        if (entry == nullptr || entry->packPath == nullptr) return 1;
        opened = {std::fopen(entry->packPath, "rb"), entry->offset, entry->size, 0, true,
                  PuxPackScramblerFor(entry->size)};
    } else {
        PuxString* path = PuxFindResourceCString(name, nullptr);
        if (path == nullptr) return 1;
        std::error_code failure;
        auto fileSize = int64_t(std::filesystem::file_size(path->cString(), failure));
        if (failure) return 1;
        opened = {std::fopen(path->cString(), "rb"), 0, fileSize, 0, false, {}};
    }
    if (opened.file == nullptr) return 1;
    // Sizes past UINT32_MAX fail because the size is reported as 32-bit; each failure after
    // opening closes the file.
    if (opened.size > int64_t(UINT32_MAX) || fseeko(opened.file, off_t(opened.offset), SEEK_SET) != 0) {
        std::fclose(opened.file);
        return 1;
    }
    auto* made = new (std::nothrow) PuxPackFileHandle(opened);
    if (made == nullptr) {
        std::fclose(opened.file);
        return 1;
    }
    if (size != nullptr) *size = uint32_t(opened.size);
    *handle = made;
    return 0;
}

int32_t PuxPackFileRead(PuxPackFileHandle* handle, void* buffer, uint32_t count, uint32_t* countRead) {
    if (handle == nullptr || (buffer == nullptr && count > 0)) return 1;
    // A stream never reads past its entry into the next one.
    int64_t left = handle->size - handle->position;
    size_t wanted = left <= 0 ? 0 : size_t(std::min<int64_t>(left, count));
    size_t got = wanted > 0 ? std::fread(buffer, 1, wanted, handle->file) : 0;
    // Only the bytes actually read are descrambled, keeping the running state in step with
    // position.
    if (handle->scrambled) handle->scrambler.apply(static_cast<uint8_t*>(buffer), got);
    handle->position += int64_t(got);
    if (countRead != nullptr) *countRead = uint32_t(got);
    return 0;
}

int32_t PuxPackFileSeek(PuxPackFileHandle* handle, uint32_t position) {
    if (handle == nullptr) return 1;
    if (fseeko(handle->file, off_t(handle->offset + int64_t(position)), SEEK_SET) != 0) return 1;
    handle->position = position;
    if (handle->scrambled) {
        // The index at a byte depends on every earlier step, so the state is rebuilt and replayed:
        // seeking to 1000 replays 1000 steps. Past the end, the replay stops at size and reads
        // return nothing.
        handle->scrambler = PuxPackScramblerFor(handle->size);
        handle->scrambler.skip(std::min<int64_t>(position, handle->size));
    }
    return 0;
}

int32_t PuxPackFileClose(PuxPackFileHandle* handle) {
    if (handle == nullptr) return 1;
    std::fclose(handle->file);
    delete handle;
    return 0;
}

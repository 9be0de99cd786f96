// Fuzzes opening a pack from arbitrary bytes: the open either fails with an error object or
// registers entries that all lie inside the file; then every entry is loaded, and one is
// streamed in odd pieces with a seek back, which must give the bytes the load gave.
#include "fuzz/support/FuzzSupport.h"

#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxPackedFile.h"
#include "engine/app/PuxResourceLoader.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Holds the path of the temporary file made once at start-up; every input overwrites that same
// file.
std::string& packPath() {
    static std::string path;
    return path;
}

// The stream of a plain entry gives exactly what its load gave.
void checkStream(PuxString* name, PuxData* loaded) {
    uint32_t size = 0;
    PuxPackFileHandle* handle = nullptr;
    // The size the stream reports must equal the length the load gave, so the two can be compared
    // byte for byte.
    if (PuxPackFileOpen(name->cString(), &size, &handle, nullptr) != 0) std::abort();
    if (size != loaded->length) std::abort();
    std::string streamed(size, '\0');
    uint32_t place = 0, got = 0;
    // Each read asks for at most the bytes left: for a 10-byte entry it reads 3, 1, then min(250,
    // 6) = 6, and the loop stops before 17.
    for (uint32_t piece : {3u, 1u, 250u, 17u}) {
        if (place >= size) break;
        if (PuxPackFileRead(handle, streamed.data() + place, std::min(piece, size - place), &got) != 0)
            std::abort();
        place += got;
    }
    // Only the `place` bytes actually delivered are compared, since a read may return fewer than
    // asked.
    if (place > 0 && std::memcmp(streamed.data(), loaded->bytes, place) != 0) std::abort();
    if (size > 1) {
        // A seek back to the middle (5 for 10 bytes) must give the byte the load holds there.
        uint32_t back = size / 2;
        if (PuxPackFileSeek(handle, back) != 0) std::abort();
        char byte = 0;
        if (PuxPackFileRead(handle, &byte, 1, &got) != 0 || got != 1 || uint8_t(byte) != loaded->bytes[back])
            std::abort();
    }
    PuxPackFileClose(handle);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    char path[] = "/tmp/fuzz_pack_open_XXXXXX";
    // mkstemp makes the file; its descriptor is closed because each input reopens the path with
    // fopen.
    int descriptor = mkstemp(path);
    if (descriptor < 0) std::abort();
    close(descriptor);
    packPath() = path;
    PuxSetPackKeyTable(PuxBuiltInPackKeyTable());
    PuxInstallPackResourceLoader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(packPath().c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    PuxAutoreleasePoolSetUpThread();
    // Clears the entries of the previous input so that only this file's entries are enumerated.
    PuxResetPackFiles();
    {
        PuxAutoreleaseScope scope;
        PuxObject* opened = PuxOpenPackFileNamed(packPath().c_str(), false);
        if (!PuxIsError(opened)) {
            std::vector<PuxString*> names;
            PuxEnumeratePackedFiles([&](PuxString* name) { names.push_back(name); });
            bool streamed = false;
            for (PuxString* name : names) {
                PuxPackedFile* entry = PuxFindPackedFile(name->cString());
                // Each entry must fit the written bytes: offset 90 with size 20 in a 100-byte file
                // ends at 110 and aborts.
                if (entry == nullptr || entry->offset < 0 || entry->size < 0 ||
                    entry->offset + entry->size > int64_t(size))
                    std::abort();
                PuxObject* loaded = PuxLoadResource(name);
                if (loaded == nullptr) std::abort();
                // Only the first uncompressed entry that loaded without error is streamed, since
                // the stream is compared with the loaded bytes.
                if (!streamed && !entry->compressed && !PuxIsError(loaded)) {
                    checkStream(name, static_cast<PuxData*>(loaded));
                    streamed = true;
                }
            }
        }
    }
    PuxResetPackFiles();
    PuxAutoreleasePoolDrainAll();
    return 0;
}

// KZFile: the Stream slots pass straight through to the C library; a closed file (stream NULL)
// answers the neutral results. An owned stream is closed exactly once: KZFileClose clears the
// pointer, so the later finalization finds nothing to close.
#include "runtime/KZFile.h"

#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"

#include <sys/stat.h>

// A C library stream with an ownership flag; every Stream slot reaches the stream through
// streamOf.
struct KZFile {
    KZObject header;
    FILE* stream; // NULL once closed
    uint8_t owns; // finalizing closes the stream
};

namespace {

KZLazyClass fileClass;

// Folds a NULL object and a closed file into one NULL stream, so each slot needs a single check.
FILE* streamOf(const KZFile* file) {
    return file != nullptr ? file->stream : nullptr;
}

void installFileInterfaces(KZClass* cls) {
    // Each slot is a captureless lambda, which converts to the plain function pointer the
    // interface holds, and forwards to the public KZFile call that does the same job.
    KZInterface* interface = KZNewInterface(KZSelector_Stream());
    KZStreamInterface* stream = reinterpret_cast<KZStreamInterface*>(interface);
    stream->seek = [](void* file, int32_t offset, int32_t origin) {
        return KZFileSeek(static_cast<KZFile*>(file), offset, origin);
    };
    stream->tell = [](void* file) { return KZFileTell(static_cast<KZFile*>(file)); };
    stream->read = [](void* file, void* buffer, size_t size, size_t count) {
        return KZFileRead(static_cast<KZFile*>(file), buffer, size, count);
    };
    stream->write = [](void* file, const void* bytes, size_t size, size_t count) {
        return KZFileWrite(static_cast<KZFile*>(file), bytes, size, count);
    };
    stream->flush = [](void* file) { return KZFileFlush(static_cast<KZFile*>(file)); };
    stream->getStatus = [](void* file) { return KZFileGetStatus(static_cast<KZFile*>(file)); };
    stream->getLength = [](void* file) { return KZFileGetLength(static_cast<KZFile*>(file)); };
    KZInstallInterface(cls, interface);
    // Drops this function's reference once the install call has returned.
    KZRelease(interface);
}

} // namespace

KZClass* KZFileClass() {
    // No init function is given, because objects are set up through KZFileInitWithStream;
    // installFileInterfaces gives the class its Stream interface.
    static const KZClassDefinition definition{"KZFile", KZObjectClass,  sizeof(KZFile),       0,
                                              nullptr,  KZFileFinalize, installFileInterfaces};
    return KZGetLazyClass(&fileClass, definition);
}

KZFile* KZFileOpen(KZString* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    FILE* stream = std::fopen(KZStringGetCStringPtr(path), mode);
    if (stream == nullptr) return nullptr;
    KZFile* file = KZFileInitWithStream(KZAlloc(KZFileClass(), 0), stream, true);
    // A failed init never took the stream, so it is closed here rather than left open.
    if (file == nullptr) std::fclose(stream);
    return file;
}

KZFile* KZFileInitWithStream(void* object, FILE* stream, bool owns) {
    KZFile* file = static_cast<KZFile*>(KZSuperInit(object, KZObjectClass()));
    if (file == nullptr) return nullptr;
    file->stream = stream;
    file->owns = owns ? 1 : 0;
    return file;
}

int32_t KZFileClose(KZFile* file) {
    if (file == nullptr) return -1;
    int32_t result = -1;
    if (file->stream != nullptr) {
        // The stream is closed even when the object does not own it; after fclose the FILE must
        // not be used whatever the result, so the pointer is cleared regardless.
        result = std::fclose(file->stream);
        file->stream = nullptr;
    }
    // This may free the object; the result was saved beforehand, so nothing reads the file
    // afterwards.
    KZRelease(file);
    return result;
}

FILE* KZFileGetStream(KZFile* file) {
    return streamOf(file);
}

bool KZFileExists(KZString* path) {
    if (path == nullptr) return false;
    struct stat status {};
    // A failed stat covers a missing path; among existing entries only directories are ruled out,
    // so other kinds of entry count as files.
    return stat(KZStringGetCStringPtr(path), &status) == 0 && !S_ISDIR(status.st_mode);
}

void KZFileFinalize(void* object) {
    KZFile* file = static_cast<KZFile*>(object);
    if (file->stream != nullptr && file->owns != 0) std::fclose(file->stream);
    file->stream = nullptr;
}

int32_t KZFileSeek(KZFile* file, int32_t offset, int32_t origin) {
    FILE* stream = streamOf(file);
    // The offset is widened to long and origin is passed unchanged, so it takes the C library's
    // SEEK_SET, SEEK_CUR and SEEK_END.
    return stream != nullptr ? std::fseek(stream, offset, origin) : -1;
}

int32_t KZFileTell(KZFile* file) {
    FILE* stream = streamOf(file);
    return stream != nullptr ? static_cast<int32_t>(std::ftell(stream)) : -1;
}

size_t KZFileRead(KZFile* file, void* buffer, size_t size, size_t count) {
    FILE* stream = streamOf(file);
    // fread counts whole elements of size bytes, not bytes.
    return stream != nullptr && buffer != nullptr ? std::fread(buffer, size, count, stream) : 0;
}

size_t KZFileWrite(KZFile* file, const void* bytes, size_t size, size_t count) {
    FILE* stream = streamOf(file);
    return stream != nullptr && bytes != nullptr ? std::fwrite(bytes, size, count, stream) : 0;
}

int32_t KZFileFlush(KZFile* file) {
    FILE* stream = streamOf(file);
    // Unlike seek and tell, a closed file reports success here.
    return stream != nullptr ? std::fflush(stream) : 0;
}

int32_t KZFileGetStatus(KZFile* file) {
    FILE* stream = streamOf(file);
    // Non-zero while the stream's error indicator is set, 0 otherwise.
    return stream != nullptr ? std::ferror(stream) : -1;
}

int64_t KZFileGetLength(KZFile* file) {
    FILE* stream = streamOf(file);
    if (stream == nullptr) return 0;
    struct stat status {};
    // A failed fstat also answers 0, the same as an empty file or a closed one.
    if (fstat(fileno(stream), &status) != 0) return 0;
    return static_cast<int64_t>(status.st_size);
}

// Call wrappers of the Stream interface, the line and character helpers over read and write, and
// KZVSPrintf, which hands the formatter the stream's write.
#include "runtime/KZStream.h"

#include "runtime/KZFormatter.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

namespace {

KZStreamInterface* streamOf(void* stream) {
    // Every wrapper except KZPuts and KZGets tests for NULL before this lookup; those two require
    // a stream instead.
    return reinterpret_cast<KZStreamInterface*>(KZGetInterface(stream, KZSelector_Stream()));
}

// Pairs the stream with its interface, looked up once per format call rather than on every write.
struct StreamSink {
    void* stream;
    KZStreamInterface* interface;
};

size_t writeToStream(void* context, const void* bytes, size_t count) {
    StreamSink* sink = static_cast<StreamSink*>(context);
    // Writes count elements of one byte each, so the element count returned is also the byte count
    // the formatter asked about.
    return sink->interface->write(sink->stream, bytes, 1, count);
}

} // namespace

int32_t KZSeek(void* stream, int32_t offset, int32_t origin) {
    if (stream == nullptr) return -1;
    return streamOf(stream)->seek(stream, offset, origin);
}

int32_t KZTell(void* stream) {
    if (stream == nullptr) return -1;
    return streamOf(stream)->tell(stream);
}

size_t KZRead(void* stream, void* buffer, size_t size, size_t count) {
    if (stream == nullptr) return 0;
    return streamOf(stream)->read(stream, buffer, size, count);
}

size_t KZWrite(void* stream, const void* bytes, size_t size, size_t count) {
    if (stream == nullptr) return 0;
    return streamOf(stream)->write(stream, bytes, size, count);
}

int32_t KZFlush(void* stream) {
    if (stream == nullptr) return 0;
    return streamOf(stream)->flush(stream);
}

int32_t KZStreamGetStatus(void* stream) {
    if (stream == nullptr) return 0;
    return streamOf(stream)->getStatus(stream);
}

int64_t KZStreamGetLength(void* stream) {
    if (stream == nullptr) return -1;
    return streamOf(stream)->getLength(stream);
}

int32_t KZGetc(void* stream) {
    if (stream == nullptr) return -1;
    unsigned char byte = 0;
    // The byte is read as unsigned, so 0xFF comes back as 255 and only a failed read gives -1.
    return streamOf(stream)->read(stream, &byte, 1, 1) == 1 ? byte : -1;
}

int32_t KZPutc(void* stream, int32_t character) {
    if (stream == nullptr) return -1;
    const unsigned char byte = static_cast<unsigned char>(character);
    // Only the low byte is written, yet the value returned is the one given: 0x141 writes 0x41 and
    // returns 0x141.
    return streamOf(stream)->write(stream, &byte, 1, 1) == 1 ? character : -1;
}

int32_t KZPuts(void* stream, KZString* string) {
    KZ_REQUIRE(stream != NULL);
    if (string == nullptr) return 0;
    const size_t length = static_cast<size_t>(KZStringGetByteLength(string));
    // The byte length is used, not a C string length, so bytes after an embedded NUL are written
    // too.
    const size_t written = streamOf(stream)->write(stream, KZStringGetCStringPtr(string), 1, length);
    return written == length ? 0 : -1;
}

KZString* KZGets(void* stream) {
    KZ_REQUIRE(stream != NULL);
    KZStreamInterface* interface = streamOf(stream);
    KZString* line = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    char byte = 0;
    // A failed read and a newline both end the line, so an empty line and the end of the stream
    // both give an empty string.
    while (interface->read(stream, &byte, 1, 1) == 1 && byte != '\n') {
        if (byte != 0) KZStringAppendBytes(line, &byte, 1);
    }
    return static_cast<KZString*>(KZAutorelease(line));
}

int32_t KZSPrintf(void* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int32_t count = KZVSPrintf(stream, format, arguments);
    va_end(arguments);
    return count;
}

int32_t KZVSPrintf(void* stream, const char* format, va_list arguments) {
    if (stream == nullptr) return 0;
    KZ_REQUIRE(format != NULL);
    // The sink points at this frame's StreamSink and serves only this call.
    StreamSink streamSink{stream, streamOf(stream)};
    const KZFormatSink sink{writeToStream, &streamSink, true};
    return KZFormatToSink(sink, format, arguments);
}

// gzip output and zlib/gzip input through zlib: deflate with window bits 31 (a 32 KB window
// wrapped in a gzip header and trailer), inflate with window bits 47 (zlib or gzip detected).
#include "engine/foundation/PuxData.h"

#include <zlib.h>

namespace {

// Outputs grow by a fixed step (16 KB for deflate, half the input for inflate) and by at least
// half of what they hold already, so that a large or highly expanding stream is not copied over
// and over in small steps.
constexpr uint32_t GzipGrowth = 16384;
constexpr uint32_t SmallestInflateGrowth = 4096;

// Ends a zlib stream at every exit; finish() ends it early and reports zlib's answer.
class ZStreamGuard {
public:
    ZStreamGuard(z_stream* stream, bool inflating) : stream(stream), inflating(inflating) {}
    ~ZStreamGuard() { finish(); }
    ZStreamGuard(const ZStreamGuard&) = delete;
    ZStreamGuard& operator=(const ZStreamGuard&) = delete;

    int finish() {
        if (ended) return Z_OK;
        ended = true;
        return inflating ? inflateEnd(stream) : deflateEnd(stream);
    }

private:
    z_stream* stream;
    bool inflating;
    bool ended = false;
};

// Grows the output data by step bytes; false when it cannot.
bool growOutput(PuxData* out, uint32_t step) {
    if (out->capacity >= PuxDataMaxLength) return false;
    uint64_t grown = static_cast<uint64_t>(out->capacity) + step;
    if (grown > PuxDataMaxLength) grown = PuxDataMaxLength;
    out->setCapacity(static_cast<uint32_t>(grown));
    if (out->capacity != grown) return false;
    out->length = out->capacity;
    return true;
}

} // namespace

PuxData* PuxData::gzip() {
    if (bytes == nullptr || length == 0) return nullptr;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return nullptr;
    }
    ZStreamGuard guard(&stream, false);
    PuxData* out = PuxDataWithLength(GzipGrowth);
    if (out == nullptr) return nullptr;

    stream.next_in = bytes;
    stream.avail_in = length;
    uint32_t produced = 0;
    for (;;) {
        stream.next_out = out->bytes + produced;
        stream.avail_out = out->capacity - produced;
        int status = deflate(&stream, Z_FINISH);
        produced = out->capacity - stream.avail_out;
        if (status == Z_STREAM_END) break;
        if ((status != Z_OK && status != Z_BUF_ERROR) || stream.avail_out != 0) return nullptr;
        if (!growOutput(out, out->capacity / 2 > GzipGrowth ? out->capacity / 2 : GzipGrowth)) return nullptr;
    }
    guard.finish();
    out->setCapacity(produced);
    return out;
}

PuxData* PuxData::gunzip() {
    if (bytes == nullptr || length == 0) return nullptr;
    z_stream stream{};
    if (inflateInit2(&stream, 47) != Z_OK) return nullptr;
    ZStreamGuard guard(&stream, true);
    uint64_t initial = static_cast<uint64_t>(length) + length / 2;
    if (initial > PuxDataMaxLength) initial = PuxDataMaxLength;
    const uint32_t inputStep = length / 2 > SmallestInflateGrowth ? length / 2 : SmallestInflateGrowth;
    PuxData* out = PuxDataWithLength(static_cast<uint32_t>(initial));
    if (out == nullptr) return nullptr;

    stream.next_in = bytes;
    stream.avail_in = length;
    uint32_t produced = 0;
    int status;
    for (;;) {
        if (produced == out->capacity) {
            uint32_t step = produced / 2 > inputStep ? produced / 2 : inputStep;
            if (!growOutput(out, step)) return nullptr;
        }
        stream.next_out = out->bytes + produced;
        stream.avail_out = out->capacity - produced;
        status = inflate(&stream, Z_SYNC_FLUSH);
        produced = out->capacity - stream.avail_out;
        if (status != Z_OK) break;
    }
    if (guard.finish() != Z_OK || status != Z_STREAM_END) return nullptr;
    out->setCapacity(produced);
    return out;
}

// Gzip through zlib with windowBits 31, the gzip wrapper alone: a bare zlib stream is refused.
// Compression grows its output 64 KiB at a time; decompression starts at the input's length plus
// a step of half of it (at least 64 KiB) and grows by that step.
#include "platform/QYDataCompression.h"

#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

constexpr int gzipWindowBits = 31;
constexpr int64_t compressStep = 65536;

// The input's bytes, or NULL when there are none or more than zlib takes in one call.
const Bytef* inputBytes(KZData* data) {
    const int64_t length = KZDataGetLength(data);
    if (length <= 0 || static_cast<uint64_t>(length) > UINT_MAX) return nullptr;
    return static_cast<const Bytef*>(KZDataGetBytePtr(data, 0));
}

KZData* newOutput(int64_t length) {
    return KZDataInitWithLength(KZAlloc(KZMutableDataClass(), 0), length);
}

// Points the stream's output window at the unwritten rest of the output, growing it first when
// it is full; false when the window would not fit zlib's counter.
bool openWindow(z_stream* stream, KZData* output, int64_t written, int64_t step) {
    if (written >= KZDataGetLength(output)) KZDataIncreaseLength(output, step);
    const int64_t rest = KZDataGetLength(output) - written;
    if (static_cast<uint64_t>(rest) > UINT_MAX) return false;
    stream->next_out = static_cast<Bytef*>(KZDataGetMutableBytePtr(output, 0)) + written;
    stream->avail_out = static_cast<uInt>(rest);
    return true;
}

KZData* finish(KZData* output, int64_t written) {
    KZDataSetLength(output, written);
    return static_cast<KZData*>(KZAutorelease(output));
}

} // namespace

KZData* QYDataCompress(KZData* data, int32_t level) {
    const Bytef* input = inputBytes(data);
    if (input == nullptr) return nullptr;
    level = level < 0 ? Z_DEFAULT_COMPRESSION : std::min(level, 9);
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(KZDataGetLength(data));
    if (deflateInit2(&stream, level, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return nullptr;
    KZData* output = newOutput(0);
    int result = Z_OK;
    bool windowFilled = true;
    while (windowFilled) {
        if (!openWindow(&stream, output, static_cast<int64_t>(stream.total_out), compressStep)) {
            result = Z_BUF_ERROR;
            break;
        }
        result = deflate(&stream, Z_FINISH);
        windowFilled = stream.avail_out == 0;
    }
    const int64_t written = static_cast<int64_t>(stream.total_out);
    if (deflateEnd(&stream) != Z_OK || result != Z_STREAM_END) {
        KZRelease(output);
        return nullptr;
    }
    return finish(output, written);
}

KZData* QYDataDecompress(KZData* data) {
    const Bytef* input = inputBytes(data);
    if (input == nullptr) return nullptr;
    const int64_t length = KZDataGetLength(data);
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(length);
    if (inflateInit2(&stream, gzipWindowBits) != Z_OK) return nullptr;
    const int64_t step = std::max<int64_t>(length / 2, 65536);
    KZData* output = newOutput(length + step);
    int result = Z_OK;
    while (result == Z_OK) {
        if (!openWindow(&stream, output, static_cast<int64_t>(stream.total_out), step)) {
            result = Z_BUF_ERROR;
            break;
        }
        result = inflate(&stream, Z_SYNC_FLUSH);
    }
    const int64_t written = static_cast<int64_t>(stream.total_out);
    // A stream cut before its trailer stops with Z_BUF_ERROR, a damaged one with Z_DATA_ERROR.
    if (inflateEnd(&stream) != Z_OK || result != Z_STREAM_END) {
        KZRelease(output);
        return nullptr;
    }
    return finish(output, written);
}

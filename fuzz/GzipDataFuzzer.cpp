// Fuzzes the gzip data of compressed assets: arbitrary bytes are inflated (any result must be a
// whole data object), and compressed at a level taken from the first byte, which must inflate
// back to exactly the input.
#include "platform/QYDataCompression.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZThreadContext.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

int quiet(const char*, va_list) {
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool started = [] {
        KZRuntimeInit(1);
        KZSetErrorCallback(quiet);
        KZSetWarningCallback(quiet);
        return true;
    }();
    check(started);
    KZPushAutoreleasePool();
    // An exact-size copy, so that any read past the input is caught.
    KZData* input = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes, static_cast<int64_t>(size));
    KZData* inflated = QYDataDecompress(input);
    check(inflated == nullptr || KZIsKindOfClass(inflated, KZMutableDataClass()));
    if (inflated != nullptr) check(KZDataGetLength(inflated) >= 0);

    const int32_t level = size > 0 ? static_cast<int32_t>(static_cast<int8_t>(bytes[0])) : 6;
    KZData* packed = QYDataCompress(input, level);
    check((packed == nullptr) == (size == 0));
    if (packed != nullptr) {
        KZData* back = QYDataDecompress(packed);
        check(back != nullptr && KZDataGetLength(back) == static_cast<int64_t>(size));
        check(std::memcmp(KZDataGetBytePtr(back, 0), bytes, size) == 0);
    }
    KZRelease(input);
    KZPopAutoreleasePool();
    return 0;
}

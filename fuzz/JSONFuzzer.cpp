// Fuzzes the JSON reader and writer. The first byte picks the reader's vector options and the
// writer's pretty and vector options (keys always sorted, so that the member order is the
// text's own); the rest is the document. A document that parses is written, and that text must
// parse again and be written the same way.
#include "fuzz/support/FuzzSupport.h"

#include "runtime/KZDiagnostics.h"
#include "runtime/KZJSON.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int quiet(const char*, va_list) {
    return 0;
}

// The written text; false when the text did not parse.
bool rewrite(KZString* text, uint32_t readOptions, uint32_t writeOptions, std::string* written) {
    KZString* error = nullptr;
    void* value = KZJSONParse(text, readOptions, &error);
    if (error != nullptr) return false;
    KZString* out = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    KZJSONWrite(out, value, writeOptions);
    written->assign(KZStringGetCStringPtr(out), static_cast<size_t>(KZStringGetByteLength(out)));
    KZRelease(out);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        KZRuntimeInit(1);
        KZSetWarningCallback(quiet);
        KZSetErrorCallback(quiet);
        return true;
    }();
    if (!started || size == 0) return 0;
    const uint32_t readOptions = data[0] & (KZJSONNumberVectors | KZJSONVectorsAs32Bit);
    const uint32_t writeOptions = (data[0] & (KZJSONPrettyPrint | KZJSONNumberVectors)) | KZJSONSortedKeys;
    // A copy that ends exactly at its NUL, read in place, so any read past it is reported.
    const FuzzSupport::ExactText copy(data + 1, size - 1);
    if (copy.text() == nullptr) return 0;

    KZPushAutoreleasePool();
    KZString* document = KZStringInitWithCStringNoCopy(KZAlloc(KZStringClass(), 0), copy.text());
    std::string first;
    if (rewrite(document, readOptions, writeOptions, &first)) {
        KZString* again = KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), first.data(),
                                                static_cast<int64_t>(first.size()));
        std::string second;
        if (!rewrite(again, readOptions, writeOptions, &second) || second != first) std::abort();
        KZRelease(again);
    }
    KZRelease(document);
    KZPopAutoreleasePool();
    return 0;
}

// Fuzzes the XML parse with arbitrary text: a parsed tree is walked (children are elements or
// runs of text that never start with whitespace, nesting stays within its bound) and described;
// the tokenizer alone runs over the same bytes with a small stack whose bounds it must keep.
#include "fuzz/support/FuzzSupport.h"

#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZXML.h"

#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Aborting on a failed condition makes the fuzzer record the input as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

int quiet(const char*, va_list) {
    return 0;
}

// Checks a half-open range: a pointer one past the end of the stack fails.
bool insideStack(const KZXMLTokenizer& tokenizer, const char* pointer) {
    return pointer >= tokenizer.stack && pointer < tokenizer.stack + tokenizer.stackSize;
}

// Feeds the NUL-terminated text one byte at a time to a tokenizer over a 96-byte stack and counts
// element starts against ends. A negative result stops the scan. Otherwise, at the end of the
// document, the tokenizer must return 0 with the depth back at 0, or return the incomplete error.
void scanAlone(const char* text) {
    char stack[96];
    KZXMLTokenizer tokenizer;
    KZXMLTokenizerInit(&tokenizer, stack, sizeof stack);
    int64_t depth = 0;
    for (const char* cursor = text; *cursor != 0; ++cursor) {
        const int32_t result = KZXMLTokenizerScanByte(&tokenizer, static_cast<uint8_t>(*cursor));
        check(result >= -4 && result <= 9);
        // The stack must always hold at least one byte and never fill all of stackSize.
        check(tokenizer.stackLength >= 1 && tokenizer.stackLength < tokenizer.stackSize);
        check(insideStack(tokenizer, tokenizer.element) && insideStack(tokenizer, tokenizer.attribute) &&
              insideStack(tokenizer, tokenizer.target));
        // The data array must hold a NUL somewhere within its whole size.
        check(std::memchr(tokenizer.data, 0, sizeof tokenizer.data) != nullptr);
        if (result == KZXMLEventElementStart) ++depth;
        // An end event with no matching start would take the depth below 0.
        if (result == KZXMLEventElementEnd) check(--depth >= 0);
        if (result < 0) return;
    }
    const int32_t end = KZXMLTokenizerEndOfDocument(&tokenizer);
    check(end == 0 ? depth == 0 : end == KZXMLErrorIncomplete);
}

// Walks depth-first with an explicit stack instead of recursion. The root has depth 1 and each
// child element is one deeper; no element may pass depth 512, and every name is non-empty.
void walk(KZXMLElement* root) {
    std::vector<std::pair<KZXMLElement*, int64_t>> pending{{root, 1}};
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        check(depth <= 512);
        check(KZStringGetByteLength(KZXMLElementGetName(element)) > 0);
        void* children = KZXMLElementGetElements(element);
        const int64_t count = KZListGetCount(children);
        for (int64_t index = 0; index < count; ++index) {
            void* child = KZListGetObjectAtIndex(children, index);
            if (KZIsKindOfClass(child, KZXMLElementClass())) {
                pending.emplace_back(static_cast<KZXMLElement*>(child), depth + 1);
                continue;
            }
            // Any child that is not an element must be a mutable string: a non-empty run whose
            // first byte is not whitespace.
            check(KZIsKindOfClass(child, KZMutableStringClass()));
            KZString* text = static_cast<KZString*>(child);
            check(KZStringGetByteLength(text) > 0);
            check(!std::isspace(static_cast<unsigned char>(KZStringGetCStringPtr(text)[0])));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runtime set-up and silenced diagnostics happen once per process.
    static const bool started = [] {
        KZRuntimeInit(1);
        KZSetErrorCallback(quiet);
        KZSetWarningCallback(quiet);
        return true;
    }();
    check(started);
    const FuzzSupport::ExactText copy(data, size);
    // An input for which no text is made is skipped.
    if (copy.text() == nullptr) return 0;
    scanAlone(copy.text());

    KZPushAutoreleasePool();
    KZString* text = KZStringInitWithCStringNoCopy(KZAlloc(KZStringClass(), 0), copy.text());
    KZXMLElement* root = KZXMLParse(text, 0);
    if (root != nullptr) {
        walk(root);
        KZString* description = KZXMLElementGetDescription(root);
        // The description of a parsed root must begin with '<'.
        check(std::strncmp(KZStringGetCStringPtr(description), "<", 1) == 0);
    }
    // The string is released before the pool is popped; the copy it was made from lives until the
    // function returns.
    KZRelease(text);
    KZPopAutoreleasePool();
    return 0;
}

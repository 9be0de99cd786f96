// Fuzzes the path texts and resource resolution with outside names: the first byte sizes the
// caller's buffer (a heap block of exactly that size, so any write past it is reported), the
// next splits extension from name, and the rest is the name. Checks that the pieces that the
// component functions return add up to the text.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void checkComponents(const char* text) {
    PuxString* string = PuxNew<PuxString>(text);
    const size_t length = std::strlen(text);
    PuxString* last = PuxPathLastComponent(text);
    PuxString* rest = PuxPathDeleteLastComponent(text);
    if (last == nullptr || rest == nullptr) std::abort();
    if (size_t(last->length) != length && size_t(rest->length + 1 + last->length) != length) std::abort();
    PuxString* base = PuxPathDeleteExtension(text);
    PuxString* extension = PuxPathExtension(text);
    if (base == nullptr || extension == nullptr || size_t(base->length) > length) std::abort();
    if (extension->length > 0 &&
        std::strcmp(text + length - size_t(extension->length), extension->cString()) != 0)
        std::abort();
    if (std::strcmp(string->lastPathComponent()->cString(), last->cString()) != 0) std::abort();
    PuxString* inserted = string->stringByInsertingBeforeExtension("-hd");
    if (length > 0 && size_t(inserted->length) != length + 3) std::abort();
    PuxPathReplaceExtension(string, PuxStringIntern(".json"));
    PuxIsAbsolutePath(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2 || size > 4096) return 0;
    PuxAutoreleaseScope scope;
    const size_t bufferSize = bytes[0];
    const size_t split = 2 + size_t(bytes[1]) % (size - 1);
    std::string extension(reinterpret_cast<const char*>(bytes + 2), split - 2);
    std::string name(reinterpret_cast<const char*>(bytes + split), size - split);
    extension = extension.c_str();
    name = name.c_str();

    checkComponents(name.c_str());
    PuxStringWithBytes(name.c_str(), int32_t(bytes[1]) - 128);

    std::vector<char> buffer(bufferSize);
    const int32_t found =
        PuxResolveResourcePath(name.c_str(), extension.c_str(), buffer.data(), int32_t(bufferSize));
    if (found != 0 && (size_t(found) >= bufferSize || std::strlen(buffer.data()) != size_t(found)))
        std::abort();
    if (found == 0 && bufferSize > 0 && buffer[0] != 0) std::abort();
    PuxFindResourceCString(name.c_str(), extension.empty() ? nullptr : extension.c_str());
    return 0;
}

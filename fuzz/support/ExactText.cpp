// The exact-length input text of the fuzz targets, in a file of its own so that the targets of
// layers without the foundation (the object runtime, the platform layer) do not link it in.
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <cstring>

namespace FuzzSupport {

ExactText::ExactText(const uint8_t* bytes, size_t size) : block(nullptr), count(0) {
    const void* end = std::memchr(bytes, 0, size);
    count = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - bytes) : size;
    block = static_cast<char*>(std::malloc(count + 1));
    if (block == nullptr) return;
    if (count > 0) std::memcpy(block, bytes, count);
    block[count] = 0;
}

ExactText::~ExactText() {
    std::free(block);
}

} // namespace FuzzSupport

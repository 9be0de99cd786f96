// Strings: construction and the basic text accessors.
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>

PuxString::PuxString(const char* source) : text(nullptr), length(0), hashValue(0) {
    if (source == nullptr) source = "";
    size_t size = std::strlen(source);
    text = static_cast<char*>(std::malloc(size + 1));
    if (text != nullptr) {
        std::memcpy(text, source, size + 1);
        length = static_cast<int32_t>(size);
    }
    type = PuxTypeString;
}

PuxString::~PuxString() { std::free(text); }

// Formatter wrappers over the C library's vsnprintf.
#include "engine/foundation/PuxFormat.h"

#include <cstdio>
#include <cstdlib>

int32_t PuxVFormatBuffer(char* buffer, int32_t size, const char* format, va_list arguments) {
    if (size == 0) {
        return buffer == nullptr ? std::vsnprintf(nullptr, 0, format, arguments) : 0;
    }
    int written = std::vsnprintf(buffer, static_cast<size_t>(size), format, arguments);
    if (written < 0) return 0;
    return written < size ? written : size - 1;
}

int32_t PuxFormatBuffer(char* buffer, int32_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int32_t stored = PuxVFormatBuffer(buffer, size, format, arguments);
    va_end(arguments);
    return stored;
}

const char* PuxFormatStatic(const char* format, ...) {
    static char buffer[1024];
    buffer[0] = 0;
    va_list arguments;
    va_start(arguments, format);
    PuxVFormatBuffer(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

char* PuxVFormatAlloc(int32_t* outLength, const char* format, va_list arguments) {
    va_list counting;
    va_copy(counting, arguments);
    int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (length < 0) length = 0;
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) return nullptr;
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, arguments);
    if (outLength != nullptr) *outLength = length;
    return text;
}

char* PuxFormatAlloc(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char* text = PuxVFormatAlloc(nullptr, format, arguments);
    va_end(arguments);
    return text;
}

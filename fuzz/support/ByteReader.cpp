// The input reader of the targets that turn bytes into a run of calls.
#include "fuzz/support/FuzzSupport.h"

#include <cstring>

namespace FuzzSupport {

int32_t ByteReader::word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++)
        value = value << 8 | byte();
    return int32_t(value);
}

float ByteReader::real() {
    const int32_t bits = word();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string ByteReader::text(size_t lengthLimit) {
    const size_t length = byte() % lengthLimit;
    std::string result;
    for (size_t i = 0; i < length && at < size; i++)
        result += char(byte());
    return result;
}

} // namespace FuzzSupport

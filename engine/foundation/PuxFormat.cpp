// The formatter core, which parses printf conversions and writes through 512-byte chunks, and the
// static, bounded and growing writers built on it. Floating-point digits come from std::to_chars,
// which is locale-independent and correctly rounded; the layout around them is done here.
#include "engine/foundation/PuxFormat.h"

#include "engine/foundation/PuxObject.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Every digit of a double's exact decimal expansion lies within these precisions (at most 1,074
// fraction digits, at most 767 significant digits); any digit asked for beyond them is a zero.
constexpr int32_t FixedPrecisionLimit = 1100;
constexpr int32_t ExponentPrecisionLimit = 800;
// Room for the longest text to_chars writes under those limits: 309 integer digits of the
// largest double, the point and 1,100 fraction digits.
constexpr int32_t FloatTextSize = 1536;

int32_t saturatedCount(int64_t count) {
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

// The output side of the core: fills the current chunk and hands it to the callback when full.
class ChunkWriter {
public:
    ChunkWriter(PuxFormatCallback callback, void* user, char* chunk)
        : callback(callback), user(user), chunk(chunk) {}

    bool stopped() const { return chunk == nullptr; }
    int64_t produced() const { return count; }

    void put(const char* bytes, int64_t length) {
        while (length > 0 && chunk != nullptr) {
            int64_t part = std::min<int64_t>(length, PuxFormatChunkSize - used);
            std::memcpy(chunk + used, bytes, static_cast<size_t>(part));
            used += static_cast<int32_t>(part);
            count += part;
            bytes += part;
            length -= part;
            if (used == PuxFormatChunkSize) handOver();
        }
    }

    void repeat(char byte, int64_t length) {
        while (length > 0 && chunk != nullptr) {
            int64_t part = std::min<int64_t>(length, PuxFormatChunkSize - used);
            std::memset(chunk + used, byte, static_cast<size_t>(part));
            used += static_cast<int32_t>(part);
            count += part;
            length -= part;
            if (used == PuxFormatChunkSize) handOver();
        }
    }

    // Hands over the last partial chunk.
    void finish() {
        if (chunk != nullptr && used > 0) handOver();
    }

private:
    void handOver() {
        chunk = callback(chunk, user, used);
        used = 0;
    }

    PuxFormatCallback callback;
    void* user;
    char* chunk;
    int32_t used = 0;
    int64_t count = 0;
};

// The argument list, wrapped so that helpers can share one by reference.
struct Arguments {
    va_list list;
};

// One parsed conversion: flags, width, precision, argument size and conversion character.
struct Conversion {
    bool leftJustify = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    bool wide = false; // the argument is 64 bits
    int32_t width = 0;
    int32_t precision = -1; // -1: none given
    char character = 0;
};

// One converted field, laid out left to right: sign or radix prefix, zeros, the body, zeros that
// stand for digits beyond the exact expansion, then an exponent.
struct Field {
    const char* prefix = "";
    int32_t prefixLength = 0;
    int64_t zeros = 0;
    const char* body = "";
    int64_t bodyLength = 0;
    int64_t trailingZeros = 0;
    const char* suffix = "";
    int32_t suffixLength = 0;
};

void writeField(ChunkWriter& out, const Conversion& conversion, Field field, bool zeroPadAllowed) {
    int64_t length =
        field.prefixLength + field.zeros + field.bodyLength + field.trailingZeros + field.suffixLength;
    int64_t padding = conversion.width > length ? conversion.width - length : 0;
    if (padding > 0 && !conversion.leftJustify) {
        if (conversion.zeroPad && zeroPadAllowed) {
            field.zeros += padding;
        } else {
            out.repeat(' ', padding);
        }
    }
    out.put(field.prefix, field.prefixLength);
    out.repeat('0', field.zeros);
    out.put(field.body, field.bodyLength);
    out.repeat('0', field.trailingZeros);
    out.put(field.suffix, field.suffixLength);
    if (padding > 0 && conversion.leftJustify) out.repeat(' ', padding);
}

// A space sign wins over a plus sign when both flags are given.
char positiveSign(const Conversion& conversion) {
    if (conversion.spaceSign) return ' ';
    if (conversion.plusSign) return '+';
    return 0;
}

void writeInteger(ChunkWriter& out, const Conversion& conversion, Arguments& arguments) {
    char character = conversion.character;
    bool isSigned = character == 'd' || character == 'i';
    uint64_t magnitude;
    char sign = 0;
    if (isSigned) {
        int64_t value = conversion.wide ? va_arg(arguments.list, long long) : va_arg(arguments.list, int32_t);
        magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        sign = value < 0 ? '-' : positiveSign(conversion);
    } else {
        magnitude =
            conversion.wide ? va_arg(arguments.list, unsigned long long) : va_arg(arguments.list, uint32_t);
    }

    unsigned base = character == 'o' ? 8 : (character == 'x' || character == 'X') ? 16 : 10;
    const char* digitSet = character == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    bool isZero = magnitude == 0;
    char digits[24];
    char* end = digits + sizeof digits;
    char* start = end;
    // C prints no digits at all for a zero value with precision 0.
    if (!isZero || conversion.precision != 0) {
        do {
            *--start = digitSet[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
    }

    Field field;
    field.body = start;
    field.bodyLength = end - start;
    if (conversion.precision > field.bodyLength) field.zeros = conversion.precision - field.bodyLength;
    char prefix[1];
    if (sign != 0) {
        prefix[0] = sign;
        field.prefix = prefix;
        field.prefixLength = 1;
    } else if (conversion.alternate && base == 16 && !isZero) {
        field.prefix = character == 'X' ? "0X" : "0x";
        field.prefixLength = 2;
    } else if (conversion.alternate && base == 8 && field.zeros == 0 &&
               (field.bodyLength == 0 || *start != '0')) {
        // The alternate octal form starts with a zero digit.
        field.zeros = 1;
    }
    writeField(out, conversion, field, conversion.precision < 0);
}

void writePointer(ChunkWriter& out, const Conversion& conversion, Arguments& arguments) {
    uintptr_t value = reinterpret_cast<uintptr_t>(va_arg(arguments.list, void*));
    char digits[16];
    for (int i = 15; i >= 0; i--) {
        digits[i] = "0123456789abcdef"[value & 15];
        value >>= 4;
    }
    Field field;
    field.body = digits;
    field.bodyLength = sizeof digits;
    writeField(out, conversion, field, true);
}

// A C string as "%s" prints it: null prints "null", the precision limits the bytes taken.
void writeText(ChunkWriter& out, const Conversion& conversion, const char* text) {
    if (text == nullptr) text = "null";
    Field field;
    field.body = text;
    if (conversion.precision >= 0) {
        const void* terminator = std::memchr(text, 0, static_cast<size_t>(conversion.precision));
        field.bodyLength =
            terminator != nullptr ? static_cast<const char*>(terminator) - text : conversion.precision;
    } else {
        field.bodyLength = static_cast<int64_t>(std::strlen(text));
    }
    writeField(out, conversion, field, false);
}

// The decimal exponent of a non-negative finite value once rounded to `significant` digits.
int32_t roundedExponent(double magnitude, int64_t significant) {
    char text[FloatTextSize];
    int precision = static_cast<int>(std::min<int64_t>(significant - 1, ExponentPrecisionLimit));
    auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, precision);
    const char* exponent = std::find(text, result.ptr, 'e') + 1;
    bool negative = *exponent == '-';
    int32_t value = 0;
    for (const char* digit = exponent + 1; digit < result.ptr; digit++)
        value = value * 10 + (*digit - '0');
    return negative ? -value : value;
}

// Drops trailing fraction zeros, and the point when nothing follows it ("%g" without '#').
int64_t withoutTrailingZeros(const char* text, int64_t length) {
    if (std::memchr(text, '.', static_cast<size_t>(length)) == nullptr) return length;
    while (length > 0 && text[length - 1] == '0')
        length--;
    if (length > 0 && text[length - 1] == '.') length--;
    return length;
}

void writeFloat(ChunkWriter& out, const Conversion& conversion, Arguments& arguments) {
    double value = va_arg(arguments.list, double);
    char sign[1] = {std::signbit(value) ? '-' : positiveSign(conversion)};
    Field field;
    if (sign[0] != 0) {
        field.prefix = sign;
        field.prefixLength = 1;
    }
    if (!std::isfinite(value)) {
        field.body = std::isnan(value) ? "NaN" : "Inf";
        field.bodyLength = 3;
        writeField(out, conversion, field, false);
        return;
    }

    double magnitude = std::fabs(value);
    char character = conversion.character;
    bool exponentForm = character == 'e' || character == 'E';
    int64_t precision = conversion.precision < 0 ? 6 : conversion.precision;
    bool stripZeros = false;
    if (character == 'g' || character == 'G') {
        // C's rule: with P significant digits and X the exponent after rounding to them, fixed
        // notation with P - 1 - X fraction digits when P > X >= -4, else exponent notation.
        int64_t significant = precision == 0 ? 1 : precision;
        int32_t exponent = roundedExponent(magnitude, significant);
        exponentForm = !(exponent < significant && exponent >= -4);
        precision = exponentForm ? significant - 1 : significant - 1 - exponent;
        stripZeros = !conversion.alternate;
    }

    char text[FloatTextSize + 1];
    char exponentText[8];
    int32_t limit = exponentForm ? ExponentPrecisionLimit : FixedPrecisionLimit;
    int exact = static_cast<int>(std::min<int64_t>(precision, limit));
    auto result =
        std::to_chars(text, text + FloatTextSize, magnitude,
                      exponentForm ? std::chars_format::scientific : std::chars_format::fixed, exact);
    int64_t length = result.ptr - text;
    if (exponentForm) {
        const char* exponent = std::find(text, result.ptr, 'e');
        field.suffixLength = static_cast<int32_t>(result.ptr - exponent);
        std::memcpy(exponentText, exponent, static_cast<size_t>(field.suffixLength));
        if (character == 'E' || character == 'G') exponentText[0] = 'E';
        field.suffix = exponentText;
        length = exponent - text;
    }
    if (stripZeros) {
        length = withoutTrailingZeros(text, length);
    } else {
        field.trailingZeros = precision - exact;
        if (precision == 0 && conversion.alternate) text[length++] = '.';
    }
    field.body = text;
    field.bodyLength = length;
    writeField(out, conversion, field, true);
}

// Reads one conversion after its '%' and writes it; returns where the format goes on.
const char* writeConversion(ChunkWriter& out, const char* format, Arguments& arguments) {
    Conversion conversion;
    for (;; format++) {
        char flag = *format;
        if (flag == '-') {
            conversion.leftJustify = true;
        } else if (flag == '+') {
            conversion.plusSign = true;
        } else if (flag == ' ') {
            conversion.spaceSign = true;
        } else if (flag == '#') {
            conversion.alternate = true;
        } else if (flag == '0') {
            // The zero flag ends the flag list: a '-' after it is read as the conversion character.
            conversion.zeroPad = true;
            format++;
            break;
        } else {
            break;
        }
    }

    if (*format == '*') {
        int32_t width = va_arg(arguments.list, int32_t);
        if (width < 0) {
            conversion.leftJustify = true;
            width = width == INT32_MIN ? INT32_MAX : -width;
        }
        conversion.width = width;
        format++;
    } else {
        for (; *format >= '0' && *format <= '9'; format++) {
            int32_t width = conversion.width;
            conversion.width = width > (INT32_MAX - 9) / 10 ? INT32_MAX : width * 10 + (*format - '0');
        }
    }

    if (*format == '.') {
        format++;
        if (*format == '*') {
            int32_t precision = va_arg(arguments.list, int32_t);
            conversion.precision = precision < 0 ? -1 : precision;
            format++;
        } else {
            conversion.precision = 0;
            for (; *format >= '0' && *format <= '9'; format++) {
                int32_t precision = conversion.precision;
                conversion.precision =
                    precision > (INT32_MAX - 9) / 10 ? INT32_MAX : precision * 10 + (*format - '0');
            }
        }
    }

    switch (*format) {
    case 'h':
        format += format[1] == 'h' ? 2 : 1;
        break;
    case 'l':
        conversion.wide = format[1] == 'l';
        format += conversion.wide ? 2 : 1;
        break;
    case 'j':
    case 'z':
    case 't':
        conversion.wide = true;
        format++;
        break;
    case 'I':
        format++;
        if (format[0] == '3' && format[1] == '2') {
            format += 2;
        } else {
            if (format[0] == '6' && format[1] == '4') format += 2;
            conversion.wide = true;
        }
        break;
    default:
        break;
    }

    conversion.character = *format;
    if (conversion.character == 0) return format;
    format++;

    switch (conversion.character) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        writeInteger(out, conversion, arguments);
        break;
    case 'p':
        writePointer(out, conversion, arguments);
        break;
    case 'c': {
        char byte = static_cast<char>(va_arg(arguments.list, int));
        Field field;
        field.body = &byte;
        field.bodyLength = 1;
        writeField(out, conversion, field, false);
        break;
    }
    case 's':
        writeText(out, conversion, va_arg(arguments.list, const char*));
        break;
    case '@': {
        PuxObject* object = va_arg(arguments.list, PuxObject*);
        writeText(out, conversion, object != nullptr ? object->cString() : nullptr);
        break;
    }
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        writeFloat(out, conversion, arguments);
        break;
    case 'n': {
        int32_t* target = va_arg(arguments.list, int32_t*);
        if (target != nullptr) *target = saturatedCount(out.produced());
        break;
    }
    default:
        // Unknown conversions, '%' among them, print themselves; width and flags are ignored.
        out.put(&conversion.character, 1);
        break;
    }
    return format;
}

// The bounded writer: chunks go straight into the caller's buffer while at least a whole chunk
// of room is left there, and through the writer's own chunk near the end.
struct BoundedWriter {
    char* destination;
    int32_t roomLeft; // bytes that may still be stored, the NUL not counted
    char chunk[PuxFormatChunkSize];
};

char* boundedChunkDone(const char* chunk, void* user, int32_t length) {
    auto* writer = static_cast<BoundedWriter*>(user);
    int32_t stored = std::min(length, writer->roomLeft);
    if (chunk != writer->destination) std::memcpy(writer->destination, chunk, static_cast<size_t>(stored));
    writer->destination += stored;
    writer->roomLeft -= stored;
    if (writer->roomLeft == 0) return nullptr;
    return writer->roomLeft >= PuxFormatChunkSize ? writer->destination : writer->chunk;
}

char* countingChunkDone(const char* chunk, void* user, int32_t length) {
    return static_cast<char*>(user);
}

// The growing writer: a heap buffer that grows by one chunk's size whenever the next chunk
// would not fit.
struct GrowingWriter {
    char* heap = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;
    char chunk[PuxFormatChunkSize];
};

bool appendToHeap(GrowingWriter& writer, const char* bytes, int32_t length) {
    if (writer.used + length > writer.capacity) {
        if (writer.capacity > INT32_MAX - PuxFormatChunkSize) return false;
        int32_t capacity = writer.capacity + PuxFormatChunkSize;
        char* grown = static_cast<char*>(std::realloc(writer.heap, static_cast<size_t>(capacity)));
        if (grown == nullptr) return false;
        writer.heap = grown;
        writer.capacity = capacity;
    }
    std::memcpy(writer.heap + writer.used, bytes, static_cast<size_t>(length));
    writer.used += length;
    return true;
}

char* growingChunkDone(const char* chunk, void* user, int32_t length) {
    auto* writer = static_cast<GrowingWriter*>(user);
    return appendToHeap(*writer, chunk, length) ? writer->chunk : nullptr;
}

} // namespace

int32_t PuxVFormatWithCallback(PuxFormatCallback callback, void* user, char* chunk, const char* format,
                               va_list arguments) {
    if (format == nullptr || chunk == nullptr) return 0;
    ChunkWriter out(callback, user, chunk);
    Arguments reader;
    va_copy(reader.list, arguments);
    while (*format != 0 && !out.stopped()) {
        const char* percent = std::strchr(format, '%');
        if (percent == nullptr) {
            out.put(format, static_cast<int64_t>(std::strlen(format)));
            break;
        }
        out.put(format, percent - format);
        format = writeConversion(out, percent + 1, reader);
    }
    va_end(reader.list);
    out.finish();
    return saturatedCount(out.produced());
}

int32_t PuxVFormatBuffer(char* buffer, int32_t size, const char* format, va_list arguments) {
    if (size <= 0 || buffer == nullptr) {
        if (buffer != nullptr || size != 0) return 0;
        char chunk[PuxFormatChunkSize];
        return PuxVFormatWithCallback(countingChunkDone, chunk, chunk, format, arguments);
    }
    BoundedWriter writer;
    writer.destination = buffer;
    writer.roomLeft = size - 1;
    char* first = writer.roomLeft >= PuxFormatChunkSize ? buffer : writer.chunk;
    PuxVFormatWithCallback(boundedChunkDone, &writer, first, format, arguments);
    *writer.destination = 0;
    return size - 1 - writer.roomLeft;
}

int32_t PuxFormatBuffer(char* buffer, int32_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int32_t stored = PuxVFormatBuffer(buffer, size, format, arguments);
    va_end(arguments);
    return stored;
}

const char* PuxFormatStatic(const char* format, ...) {
    static char buffer[PuxFormatStaticBufferSize];
    buffer[0] = 0;
    va_list arguments;
    va_start(arguments, format);
    PuxVFormatBuffer(buffer, PuxFormatStaticBufferSize, format, arguments);
    va_end(arguments);
    return buffer;
}

char* PuxVFormatAlloc(int32_t* outLength, const char* format, va_list arguments) {
    GrowingWriter writer;
    int32_t length = PuxVFormatWithCallback(growingChunkDone, &writer, writer.chunk, format, arguments);
    bool complete = writer.used == length && appendToHeap(writer, "", 1);
    if (!complete) {
        std::free(writer.heap);
        writer.heap = nullptr;
        length = 0;
    }
    if (outLength != nullptr) *outLength = length;
    return writer.heap;
}

char* PuxFormatAlloc(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char* text = PuxVFormatAlloc(nullptr, format, arguments);
    va_end(arguments);
    return text;
}

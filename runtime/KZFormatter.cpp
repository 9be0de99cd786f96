// The formatter: walks the format, writes literal text in runs and each conversion as its own
// write. Numbers go through the C library from a conversion spec rebuilt from what the caller
// wrote, with the argument read at the target's sizes (its long is 32 bits), so that the C
// library is never asked to read an argument of a size the caller did not pass.
#include "runtime/KZFormatter.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZConversion.h"
#include "runtime/KZString.h"

#include "sys/win32/base/Win32Text.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr char conversionCharacters[] = "@%csdioxXufFeEaAgGnp";

// Room for the rebuilt conversion spec and for a number's text; longer texts are measured and
// formatted into storage of their exact size.
constexpr size_t conversionSpecSize = 16;
constexpr size_t numberTextSize = 128;

bool isConversionCharacter(char c) {
    return c != 0 && std::strchr(conversionCharacters, c) != nullptr;
}

// Storage from the runtime allocator (none for size 0), freed at the end of the scope.
class HeapText {
public:
    explicit HeapText(size_t size) : text_(size > 0 ? static_cast<char*>(kz_malloc(size)) : nullptr) {}
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;
    ~HeapText() {
        if (text_ != nullptr) kz_free(text_);
    }
    char* get() const { return text_; }

private:
    char* text_;
};

// What stands between the "%" and the conversion character, read as printf reads it. Bytes that
// are none of flags, digits, ".", "*" or length modifiers are left out.
struct ConversionSpec {
    char flags[8] = {};
    size_t flagCount = 0;
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    char modifier[4] = {};
    size_t modifierLength = 0;

    bool hasFlag(char flag) const { return std::memchr(flags, flag, flagCount) != nullptr; }
    void addFlag(char flag) {
        if (!hasFlag(flag) && flagCount + 1 < sizeof flags) flags[flagCount++] = flag;
    }
    bool modifierIs(const char* text) const { return std::strcmp(modifier, text) == 0; }
    // "ll", "j", "z" and "t" read 64 bits; every other modifier 32, the target's long included.
    bool isWide() const { return modifierIs("ll") || modifierIs("j") || modifierIs("z") || modifierIs("t"); }
};

int accumulate(int value, char digit) {
    const int next = digit - '0';
    return value > (INT_MAX - next) / 10 ? INT_MAX : value * 10 + next;
}

// The bytes between "%" and the conversion character; "*" takes an int argument as in C. A width
// or precision is one run of digits, and the width comes before the precision: other digits are
// left out.
ConversionSpec parseConversionSpec(const char* begin, const char* end, va_list& arguments) {
    ConversionSpec spec;
    enum class Field { None, Width, Precision };
    Field open = Field::None; // the field whose digits are being read
    bool widthSet = false;
    bool precisionDigits = false;
    for (const char* p = begin; p < end; p++) {
        const char c = *p;
        const bool digit = c >= '0' && c <= '9';
        if (digit && open == Field::Width) {
            spec.width = accumulate(spec.width, c);
            continue;
        }
        if (digit && open == Field::Precision) {
            spec.precision = accumulate(spec.precision, c);
            precisionDigits = true;
            continue;
        }
        open = Field::None;
        if (c == '.') {
            spec.precision = 0;
            precisionDigits = false;
            open = Field::Precision;
        } else if (c == '*') {
            const int value = va_arg(arguments, int);
            if (spec.precision >= 0 && !precisionDigits && p > begin && p[-1] == '.') {
                spec.precision = value < 0 ? -1 : value;
            } else if (!widthSet) {
                if (value < 0) spec.addFlag('-');
                spec.width = value < 0 ? (value == INT_MIN ? INT_MAX : -value) : value;
                widthSet = true;
            }
        } else if (digit && (widthSet || spec.precision >= 0)) {
            continue;
        } else if (c == '0') {
            spec.addFlag('0');
        } else if (digit) {
            spec.width = c - '0';
            widthSet = true;
            open = Field::Width;
        } else if (std::strchr("-+ #", c) != nullptr) {
            spec.addFlag(c);
        } else if (std::strchr("hlLqjzt", c) != nullptr) {
            if (spec.modifierLength + 1 < sizeof spec.modifier) spec.modifier[spec.modifierLength++] = c;
        }
    }
    return spec;
}

// "%" flags width precision modifier conversion, into the fixed buffer; false when it does not
// fit, and the conversion then writes nothing.
bool buildConversionSpec(char (&out)[conversionSpecSize], const ConversionSpec& spec, const char* modifier,
                         char conversion) {
    char width[16] = "";
    char precision[16] = "";
    if (spec.width >= 0) std::snprintf(width, sizeof width, "%d", spec.width);
    if (spec.precision >= 0) std::snprintf(precision, sizeof precision, ".%d", spec.precision);
    const int length = std::snprintf(out, sizeof out, "%%%.*s%s%s%s%c", static_cast<int>(spec.flagCount),
                                     spec.flags, width, precision, modifier, conversion);
    return length > 0 && static_cast<size_t>(length) < sizeof out;
}

// 1.000000 becomes 1.0 and 2.500000 2.5: trailing zeros after the point go, one digit stays.
size_t trimTrailingZeros(const char* text, size_t length) {
    const char* point = static_cast<const char*>(std::memchr(text, '.', length));
    if (point == nullptr) return length;
    const size_t keep = static_cast<size_t>(point - text) + 2;
    while (length > keep && text[length - 1] == '0')
        length--;
    return length;
}

class Formatter {
public:
    explicit Formatter(const KZFormatSink& sink) : sink_(sink) {}

    int32_t run(const char* format, va_list arguments);

private:
    size_t write(const void* bytes, size_t count) {
        return count == 0 ? 0 : sink_.write(sink_.context, bytes, count);
    }

    void convert(const char* percent, const char* conversion, va_list& arguments);
    template <typename Value>
    void writeNumber(const char* spec, Value value, bool trim);
    void writeObject(void* object);
    void writeText(const char* percent, const char* conversion, const ConversionSpec& spec,
                   const void* argument);
    void storeCount(const char* percent, const char* conversion, void* target);

    const KZFormatSink& sink_;
    int64_t count_ = 0;
};

int32_t Formatter::run(const char* format, va_list callerArguments) {
    va_list arguments;
    va_copy(arguments, callerArguments);
    const char* runStart = format;
    const char* p = format;
    while (*p != 0) {
        if (*p != '%') {
            p++;
            continue;
        }
        count_ += static_cast<int64_t>(write(runStart, static_cast<size_t>(p - runStart)));
        const char* conversion = p + 1;
        while (*conversion != 0 && !isConversionCharacter(*conversion))
            conversion++;
        if (*conversion == 0) {
            // A conversion spec cut off by the end of the format stays as literal text.
            runStart = p;
            p = conversion;
            break;
        }
        if (*conversion == '%') {
            runStart = conversion;
        } else {
            convert(p, conversion, arguments);
            runStart = conversion + 1;
        }
        p = conversion + 1;
    }
    count_ += static_cast<int64_t>(write(runStart, static_cast<size_t>(p - runStart)));
    va_end(arguments);
    return static_cast<int32_t>(count_);
}

void Formatter::convert(const char* percent, const char* conversion, va_list& arguments) {
    const ConversionSpec spec = parseConversionSpec(percent + 1, conversion, arguments);
    const char c = *conversion;
    char built[conversionSpecSize];
    switch (c) {
    case '@':
        writeObject(va_arg(arguments, void*));
        return;
    case 'c': {
        const unsigned char byte = static_cast<unsigned char>(va_arg(arguments, int));
        count_ += static_cast<int64_t>(write(&byte, 1));
        return;
    }
    case 's':
        writeText(percent, conversion, spec, va_arg(arguments, const void*));
        return;
    case 'n':
        storeCount(percent, conversion, va_arg(arguments, void*));
        return;
    case 'p': {
        const unsigned long long address = reinterpret_cast<uintptr_t>(va_arg(arguments, void*));
        ConversionSpec pointer;
        pointer.width = spec.width;
        if (spec.hasFlag('-')) pointer.addFlag('-');
        pointer.precision = 16;
        if (buildConversionSpec(built, pointer, "ll", 'X')) writeNumber(built, address, false);
        return;
    }
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
        const bool isSigned = c == 'd' || c == 'i';
        if (spec.isWide()) {
            const long long value = va_arg(arguments, long long);
            if (!buildConversionSpec(built, spec, "ll", c)) return;
            if (isSigned) {
                writeNumber(built, value, false);
            } else {
                writeNumber(built, static_cast<unsigned long long>(value), false);
            }
            return;
        }
        // The target's long is 32 bits: its low half is what the caller meant.
        const int value =
            spec.modifierIs("l") ? static_cast<int>(va_arg(arguments, long)) : va_arg(arguments, int);
        const char* narrow = spec.modifierIs("h") || spec.modifierIs("hh") ? spec.modifier : "";
        if (!buildConversionSpec(built, spec, narrow, c)) return;
        if (isSigned) {
            writeNumber(built, value, false);
        } else {
            writeNumber(built, static_cast<unsigned>(value), false);
        }
        return;
    }
    default: {
        // a, A, e, E, f, F, g, G: a double, whatever the modifier (the target's long double is one).
        const double value = va_arg(arguments, double);
        const size_t asWritten = static_cast<size_t>(conversion - percent) + 1;
        const bool trim = (asWritten == 2 && std::memcmp(percent, "%f", 2) == 0) ||
                          (asWritten == 3 && std::memcmp(percent, "%lf", 3) == 0);
        if (buildConversionSpec(built, spec, "", c)) writeNumber(built, value, trim);
        return;
    }
    }
}

template <typename Value>
void Formatter::writeNumber(const char* spec, Value value, bool trim) {
    char buffer[numberTextSize];
    const int length = std::snprintf(buffer, sizeof buffer, spec, value);
    if (length <= 0) return;
    size_t size = static_cast<size_t>(length);
    // A text longer than the buffer was measured by the call above and is formatted whole.
    HeapText whole(size >= sizeof buffer ? size + 1 : 0);
    const char* text = buffer;
    if (size >= sizeof buffer) {
        if (whole.get() == nullptr) return;
        std::snprintf(whole.get(), size + 1, spec, value);
        text = whole.get();
    }
    if (trim) size = trimTrailingZeros(text, size);
    write(text, size);
    count_ += static_cast<int64_t>(size);
}

void Formatter::writeObject(void* object) {
    if (!sink_.describeObjects && object != nullptr) {
        char address[24];
        const int length =
            std::snprintf(address, sizeof address, "%016llX",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
        count_ += static_cast<int64_t>(write(address, static_cast<size_t>(length)));
        return;
    }
    if (object == nullptr) {
        count_ += static_cast<int64_t>(write("null", 4));
        return;
    }
    KZString* description = KZGetDescription(object);
    count_ += static_cast<int64_t>(
        write(KZStringGetCStringPtr(description), static_cast<size_t>(KZStringGetByteLength(description))));
}

void Formatter::writeText(const char* percent, const char* conversion, const ConversionSpec& spec,
                          const void* argument) {
    const bool wide = conversion[-1] == 'l';
    if (!wide && conversion == percent + 1) {
        const char* text = argument != nullptr ? static_cast<const char*>(argument) : "(null)";
        count_ += static_cast<int64_t>(write(text, std::strlen(text)));
        return;
    }
    const char* text = "(null)";
    int precision = spec.precision;
    size_t convertedSize = 0;
    if (wide && argument != nullptr) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, static_cast<const char16_t*>(argument), -1, nullptr,
                                             0, nullptr, nullptr);
        if (size <= 0) return;
        convertedSize = static_cast<size_t>(size);
    } else if (argument != nullptr) {
        text = static_cast<const char*>(argument);
    }
    HeapText converted(convertedSize);
    if (convertedSize > 0) {
        char* out = converted.get();
        if (out == nullptr) return;
        WideCharToMultiByte(CP_UTF8, 0, static_cast<const char16_t*>(argument), -1, out,
                            static_cast<int>(convertedSize), nullptr, nullptr);
        // A precision counts bytes; a wide text is cut only between whole characters.
        if (precision >= 0 && static_cast<size_t>(precision) < convertedSize - 1) {
            size_t cut = static_cast<size_t>(precision);
            while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
                cut--;
            out[cut] = 0;
        }
        text = out;
        precision = -1;
    }
    ConversionSpec narrow = spec;
    narrow.precision = precision;
    char built[conversionSpecSize];
    if (!buildConversionSpec(built, narrow, "", 's')) return;
    const int length = std::snprintf(nullptr, 0, built, text);
    if (length <= 0) return;
    HeapText formatted(static_cast<size_t>(length) + 1);
    if (formatted.get() == nullptr) return;
    std::snprintf(formatted.get(), static_cast<size_t>(length) + 1, built, text);
    count_ += static_cast<int64_t>(write(formatted.get(), static_cast<size_t>(length)));
}

// The store's width follows the bytes between "%" and "n": none or "l" 32 bits, "h" 16, "j", "z"
// or "t" 64; of two, the second decides ("l" 64, "h" 8); anything else stores nothing.
void Formatter::storeCount(const char* percent, const char* conversion, void* target) {
    if (target == nullptr) return;
    const int64_t count = count_;
    const size_t between = static_cast<size_t>(conversion - percent) - 1;
    const char last = between > 0 ? conversion[-1] : 0;
    int bits = 0;
    if (between == 0 || (between == 1 && last == 'l')) {
        bits = 32;
    } else if (between == 1) {
        bits = last == 'h' ? 16 : (last == 'j' || last == 'z' || last == 't') ? 64 : 0;
    } else if (between == 2) {
        bits = last == 'l' ? 64 : last == 'h' ? 8 : 0;
    }
    switch (bits) {
    case 8:
        *static_cast<int8_t*>(target) = static_cast<int8_t>(count);
        break;
    case 16:
        *static_cast<int16_t*>(target) = static_cast<int16_t>(count);
        break;
    case 32:
        *static_cast<int32_t*>(target) = static_cast<int32_t>(count);
        break;
    case 64:
        *static_cast<int64_t*>(target) = count;
        break;
    default:
        break;
    }
}

} // namespace

int32_t KZFormatToSink(const KZFormatSink& sink, const char* format, va_list arguments) {
    Formatter formatter(sink);
    return formatter.run(format, arguments);
}

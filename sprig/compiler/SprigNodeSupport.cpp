// The syntax tree's link to the running compiler: node lines, label names and compile errors.
// Outside a compile (a tree built by hand) lines are -1, labels still get distinct numbers, and
// errors are logged and return, so every caller leaves its node sound after an error.
#include "sprig/compiler/SprigNodeSupport.h"

#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigCompiler.h"

#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace Sprig {

namespace {

// Label numbers for trees built while no compiler runs; main thread only, like every compile.
int32_t labelCounterWithoutCompiler = 0;

// Formats with the engine formatter, then hands the message to the running compiler, which ends
// the compile; with no compiler, it only logs, falling back to the raw format text when formatting
// gave null.
void reportError(const char* format, va_list arguments) {
    PuxString* message = PuxStringWithFormatV(format, arguments);
    if (Compiler* compiler = Compiler::current()) {
        compiler->error(message);
        return;
    }
    // No compile to end: the message is only logged.
    compileError(message != nullptr ? message->cString() : format);
}

} // namespace

// Accepts only literal text around one "%d" or "%0Nd". For example, "$land%06d:" gives prefix
// "$land" (length 5), width 6 and suffix ":". A format without '%' is all prefix and has no
// number.
bool parseIntegerFormat(const char* format, IntegerFormat* shape) {
    const char* percent = std::strchr(format, '%');
    if (percent == nullptr) {
        *shape = IntegerFormat{format, std::strlen(format), 0, false, nullptr};
        return true;
    }
    const char* at = percent + 1;
    int32_t width = 0;
    // Only a '0' followed by one nonzero digit sets a width. In "%5d" or "%010d", `at` then stops
    // short of the 'd', so the test below rejects the format.
    if (at[0] == '0' && at[1] >= '1' && at[1] <= '9') {
        width = at[1] - '0';
        at += 2;
    }
    // A second '%' anywhere after the conversion would be a conversion or "%%" that this shape
    // cannot hold.
    if (*at != 'd' || std::strchr(at + 1, '%') != nullptr) return false;
    *shape = IntegerFormat{format, static_cast<std::size_t>(percent - format), width, true, at + 1};
    return true;
}

// Digits are gathered least significant first, and 16 bytes hold the ten digits of any 32-bit int.
// For example, the shape of "$land%06d:" with 42 has sign 0, two digits and padding 4, for a total
// of 5+0+4+2+1=12: "$land000042:". As with printf, the width counts the sign, so -7 at width 3 is
// "-07".
int formatInteger(const IntegerFormat& shape, int value, char* out, std::size_t capacity) {
    char digits[16];
    std::size_t digitCount = 0;
    if (shape.hasNumber) {
        // Through an unsigned magnitude, so that the most negative value has its digits too.
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[digitCount++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
    }
    const std::size_t sign = shape.hasNumber && value < 0 ? 1 : 0;
    const std::size_t padding = static_cast<std::size_t>(shape.width) > sign + digitCount
                                    ? static_cast<std::size_t>(shape.width) - sign - digitCount
                                    : 0;
    const std::size_t suffix = shape.suffix != nullptr ? std::strlen(shape.suffix) : 0;
    const std::size_t total = shape.prefixLength + sign + padding + digitCount + suffix;
    // The NUL needs one more byte than the total, so a total equal to the capacity does not fit.
    if (total >= capacity) return -1;
    char* at = out;
    std::memcpy(at, shape.prefix, shape.prefixLength);
    at += shape.prefixLength;
    if (sign != 0) *at++ = '-';
    std::memset(at, '0', padding);
    at += padding;
    while (digitCount > 0)
        *at++ = digits[--digitCount];
    // The suffix is null when the format has no number.
    if (suffix > 0) std::memcpy(at, shape.suffix, suffix);
    at += suffix;
    *at = '\0';
    return static_cast<int>(total);
}

int32_t currentNodeLine() {
    Compiler* compiler = Compiler::current();
    return compiler != nullptr ? compiler->tokenLine() : -1;
}

// With children of depths 3 and 5 this gives 6; an empty list gives 1.
int32_t depthAbove(std::initializer_list<int32_t> depths) {
    int32_t deepest = 0;
    for (int32_t depth : depths)
        deepest = std::max(deepest, depth);
    return deepest + 1;
}

void checkNesting(int32_t depth) {
    if (depth > NestingLimit) nodeError("Nesting too deep: more than %d levels", NestingLimit);
}

// The compiler's counter and the file's own counter are separate sequences.
int32_t newLabelNumber() {
    if (Compiler* compiler = Compiler::current()) return compiler->newLabelNumber();
    return ++labelCounterWithoutCompiler;
}

PuxString* newLabelName(const char* format) {
    return shortStringWithFormat(format, newLabelNumber());
}

// The copied list lets the engine formatter start again from the first argument after the first
// pass has read them.
PuxString* shortStringWithFormat(const char* format, ...) {
    char text[128];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int written = -1;
    IntegerFormat shape;
    if (parseIntegerFormat(format, &shape)) {
        // A format without a number reads no argument.
        written = formatInteger(shape, shape.hasNumber ? va_arg(arguments, int) : 0, text, sizeof(text));
    } else {
        written = std::vsnprintf(text, sizeof(text), format, arguments);
    }
    // vsnprintf reports the full length it needed, so a value of 128 or more means the text was
    // cut; that text, or a negative result, is formatted again by the engine into a string of any
    // length.
    PuxString* string = written >= 0 && static_cast<size_t>(written) < sizeof(text)
                            ? newCompileString(text, written)
                            : PuxStringWithFormatV(format, again);
    va_end(again);
    va_end(arguments);
    return required(string);
}

PuxString* quotedText(PuxString* text) {
    std::string quoted = "\"";
    // The text goes in as it is: quotes inside it are not escaped.
    if (text != nullptr) quoted += text->cString();
    quoted += '"';
    return required(newCompileString(quoted.c_str(), static_cast<int32_t>(quoted.size())));
}

void nodeError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    reportError(format, arguments);
    va_end(arguments);
}

void nodeErrorAtLine(int32_t line, const char* format, ...) {
    // The token line is set first because the compiler's error reports at its token line.
    if (Compiler* compiler = Compiler::current()) compiler->setTokenLine(line);
    va_list arguments;
    va_start(arguments, format);
    reportError(format, arguments);
    va_end(arguments);
}

} // namespace Sprig

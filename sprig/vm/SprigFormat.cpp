// The script format engine. Each conversion is parsed into a private printf conversion built only
// from checked parts (flags, at most two width and two precision digits, one known conversion
// character), its value is checked against it, and only then does the C library print it.
#include "sprig/vm/SprigFormat.h"

#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"

#include <cstdio>
#include <cstring>

namespace Sprig {

namespace {

// The most characters a conversion may hold between its "%" and its conversion character.
constexpr size_t MaxConversionBody = 20;
constexpr int32_t MaxConversionDigits = 2;

constexpr const char* NotEnoughValues = "not enough paramters for the given format string";
constexpr const char* IntegerExpected = "integer expected for the specified format";
constexpr const char* FloatExpected = "float expected for the specified format";
constexpr const char* SecondsExpected = "float expected for the %t format";
constexpr const char* StringExpected = "string expected for the specified format";
constexpr const char* InvalidFormat = "invalid format";

void setError(char* errorBuffer, const char* message) {
    std::snprintf(errorBuffer, FormatErrorSize, "%s", message);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isFlag(char c) {
    return c != 0 && std::strchr("-+ #0", c) != nullptr;
}

bool isIntegerConversion(char c) {
    return c != 0 && std::strchr("diouxXc", c) != nullptr;
}

bool isFloatConversion(char c) {
    return c != 0 && std::strchr("efgEG", c) != nullptr;
}

// Appends what snprintf makes of the conversion and its arguments. The conversion is always
// one that parseConversion checked, or a constant of this file.
template <class... Arguments>
void appendPrinted(std::string& out, const char* conversion, Arguments... arguments) {
    const int length = std::snprintf(nullptr, 0, conversion, arguments...);
    if (length <= 0) return;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(length) + 1);
    std::snprintf(out.data() + start, static_cast<size_t>(length) + 1, conversion, arguments...);
    out.resize(start + static_cast<size_t>(length));
}

// The text of a value under "%s" and "%@"; false for a value that has none. A table prints
// through its "_tostring" method, which runs on the thread and must give a string.
bool valueToText(Thread* thread, const Value& value, std::string& text) {
    text.clear();
    switch (value.type) {
    case TypeNull:
        text = "(null)";
        return true;
    case TypeString: {
        const char* string = valueText(value);
        text = string != nullptr ? string : "";
        return true;
    }
    case TypeInt:
        appendPrinted(text, "%d", value.intValue());
        return true;
    case TypeFloat:
        appendPrinted(text, "%g", static_cast<double>(value.floatValue()));
        return true;
    case TypePoint:
        appendPrinted(text, "%g,%g", static_cast<double>(value.x()), static_cast<double>(value.y()));
        return true;
    case TypeArray:
        text = "(array)";
        return true;
    case TypeTable: {
        String* name = internString("_tostring");
        Value method = Value::makeNull();
        if (name == nullptr || tableLookup(value.table(), Value::makeString(name), &method) != 0 ||
            method.type != TypeClosure) {
            text = "(table)";
            return true;
        }
        Value result = Value::makeNull();
        if (!thread->callMethodRestoring(value.table(), method.closure(), &result)) return false;
        const char* string = valueText(result);
        if (string == nullptr) return false;
        text = string;
        return true;
    }
    default:
        return false;
    }
}

// A parsed conversion: the private printf conversion without its conversion character, and
// the conversion character.
struct Conversion {
    std::string body = "%";
    char character = 0;
};

// Parses the conversion after a "%" and moves the cursor past its conversion character. Gives
// the syntax error's message, or null. A format that ends inside the conversion gives a
// conversion character of 0 and leaves the cursor on the NUL.
const char* parseConversion(const char*& cursor, Conversion& conversion) {
    auto add = [&](char c) {
        if (conversion.body.size() - 1 >= MaxConversionBody) return false;
        conversion.body.push_back(c);
        return true;
    };
    while (isFlag(*cursor)) {
        if (!add(*cursor++)) return "format too long";
    }
    for (int32_t digits = 0; isDigit(*cursor); digits++) {
        if (digits == MaxConversionDigits) return "width format too long";
        if (!add(*cursor++)) return "format too long";
    }
    if (*cursor == '.') {
        if (!add(*cursor++)) return "format too long";
        for (int32_t digits = 0; isDigit(*cursor); digits++) {
            if (digits == MaxConversionDigits) return "precision format too long";
            if (!add(*cursor++)) return "format too long";
        }
    }
    conversion.character = *cursor;
    if (*cursor != 0) cursor++;
    return nullptr;
}

} // namespace

bool formatArgs(Thread* thread, int32_t n, const char* format, std::string& out, char* errorBuffer) {
    out.clear();
    if (format == nullptr) return true;
    out.reserve(std::strlen(format) + 2);
    bool invalid = false;
    // The stack index of the next value; the values run from 1 - n up to -1.
    int32_t position = 1 - n;
    std::string text;
    const char* cursor = format;
    while (*cursor != 0) {
        const char c = *cursor++;
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (*cursor == '%') {
            out.push_back('%');
            cursor++;
            continue;
        }
        Conversion conversion;
        if (const char* syntaxError = parseConversion(cursor, conversion)) {
            errorBuffer[0] = 0;
            threadError(thread, ErrorGeneral, "%s", syntaxError);
            return false;
        }
        // A format that stops inside a conversion has nothing to print it with.
        if (conversion.character == 0) {
            setError(errorBuffer, InvalidFormat);
            return false;
        }

        int32_t valueIndex = position;
        if (conversion.character == '@' && *cursor >= '1' && *cursor <= '9' && *cursor - '0' < n) {
            valueIndex = *cursor - '0' - n;
            cursor++;
        }
        // A value picked by number may lie behind the position; any other must be left.
        const Value* slot = valueIndex < 0 ? argValue(thread, valueIndex) : nullptr;
        if (slot == nullptr) {
            setError(errorBuffer, NotEnoughValues);
            return false;
        }
        const Value value = *slot;
        position = valueIndex + 1;

        const char character = conversion.character;
        if (isIntegerConversion(character)) {
            int32_t number = 0;
            if (getInt(thread, valueIndex, &number) != 0) {
                setError(errorBuffer, IntegerExpected);
                return false;
            }
            conversion.body.push_back(character);
            appendPrinted(out, conversion.body.c_str(), number);
        } else if (isFloatConversion(character)) {
            float number = 0;
            if (getFloat(thread, valueIndex, &number) != 0) {
                setError(errorBuffer, FloatExpected);
                return false;
            }
            conversion.body.push_back(character);
            appendPrinted(out, conversion.body.c_str(), static_cast<double>(number));
        } else if (character == 's' || character == '@') {
            if (!valueToText(thread, value, text)) {
                setError(errorBuffer, StringExpected);
                return false;
            }
            if (character == '@') {
                out += text.c_str();
            } else {
                conversion.body.push_back('s');
                appendPrinted(out, conversion.body.c_str(), text.c_str());
            }
        } else if (character == 't') {
            float seconds = 0;
            if (getFloat(thread, valueIndex, &seconds) != 0) {
                setError(errorBuffer, SecondsExpected);
                return false;
            }
            const int32_t whole = truncateToInt(seconds);
            appendPrinted(out, "%02d:%02d", whole / 60, whole % 60);
        } else {
            // The walk goes on so that the caller sees the whole format, but the text is void.
            setError(errorBuffer, InvalidFormat);
            invalid = true;
        }
    }
    return !invalid;
}

} // namespace Sprig

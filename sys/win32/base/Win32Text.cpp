// UTF-8 and UTF-16 decoding and encoding. Each decoder step yields one code point and how many
// units it took; an ill-formed sequence yields U+FFFD and the length of its maximal valid prefix
// (at least one unit), so that the next step starts at the first unit that broke it.
#include "sys/win32/base/Win32Text.h"

#include "sys/win32/base/Win32Errors.h"

#include <cstring>

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// One decoder step: for an invalid step codePoint is U+FFFD and length is the number of units to
// skip.
struct Decoded {
    char32_t codePoint;
    size_t length;
    bool valid;
};

// Needs size of at least 1. Lead bytes 0x80..0xC1 and 0xF5..0xFF are rejected alone. E2 82 AC
// builds 2, then 0x82, then 0x20AC. E0 80 fails at index 1, since after E0 the range starts at
// 0xA0, so only the lead is consumed. A sequence cut short by the end of input consumes the units
// it has.
Decoded decodeUtf8(const unsigned char* text, size_t size) {
    const unsigned char lead = text[0];
    if (lead < 0x80) return {lead, 1, true};
    size_t continuations = 0;
    char32_t codePoint = 0;
    // The first continuation byte's range excludes overlong forms, surrogates and values above
    // U+10FFFF; later ones are always 0x80..0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacementCharacter, 1, false};
    }
    for (size_t index = 1; index <= continuations; ++index) {
        if (index >= size || text[index] < low || text[index] > high)
            return {replacementCharacter, index, false};
        // Six payload bits per continuation byte are shifted in, and the range resets to
        // 0x80..0xBF for the bytes after the first.
        codePoint = (codePoint << 6) | (text[index] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {codePoint, continuations + 1, true};
}

Decoded decodeUtf16(const char16_t* text, size_t size) {
    const char16_t unit = text[0];
    if (unit < 0xD800 || unit > 0xDFFF) return {unit, 1, true};
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600. A lone or reversed surrogate consumes one unit.
    if (unit <= 0xDBFF && size > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        return {0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[1] - 0xDC00), 2, true};
    return {replacementCharacter, 1, false};
}

// The decoders never yield a value above U+10FFFF or a surrogate, so one or two units always
// suffice here.
size_t encodeUtf16(char32_t codePoint, char16_t* out) {
    if (codePoint < 0x10000) {
        out[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    codePoint -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    return 2;
}

// Writes one to four bytes depending on the value; four bytes is the most any decoded value needs.
size_t encodeUtf8(char32_t codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// Sets the error and returns 0, the failure value of both Win32 conversions.
int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// The shared walk of both conversions: decode each code point of the input, encode it, and either
// count the output or write it where it fits.
template <typename In, typename Out, typename Decode, typename Encode>
int convert(const In* input, size_t size, bool strict, Out* output, int capacity, Decode decode,
            Encode encode) {
    // A capacity of 0 only counts units, which answers a size query. A terminating NUL inside size
    // is converted like any other unit. In lenient mode an invalid step writes U+FFFD in place of
    // the bad input.
    size_t written = 0;
    size_t position = 0;
    while (position < size) {
        const Decoded step = decode(input + position, size - position);
        if (!step.valid && strict) return fail(ERROR_NO_UNICODE_TRANSLATION);
        position += step.length;
        // Four slots cover both encoders: UTF-8 needs at most 4 bytes and UTF-16 at most 2 units.
        Out units[4];
        const size_t count = encode(step.codePoint, units);
        if (capacity > 0) {
            // A capacity that turns out too small fails with output already partly written.
            if (written + count > static_cast<size_t>(capacity)) return fail(ERROR_INSUFFICIENT_BUFFER);
            std::memcpy(output + written, units, count * sizeof(Out));
        }
        written += count;
        // The count is returned as an int, so anything past 0x7FFFFFFF is refused.
        if (written > 0x7FFFFFFF) return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    return static_cast<int>(written);
}

// An input size of 0 or below -1 is refused, with -1 meaning NUL-terminated; the output may be
// null only when its size is 0, the counting case.
bool argumentsValid(const void* input, int inputSize, const void* output, int outputSize) {
    return input != nullptr && inputSize != 0 && inputSize >= -1 && outputSize >= 0 &&
           (outputSize == 0 || output != nullptr);
}

} // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    if (CodePage != CP_UTF8) return fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~MB_ERR_INVALID_CHARS) != 0) return fail(ERROR_INVALID_FLAGS);
    if (!argumentsValid(lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar))
        return fail(ERROR_INVALID_PARAMETER);
    const size_t size =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    return convert(reinterpret_cast<const unsigned char*>(lpMultiByteStr), size,
                   (dwFlags & MB_ERR_INVALID_CHARS) != 0, lpWideCharStr, cchWideChar, decodeUtf8,
                   encodeUtf16);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
    // A default character or its used flag is refused with ERROR_INVALID_PARAMETER.
    if (CodePage != CP_UTF8 || lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~WC_ERR_INVALID_CHARS) != 0) return fail(ERROR_INVALID_FLAGS);
    if (!argumentsValid(lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte))
        return fail(ERROR_INVALID_PARAMETER);
    size_t size = static_cast<size_t>(cchWideChar);
    // The units are counted up to and including the terminating zero, as strlen plus one does for
    // the bytes.
    if (cchWideChar == -1) {
        size = 0;
        while (lpWideCharStr[size] != 0)
            ++size;
        ++size;
    }
    return convert(lpWideCharStr, size, (dwFlags & WC_ERR_INVALID_CHARS) != 0, lpMultiByteStr, cbMultiByte,
                   decodeUtf16, encodeUtf8);
}

// Always lenient: ill-formed bytes become U+FFFD and nothing fails. Each UTF-8 sequence gives no
// more UTF-16 units than it has bytes, so the reserve covers the whole result.
std::u16string Win32Utf8ToUtf16(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t position = 0;
    while (position < text.size()) {
        const Decoded step = decodeUtf8(bytes + position, text.size() - position);
        position += step.length;
        char16_t units[2];
        result.append(units, encodeUtf16(step.codePoint, units));
    }
    return result;
}

std::string Win32Utf16ToUtf8(std::u16string_view text) {
    std::string result;
    // The reserve is only a starting size; each unit can take up to three bytes and the string
    // grows as needed. Ill-formed surrogates become U+FFFD.
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const Decoded step = decodeUtf16(text.data() + position, text.size() - position);
        position += step.length;
        char bytes[4];
        result.append(bytes, encodeUtf8(step.codePoint, bytes));
    }
    return result;
}

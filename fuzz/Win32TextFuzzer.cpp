// Fuzzes the Win32 stand-in's text conversions with arbitrary bytes, read once as UTF-8 and once
// as UTF-16 units: the counting and the writing passes agree, the whole-string helpers agree with
// the Win32 calls, the output is always well formed, and well-formed input survives a round trip.
#include "sys/win32/base/Win32Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkUtf8(const char* bytes, int size) {
    const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes, size, nullptr, 0);
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, bytes, size, wide.data(), needed) != needed) std::abort();
    if (wide != Win32Utf8ToUtf16(std::string(bytes, static_cast<size_t>(size)))) std::abort();
    // The UTF-16 is well formed, so the strict reverse conversion accepts it.
    const int back =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), needed, nullptr, 0, nullptr, nullptr);
    if (back == 0) std::abort();
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0) == 0) return;
    if (Win32Utf16ToUtf8(wide) != std::string(bytes, static_cast<size_t>(size))) std::abort();
}

void checkUtf16(const char16_t* units, int size) {
    const int needed = WideCharToMultiByte(CP_UTF8, 0, units, size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, units, size, narrow.data(), needed, nullptr, nullptr) != needed)
        std::abort();
    if (narrow != Win32Utf16ToUtf8(std::u16string(units, static_cast<size_t>(size)))) std::abort();
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow.data(), needed, nullptr, 0) == 0)
        std::abort();
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units, size, nullptr, 0, nullptr, nullptr) == 0)
        return;
    if (Win32Utf8ToUtf16(narrow) != std::u16string(units, static_cast<size_t>(size))) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 16) return 0;
    checkUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (size >= 2) {
        std::u16string units(size / 2, u'\0');
        std::memcpy(units.data(), data, units.size() * 2);
        checkUtf16(units.data(), static_cast<int>(units.size()));
    }
    return 0;
}

// Text conversion between UTF-8 and UTF-16 under the Win32 names, for the one code page the
// callers use (CP_UTF8), with our own decoder and encoder. Malformed input becomes U+FFFD, one
// replacement per maximal ill-formed part, unless the caller asks for an error instead.
#pragma once

#include "sys/win32/base/Win32Types.h"

#include <string>
#include <string_view>

constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// A length of -1 reads up to and including the terminating NUL. With an output size of 0 the
// answer is the number of units the output needs; otherwise it is the number written, or 0 with
// ERROR_INSUFFICIENT_BUFFER when they do not fit. Other code pages fail with
// ERROR_INVALID_PARAMETER; malformed input under the strict flag fails with
// ERROR_NO_UNICODE_TRANSLATION.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
// The same rules in the other direction; the default-character arguments must be null for UTF-8.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);

// Stand-in helpers, not Win32: whole-string conversions for the stand-in's own use (window titles,
// typed text, paths), replacing malformed input with U+FFFD.
std::u16string Win32Utf8ToUtf16(std::string_view text);
std::string Win32Utf16ToUtf8(std::u16string_view text);

// The user's locale name under its Win32 name, read from the POSIX locale variables. The text
// library's system language is its only caller.
#pragma once

#include "sys/win32/base/Win32Types.h"

constexpr int LOCALE_NAME_MAX_LENGTH = 85;

// Writes the locale name ("fr-FR" from LC_ALL, LC_MESSAGES or LANG set to "fr_FR.UTF-8"; "en-US"
// when none is set or the locale is "C" or "POSIX") with its terminating zero; returns the
// units written, terminator included, or 0 when the buffer is null or too small.
int GetUserDefaultLocaleName(LPWSTR lpLocaleName, int cchLocaleName);

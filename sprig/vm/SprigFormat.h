// The script format engine: printf-like format strings whose values are the arguments of a native
// call on the thread's stack. Each conversion is checked against its value before the C library
// prints it, so no script text ever reaches printf unvalidated. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace Sprig {

class Thread;

// The room of the error buffer that formatArgs fills on a value error, the NUL included.
constexpr int32_t FormatErrorSize = 256;

// Formats the values that follow the format string on the thread's stack: the top n values are
// the format string (at -n) and then its values. A null format gives the empty text.
//
// Conversions: "%", flags from "-+ #0", a width of at most two digits, "." and a precision of at
// most two digits, then d i o u x X c (an int), e f g E G (a float), s (any value's text, as
// written), "@" (a value's text as a plain "%s"; "%@1" to "%@9" pick the value by number when
// that many follow the format), t (seconds as "mm:ss") or "%%".
//
// True with the text in out. False on a value error, with the message in errorBuffer (which
// holds FormatErrorSize bytes and must start empty), or on a syntax error of a conversion,
// which is reported as a script error through the thread and leaves errorBuffer empty. A value
// error lets the caller report the message, which it must pass as text, never as a format.
bool formatArgs(Thread* thread, int32_t n, const char* format, std::string& out, char* errorBuffer);

} // namespace Sprig

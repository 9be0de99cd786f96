// Logging: the error, warning and fatal paths that reach the application's alert hooks,
// and plain messages to the debug output (standard error on this platform). Formats take
// the engine formatter's conversions, "%@" included.
#pragma once

#include <cstdarg>

void PuxLogError(const char* format, ...);
void PuxLogErrorV(const char* format, va_list arguments);
void PuxLogWarning(const char* format, ...);
void PuxLogWarningV(const char* format, va_list arguments);
void PuxLogFatal(const char* format, ...);
void PuxLogFatalV(const char* format, va_list arguments);
void PuxLogDebug(const char* format, ...);
void PuxLogDebugV(const char* format, va_list arguments);

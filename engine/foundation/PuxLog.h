// Logging: the error, warning and fatal paths that reach the application's alert hooks,
// and plain messages to the debug output (standard error on this platform).
#pragma once

#include <cstdarg>

void PuxLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PuxLogErrorV(const char* format, va_list arguments);
void PuxLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PuxLogWarningV(const char* format, va_list arguments);
void PuxLogFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PuxLogFatalV(const char* format, va_list arguments);
void PuxLogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PuxLogDebugV(const char* format, va_list arguments);

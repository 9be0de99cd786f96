// The runtime's diagnostic channels (print, printf, warning, error, fatal error) with their
// replaceable output hooks, prefixes and suffixes, and the reports of failed requirements and
// checks. The channel hooks are the runtime's one way up: a higher layer routes them into its
// own reports; without hooks the channels write to the standard streams.
#pragma once

#include <cstdarg>
#include <cstdint>

// An output hook, called like vprintf: the channels pass "%s%s%s" with prefix, message and
// suffix (printf: "%s" and the message) and return what the hook returns.
typedef int (*KZOutputCallback)(const char* format, va_list arguments);

// Formats take every printf conversion plus "%@", an object's description.
void KZPrint(const char* format, ...);
// Returns the number of characters written, or the hook's answer when a hook is set.
int KZPrintf(const char* format, ...);
void KZWarning(const char* format, ...);
// Ends the process after writing when abort-on-error is set.
void KZError(const char* format, ...);
// Always ends the process after writing.
[[noreturn]] void KZFatalError(const char* format, ...);

// NULL removes a channel's hook.
void KZSetPrintCallback(KZOutputCallback hook);
void KZSetPrintfCallback(KZOutputCallback hook);
void KZSetWarningCallback(KZOutputCallback hook);
void KZSetErrorCallback(KZOutputCallback hook);
void KZSetFatalErrorCallback(KZOutputCallback hook);

// The caller keeps the strings alive; NULL stands for "".
void KZSetPrintPrefixSuffix(const char* prefix, const char* suffix);
void KZSetWarningPrefixSuffix(const char* prefix, const char* suffix);
void KZSetErrorPrefixSuffix(const char* prefix, const char* suffix);
void KZSetFatalErrorPrefixSuffix(const char* prefix, const char* suffix);

void KZSetAbortOnError(bool flag);

// "%s: Failed Runtime Requirement( %s )" on the fatal channel; the process ends.
[[noreturn]] void KZFailedRequirement(const char* operation, const char* condition);
// "%s: Failed Runtime Check( %s )" on the error channel.
void KZFailedCheck(const char* operation, const char* condition);
// "%s: Index %ld is outside 0,%ld" on the error channel.
void KZIndexOutsideError(const char* operation, int64_t index, int64_t length);

// The reports name the enclosing function and quote the condition as written, so the condition
// is spelled in the code exactly as the message is to read.
#define KZ_REQUIRE(condition) ((condition) ? (void)0 : KZFailedRequirement(__func__, #condition))
// True when the condition holds; otherwise reports it and gives false, for `if (!KZ_CHECK(...))`.
#define KZ_CHECK(condition) ((condition) ? true : (KZFailedCheck(__func__, #condition), false))

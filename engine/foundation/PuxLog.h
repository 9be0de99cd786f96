// Logging: every engine message is formatted (the engine formatter's conversions, "%@"
// included), stamped and sent to the debug output (standard error on this platform), the log
// file "Log.txt" in the save folder, and one optional listener. Errors and warnings are first
// offered to the application's alert hooks; an error nobody takes ends the program.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

class PuxObject;

// Listener levels.
enum : int32_t {
    PuxLogLevelError = 1,   // error and fatal messages
    PuxLogLevelWarning = 2, // warnings
    PuxLogLevelInfo = 3,    // information, plain and category messages
};

using PuxLogListener = void (*)(int32_t level, const char* text);

// A named switch for debug messages. Categories are registered, switched and saved on the
// main thread; none is ever removed, so a category pointer stays valid for the process.
struct PuxLogCategory {
    std::atomic<bool> enabled;
    char* name; // owned copy, without a leading "!"
};

// A null format makes every formatting operation do nothing; messages are cut at 4,095 bytes.

// Error path: log file, the application's error alert, debug output with the version, the
// listener, and when nobody took the message the application's fatal error.
void PuxLogError(const char* format, ...);
void PuxLogErrorV(const char* format, va_list arguments);
// Fatal path: debug output, log file, listener, then the application's fatal hooks.
void PuxLogFatal(const char* format, ...);
void PuxLogFatalV(const char* format, va_list arguments);
// Warning path: the application's warning alert, else the listener, else the debug output.
void PuxLogWarning(const char* format, ...);
void PuxLogWarningV(const char* format, va_list arguments);
// The warning path with the object's cString as the text, unformatted; nothing for null.
void PuxLogWarningObject(PuxObject* object);
// Offered to the listener; when not taken, to the debug output.
void PuxLogInfo(const char* format, ...);
void PuxLogInfoV(const char* format, va_list arguments);
// As PuxLogInfo, and always also appended to the log file with a date stamp.
void PuxLogInfoToFile(const char* format, ...);
void PuxLogInfoToFileV(const char* format, va_list arguments);
// Offered to the listener and always also written to the debug output.
void PuxLogMessage(const char* format, ...);
void PuxLogMessageV(const char* format, va_list arguments);
// Debug output only, and only while debug messages are switched on.
void PuxLogDebug(const char* format, ...);
void PuxLogDebugV(const char* format, va_list arguments);
// Debug messages are on from the start; console tools switch them off unless asked to be verbose,
// so that their standard error carries only what the user needs to read.
void PuxLogSetDebugEnabled(bool on);
// Debug output without time stamp and line end (the line's leading space stays).
void PuxLogRaw(const char* text);
// Appended to the log file without a stamp.
void PuxLogAppendToFile(const char* text);
// The local time as "[%H:%M:%S] ", in a buffer of the calling thread that the next call reuses.
const char* PuxLogTimestamp();

// File logging is off until the application starts running.
void PuxLogSetFileLogging(bool on);
bool PuxLogFileLoggingEnabled();

// Replaces the listener (null removes it), waiting for the listener mutex. The listener is
// only called on the main thread.
void PuxLogSetListener(PuxLogListener listener);

// Adds a category unless one of that name exists; a name beginning with "!" registers the rest
// of the name, enabled whatever the flag says. Returns the new or existing category.
PuxLogCategory* PuxLogRegisterCategory(const char* name, bool enabled);
// The category of that name (a leading "!" skipped), or null.
PuxLogCategory* PuxLogFindCategory(const char* name);
// Prints through the category when it is enabled; an unknown name is registered disabled.
void PuxLogCategoryMessage(const char* name, const char* format, ...);
void PuxLogCategoryMessageV(const char* name, const char* format, va_list arguments);
// Calls the callback for every category in registration order.
void PuxLogForEachCategory(void (*callback)(PuxLogCategory* category, void* context), void* context);
// Enables the categories listed in the public preference "debug/logs" (names ending in ",").
void PuxLogLoadEnabledCategories();
// Writes the enabled categories, except "error", back to "debug/logs".
void PuxLogSaveEnabledCategories();

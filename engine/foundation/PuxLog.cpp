// The log's paths. Error and fatal messages reach the application's hooks under the alert
// mutex, which is only tried, so a message raised from inside a hook skips the hooks.
#include "engine/foundation/PuxLog.h"

#include "engine/foundation/PuxApp.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

constexpr int LineBufferSize = 4096;

std::mutex outputMutex;
std::recursive_timed_mutex alertMutex;

// Holds the alert mutex when it was free, without waiting for it.
class AlertGuard {
public:
    AlertGuard() : owned(alertMutex.try_lock()) {}
    ~AlertGuard() {
        if (owned) alertMutex.unlock();
    }
    AlertGuard(const AlertGuard&) = delete;
    AlertGuard& operator=(const AlertGuard&) = delete;
    bool owned;
};

void writeDebugOutput(const char* message, bool timestamp, bool lineEnd) {
    char line[LineBufferSize];
    int used = 0;
    if (timestamp) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        used = static_cast<int>(std::strftime(line, sizeof line, "[%H:%M:%S] ", &local));
    }
    std::snprintf(line + used, sizeof line - used, " %s%s", message, lineEnd ? "\r\n" : "");
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fputs(line, stderr);
}

} // namespace

void PuxLogErrorV(const char* format, va_list arguments) {
    if (format == nullptr) return;
    char message[LineBufferSize];
    std::vsnprintf(message, sizeof message, format, arguments);
    AlertGuard alert;
    if (alert.owned && PuxRunningApp()->showErrorAlert(message) == PuxStatusHandled) return;
    writeDebugOutput(message, true, true);
    PuxRunningApp()->fatalError(message);
}

void PuxLogWarningV(const char* format, va_list arguments) {
    if (format == nullptr) return;
    char message[LineBufferSize];
    std::vsnprintf(message, sizeof message, format, arguments);
    AlertGuard alert;
    if (alert.owned && PuxRunningApp()->showWarningAlert(message) == PuxStatusHandled) return;
    writeDebugOutput(message, true, true);
}

void PuxLogFatalV(const char* format, va_list arguments) {
    if (format == nullptr) return;
    char message[LineBufferSize];
    std::vsnprintf(message, sizeof message, format, arguments);
    writeDebugOutput(message, true, true);
    PuxAppInterface* app = PuxRunningApp();
    app->setFullscreen(false);
    AlertGuard alert;
    if (alert.owned) app->fatalErrorOccurred(message);
    app->fatalError(message);
}

void PuxLogDebugV(const char* format, va_list arguments) {
    if (format == nullptr) return;
    char message[LineBufferSize];
    std::vsnprintf(message, sizeof message, format, arguments);
    writeDebugOutput(message, true, true);
}

#define PUX_LOG_VARIADIC(name)                                                                               \
    void name(const char* format, ...) {                                                                     \
        va_list arguments;                                                                                   \
        va_start(arguments, format);                                                                         \
        name##V(format, arguments);                                                                          \
        va_end(arguments);                                                                                   \
    }

PUX_LOG_VARIADIC(PuxLogError)
PUX_LOG_VARIADIC(PuxLogWarning)
PUX_LOG_VARIADIC(PuxLogFatal)
PUX_LOG_VARIADIC(PuxLogDebug)
